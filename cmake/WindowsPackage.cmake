# The Windows programs as a ZIP for people who check their servers on Windows:
# nem-tools-VERSION-windows-x86_64.zip with nem-monitor.exe, nem-sim.exe, a README for Windows
# users, the programs' own licence and the licences of everything linked into them. GoogleTest
# and zlib serve only the tests and are not in it. cmake --build build/windows --target package.
set(nem_windows ${PROJECT_SOURCE_DIR}/dist/windows)
set(nem_programs)
foreach(program IN ITEMS nem-monitor nem-sim)
    if(TARGET ${program})
        list(APPEND nem_programs ${program})
    endif()
endforeach()
install(TARGETS ${nem_programs} RUNTIME DESTINATION .)
install(FILES ${nem_windows}/README.txt ${PROJECT_SOURCE_DIR}/docs/protocol.md DESTINATION .)
# Named as a text file, so that Windows opens it with a double click like the README.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

# Each licence as Debian ships it with the headers or the runtime that went into the programs.
set(nem_licences
    "${nem_windows}/Boost-LICENSE_1_0.txt=Boost.txt"
    "/usr/share/doc/libcli11-dev/copyright=CLI11.txt"
    "/usr/share/doc/nlohmann-json3-dev/copyright=nlohmann-json.txt"
    "/usr/share/doc/mingw-w64-x86-64-dev/copyright=mingw-w64-runtime-and-winpthreads.txt"
    "/usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright=gcc-runtime-libstdc++-libgcc.txt")
foreach(entry IN LISTS nem_licences)
    string(REPLACE "=" ";" entry "${entry}")
    list(GET entry 0 source)
    list(GET entry 1 name)
    if(NOT EXISTS ${source})
        message(FATAL_ERROR "${source} is missing: run scripts/install-deps.sh")
    endif()
    install(FILES ${source} DESTINATION licenses RENAME ${name})
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME nem-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Ostrand)
set(CPACK_PACKAGE_FILE_NAME nem-tools-${PROJECT_VERSION}-windows-x86_64)
include(CPack)
