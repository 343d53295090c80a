cmake_minimum_required(VERSION 3.25)
# cmake -DLAYERS=<file> -DROOT=<source dir> -P CheckLayering.cmake
#
# Each library's folder may include headers only of its own folder and of the
# folders of the libraries it names (and theirs, and so on), so dependencies
# point one way and the build says so when one does not. Every source file
# must also belong to a library: a folder without one would drop out of the
# build in silence. And platform/ names no product.
file(STRINGS ${LAYERS} lines)
set(folders "")
foreach(line ${lines})
  string(REPLACE "|" ";" parts "${line}")
  list(GET parts 0 name)
  list(GET parts 1 folder)
  list(LENGTH parts count)
  set(deps "")
  if(count GREATER 2)
    list(GET parts 2 deps)
    string(REPLACE "," ";" deps "${deps}")
  endif()
  set(folder_of_${name} ${folder})
  set(deps_of_${name} ${deps})
  list(APPEND names ${name})
  list(APPEND folders ${folder})
endforeach()

set(problems "")
foreach(name ${names})
  # The folders this library may reach: its own and those of everything it uses.
  set(allowed ${folder_of_${name}})
  set(todo ${deps_of_${name}})
  set(seen "")
  while(todo)
    list(POP_FRONT todo dep)
    if(dep IN_LIST seen OR NOT DEFINED folder_of_${dep})
      continue()
    endif()
    list(APPEND seen ${dep})
    list(APPEND allowed ${folder_of_${dep}})
    list(APPEND todo ${deps_of_${dep}})
  endwhile()

  file(GLOB sources ${ROOT}/${folder_of_${name}}/*.h ${ROOT}/${folder_of_${name}}/*.cpp)
  foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^#include \"[^\"]+/[^\"/]+\"")
    foreach(include ${includes})
      string(REGEX REPLACE "^#include \"([^\"]+)/[^\"/]+\".*" "\\1" included_folder "${include}")
      if(NOT included_folder IN_LIST allowed)
        file(RELATIVE_PATH shown ${ROOT} ${source})
        string(APPEND problems "${shown}: ${include} reaches ${included_folder}, which ${name} does not depend on\n")
      endif()
    endforeach()
  endforeach()
endforeach()

foreach(top platform common engine service)
  file(GLOB_RECURSE sources ${ROOT}/${top}/*.cpp)
  foreach(source ${sources})
    get_filename_component(dir ${source} DIRECTORY)
    file(RELATIVE_PATH dir ${ROOT} ${dir})
    if(NOT dir IN_LIST folders AND NOT source MATCHES "_main\\.cpp$")
      file(RELATIVE_PATH shown ${ROOT} ${source})
      string(APPEND problems "${shown}: its folder is no library, so it is not built\n")
    endif()
  endforeach()
endforeach()

# platform/ is cut by concern: its top holds no sources of its own, only
# the layers' folders.
file(GLOB platform_top ${ROOT}/platform/*.h ${ROOT}/platform/*.cpp)
foreach(source ${platform_top})
  file(RELATIVE_PATH shown ${ROOT} ${source})
  string(APPEND problems "${shown}: platform's top holds no sources; put it in the folder of its concern\n")
endforeach()

# The Linux layers know nothing of the programs above them: the product's
# names, paths and keys are handed in by its code.
file(GLOB_RECURSE platform_sources ${ROOT}/platform/*.h ${ROOT}/platform/*.cpp)
foreach(source ${platform_sources})
  file(STRINGS ${source} named REGEX "[Kk][Ee][Ss][Tt][Rr][Oo]|[Ss][Tt][Rr][Oo][Vv][Aa][Nn][Ee]|[Tt][Uu][Vv][Ii][Kk]")
  if(named)
    file(RELATIVE_PATH shown ${ROOT} ${source})
    string(APPEND problems "${shown}: names the product, which its callers should hand in\n")
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "Layering broken:\n${problems}")
endif()
list(LENGTH names count)
message(STATUS "Layering holds for ${count} libraries")
