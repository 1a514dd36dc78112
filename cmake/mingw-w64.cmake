# Cross-building for 64-bit Windows with Debian's mingw-w64 (the -posix
# compilers, whose C++ library has std::thread), every program linked
# statically so that the .exe files need no DLL beside them. The tests and
# every program built run under wine (CMAKE_CROSSCOMPILING_EMULATOR), which
# is how ctest and GoogleTest's discovery start them.
#   cmake --preset windows
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CHEMINS_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CHEMINS_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CHEMINS_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${CHEMINS_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${CHEMINS_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# pkg-config would otherwise offer this machine's Linux libraries.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${CHEMINS_MINGW_TRIPLET}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
find_program(CHEMINS_WINE NAMES wine wine64)
if(CHEMINS_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CHEMINS_WINE})
endif()
