# SPDX-License-Identifier: MIT
# Cross build of tunetab.exe for 64-bit Windows with MinGW-w64 (the posix
# thread model, for std::thread and friends in the tests).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(tunetab_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${tunetab_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${tunetab_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${tunetab_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${tunetab_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained executable: no libstdc++, libgcc or winpthread DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

