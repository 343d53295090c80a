cmake_minimum_required(VERSION 3.25)
# cmake -DCLI=<strovane-cli> -DKIND=<functions|tags|errors> -DDOCS=<the source tree's docs>
#       -DWRITTEN=<file> -P CheckReference.cmake
#
# A reference in docs/ is written from the code by `strovane-cli reference
# KIND`; this fails, showing the difference and the command that writes the
# references again, when the committed file is not what the code writes now
# (a function, tag or error added or changed without its reference).
set(committed ${DOCS}/${KIND}.md)
execute_process(COMMAND ${CLI} reference ${KIND} OUTPUT_FILE ${WRITTEN} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "strovane-cli reference ${KIND} failed (${status})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${committed} ${WRITTEN} RESULT_VARIABLE differs)
if(differs)
  execute_process(COMMAND diff -u ${committed} ${WRITTEN})
  message(FATAL_ERROR "${committed} is not what the code writes. Write the references again and commit them "
                      "with your change:\n  ${CLI} reference docs ${DOCS}\n(or `make references`; "
                      "docs/development.md, \"References\", says where each line comes from)")
endif()
