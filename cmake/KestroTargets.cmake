# One static library per source folder, made of every .cpp in it (no per-file lists
# to keep in step). Headers are included as "folder/file.h" from the project root.
# Each library names the libraries it uses; the "layering" test then refuses an
# include of a folder that is neither the library's own nor one it uses.
function(kestro_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SYSTEM_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_main\\.cpp$")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_SYSTEM_DEPS})
  kestro_record_layer(${name} "${ARG_DEPS}")
endfunction()

# A library of no sources that stands for others (a folder's sub-libraries, or
# headers only).
function(kestro_interface_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_library(${name} INTERFACE)
  target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  kestro_record_layer(${name} "${ARG_DEPS}")
endfunction()

function(kestro_record_layer name deps)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE ";" "," deps "${deps}")
  set_property(GLOBAL APPEND PROPERTY KESTRO_LAYERS "${name}|${folder}|${deps}")
endfunction()

# Writes what kestro_library recorded and adds the test that checks every
# include of the libraries' folders against it.
function(kestro_add_layering_test)
  get_property(layers GLOBAL PROPERTY KESTRO_LAYERS)
  set(file ${PROJECT_BINARY_DIR}/kestro_layers.txt)
  string(REPLACE ";" "\n" text "${layers}")
  file(WRITE ${file} "${text}\n")
  add_test(NAME layering
           COMMAND ${CMAKE_COMMAND} -DLAYERS=${file} -DROOT=${PROJECT_SOURCE_DIR}
                   -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayering.cmake)
endfunction()

# Every *_test.cpp of a test folder is its own test program, so a change to one
# area rebuilds and runs only its own tests.
function(kestro_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  string(REPLACE "/" "_" prefix "${folder}")
  foreach(test_source ${tests})
    get_filename_component(stem ${test_source} NAME_WE)
    set(target ${prefix}_${stem})
    add_executable(${target} ${test_source})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} kestro_test_support GTest::gtest_main GTest::gmock)
    if(NOT KESTRO_TEST_DEBUG_INFO AND NOT KESTRO_SANITIZE)
      target_link_options(${target} PRIVATE -Wl,--strip-debug)
    endif()
    if(stem MATCHES "_pg_test$")
      # Talks to the PostgreSQL cluster that the "postgres" fixture starts
      # before such tests and stops after them (tests/CMakeLists.txt). One
      # test per program: discovered tests could not carry both labels.
      add_test(NAME ${target} COMMAND ${target})
      set_tests_properties(${target} PROPERTIES LABELS "${prefix};pg" FIXTURES_REQUIRED postgres TIMEOUT 120
                           ENVIRONMENT KESTRO_PG_CLUSTER=${PROJECT_BINARY_DIR}/pg-cluster)
    else()
      gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${prefix})
    endif()
  endforeach()
endfunction()

# Makes `target` and every kestro library it uses (transitively)
# position-independent, so that they can go into a shared object such as a
# web-server module.
function(kestro_position_independent target)
  get_property(done GLOBAL PROPERTY KESTRO_PIC_DONE)
  if(target IN_LIST done)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY KESTRO_PIC_DONE ${target})
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
  get_target_property(deps ${target} INTERFACE_LINK_LIBRARIES)
  foreach(dep IN LISTS deps)
    if(TARGET ${dep} AND dep MATCHES "^kestro_")
      kestro_position_independent(${dep})
    endif()
  endforeach()
endfunction()
