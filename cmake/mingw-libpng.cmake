# SPDX-License-Identifier: GPL-3.0-or-later
# libpng for the Windows build. Debian has no libpng for mingw-w64, so it is compiled here from
# Debian's source (fetched by ensure_windows_libpng in scripts/deps.sh, passed as
# OT_LIBPNG_SOURCE) against Debian's zlib for mingw-w64, both linked statically: the programs
# need no DLL. find_package(PNG) then finds it through cmake/mingw-modules/FindPNG.cmake.
set(OT_LIBPNG_SOURCE "" CACHE PATH
  "Unpacked libpng source for the Windows build (scripts/deps.sh: ensure_windows_libpng)")
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/mingw-modules)

if(OT_LIBPNG_SOURCE)
  if(NOT EXISTS ${OT_LIBPNG_SOURCE}/png.h)
    message(FATAL_ERROR "OT_LIBPNG_SOURCE=${OT_LIBPNG_SOURCE} holds no libpng source (png.h)")
  endif()
  # libpng is C; its library ends up in the programs' link, so the language is enabled here.
  enable_language(C)
  if(OT_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${OT_CCACHE}")
  endif()
  set(ZLIB_USE_STATIC_LIBS ON)
  find_package(ZLIB REQUIRED)

  # The static library alone. libpng's own CMakeLists predates normal variables overriding
  # options, hence the cache. Its sources get none of our warning flags (ot_options).
  set(PNG_SHARED OFF CACHE BOOL "" FORCE)
  set(PNG_STATIC ON CACHE BOOL "" FORCE)
  set(PNG_TESTS OFF CACHE BOOL "" FORCE)
  set(PNG_EXECUTABLES OFF CACHE BOOL "" FORCE)
  set(SKIP_INSTALL_ALL ON)
  add_subdirectory(${OT_LIBPNG_SOURCE} ${PROJECT_BINARY_DIR}/libpng EXCLUDE_FROM_ALL)

  # libpng sets its include folders per directory; users need png.h and the generated
  # pnglibconf.h. SYSTEM, as for a libpng installed by the system: its headers are not ours
  # to warn about.
  target_include_directories(png_static SYSTEM INTERFACE ${OT_LIBPNG_SOURCE}
                             ${PROJECT_BINARY_DIR}/libpng ${ZLIB_INCLUDE_DIRS})
  add_library(PNG::PNG ALIAS png_static)
endif()
