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
