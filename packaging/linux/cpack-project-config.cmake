# Read by cpack before it makes a package (CPACK_PROJECT_CONFIG_FILE). The Debian package's
# dependencies are read from the libraries the programs link, by dpkg-shlibdeps (Debian's
# dpkg-dev) and file; without dpkg-shlibdeps CPack would make a package that depends on
# nothing, which installs anywhere and fails to start where Qt is missing. Refused instead.
if(CPACK_GENERATOR STREQUAL "DEB")
    cmake_policy(SET CMP0109 NEW)  # a file that cannot be run is not the tool
    set(talvero_missing)
    foreach(tool dpkg-shlibdeps file)
        string(MAKE_C_IDENTIFIER "TALVERO_TOOL_${tool}" var)
        find_program(${var} ${tool} NO_CACHE)
        if(NOT ${var})
            list(APPEND talvero_missing ${tool})
        endif()
    endforeach()
    if(talvero_missing)
        list(JOIN talvero_missing " and " talvero_missing)
        message(FATAL_ERROR
            "The Debian package's dependencies are read by dpkg-shlibdeps and file, and "
            "${talvero_missing} cannot be found. Install them first:\n"
            "  sudo apt-get install -y dpkg-dev file")
    endif()
endif()
