# Tests run under Wine with a prefix of this build tree's own, quiet and without dialogs.
set(XPTOOLS_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(XPTOOLS_WINE_ENV WINEPREFIX=${XPTOOLS_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=)
set(CMAKE_CROSSCOMPILING_EMULATOR env ${XPTOOLS_WINE_ENV} wine)

# One run's Wine, from its first test to its last: refused while another CTest run uses this
# build tree's prefix; a persistent detached wineserver and a desktop held open, their output
# going nowhere, so that no Wine helper process holds a test's output open (cmake/wine_fixture.sh).
add_test(NAME wineserver_start COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/wine_fixture.sh start ${XPTOOLS_WINEPREFIX}
                                       $<TARGET_FILE:desktop_holder>)
add_test(NAME wineserver_stop COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/wine_fixture.sh stop ${XPTOOLS_WINEPREFIX})
set_tests_properties(wineserver_start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wineserver_stop PROPERTIES FIXTURES_CLEANUP wine)

# The prefix is made once per build tree, before any test (or test discovery) runs in it.
# Managed=N keeps windows from waiting for a window manager under Xvfb; AeDebug Auto=0 keeps a
# program that faults from waiting in the debugger until the test's time limit.
add_custom_command(OUTPUT ${XPTOOLS_WINEPREFIX}/.ready
  COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/make_wineprefix.sh ${XPTOOLS_WINEPREFIX}
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/make_wineprefix.sh
  VERBATIM)
add_custom_target(wineprefix ALL DEPENDS ${XPTOOLS_WINEPREFIX}/.ready)

# Time limits by label, in seconds: several times what a test of the label takes on a machine
# that other work loads, so that a hung test costs minutes, not the whole run. A test with
# several labels has the longest of theirs; one with none has run-tests' --timeout.
set(XPTOOLS_TIMEOUT_unit 120)
set(XPTOOLS_TIMEOUT_e2e 300)
set(XPTOOLS_TIMEOUT_gui 300)
set(XPTOOLS_TIMEOUT_slow 1200)
set_tests_properties(wineserver_start wineserver_stop PROPERTIES TIMEOUT 180)

# Tests without the `gui` label run without a display: nothing they start draws a window on the
# shared one, and a test that does need it fails and says so (tests/display_use.h).
set(XPTOOLS_NO_DISPLAY ENVIRONMENT XPTOOLS_DISPLAY=none ENVIRONMENT_MODIFICATION DISPLAY=unset:)

# Gives the tests of a discovered test list (gtest_discover_tests ... TEST_LIST name) several
# labels, and the time limit of the longest: the discovery's own PROPERTIES cannot carry a list.
function(xptools_label_tests list labels)
  set(timeout 0)
  foreach(l IN LISTS labels)
    if(XPTOOLS_TIMEOUT_${l} GREATER timeout)
      set(timeout ${XPTOOLS_TIMEOUT_${l}})
    endif()
  endforeach()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${list}_labels.cmake)
  file(WRITE ${script} "foreach(t IN LISTS ${list})\n  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${labels}\" TIMEOUT ${timeout})\nendforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
