# kestrio.exe's resources and the packages a Windows user downloads.
#
# Resources: icon 128, made here from the drawing in src/res/icon (rsvg-convert renders each
# size, icotool packs them); the application manifest (themed controls, per-monitor DPI
# awareness, no elevation); the version record. The `dist-windows` target makes, in
# <build>/dist, kestrio-<version>-win64.zip (the program and readme.txt) and the installer
# kestrio-<version>-setup.exe (NSIS, dist/windows/kestrio.nsi).
find_program(KESTRIO_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(KESTRIO_ICOTOOL icotool REQUIRED)
find_program(KESTRIO_MAKENSIS makensis)

set(KESTRIO_DIST_SOURCE ${PROJECT_SOURCE_DIR}/dist/windows)
set(KESTRIO_RES_DIR ${CMAKE_CURRENT_BINARY_DIR}/res)
set(KESTRIO_SVG ${PROJECT_SOURCE_DIR}/src/res/icon/kestrio.svg)
set(KESTRIO_ICO ${KESTRIO_RES_DIR}/kestrio.ico)
set(KESTRIO_MANIFEST ${KESTRIO_RES_DIR}/kestrio.manifest)

# The icon: the sizes Windows asks for in the notification area, title bars, Start menu and
# Explorer at 100 to 200 % scaling; 256 is stored as PNG, as Windows expects.
set(KESTRIO_ICON_SIZES 16 24 32 48 64 256)
set(icon_commands)
set(icon_pngs)
foreach(size ${KESTRIO_ICON_SIZES})
  set(png ${KESTRIO_RES_DIR}/kestrio-${size}.png)
  list(APPEND icon_commands COMMAND ${KESTRIO_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${KESTRIO_SVG})
  if(size EQUAL 256)
    list(APPEND icon_pngs --raw=${png})
  else()
    list(APPEND icon_pngs ${png})
  endif()
endforeach()
add_custom_command(
  OUTPUT ${KESTRIO_ICO}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KESTRIO_RES_DIR}
  ${icon_commands}
  COMMAND ${KESTRIO_ICOTOOL} -c -o ${KESTRIO_ICO} ${icon_pngs}
  DEPENDS ${KESTRIO_SVG}
  COMMENT "Making kestrio.ico from kestrio.svg"
  VERBATIM)

string(REPLACE "." "," KESTRIO_VERSION_COMMAS "${PROJECT_VERSION},0")
set(KESTRIO_VERSION_QUAD "${PROJECT_VERSION}.0")
configure_file(${KESTRIO_DIST_SOURCE}/kestrio.manifest.in ${KESTRIO_MANIFEST} @ONLY)
configure_file(${KESTRIO_DIST_SOURCE}/kestrio.rc.in ${KESTRIO_RES_DIR}/kestrio.rc @ONLY)
set_source_files_properties(${KESTRIO_RES_DIR}/kestrio.rc PROPERTIES
  OBJECT_DEPENDS "${KESTRIO_ICO};${KESTRIO_MANIFEST}")
target_sources(kestrio PRIVATE ${KESTRIO_RES_DIR}/kestrio.rc)

# The packages.
set(KESTRIO_DIST_DIR ${CMAKE_BINARY_DIR}/dist)
set(KESTRIO_STAGE_DIR ${KESTRIO_DIST_DIR}/win64)
set(KESTRIO_ZIP ${KESTRIO_DIST_DIR}/kestrio-${PROJECT_VERSION}-win64.zip)
set(KESTRIO_SETUP ${KESTRIO_DIST_DIR}/kestrio-${PROJECT_VERSION}-setup.exe)
# Windows users read it in Notepad: CR LF line ends.
configure_file(${KESTRIO_DIST_SOURCE}/readme.txt.in ${KESTRIO_RES_DIR}/readme.txt @ONLY NEWLINE_STYLE CRLF)

# Users get the program without its debugging symbols, whatever the build type.
add_custom_command(
  OUTPUT ${KESTRIO_STAGE_DIR}/kestrio.exe ${KESTRIO_STAGE_DIR}/readme.txt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KESTRIO_STAGE_DIR}
  COMMAND ${CMAKE_STRIP} -o ${KESTRIO_STAGE_DIR}/kestrio.exe $<TARGET_FILE:kestrio>
  COMMAND ${CMAKE_COMMAND} -E copy ${KESTRIO_RES_DIR}/readme.txt ${KESTRIO_STAGE_DIR}/readme.txt
  DEPENDS kestrio ${KESTRIO_RES_DIR}/readme.txt
  VERBATIM)

add_custom_command(
  OUTPUT ${KESTRIO_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${KESTRIO_ZIP}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${KESTRIO_ZIP} --format=zip kestrio.exe readme.txt
  WORKING_DIRECTORY ${KESTRIO_STAGE_DIR}
  DEPENDS ${KESTRIO_STAGE_DIR}/kestrio.exe ${KESTRIO_STAGE_DIR}/readme.txt
  COMMENT "Packing ${KESTRIO_ZIP}"
  VERBATIM)

if(KESTRIO_MAKENSIS)
  add_custom_command(
    OUTPUT ${KESTRIO_SETUP}
    COMMAND ${KESTRIO_MAKENSIS} -V2 -WX -DVERSION=${PROJECT_VERSION} -DEXE=${KESTRIO_STAGE_DIR}/kestrio.exe
            -DREADME=${KESTRIO_STAGE_DIR}/readme.txt -DICON=${KESTRIO_ICO} -DOUTFILE=${KESTRIO_SETUP}
            ${KESTRIO_DIST_SOURCE}/kestrio.nsi
    DEPENDS ${KESTRIO_DIST_SOURCE}/kestrio.nsi ${KESTRIO_STAGE_DIR}/kestrio.exe
            ${KESTRIO_STAGE_DIR}/readme.txt ${KESTRIO_ICO}
    COMMENT "Making the installer ${KESTRIO_SETUP}"
    VERBATIM)
  add_custom_target(dist-windows ALL DEPENDS ${KESTRIO_ZIP} ${KESTRIO_SETUP})
else()
  message(WARNING "makensis (Debian's nsis) not found: no Windows installer")
  add_custom_target(dist-windows ALL DEPENDS ${KESTRIO_ZIP})
endif()
