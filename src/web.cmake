# SPDX-License-Identifier: GPL-3.0-or-later
# The web build (emscripten): included by src/CMakeLists.txt after the core modules.

ot_module(platform_base SOURCES
  platform/loop_driver.cpp
  platform/portable/arguments.cpp
  platform/portable/write_whole.cpp
  platform/shared/loop_members.cpp
  platform/shared/surface.cpp
  platform/web/system.cpp)

# The browser's side: a canvas, its timers, Web Audio and the page's script, through
# emscripten's JavaScript glue.
ot_module(platform SOURCES
  platform/portable/clock.cpp
  platform/web/audio_device.cpp
  platform/web/event_loop.cpp
  DEPS ot_platform_base)
target_link_options(ot_platform INTERFACE
  "SHELL:--js-library ${CMAKE_CURRENT_SOURCE_DIR}/platform/web/platform_web.js")
set_property(TARGET ot_platform APPEND PROPERTY INTERFACE_LINK_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/web/platform_web.js)

ot_module(app SOURCES ${OT_APP_SOURCES} DEPS ot_engine ot_present ot_audio ot_assets)

# The writers the demo data set and the core's tests need; the PNG import (libpng) stays out.
ot_module(authoring SOURCES ${OT_AUTHORING_WRITER_SOURCES} DEPS ot_assets)

add_executable(open-tobelund-web programs/open-tobelund-web.cpp)
target_link_libraries(open-tobelund-web PRIVATE ot_app ot_authoring ot_platform)
set_target_properties(open-tobelund-web PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin SUFFIX ".js")
# Asyncify lets the shared event loop wait on the browser's timers (emscripten_sleep) without
# owning the page's thread. The page's script starts the show through ccall.
target_link_options(open-tobelund-web PRIVATE
  -sASYNCIFY=1
  -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH=1
  -sENVIRONMENT=web
  -sMODULARIZE=0
  -sEXIT_RUNTIME=0
  "-sEXPORTED_FUNCTIONS=['_main','_malloc','_free']"
  "-sEXPORTED_RUNTIME_METHODS=['ccall','FS','UTF8ToString']")

# The page's own files beside the program in bin/: index.html with the project's version (its
# text and the source archive's name), the script, and the icon at 32 and 64 pixels, written by
# the same writer as the Linux icon theme's, run under node.
configure_file(${PROJECT_SOURCE_DIR}/web/index.html ${PROJECT_BINARY_DIR}/bin/index.html @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/web/page.js ${PROJECT_BINARY_DIR}/bin/page.js COPYONLY)
file(WRITE ${PROJECT_BINARY_DIR}/project-version "${PROJECT_VERSION}\n")

add_executable(write-icon-png tool/icon_png_main.cpp)
target_link_libraries(write-icon-png PRIVATE ot_app ot_present)
target_link_options(write-icon-png PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node)
set(OT_PAGE_ICONS)
foreach(size 32 64)
  set(icon ${PROJECT_BINARY_DIR}/bin/icon-${size}.png)
  add_custom_command(OUTPUT ${icon} COMMAND write-icon-png ${size} ${icon}
                     DEPENDS write-icon-png VERBATIM)
  list(APPEND OT_PAGE_ICONS ${icon})
endforeach()
add_custom_target(page-icons ALL DEPENDS ${OT_PAGE_ICONS})
