# Cross-building the command-line programs for 64-bit Windows with Debian's mingw-w64 (POSIX
# threads), linked statically so that each .exe runs on its own. The Windows programs and tests
# run here under Wine, which CTest starts them with.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NEM_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${NEM_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NEM_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${NEM_MINGW_TRIPLET}-windres)

# Libraries and CMake packages of the target only; programs (ccache, wine) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${NEM_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime, libgcc and winpthreads inside each .exe: nothing to ship beside it. Stripped
# as linked: the programs are for running, not for debugging in place.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -s")

find_program(NEM_WINE NAMES wine64 wine)
if(NEM_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${NEM_WINE})
endif()
