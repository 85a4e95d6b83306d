# Where `cmake --install` puts the program: the executable, its desktop entry and AppStream
# metainfo, its icon (SVG, and PNG rendered from it), its manual page and the sample systemd units
# that keep a mirror fresh.
include(GNUInstallDirs)

# Installing and packaging take what the build made; they never start a build of their own, which
# inside a test run would rebuild the whole tree.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(RAVELPORT_DATA ${PROJECT_SOURCE_DIR}/data)
set(RAVELPORT_ICON_SIZES 16 32 48 64 128 256)

install(TARGETS ravelportgui RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${RAVELPORT_DATA}/ravelportgui.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${RAVELPORT_DATA}/net.ravelport.ravelportgui.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${RAVELPORT_DATA}/icons/ravelportgui.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Desktops that draw no SVG take the PNG of the size they need.
find_program(RAVELPORT_RSVG_CONVERT rsvg-convert)
if(RAVELPORT_RSVG_CONVERT)
  set(icon_files)
  foreach(size ${RAVELPORT_ICON_SIZES})
    set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/ravelportgui.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${RAVELPORT_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${RAVELPORT_DATA}/icons/ravelportgui.svg
      DEPENDS ${RAVELPORT_DATA}/icons/ravelportgui.svg
      COMMENT "Rendering the ${size} px icon")
    list(APPEND icon_files ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(ravelport_icons ALL DEPENDS ${icon_files})
else()
  message(WARNING "rsvg-convert not found (package librsvg2-bin): the PNG icons are not installed")
endif()

# Compressed without a time stamp, so the same source makes the same package.
find_program(RAVELPORT_GZIP gzip REQUIRED)
set(man_page ${CMAKE_BINARY_DIR}/man/ravelportgui.1.gz)
add_custom_command(OUTPUT ${man_page}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  COMMAND ${RAVELPORT_GZIP} -9 -n -c ${RAVELPORT_DATA}/ravelportgui.1 > ${man_page}
  DEPENDS ${RAVELPORT_DATA}/ravelportgui.1
  COMMENT "Compressing the manual page")
add_custom_target(ravelport_man_page ALL DEPENDS ${man_page})
install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${PROJECT_SOURCE_DIR}/contrib/systemd/ravelportgui-sync.service
              ${PROJECT_SOURCE_DIR}/contrib/systemd/ravelportgui-sync.timer
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ravelportgui/examples)
