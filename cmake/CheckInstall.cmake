cmake_minimum_required(VERSION 3.25)
# cmake -DBUILD=<build dir> -DSTAGE=<staging dir> -DBINDIR=<bin, relative to the prefix>
#       -DMODULEDIR=<httpd's module directory> -P CheckInstall.cmake
#
# Installs the build under the prefix /usr/local into STAGE (as DESTDIR) and
# fails unless the programs, kestro's module of internal URLs beside it and
# the web-server module are there, and the installed strovane-cli runs.
set(prefix /usr/local)
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE} ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status})")
endif()
set(missing "")
foreach(program kestro kestro-reg strovane-cli kestro-internal.so)
  if(NOT EXISTS ${STAGE}${prefix}/${BINDIR}/${program})
    list(APPEND missing ${prefix}/${BINDIR}/${program})
  endif()
endforeach()
if(NOT EXISTS ${STAGE}${MODULEDIR}/mod_strovane.so)
  list(APPEND missing ${MODULEDIR}/mod_strovane.so)
endif()
if(missing)
  message(FATAL_ERROR "not installed: ${missing}")
endif()
execute_process(COMMAND ${STAGE}${prefix}/${BINDIR}/strovane-cli reference errors OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed strovane-cli does not run (${status})")
endif()
