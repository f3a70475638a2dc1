# The dependencies of a Windows build. Debian's header-only libraries serve both targets, but
# their own CMake packages point at /usr/include, where the Linux C library's headers would
# shadow mingw's. So the Windows build sees only their folders, through links of its own, and
# builds GoogleTest from Debian's sources (which name its targets GTest::gtest...). Boost.Asio needs Winsock (Windows 10 or later).
set(nem_debian_headers ${CMAKE_BINARY_DIR}/debian-headers)
file(MAKE_DIRECTORY ${nem_debian_headers})
foreach(folder IN ITEMS boost CLI nlohmann)
    if(NOT EXISTS /usr/include/${folder})
        message(FATAL_ERROR "/usr/include/${folder} is missing: run scripts/install-deps.sh")
    endif()
    file(CREATE_LINK /usr/include/${folder} ${nem_debian_headers}/${folder} SYMBOLIC)
endforeach()

add_library(nem_debian_headers INTERFACE IMPORTED GLOBAL)
target_include_directories(nem_debian_headers SYSTEM INTERFACE ${nem_debian_headers})

add_library(Boost::headers INTERFACE IMPORTED GLOBAL)
target_link_libraries(Boost::headers INTERFACE nem_debian_headers)
add_library(Boost::system INTERFACE IMPORTED GLOBAL)
target_link_libraries(Boost::system INTERFACE Boost::headers ws2_32 mswsock)
# Asio picks its internal threads (those of io_context's timers) by whether _POSIX_THREADS is
# defined when it is first included: a file that included <thread> before Asio got winpthreads
# threads, one that did not got Windows threads. Both kinds of inline code were linked into one
# program, so an io_context could start its timer thread one way and join it the other: the join
# returned at once on handles that were no threads, the io_context was freed under its running
# timer thread (a crash in that thread now and then), and a later join waited for ever on a
# handle value reused meanwhile. Every file is given winpthreads, the threads std::thread uses.
target_compile_definitions(Boost::system INTERFACE _WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN
                                                   NOMINMAX BOOST_ASIO_HAS_PTHREADS=1)
add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
target_link_libraries(CLI11::CLI11 INTERFACE nem_debian_headers)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_link_libraries(nlohmann_json::nlohmann_json INTERFACE nem_debian_headers)

find_package(Threads REQUIRED)

if(NEM_BUILD_TESTS)
    enable_testing()
    include(GoogleTest)
    set(gtest_source /usr/src/googletest)
    if(NOT EXISTS ${gtest_source}/CMakeLists.txt)
        message(FATAL_ERROR "${gtest_source} is missing: run scripts/install-deps.sh")
    endif()
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${gtest_source} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    # mingw's own zlib (libz-mingw-w64-dev), the reference CRC in the protocol tests.
    set(ZLIB_USE_STATIC_LIBS ON)
    find_package(ZLIB REQUIRED)
endif()
