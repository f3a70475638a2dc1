# Registers a GoogleTest executable with CTest. On Linux each case is a test of its own. A Windows
# build runs each executable once under Wine as one test, since starting Wine for every case would
# cost more than the cases, unless EACH_CASE asks for a process per case there too;
# GTEST_FILTER in the environment leaves cases out.
function(nem_gtest target)
    cmake_parse_arguments(arg "EACH_CASE" "TEST_PREFIX" "PROPERTIES" ${ARGN})
    if(WIN32 AND arg_EACH_CASE)
        gtest_discover_tests(${target} TEST_PREFIX "${arg_TEST_PREFIX}" DISCOVERY_MODE PRE_TEST
                             PROPERTIES ${arg_PROPERTIES})
    elseif(WIN32)
        add_test(NAME ${arg_TEST_PREFIX}${target} COMMAND ${target})
        if(arg_PROPERTIES)
            set_tests_properties(${arg_TEST_PREFIX}${target} PROPERTIES ${arg_PROPERTIES})
        endif()
    else()
        set(prefix)
        if(arg_TEST_PREFIX)
            set(prefix TEST_PREFIX ${arg_TEST_PREFIX})
        endif()
        set(properties)
        if(arg_PROPERTIES)
            set(properties PROPERTIES ${arg_PROPERTIES})
        endif()
        gtest_discover_tests(${target} ${prefix} ${properties})
    endif()
endfunction()
