# tinyxml2 compiled for i686 from Debian's source package (fetched by scripts/setup.sh),
# GoogleTest from Debian's sources, nlohmann-json from Debian's header package.
set(TINYXML2_DIR ${XPTOOLS_DEPS_DIR}/tinyxml2)
if(NOT EXISTS ${TINYXML2_DIR}/tinyxml2.cpp)
  message(FATAL_ERROR "tinyxml2 sources not found in ${TINYXML2_DIR}: run scripts/setup.sh")
endif()
# The major version the XP's XML code is written for; scripts/setup.sh reads it from this line.
set(TINYXML2_EXPECTED_MAJOR 9)
file(STRINGS ${TINYXML2_DIR}/tinyxml2.h TINYXML2_MAJOR_LINE REGEX "^#define TINYXML2_MAJOR_VERSION ")
string(REGEX REPLACE "^#define TINYXML2_MAJOR_VERSION ([0-9]+).*" "\\1" TINYXML2_MAJOR "${TINYXML2_MAJOR_LINE}")
if(NOT TINYXML2_MAJOR STREQUAL TINYXML2_EXPECTED_MAJOR)
  message(FATAL_ERROR "${TINYXML2_DIR} holds tinyxml2 major version '${TINYXML2_MAJOR}', this build expects "
                      "${TINYXML2_EXPECTED_MAJOR}: remove it and run scripts/setup.sh")
endif()
add_library(tinyxml2 STATIC ${TINYXML2_DIR}/tinyxml2.cpp)
target_include_directories(tinyxml2 SYSTEM PUBLIC ${TINYXML2_DIR})
target_compile_options(tinyxml2 PRIVATE -w)

# Only the nlohmann folder is exposed: the rest of /usr/include would shadow mingw's headers.
set(NLOHMANN_INCLUDE ${CMAKE_BINARY_DIR}/nlohmann-include)
file(MAKE_DIRECTORY ${NLOHMANN_INCLUDE})
if(NOT EXISTS ${NLOHMANN_INCLUDE}/nlohmann)
  file(CREATE_LINK /usr/include/nlohmann ${NLOHMANN_INCLUDE}/nlohmann SYMBOLIC)
endif()
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${NLOHMANN_INCLUDE})

set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
