# SPDX-License-Identifier: GPL-3.0-or-later
# find_package(PNG) in the Windows build: the libpng that cmake/mingw-libpng.cmake builds from
# source, or a clear word on how to get it.
include(FindPackageHandleStandardArgs)
if(TARGET PNG::PNG)
  set(PNG_LIBRARY PNG::PNG)
  set(PNG_LIBRARIES PNG::PNG)
  set(PNG_PNG_INCLUDE_DIR ${OT_LIBPNG_SOURCE})
  set(PNG_INCLUDE_DIRS ${OT_LIBPNG_SOURCE})
  file(STRINGS ${OT_LIBPNG_SOURCE}/png.h PNG_VERSION_STRING
       REGEX "^#define[ \t]+PNG_LIBPNG_VER_STRING[ \t]+\"[^\"]+\"")
  string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" PNG_VERSION_STRING "${PNG_VERSION_STRING}")
endif()
find_package_handle_standard_args(PNG
  REQUIRED_VARS PNG_LIBRARY PNG_PNG_INCLUDE_DIR
  VERSION_VAR PNG_VERSION_STRING
  REASON_FAILURE_MESSAGE
    "the Windows build compiles libpng from Debian's source, given as -DOT_LIBPNG_SOURCE=DIR: run scripts/test-windows, which fetches it (ensure_windows_libpng in scripts/deps.sh) and passes it")
