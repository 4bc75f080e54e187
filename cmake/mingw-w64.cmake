# Cross-compiling for 64-bit Windows with mingw-w64 (the posix thread model, so std::thread and
# std::mutex work). Test programs run under wine through the crosscompiling emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TALV_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TALV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TALV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TALV_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TALV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TALV_WINE NAMES wine64 wine)
if(TALV_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TALV_WINE})
endif()
