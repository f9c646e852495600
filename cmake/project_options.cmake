# SPDX-License-Identifier: GPL-3.0-or-later
# Compiler flags shared by every target of ours, carried by one interface library.
add_library(ot_options INTERFACE)
# The release's version, as the project states it, for --version and the tests.
target_compile_definitions(ot_options INTERFACE OT_VERSION="${PROJECT_VERSION}")
target_compile_options(ot_options INTERFACE
  -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
  -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wimplicit-fallthrough)
# A 64-bit value narrowed to a 32-bit size_t is caught wherever clang builds for such a target.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(ot_options INTERFACE -Wshorten-64-to-32)
endif()
# GCC 12 warns wrongly at -O3 about overlapping copies in std::string (its bug 105329) and about
# uninitialised members of vectors in aggregates that are plainly initialised.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(ot_options INTERFACE -Wno-restrict -Wno-maybe-uninitialized)
endif()
# GCC copies and fills of a size it can bound (a row of the picture: at most 640 bytes) with
# `rep movs` and `rep stos`, whose start-up costs more than the whole copy of a short row; the C
# library's copy and fill pick their way by the size at run time.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  target_compile_options(ot_options INTERFACE
    -mmemcpy-strategy=libcall:-1:noalign -mmemset-strategy=libcall:-1:noalign)
endif()
if(OT_WARNINGS_AS_ERRORS)
  target_compile_options(ot_options INTERFACE -Werror)
endif()
if(OT_FUZZ)
  target_compile_options(ot_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  target_link_options(ot_options INTERFACE -fsanitize=address,undefined)
endif()
if(OT_SANITIZE)
  target_compile_options(ot_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(ot_options INTERFACE -fsanitize=address,undefined)
endif()

# Hardening of the optimised builds, the ones we ship: what Debian's dpkg-buildflags gives with
# hardening=+all, plus the stack clash and control-flow protection that hardening-check looks for;
# on Windows the stack protector (libssp, linked statically), fortified functions and the PE
# flags for ASLR and DEP. Directory-wide, so that the libpng compiled into the Windows programs
# gets them too. The sanitizer and fuzzing builds keep their own instrumentation, which
# fortified functions get in the way of; the page has none of this.
option(OT_HARDENING "Harden the Release and RelWithDebInfo builds" ON)
set(ot_optimised $<CONFIG:Release,RelWithDebInfo>)
if(OT_HARDENING AND NOT OT_SANITIZE AND NOT OT_FUZZ AND NOT EMSCRIPTEN)
  # 2, as dpkg-buildflags has it, so that a packager's own CPPFLAGS agree with ours.
  add_compile_definitions($<${ot_optimised}:_FORTIFY_SOURCE=2>)
  add_compile_options($<${ot_optimised}:-fstack-protector-strong>
                      $<${ot_optimised}:-Wformat> $<${ot_optimised}:-Werror=format-security>)
  if(WIN32)
    # The stack protector at the link too: gcc then links libssp, statically with -static.
    add_link_options($<${ot_optimised}:-fstack-protector-strong>
                     $<${ot_optimised}:LINKER:--dynamicbase,--high-entropy-va,--nxcompat>)
  else()
    include(CheckCXXCompilerFlag)
    foreach(flag -fstack-clash-protection -fcf-protection)
      string(MAKE_C_IDENTIFIER "OT_HAS${flag}" var)
      check_cxx_compiler_flag(${flag} ${var})
      if(${var})
        add_compile_options($<${ot_optimised}:${flag}>)
      endif()
    endforeach()
    add_compile_options($<${ot_optimised}:-fPIE>)
    add_link_options($<${ot_optimised}:-pie> $<${ot_optimised}:LINKER:-z,relro,-z,now>)
  endif()
endif()

# Reproducible builds: the same commit gives the same bytes in any folder at any time. No
# absolute path of the checkout or the build folder reaches an optimised program (__FILE__);
# gcc tries the last map first, so a build folder inside the checkout is "build" too. Debug
# builds keep their paths for the debugger. A PE header carries no link time.
if(NOT EMSCRIPTEN)
  add_compile_options($<${ot_optimised}:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>
                      $<${ot_optimised}:-ffile-prefix-map=${PROJECT_BINARY_DIR}=build>)
endif()
if(WIN32)
  add_link_options(LINKER:--no-insert-timestamp)
endif()

# One static library per module. Sources are listed by each module's CMakeLists.
# A module that has no sources yet is an interface library, so that the include
# rules and link lines are in place before its first file lands.
function(ot_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(ARG_SOURCES)
    add_library(ot_${name} STATIC ${ARG_SOURCES})
    target_include_directories(ot_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(ot_${name} PUBLIC ot_options ${ARG_DEPS})
  else()
    add_library(ot_${name} INTERFACE)
    target_include_directories(ot_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(ot_${name} INTERFACE ot_options ${ARG_DEPS})
  endif()
endfunction()

# Windows: the wide-character API, Windows 10's functions (per-monitor DPI), no min/max macros.
if(WIN32)
  target_compile_definitions(ot_options INTERFACE UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0A00
                             WINVER=0x0A00)
endif()
