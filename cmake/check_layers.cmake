# The layer check. Run as a script, it refuses every #include in a layer's sources that does
# not follow an arrow of cmake/layers.cmake, and every arrow there that no include follows:
#   cmake -DROOT=<source tree> [-DLAYERS=<layers file>] -P cmake/check_layers.cmake
# Included, it only defines talvero_read_layers(), with which talvero_check_layers reads the
# same arrows for its check of the links.
#
# An include names a folder by its first part, in quotes or in angle brackets
# (<console/log_view.h> finds the same file through the same include path), or by its first
# two where a layer is a folder inside one that is no layer (tools/modem/). A path that
# begins with "../", and a quoted one that names a file beside the including one, is taken
# from the including file's folder, as the compiler takes it; any other from the top of the
# tree, with its ".." undone. Tests, benchmarks and fuzzers are no layers and may include all.

cmake_policy(VERSION 3.25)

# One line of a layers file: a folder and the folders it uses, each listed on a line above.
# A layer may lie inside a folder that is no layer (tools/modem), never inside another layer.
macro(talvero_layer folder)
    if("${folder}" IN_LIST layers)
        message(FATAL_ERROR "layers: ${folder} is listed twice")
    endif()
    foreach(_talvero_other IN LISTS layers)
        string(FIND "${folder}/" "${_talvero_other}/" _talvero_in)
        string(FIND "${_talvero_other}/" "${folder}/" _talvero_holds)
        if(_talvero_in EQUAL 0 OR _talvero_holds EQUAL 0)
            message(FATAL_ERROR "layers: ${folder} and ${_talvero_other} lie one inside the other")
        endif()
    endforeach()
    foreach(_talvero_used ${ARGN})
        if(NOT _talvero_used IN_LIST layers)
            message(FATAL_ERROR
                "layers: ${folder} uses ${_talvero_used}, which is not listed above it (a layer uses only layers below it)")
        endif()
    endforeach()
    list(APPEND layers ${folder})
    set(uses_${folder} ${ARGN})
endmacro()

# Sets `layers` (lowest first) and, for each, `uses_<folder>`.
macro(talvero_read_layers file)
    set(layers "")
    include(${file})
endmacro()

# The folder a path of the tree (from its top) belongs to: the layer it lies in, or else its
# first part.
function(talvero_folder_of path out)
    foreach(layer IN LISTS layers)
        string(FIND "${path}/" "${layer}/" at)
        if(at EQUAL 0)
            set(${out} ${layer} PARENT_SCOPE)
            return()
        endif()
    endforeach()
    string(REGEX MATCH "^[^/]*" first "${path}")
    set(${out} ${first} PARENT_SCOPE)
endfunction()

if(NOT CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    return()
endif()

if(NOT ROOT)
    message(FATAL_ERROR "check_layers: set ROOT to the source tree")
endif()
if(NOT LAYERS)
    set(LAYERS ${CMAKE_CURRENT_LIST_DIR}/layers.cmake)
endif()
talvero_read_layers(${LAYERS})

# The project's folders: every layer, and every folder at the top of the tree.
set(folders ${layers})
file(GLOB tops LIST_DIRECTORIES true RELATIVE ${ROOT} ${ROOT}/*)
foreach(top IN LISTS tops)
    if(IS_DIRECTORY ${ROOT}/${top})
        list(APPEND folders ${top})
    endif()
endforeach()

set(wrong "")
foreach(layer IN LISTS layers)
    set(followed_${layer} "")
    set(allowed ${layer} ${uses_${layer}})
    list(JOIN uses_${layer} "/, " names)
    if(names)
        set(names "only ${names}/")
    else()
        set(names "no other folder")
    endif()
    file(GLOB_RECURSE sources ${ROOT}/${layer}/*.h ${ROOT}/${layer}/*.cpp)
    foreach(file IN LISTS sources)
        get_filename_component(dir ${file} DIRECTORY)
        file(RELATIVE_PATH rel ${ROOT} ${file})
        file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
        foreach(line IN LISTS includes)
            if(NOT line MATCHES "#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"]")
                continue()
            endif()
            set(quoted OFF)
            if(CMAKE_MATCH_1 STREQUAL "\"")
                set(quoted ON)
            endif()
            set(path ${CMAKE_MATCH_2})
            string(STRIP "${line}" line)
            if(path MATCHES "^\\.\\.?/" OR (quoted AND EXISTS ${dir}/${path}))
                set(base ${dir})
            elseif(path MATCHES "/")
                set(base ${ROOT})
            else()
                continue()  # a header beside this one, or the system's
            endif()
            get_filename_component(target ${path} ABSOLUTE BASE_DIR ${base})
            file(RELATIVE_PATH target ${ROOT} ${target})
            if(target MATCHES "^\\.\\./")
                list(APPEND wrong "${rel}: ${line} (leaves the source tree)")
                continue()
            endif()
            talvero_folder_of(${target} folder)
            if(NOT target MATCHES "/" OR NOT folder IN_LIST folders OR folder STREQUAL layer)
                continue()  # not one of the project's folders, or this layer's own
            endif()
            if(folder IN_LIST allowed)
                list(APPEND followed_${layer} ${folder})
            else()
                list(APPEND wrong "${rel}: ${line} (${layer}/ may include ${names})")
            endif()
        endforeach()
    endforeach()
endforeach()

set(unused "")
foreach(layer IN LISTS layers)
    foreach(used IN LISTS uses_${layer})
        if(NOT used IN_LIST followed_${layer})
            list(APPEND unused "${layer} -> ${used}")
        endif()
    endforeach()
endforeach()

set(text "")
if(wrong)
    list(JOIN wrong "\n  " lines)
    string(APPEND text "Includes against the layers:\n  ${lines}\n")
endif()
if(unused)
    list(JOIN unused "\n  " lines)
    file(RELATIVE_PATH layers_name ${ROOT} ${LAYERS})
    string(APPEND text "Arrows that no include follows (take them off ${layers_name}):\n  ${lines}\n")
endif()
if(text)
    message(FATAL_ERROR "${text}")
endif()
