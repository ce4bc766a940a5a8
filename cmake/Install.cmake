# Installation of the desktop program:
#   cmake --install <build> [--prefix DIR]      (DESTDIR=<staging> for packaging)
# puts in place
#   bin/kestrio                       a launcher (a POSIX sh script)
#   libexec/kestrio/kestrio           the program
#   share/applications/org.kestrio.Kestrio.desktop
#   share/metainfo/org.kestrio.Kestrio.metainfo.xml   the software centres' entry
#   share/man/man1/kestrio.1
#   share/icons/hicolor/<size>/apps/kestrio.{svg,png}
#   an XDG autostart entry, so that Kestrio starts at login (see dist/install-entries.cmake)
# and lists every file in <build>/install_manifest.txt; the `uninstall` target removes them.
#
# Why a launcher: the program reads no environment and keeps its data file in its working
# directory, so something has to choose that folder before it starts. A desktop
# entry's Path key could, but it cannot expand $XDG_CONFIG_HOME or create the folder, and a
# user typing `kestrio` in a shell would get a data file in whatever folder they stand in.
# The launcher covers both; the program itself stays out of PATH so that it is not started
# without it by mistake.
include(GNUInstallDirs)

set(KESTRIO_AUTOSTART_DIR "" CACHE PATH
    "Folder for the XDG autostart entry (empty: /etc/xdg/autostart, or the user's own for a prefix inside HOME)")
set(KESTRIO_SCREENSHOT_URL "" CACHE STRING
    "Web address of a folder serving dist/screenshots/ (empty: the AppStream entry has no screenshots)")

install(TARGETS kestrio RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/kestrio)

install(CODE "
  set(KESTRIO_SOURCE_DIR [[${PROJECT_SOURCE_DIR}]])
  set(KESTRIO_OUT_DIR [[${CMAKE_CURRENT_BINARY_DIR}/dist]])
  set(KESTRIO_BINDIR [[${CMAKE_INSTALL_BINDIR}]])
  set(KESTRIO_LIBEXECDIR [[${CMAKE_INSTALL_LIBEXECDIR}]])
  set(KESTRIO_DATADIR [[${CMAKE_INSTALL_DATADIR}]])
  set(KESTRIO_AUTOSTART_DIR [[${KESTRIO_AUTOSTART_DIR}]])
  set(KESTRIO_SCREENSHOT_URL [[${KESTRIO_SCREENSHOT_URL}]])
  include([[${PROJECT_SOURCE_DIR}/dist/install-entries.cmake]])
")

install(FILES ${PROJECT_SOURCE_DIR}/dist/kestrio.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The icon: the scalable drawing and the sizes drawn for the tray (16, 32) and rendered from
# the drawing for menus and launchers (48 and up; 48 is the size every theme looks for).
set(KESTRIO_HICOLOR ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${PROJECT_SOURCE_DIR}/src/res/icon/kestrio.svg DESTINATION ${KESTRIO_HICOLOR}/scalable/apps)
foreach(size 16 32)
  install(FILES ${PROJECT_SOURCE_DIR}/src/res/icon/kestrio-${size}.png
          DESTINATION ${KESTRIO_HICOLOR}/${size}x${size}/apps RENAME kestrio.png)
endforeach()
foreach(size 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/dist/icons/${size}x${size}/kestrio.png
          DESTINATION ${KESTRIO_HICOLOR}/${size}x${size}/apps)
endforeach()

add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
          -P ${PROJECT_SOURCE_DIR}/dist/uninstall.cmake
  COMMENT "Removing the files of the last installation from this build"
  VERBATIM)

# The installation itself: a staged install checked file by file, both desktop entries
# validated, the launcher run against a private X display, and the uninstall.
add_test(NAME install_dist
         COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/install_test.sh ${CMAKE_BINARY_DIR})
# Both install from this build, and an install rewrites the build's install_manifest.txt,
# which install_dist uninstalls by: one at a time.
set_tests_properties(install_dist PROPERTIES TIMEOUT 180 LABELS install RESOURCE_LOCK install_manifest)

# The Debian package (debian/, scripts/deb.sh): its files checked on this machine, and the
# package built, checked, installed, used and purged in clean roots of Debian 12 and 13
# (scripts/testbed.sh; minutes each, one at a time).
add_test(NAME package_files
         COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package/files_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(package_files PROPERTIES TIMEOUT 120 LABELS package RESOURCE_LOCK install_manifest)
foreach(release bookworm trixie)
  add_test(NAME package_${release}
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package/package_test.sh ${release}
                   ${CMAKE_BINARY_DIR}/package-test)
  set_tests_properties(package_${release} PROPERTIES TIMEOUT 3600 RUN_SERIAL TRUE LABELS package)
endforeach()
