# Cross-builds for 64-bit Windows with mingw-w64 on Debian. The -posix
# compilers: the -win32 ones have no std::thread. Tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(FENDRILL_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${FENDRILL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FENDRILL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${FENDRILL_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${FENDRILL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs start through Wine; the prefix comes from tools/wine-prefix.
find_program(FENDRILL_WINE wine)
if(FENDRILL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${FENDRILL_WINE})
endif()
