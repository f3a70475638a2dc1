# Registers a GoogleTest executable with CTest. On Linux each case is a test of its own. A Windows
# build runs each executable once under Wine as one test, since starting Wine for every case would
# cost more than the cases.
function(nem_gtest target)
    cmake_parse_arguments(arg "" "TEST_PREFIX" "PROPERTIES" ${ARGN})
    if(WIN32)
        add_test(NAME ${arg_TEST_PREFIX}${target} COMMAND ${target})
        # Passed only with GoogleTest's own word for it: a program that crashes under Wine here
        # ends with status 0 once Wine's debugger has printed the crash.
        set_tests_properties(${arg_TEST_PREFIX}${target} PROPERTIES
                             PASS_REGULAR_EXPRESSION "\\[  PASSED  \\]"
                             FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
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

# A room's tests/ folder when the tests are built, and its bench/ folder, where it has one, when
# the benchmarks are. Called at the end of each room's CMakeLists.txt.
function(nem_room_tests_and_benchmarks)
    if(NEM_BUILD_TESTS)
        add_subdirectory(tests)
    endif()
    if(NEM_BUILD_BENCHMARKS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/bench/CMakeLists.txt)
        add_subdirectory(bench)
    endif()
endfunction()
