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

# The layers (cmake/check_layers.cmake), checked when the project is configured and again at
# every build, so an include that points up fails the build it was added in. Every
# project library must also link only libraries of its own layer or those below it.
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

    # Library -> the libraries it may link (its own layer's and those below).
    set(may_talvero_text "")
    set(may_talvero_serial talvero_text)
    set(may_talvero_ports talvero_text)
    set(may_talvero_link talvero_serial talvero_ports talvero_text)
    set(may_talvero_procedures talvero_link talvero_serial talvero_ports talvero_text)
    set(may_talvero_log talvero_text)
    set(may_talvero_console talvero_log talvero_link talvero_serial talvero_ports talvero_text)
    set(may_talvero_app talvero_console talvero_log talvero_procedures talvero_link talvero_serial
        talvero_ports talvero_text)
    foreach(lib talvero_text talvero_serial talvero_ports talvero_link talvero_procedures talvero_log
                talvero_console talvero_app)
        get_target_property(linked ${lib} LINK_LIBRARIES)
        foreach(dep IN LISTS linked)
            if(dep MATCHES "^talvero_" AND NOT dep IN_LIST may_${lib})
                message(FATAL_ERROR "${lib} links ${dep}, which does not stand below it")
            endif()
        endforeach()
    endforeach()
endfunction()
