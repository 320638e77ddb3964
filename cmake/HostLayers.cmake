# The stand-in's folders stand on each other in one direction: host/base uses nothing of the
# host but itself, and host/drawings nothing but itself and host/base, so that the drawings can
# be read, written and generated without a session, a host function or a check. A file that
# includes a folder above its own stops the build, named with the line.
#
# Run as `cmake -DHOST_DIR=... -DSTAMP=... -P HostLayers.cmake`.

# Each folder and the host folders its files may include.
set(allowed_base base)
set(allowed_drawings base drawings)

set(problems)
set(checked 0)
foreach(folder base drawings)
  file(GLOB files ${HOST_DIR}/${folder}/*.h ${HOST_DIR}/${folder}/*.cpp)
  foreach(file IN LISTS files)
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"host/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE ".*\"host/([^/\"]*)/.*" "\\1" used "${line}")
      list(FIND allowed_${folder} ${used} at)
      if(at EQUAL -1)
        file(RELATIVE_PATH name ${HOST_DIR} ${file})
        list(TRANSFORM allowed_${folder} PREPEND "host/" OUTPUT_VARIABLE may)
        list(JOIN may ", " may)
        string(STRIP "${line}" line)
        list(APPEND problems "host/${name}: ${line} (host/${folder} may include only ${may})")
      endif()
    endforeach()
  endforeach()
endforeach()
if(problems)
  list(JOIN problems "\n  " report)
  message(FATAL_ERROR "A folder of the stand-in includes one above it:\n  ${report}")
endif()
file(WRITE ${STAMP} "${checked} files checked\n")
