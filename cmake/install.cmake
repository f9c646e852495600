# SPDX-License-Identifier: GPL-3.0-or-later
# What `cmake --install` puts where, and the Debian package that CPack makes of it
# (scripts/package). On Linux the screensaver goes where xscreensaver looks for its display
# programs, with its entries for xscreensaver and mate-screensaver, the player's launcher and
# AppStream metainfo, the icon at the theme's sizes, the man pages and the documents; on Windows
# the three programs only.
include(GNUInstallDirs)
# The folders the installation makes, whatever the umask of the one who builds the package.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS open-tobelund open-tobelund-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(WIN32)
  install(TARGETS open-tobelund-saver RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_BINARY_DIR}/bin/open-tobelund-saver.scr
          DESTINATION ${CMAKE_INSTALL_BINDIR})
  return()
endif()

# Installed as the target (so that --strip applies), then given xscreensaver's name for it.
set(OT_SAVER_DIR ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)
set(OT_SAVER_PATH ${CMAKE_INSTALL_FULL_LIBEXECDIR}/xscreensaver/open-tobelund)
install(TARGETS open-tobelund-saver RUNTIME DESTINATION ${OT_SAVER_DIR})
install(CODE "
  set(dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${OT_SAVER_DIR}\")
  file(RENAME \"\${dir}/open-tobelund-saver\" \"\${dir}/open-tobelund\")
  message(STATUS \"Renamed: \${dir}/open-tobelund\")")

# On the path too, for the commands a user types (--idle, --autostart), and as a user service
# that starts --idle with the graphical session once the user enables it.
file(RELATIVE_PATH OT_SAVER_LINK ${CMAKE_INSTALL_FULL_BINDIR} ${OT_SAVER_PATH})
install(CODE "
  set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(MAKE_DIRECTORY \"\${bin}\")
  file(CREATE_LINK ${OT_SAVER_LINK} \"\${bin}/open-tobelund-saver\" SYMBOLIC)
  message(STATUS \"Linked: \${bin}/open-tobelund-saver\")")
configure_file(data/open-tobelund-saver.service.in
               ${PROJECT_BINARY_DIR}/data/open-tobelund-saver.service @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/data/open-tobelund-saver.service
        DESTINATION lib/systemd/user)

configure_file(data/open-tobelund-saver.desktop.in
               ${PROJECT_BINARY_DIR}/data/open-tobelund-saver.desktop @ONLY)
install(FILES data/open-tobelund.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
install(FILES ${PROJECT_BINARY_DIR}/data/open-tobelund-saver.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications/screensavers
        RENAME open-tobelund.desktop)

# The player's one id: the launcher's and the metainfo's names, the icon's, and the window's
# class (X11) and app id (Wayland), by which desktops match a window to its launcher. The
# launcher runs the screensaver in a window of its own.
configure_file(data/${OT_APP_ID}.desktop.in ${PROJECT_BINARY_DIR}/data/${OT_APP_ID}.desktop @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/data/${OT_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The icon's pixels live in the code (app/icon.h); its PNGs are written at build time, one for
# each size of kThemeIconSizes.
add_executable(write-icon-png src/tool/icon_png_main.cpp)
target_link_libraries(write-icon-png PRIVATE ot_app ot_present)
set(OT_ICON_PNGS)
foreach(size 16 32 48 64 128 256)
  set(dir ${PROJECT_BINARY_DIR}/data/icons/${size}x${size})
  add_custom_command(OUTPUT ${dir}/${OT_APP_ID}.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND write-icon-png ${size} ${dir}/${OT_APP_ID}.png
    DEPENDS write-icon-png VERBATIM)
  install(FILES ${dir}/${OT_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  list(APPEND OT_ICON_PNGS ${dir}/${OT_APP_ID}.png)
endforeach()

# Man pages and the changelog compressed as Debian wants them, reproducibly (gzip -n).
find_program(OT_GZIP gzip REQUIRED)
set(OT_GZIPPED)
foreach(page open-tobelund.6 open-tobelund-saver.6 open-tobelund-tool.1)
  set(out ${PROJECT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${OT_GZIP} -9nc ${PROJECT_SOURCE_DIR}/man/${page} > ${out}
    DEPENDS ${PROJECT_SOURCE_DIR}/man/${page})
  list(APPEND OT_GZIPPED ${out})
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${page})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

# Debian wants a changelog in its own format: one entry pointing to CHANGELOG.md, dated as the
# release is there.
set(CPACK_PACKAGE_CONTACT "Open Tobelund developers <open-tobelund@example.org>")
file(STRINGS CHANGELOG.md OT_RELEASE_LINE REGEX "^## \\[${PROJECT_VERSION}\\] - ")
string(REGEX REPLACE ".* - " "" OT_RELEASE_DAY "${OT_RELEASE_LINE}")
if(NOT OT_RELEASE_DAY MATCHES "^[0-9]+-[0-9]+-[0-9]+$")
  message(FATAL_ERROR "CHANGELOG.md has no dated entry for ${PROJECT_VERSION}")
endif()
execute_process(COMMAND date -uR -d "${OT_RELEASE_DAY}" OUTPUT_VARIABLE OT_RELEASE_DATE
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(data/debian-changelog.in ${PROJECT_BINARY_DIR}/data/changelog @ONLY)
set(OT_CHANGELOG_GZ ${PROJECT_BINARY_DIR}/data/changelog.gz)
add_custom_command(OUTPUT ${OT_CHANGELOG_GZ}
  COMMAND ${OT_GZIP} -9nc ${PROJECT_BINARY_DIR}/data/changelog > ${OT_CHANGELOG_GZ}
  DEPENDS ${PROJECT_BINARY_DIR}/data/changelog)
add_custom_target(install-files ALL DEPENDS ${OT_ICON_PNGS} ${OT_GZIPPED} ${OT_CHANGELOG_GZ})

# The metainfo names the release and its day, as the changelog does.
configure_file(data/${OT_APP_ID}.metainfo.xml.in ${PROJECT_BINARY_DIR}/data/${OT_APP_ID}.metainfo.xml
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/data/${OT_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES README.md LICENSE CHANGELOG.md data/copyright ${OT_CHANGELOG_GZ}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package; dpkg-shlibdeps finds the libraries the programs need.
set(CPACK_PACKAGE_NAME open-tobelund)
set(CPACK_PACKAGE_VENDOR "Open Tobelund")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "island screensaver of 1992, played from its own data files")
set(CPACK_PACKAGE_DESCRIPTION
  "Open Tobelund replays a 1992 screensaver - a small island in the ocean,
a raft that grows from day to day, a character who walks about and acts out
little scenes - from that screensaver's own data files, which the user
copies from an installed copy.
.
The package holds the player (open-tobelund), the screensaver for
xscreensaver and mate-screensaver, and a tool that inspects the data files
and writes a demo data set.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY open-tobelund)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver | mate-screensaver")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
