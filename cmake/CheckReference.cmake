cmake_minimum_required(VERSION 3.25)
# cmake -DCLI=<strovane-cli> -DKIND=<functions|tags|errors> -DCOMMITTED=<docs/KIND.md> -DWRITTEN=<file>
#       -P CheckReference.cmake
#
# A reference in docs/ is written from the code by `strovane-cli reference
# KIND`; this fails, showing the difference, when the committed file is not
# what the code writes now (a function, tag or error added or changed
# without writing the reference again).
execute_process(COMMAND ${CLI} reference ${KIND} OUTPUT_FILE ${WRITTEN} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "strovane-cli reference ${KIND} failed (${status})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${COMMITTED} ${WRITTEN} RESULT_VARIABLE differs)
if(differs)
  execute_process(COMMAND diff -u ${COMMITTED} ${WRITTEN})
  message(FATAL_ERROR "${COMMITTED} is not what the code writes; write it again with\n"
                      "  ${CLI} reference ${KIND} > ${COMMITTED}\n(docs/development.md, \"References\")")
endif()
