# The libraries of a Windows build, static, as the imported targets the
# Linux build gets from pkg-config: FreeType (with libpng and Brotli) and
# HarfBuzz and libdeflate from the folder tools/build-windows-deps fills
# (GLYPHLOOM_WINDOWS_DEPS), zlib from MinGW's sysroot. There is no font configuration: fonts are found through the
# system's font folders and registry (platform/FontCatalogueWindows.cpp).
if(NOT GLYPHLOOM_WINDOWS_DEPS)
  message(FATAL_ERROR "A Windows build needs -DGLYPHLOOM_WINDOWS_DEPS=<folder of tools/build-windows-deps>/prefix")
endif()
find_library(GLYPHLOOM_ZLIB_A NAMES libz.a z REQUIRED)
find_library(GLYPHLOOM_FREETYPE_A NAMES libfreetype.a REQUIRED)
find_library(GLYPHLOOM_HARFBUZZ_A NAMES libharfbuzz.a REQUIRED)
find_library(GLYPHLOOM_PNG_A NAMES libpng16.a REQUIRED)
find_library(GLYPHLOOM_BROTLIDEC_A NAMES libbrotlidec-static.a REQUIRED)
find_library(GLYPHLOOM_BROTLICOMMON_A NAMES libbrotlicommon-static.a REQUIRED)
find_library(GLYPHLOOM_DEFLATE_A NAMES libdeflate.a REQUIRED)

add_library(PkgConfig::ZLIB INTERFACE IMPORTED)
target_link_libraries(PkgConfig::ZLIB INTERFACE ${GLYPHLOOM_ZLIB_A})
add_library(PkgConfig::LIBDEFLATE INTERFACE IMPORTED)
target_include_directories(PkgConfig::LIBDEFLATE INTERFACE ${GLYPHLOOM_WINDOWS_DEPS}/include)
target_link_libraries(PkgConfig::LIBDEFLATE INTERFACE ${GLYPHLOOM_DEFLATE_A})
add_library(PkgConfig::FREETYPE INTERFACE IMPORTED)
target_include_directories(PkgConfig::FREETYPE INTERFACE ${GLYPHLOOM_WINDOWS_DEPS}/include/freetype2)
target_link_libraries(PkgConfig::FREETYPE INTERFACE ${GLYPHLOOM_FREETYPE_A} ${GLYPHLOOM_PNG_A}
                      ${GLYPHLOOM_BROTLIDEC_A} ${GLYPHLOOM_BROTLICOMMON_A} PkgConfig::ZLIB)
add_library(PkgConfig::HARFBUZZ INTERFACE IMPORTED)
target_include_directories(PkgConfig::HARFBUZZ INTERFACE ${GLYPHLOOM_WINDOWS_DEPS}/include/harfbuzz)
target_link_libraries(PkgConfig::HARFBUZZ INTERFACE ${GLYPHLOOM_HARFBUZZ_A} PkgConfig::FREETYPE)
set(HARFBUZZ_INCLUDE_DIRS ${GLYPHLOOM_WINDOWS_DEPS}/include/harfbuzz)

enable_language(RC)

# One program with nothing to install beside it: MinGW's C++ and thread run
# time linked in, and the UTF-8 code page asked for in its manifest.
add_link_options(-static -static-libgcc -static-libstdc++)
# No GDI: nothing here draws through it, and its charset macros would take
# the names the font layer gives the same values (platform/Font.h).
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX NOGDI _WIN32_WINNT=0x0A00)

# Header-only libraries from Debian's own packages (toml++, stb): the same
# headers the Linux build reads, through a folder that holds only them.
set(GLYPHLOOM_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${GLYPHLOOM_HOST_HEADERS})
foreach(dir toml++ stb)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing: install the packages of packages.txt")
  endif()
  file(CREATE_LINK /usr/include/${dir} ${GLYPHLOOM_HOST_HEADERS}/${dir} SYMBOLIC)
endforeach()
include_directories(SYSTEM ${GLYPHLOOM_HOST_HEADERS})
