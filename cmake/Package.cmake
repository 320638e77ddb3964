# The release package XPTools-<version>.zip: the DLL, a sample image report configuration, the
# user guide, the licence and the changelog. Every input is staged with fixed permissions and
# archived with a fixed time, in a fixed order, so two builds of one commit give the same bytes.
set(XPTOOLS_PACKAGE_NAME XPTools-${PROJECT_VERSION})
set(XPTOOLS_PACKAGE ${PROJECT_BINARY_DIR}/${XPTOOLS_PACKAGE_NAME}.zip)
set(XPTOOLS_PACKAGE_FILES
  ${PROJECT_SOURCE_DIR}/samples/data/ImageReport.xml
  ${PROJECT_SOURCE_DIR}/docs/USER_GUIDE.md
  ${PROJECT_SOURCE_DIR}/LICENSE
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
