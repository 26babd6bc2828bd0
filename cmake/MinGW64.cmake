# Cross build for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads
# compilers, which std::thread and std::mutex need). The libraries it links
# statically come from the folder tools/build-windows-deps fills, given as
# GLYPHLOOM_WINDOWS_DEPS, and from MinGW's own sysroot (zlib).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(GLYPHLOOM_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${GLYPHLOOM_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GLYPHLOOM_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${GLYPHLOOM_MINGW}-windres)
set(CMAKE_AR ${GLYPHLOOM_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${GLYPHLOOM_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${GLYPHLOOM_MINGW})
if(GLYPHLOOM_WINDOWS_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${GLYPHLOOM_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives only: the programs carry FreeType, HarfBuzz, zlib and
# MinGW's own run time, so they need no DLL beyond the system's.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
