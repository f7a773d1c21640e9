# What `cmake --install` puts where (GNU layout under CMAKE_INSTALL_PREFIX):
#   bin/                                       tovanix, tovanix-cli, tovanix-nvr-sim
#   share/applications/, share/metainfo/       the desktop entry and its AppStream data
#   share/icons/hicolor/<size>/apps/           the icon, PNG at the usual sizes and SVG
#   share/man/man1/                            the man pages
#   share/bash-completion/completions/, TOVANIX_ZSH_COMPLETION_DIR   tovanix-cli's completion
#   share/doc/tovanix/                         Brand.ini.example
# The capture helper installs itself (libexec/tovanix/) with its own rule.
include(GNUInstallDirs)

set(TOVANIX_APP_ID org.tovanix.Tovanix)
set(TOVANIX_ZSH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/zsh/site-functions
    CACHE STRING "Where the zsh completion goes (Debian: share/zsh/vendor-completions)")
set(resources ${PROJECT_SOURCE_DIR}/resources)
set(generated ${PROJECT_BINARY_DIR}/install)

install(TARGETS tovanix-cli tovanix-nvr-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

foreach(page tovanix tovanix-cli tovanix-nvr-sim)
  configure_file(${resources}/man/${page}.1 ${generated}/man/${page}.1 @ONLY)
  install(FILES ${generated}/man/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

install(FILES ${resources}/completion/tovanix-cli.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tovanix-cli)
install(FILES ${resources}/completion/_tovanix-cli DESTINATION ${TOVANIX_ZSH_COMPLETION_DIR})
install(FILES ${resources}/Brand.ini.example DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tovanix)

if(TOVANIX_GUI)
  install(TARGETS tovanix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # The desktop entry names the program in every language of the string tables.
  file(GLOB string_files CONFIGURE_DEPENDS ${resources}/strings/*.json)
  set(desktop_entry ${generated}/${TOVANIX_APP_ID}.desktop)
  add_custom_command(
    OUTPUT ${desktop_entry}
    COMMAND ${CMAKE_COMMAND} -DSTRINGS_DIR=${resources}/strings
            -DTEMPLATE=${resources}/desktop/${TOVANIX_APP_ID}.desktop.in -DOUTPUT=${desktop_entry}
            -P ${PROJECT_SOURCE_DIR}/cmake/generate_desktop_entry.cmake
    DEPENDS ${string_files} ${resources}/desktop/${TOVANIX_APP_ID}.desktop.in
            ${PROJECT_SOURCE_DIR}/cmake/generate_desktop_entry.cmake
    COMMENT "Generating the desktop entry"
    VERBATIM)

  # The PNG icons are drawn by the program's own icon code, so they match the window's icon.
  set(icon_sizes 16 22 24 32 48 64 128 256)
  set(icon_pngs "")
  foreach(size ${icon_sizes})
    list(APPEND icon_pngs ${generated}/icons/${size}.png)
  endforeach()
  add_executable(tovanix-icon-export ${PROJECT_SOURCE_DIR}/tools/icon-export/main.cpp)
  target_link_libraries(tovanix-icon-export PRIVATE tovanix_ui_common)
  tovanix_set_warnings(tovanix-icon-export)
  add_custom_command(
    OUTPUT ${icon_pngs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/icons
    COMMAND tovanix-icon-export ${generated}/icons ${icon_sizes}
    DEPENDS tovanix-icon-export
    COMMENT "Drawing the PNG icons"
    VERBATIM)
  add_custom_target(tovanix_install_files ALL DEPENDS ${desktop_entry} ${icon_pngs})

  install(FILES ${desktop_entry} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${resources}/desktop/${TOVANIX_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  foreach(size ${icon_sizes})
    install(FILES ${generated}/icons/${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${TOVANIX_APP_ID}.png)
  endforeach()
  install(FILES ${resources}/icons/tovanix.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${TOVANIX_APP_ID}.svg)
endif()
