# The release package XPTools-<version>.zip: the DLL, a sample image report configuration, the
# user guide with its picture, the licence, the notices of the third-party code linked into the
# DLL and the changelog. Every input is staged with fixed permissions and archived with a fixed
# time, in a fixed order, so two builds of one commit give the same bytes.
# `cmake --install <build> --prefix DIR` lays out the same files in DIR.
set(XPTOOLS_PACKAGE_NAME XPTools-${PROJECT_VERSION})
set(XPTOOLS_PACKAGE ${PROJECT_BINARY_DIR}/${XPTOOLS_PACKAGE_NAME}.zip)

# The licences of tinyxml2, the mingw-w64 runtime and winpthreads, libstdc++ and libgcc, from
# the sources and Debian packages this build uses.
set(XPTOOLS_NOTICES ${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt)
add_custom_command(OUTPUT ${XPTOOLS_NOTICES}
  COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/make_notices.sh ${XPTOOLS_NOTICES} ${TINYXML2_DIR}
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/make_notices.sh ${TINYXML2_DIR}/LICENSE.txt
          ${TINYXML2_DIR}/debian/copyright ${TINYXML2_DIR}/debian/changelog
  VERBATIM)

set(XPTOOLS_PACKAGE_FILES
  ${PROJECT_SOURCE_DIR}/samples/data/ImageReport.xml
  ${PROJECT_SOURCE_DIR}/docs/USER_GUIDE.md
  ${PROJECT_SOURCE_DIR}/docs/module-manager.png
  ${PROJECT_SOURCE_DIR}/LICENSE
  ${XPTOOLS_NOTICES}
  ${PROJECT_SOURCE_DIR}/CHANGELOG.md)

add_custom_command(OUTPUT ${XPTOOLS_PACKAGE}
  COMMAND ${CMAKE_COMMAND}
    -DSTAGE=${PROJECT_BINARY_DIR}/package/${XPTOOLS_PACKAGE_NAME}
    -DARCHIVE=${XPTOOLS_PACKAGE}
    -DDLL=$<TARGET_FILE:XPTools>
    "-DFILES=${XPTOOLS_PACKAGE_FILES}"
    -P ${PROJECT_SOURCE_DIR}/cmake/make_package.cmake
  DEPENDS XPTools ${XPTOOLS_PACKAGE_FILES} ${PROJECT_SOURCE_DIR}/cmake/make_package.cmake
  VERBATIM)
add_custom_target(package_zip ALL DEPENDS ${XPTOOLS_PACKAGE})

install(FILES $<TARGET_FILE:XPTools> ${XPTOOLS_PACKAGE_FILES} DESTINATION .
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
