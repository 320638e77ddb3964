# Tests run under Wine with a prefix of this build tree's own, quiet and without dialogs.
set(XPTOOLS_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(XPTOOLS_WINE_ENV WINEPREFIX=${XPTOOLS_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=)
set(CMAKE_CROSSCOMPILING_EMULATOR env ${XPTOOLS_WINE_ENV} wine)

# Wine's helper processes inherit CTest's output pipe; a detached persistent wineserver keeps
# them from holding each test open for seconds.
add_test(NAME wineserver_start COMMAND sh -c
  "mkdir -p '${XPTOOLS_WINEPREFIX}' && (env ${XPTOOLS_WINE_ENV} wineserver -p </dev/null >/dev/null 2>&1 &) && env ${XPTOOLS_WINE_ENV} wine cmd /c exit </dev/null >/dev/null 2>&1")
add_test(NAME wineserver_stop COMMAND sh -c "env ${XPTOOLS_WINE_ENV} wineserver -k; exit 0")
set_tests_properties(wineserver_start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wineserver_stop PROPERTIES FIXTURES_CLEANUP wine)

# The prefix is made once per build tree, before any test (or test discovery) runs in it.
# Managed=N keeps windows from waiting for a window manager under Xvfb.
add_custom_command(OUTPUT ${XPTOOLS_WINEPREFIX}/.ready
  COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/make_wineprefix.sh ${XPTOOLS_WINEPREFIX}
  VERBATIM)
add_custom_target(wineprefix ALL DEPENDS ${XPTOOLS_WINEPREFIX}/.ready)
