# The same sources for 64-bit Windows. Vintorel ships as a 32-bit program;
# this build is for running the Windows suite on a machine whose kernel
# runs no 32-bit code, where only 64-bit Wine can start (see the Makefile).
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(VINTOREL_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
