# Refuses an include that points up or sideways in the layers:
#   app -> console, procedures -> link -> serial, ports -> text
#   console -> explain (which stands on nothing)
# A folder's sources may include its own headers and those of the folders it stands on.
# tools/ stands apart: the simulated module includes nothing of the program, the Windows
# smoke program only the serial facility. Tests, benchmarks and fuzzers may include all.
#   cmake -DROOT=<source tree> -P cmake/check_layers.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
    message(FATAL_ERROR "check_layers: set ROOT to the source tree")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

set(wrong "")
foreach(layer IN LISTS layers)
    file(GLOB_RECURSE sources ${ROOT}/${layer}/*.h ${ROOT}/${layer}/*.cpp)
    set(allowed ${layer} ${below_${layer}})
    foreach(file IN LISTS sources)
        file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[A-Za-z0-9_]+/")
        foreach(line IN LISTS includes)
            string(REGEX MATCH "\"([A-Za-z0-9_]+)/" _ "${line}")
            set(folder ${CMAKE_MATCH_1})
            if(NOT folder IN_LIST layers)
                continue()  # not one of the project's folders
            endif()
            if(NOT folder IN_LIST allowed)
                file(RELATIVE_PATH rel ${ROOT} ${file})
                string(STRIP "${line}" line)
                list(JOIN below_${layer} "/, " names)
                if(names)
                    set(names "only ${names}/")
                else()
                    set(names "no other folder")
                endif()
                list(APPEND wrong "${rel}: ${line} (${layer}/ may include ${names})")
            endif()
        endforeach()
    endforeach()
endforeach()

if(wrong)
    list(JOIN wrong "\n  " text)
    message(FATAL_ERROR "Includes against the layers:\n  ${text}")
endif()
