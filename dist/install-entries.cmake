# Run by `cmake --install`: writes the launcher, the two desktop entries and the AppStream
# metainfo with the paths of this installation and installs them. They are written at install time, not at
# configure time, because `cmake --install --prefix DIR` may choose another prefix than the
# one the build was configured with.
#
# Given by cmake/Install.cmake: KESTRIO_SOURCE_DIR, KESTRIO_OUT_DIR, KESTRIO_BINDIR,
# KESTRIO_LIBEXECDIR, KESTRIO_DATADIR, KESTRIO_AUTOSTART_DIR, KESTRIO_SCREENSHOT_URL. CMAKE_INSTALL_PREFIX is the
# installation's own prefix (DESTDIR, when set, comes in front of every path on disk only).

function(kestrio_full_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

kestrio_full_path(bindir "${KESTRIO_BINDIR}")
kestrio_full_path(libexecdir "${KESTRIO_LIBEXECDIR}")
kestrio_full_path(datadir "${KESTRIO_DATADIR}")
set(KESTRIO_PROGRAM "${libexecdir}/kestrio/kestrio")
set(KESTRIO_LAUNCHER "${bindir}/kestrio")

# The launcher holds the path in double quotes and the entries' Exec key quotes it when it
# has a space; the few characters that would need escaping in both are refused instead.
if(KESTRIO_PROGRAM MATCHES "[\"$`\\\\\n]" OR KESTRIO_LAUNCHER MATCHES "[\"$`\\\\\n]")
  message(FATAL_ERROR "The install prefix must not contain \", $, ` or \\: ${CMAKE_INSTALL_PREFIX}")
endif()
if(KESTRIO_LAUNCHER MATCHES " ")
  set(KESTRIO_EXEC "\"${KESTRIO_LAUNCHER}\"")
else()
  set(KESTRIO_EXEC "${KESTRIO_LAUNCHER}")
endif()

# The autostart folder every XDG session reads is /etc/xdg/autostart; an installation inside
# the user's home (a prefix such as ~/.local, no root rights) starts at that user's login
# only, from the user's own autostart folder.
set(autostart "${KESTRIO_AUTOSTART_DIR}")
if(autostart STREQUAL "")
  set(home "$ENV{HOME}")
  if(NOT home STREQUAL "" AND NOT home STREQUAL "/" AND CMAKE_INSTALL_PREFIX MATCHES "^${home}/")
    if("$ENV{XDG_CONFIG_HOME}" MATCHES "^/")
      set(autostart "$ENV{XDG_CONFIG_HOME}/autostart")
    else()
      set(autostart "${home}/.config/autostart")
    endif()
  else()
    set(autostart "/etc/xdg/autostart")
  endif()
endif()

# Both entries are named by the app's id, as AppStream's launchable and the desktop portals
# expect of the menu's entry.
set(entry org.kestrio.Kestrio.desktop)
configure_file("${KESTRIO_SOURCE_DIR}/dist/kestrio.in" "${KESTRIO_OUT_DIR}/bin/kestrio" @ONLY)
configure_file("${KESTRIO_SOURCE_DIR}/dist/org.kestrio.Kestrio.desktop.in"
               "${KESTRIO_OUT_DIR}/applications/${entry}" @ONLY)
configure_file("${KESTRIO_SOURCE_DIR}/dist/kestrio-autostart.desktop.in"
               "${KESTRIO_OUT_DIR}/autostart/${entry}" @ONLY)

# AppStream wants the screenshots as web addresses: without a place that serves them, the
# entry goes without.
file(READ "${KESTRIO_SOURCE_DIR}/dist/org.kestrio.Kestrio.metainfo.xml.in" metainfo)
if(KESTRIO_SCREENSHOT_URL STREQUAL "")
  string(REGEX REPLACE "  <screenshots>.*</screenshots>\n" "" metainfo "${metainfo}")
endif()
string(REGEX REPLACE "<!--[^>]*-->\n" "" metainfo "${metainfo}")
string(CONFIGURE "${metainfo}" metainfo @ONLY)
file(WRITE "${KESTRIO_OUT_DIR}/metainfo/org.kestrio.Kestrio.metainfo.xml" "${metainfo}")

file(INSTALL DESTINATION "${bindir}" TYPE PROGRAM FILES "${KESTRIO_OUT_DIR}/bin/kestrio")
file(INSTALL DESTINATION "${datadir}/applications" TYPE FILE
     FILES "${KESTRIO_OUT_DIR}/applications/${entry}")
file(INSTALL DESTINATION "${autostart}" TYPE FILE FILES "${KESTRIO_OUT_DIR}/autostart/${entry}")
file(INSTALL DESTINATION "${datadir}/metainfo" TYPE FILE
     FILES "${KESTRIO_OUT_DIR}/metainfo/org.kestrio.Kestrio.metainfo.xml")
