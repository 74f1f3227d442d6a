# Installing the program like any Linux desktop program, and the Debian package made from that.
# Included at the end of the top-level CMakeLists.txt.
include(GNUInstallDirs)

option(IO_DEBIAN_PACKAGE "Install what the Debian package needs as well (doc folder, gzipped man page)" OFF)

# One name ties the desktop entry, the icon and the AppStream file together.
set(IO_APP_ID "de.lichtlaufzeit.io")
set(IO_MAINTAINER "Io maintainers <maintainers@users.noreply.c-seed-77cf76b9.example>")
set(IO_VERSION "${PROJECT_VERSION}")
if(NOT IO_VERSION)
  set(IO_VERSION "0.0.0")
endif()
set(IO_DEB_RELEASE 1)
set(IO_DEB_VERSION "${IO_VERSION}-${IO_DEB_RELEASE}")

set(pkg ${CMAKE_CURRENT_LIST_DIR})
set(out ${CMAKE_BINARY_DIR}/packaging)
configure_file(${pkg}/io.desktop.in ${out}/${IO_APP_ID}.desktop @ONLY)
configure_file(${pkg}/io.metainfo.xml.in ${out}/${IO_APP_ID}.metainfo.xml @ONLY)
# The manual in English (man1) and in German (de/man1), as Debian lays out translated pages.
configure_file(${pkg}/Io.1.in ${out}/Io.1 @ONLY)
configure_file(${pkg}/Io.de.1.in ${out}/de/Io.1 @ONLY)

install(TARGETS Io RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/data/beispiel.par ${CMAKE_SOURCE_DIR}/data/himmel.par
              ${CMAKE_SOURCE_DIR}/data/roemer.par ${CMAKE_SOURCE_DIR}/data/unterricht.par
              ${CMAKE_SOURCE_DIR}/Io.inf
              ${CMAKE_SOURCE_DIR}/Io.en.inf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/io)
install(FILES ${out}/${IO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${out}/${IO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${pkg}/io.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${IO_APP_ID}.svg)

# The PNG icons are rendered from the SVG, so the SVG stays the only source.
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
  set(icon_pngs)
  foreach(size 48 256)
    set(png ${out}/icons/${size}/${IO_APP_ID}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/icons/${size}
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${pkg}/io.svg
      DEPENDS ${pkg}/io.svg
      COMMENT "Rendering the ${size}x${size} icon")
    list(APPEND icon_pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(io_icons ALL DEPENDS ${icon_pngs})
else()
  message(WARNING "rsvg-convert not found (Debian: librsvg2-bin): no PNG icons are installed")
endif()

set(man_dir ${CMAKE_INSTALL_MANDIR}/man1)
set(man_de_dir ${CMAKE_INSTALL_MANDIR}/de/man1)
if(IO_DEBIAN_PACKAGE)
  # Debian wants the man page and the changelog gzipped without a time stamp, and the
  # copyright file in the package's doc folder.
  configure_file(${pkg}/changelog.Debian.in ${out}/changelog.Debian @ONLY)
  find_program(GZIP gzip REQUIRED)
  add_custom_command(OUTPUT ${out}/Io.1.gz
    COMMAND ${GZIP} -n -9 -k -f ${out}/Io.1
    DEPENDS ${out}/Io.1 ${pkg}/Io.1.in)
  add_custom_command(OUTPUT ${out}/de/Io.1.gz
    COMMAND ${GZIP} -n -9 -k -f ${out}/de/Io.1
    DEPENDS ${out}/de/Io.1 ${pkg}/Io.de.1.in)
  add_custom_command(OUTPUT ${out}/changelog.Debian.gz
    COMMAND ${GZIP} -n -9 -k -f ${out}/changelog.Debian
    DEPENDS ${out}/changelog.Debian ${pkg}/changelog.Debian.in)
  add_custom_target(io_debian_docs ALL DEPENDS ${out}/Io.1.gz ${out}/de/Io.1.gz
                    ${out}/changelog.Debian.gz)
  install(FILES ${out}/Io.1.gz DESTINATION ${man_dir})
  install(FILES ${out}/de/Io.1.gz DESTINATION ${man_de_dir})
  install(FILES ${pkg}/copyright ${out}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/io)
  # Stripping keeps the compiler's .comment and .note sections; Debian's own tools drop them.
  install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/Io\" COMMAND_ERROR_IS_FATAL ANY)")
  install(FILES ${pkg}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME io)
else()
  install(FILES ${out}/Io.1 DESTINATION ${man_dir})
  install(FILES ${out}/de/Io.1 DESTINATION ${man_de_dir})
endif()

# The Debian package (scripts/package).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME io)
set(CPACK_PACKAGE_VERSION ${IO_VERSION})
set(CPACK_PACKAGE_CONTACT "${IO_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${IO_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${IO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The faces are opened by name through fontconfig, so no library pulls them in.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"light-time effect in the orbit of Jupiter's moon Io
An interactive simulation for the classroom. The Sun, the Earth, Jupiter
and Io move on circular orbits; beside their true motion the program shows
what an observer on the Earth perceives: Io where it was when its light
left it, its eclipses in Jupiter's shadow and its disappearances behind
Jupiter. The speed of light is reduced by a chosen factor, so the delay
becomes visible.
.
The program runs full-screen, is steered from the keyboard and saves GIF
snapshots. Its texts are German or English, following the user's language
settings.")
include(CPack)
