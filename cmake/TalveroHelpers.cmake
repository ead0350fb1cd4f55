# Warnings on for every project target; fatal when TALVERO_WERROR is set (CI sets it).
option(TALVERO_WERROR "Treat warnings as errors" OFF)

function(talvero_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4)
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
    endif()
    if(TALVERO_WERROR)
        set_target_properties(${target} PROPERTIES COMPILE_WARNING_AS_ERROR ON)
    endif()
endfunction()

# Registers a test executable with CTest. Tests that need a window run on Qt's
# offscreen platform, so no display is needed.
function(talvero_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    talvero_warnings(${name})
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        LABELS "${ARG_LABELS}")
endfunction()

# The layers (cmake/layers.cmake), checked when the project is configured and again at every
# build (cmake/check_layers.cmake), so an include along no arrow fails the build it was added
# in. Every target of a layer's folder must also link only along those arrows.
function(talvero_check_layers)
    execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR}
                            -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "the layers are broken (above)")
    endif()
    add_custom_target(talvero_layers ALL
        COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
        COMMENT "Checking that includes follow the layers")

    # A target of a layer's folder, or of a folder inside it, may link the project's libraries
    # of that folder and of the folders its arrows point to.
    include(${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake)
    talvero_read_layers(${PROJECT_SOURCE_DIR}/cmake/layers.cmake)
    foreach(layer IN LISTS layers)
        if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${layer}/CMakeLists.txt)
            continue()
        endif()
        set(allowed ${layer} ${uses_${layer}})
        set(dirs ${PROJECT_SOURCE_DIR}/${layer})
        set(targets "")
        while(dirs)
            list(POP_FRONT dirs dir)
            get_property(more DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
            get_property(inner DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
            list(APPEND targets ${more})
            list(APPEND dirs ${inner})
        endwhile()
        foreach(target IN LISTS targets)
            get_target_property(linked ${target} LINK_LIBRARIES)
            foreach(dep IN LISTS linked)
                if(NOT dep MATCHES "^talvero_" OR NOT TARGET ${dep})
                    continue()
                endif()
                get_target_property(dep_dir ${dep} SOURCE_DIR)
                file(RELATIVE_PATH dep_path ${PROJECT_SOURCE_DIR} ${dep_dir})
                talvero_folder_of(${dep_path} dep_folder)
                if(NOT dep_folder IN_LIST allowed)
                    message(FATAL_ERROR "${target} (${layer}/) links ${dep} (${dep_folder}/), along no arrow of cmake/layers.cmake")
                endif()
            endforeach()
        endforeach()
    endforeach()
endfunction()
