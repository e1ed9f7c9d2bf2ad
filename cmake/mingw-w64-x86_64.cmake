# Cross-building the Windows programs on Debian with MinGW-w64 (packages
# g++-mingw-w64-x86-64-posix, mingw-w64-tools). The posix thread model gives std::thread and
# std::mutex; the programs link statically, so they need no MinGW DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CTFLASH_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CTFLASH_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CTFLASH_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${CTFLASH_MINGW}-windres)

# Libraries built for Windows here (GoogleTest) are found under CTFLASH_WINDOWS_DEPS.
set(CMAKE_FIND_ROOT_PATH /usr/${CTFLASH_MINGW} ${CTFLASH_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# CTest and gtest_discover_tests run the test programs through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
