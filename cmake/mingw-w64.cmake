# What both MinGW-w64 toolchains share; the including file sets
# VINTOREL_MINGW_TRIPLE and CMAKE_SYSTEM_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Windows)

# The posix thread model: std::thread, std::mutex and thread_local work
# (the win32 model's libstdc++ has none of them).
set(CMAKE_C_COMPILER ${VINTOREL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VINTOREL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VINTOREL_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VINTOREL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Wide-character Win32 throughout; Windows 7's API at least. A program
# whose entry point is wmain or wWinMain links with -municode: its target
# says so (CMake's own checks of the compiler link a plain main with the
# flags here, and so do the tests' helper programs).
set(vintorel_windows_flags
    "-DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX -D_WIN32_WINNT=0x0601 -DWINVER=0x0601")
set(CMAKE_C_FLAGS_INIT "${vintorel_windows_flags}")
set(CMAKE_CXX_FLAGS_INIT "${vintorel_windows_flags}")
# Static libgcc, libstdc++ and winpthread: a program needs no DLL that
# Windows itself lacks.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# CTest runs the Windows programs the build makes through Wine (found on
# PATH when the tests run); Wine exits with the program's exit status.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
