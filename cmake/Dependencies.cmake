# tinyxml2 compiled for i686 from Debian's source package (fetched by scripts/setup.sh),
# GoogleTest from Debian's sources, nlohmann-json from Debian's header package.
set(TINYXML2_DIR ${XPTOOLS_DEPS_DIR}/tinyxml2)
if(NOT EXISTS ${TINYXML2_DIR}/tinyxml2.cpp)
  message(FATAL_ERROR "tinyxml2 sources not found in ${TINYXML2_DIR}: run scripts/setup.sh")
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
