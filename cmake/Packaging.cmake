# How heapscout is installed and handed out, with CMake's own machinery:
# `cmake --install` and `cpack` read the same rules.
#
#   native  bin/heapscout, bin/heapscout-report, the desktop entry, the icon
#           in the hicolor theme (SVG and PNGs), both manual pages, README
#           and licence under share/doc/heapscout with the changelog and
#           the copyright file Debian asks for. `cpack -G DEB` makes a
#           Debian package of it with the libraries the programs link, and
#           recommends the core fonts they ask the X server for.
#   win64   both .exe files at the top of the tree, each with an icon and
#           version information compiled in by windres, README.txt and
#           LICENSE.txt with Windows line ends. `cpack -G ZIP` makes
#           heapscout-<version>-win64.zip of it.
#
# Included once from the top-level CMakeLists.txt after the programs'
# targets exist; the source files it installs live in packaging/.

include(GNUInstallDirs)

set(HEAPSCOUT_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(HEAPSCOUT_GENERATED_DIR ${PROJECT_BINARY_DIR}/packaging)
set(HEAPSCOUT_SUMMARY "find the largest files under a directory tree")
# The package's Maintainer and the name on its changelog: a name and an
# address, as Debian requires.
set(HEAPSCOUT_MAINTAINER "The heapscout developers <heapscout-developers@example.org>"
    CACHE STRING "Maintainer of the packages: a name and an e-mail address")

# Both programs print the version of project(VERSION) for --version.
target_compile_definitions(heapscout-report PRIVATE HEAPSCOUT_VERSION="${PROJECT_VERSION}")

if(WIN32)
  # ---- Windows: resources, flat install tree, zip -------------------------
  enable_language(RC)
  set(HEAPSCOUT_DESCRIPTION_heapscout "heapscout - ${HEAPSCOUT_SUMMARY}")
  set(HEAPSCOUT_DESCRIPTION_heapscout-report "heapscout-report - ${HEAPSCOUT_SUMMARY}, as a plain report")
  foreach(program heapscout heapscout-report)
    set(HS_RC_NAME ${program})
    set(HS_RC_FILE ${program}.exe)
    set(HS_RC_DESCRIPTION ${HEAPSCOUT_DESCRIPTION_${program}})
    set(HS_RC_ICON ${HEAPSCOUT_PACKAGING_DIR}/icons/heapscout.ico)
    configure_file(${HEAPSCOUT_PACKAGING_DIR}/version.rc.in ${HEAPSCOUT_GENERATED_DIR}/${program}.rc @ONLY)
    target_sources(${program} PRIVATE ${HEAPSCOUT_GENERATED_DIR}/${program}.rc)
    # windres reads the icon itself: a new icon must relink the program.
    set_property(SOURCE ${HEAPSCOUT_GENERATED_DIR}/${program}.rc APPEND PROPERTY OBJECT_DEPENDS ${HS_RC_ICON})
  endforeach()

  # Notepad of Windows 7 shows a file with bare LF line ends as one line.
  configure_file(${PROJECT_SOURCE_DIR}/README.md ${HEAPSCOUT_GENERATED_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${HEAPSCOUT_GENERATED_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)

  install(TARGETS heapscout heapscout-report RUNTIME DESTINATION .)
  install(FILES ${HEAPSCOUT_GENERATED_DIR}/README.txt ${HEAPSCOUT_GENERATED_DIR}/LICENSE.txt DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  # ---- Linux: FHS tree and Debian package ---------------------------------
  install(TARGETS heapscout heapscout-report RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  install(FILES ${HEAPSCOUT_PACKAGING_DIR}/heapscout.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

  set(HEAPSCOUT_ICON_DIR ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  install(FILES ${HEAPSCOUT_PACKAGING_DIR}/icons/heapscout.svg DESTINATION ${HEAPSCOUT_ICON_DIR}/scalable/apps)
  foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${HEAPSCOUT_PACKAGING_DIR}/icons/png/heapscout-${size}.png
            DESTINATION ${HEAPSCOUT_ICON_DIR}/${size}x${size}/apps RENAME heapscout.png)
  endforeach()

  # Manual pages are installed compressed, as Debian keeps them; man reads
  # them either way. -n leaves the name and time out, so a rebuild gives the
  # same bytes.
  set(HEAPSCOUT_MAN_PAGES)
  foreach(page heapscout.1 heapscout-report.1)
    configure_file(${HEAPSCOUT_PACKAGING_DIR}/man/${page}.in ${HEAPSCOUT_GENERATED_DIR}/${page} @ONLY)
    add_custom_command(OUTPUT ${HEAPSCOUT_GENERATED_DIR}/${page}.gz
                       COMMAND gzip -9nc ${HEAPSCOUT_GENERATED_DIR}/${page} > ${HEAPSCOUT_GENERATED_DIR}/${page}.gz
                       DEPENDS ${HEAPSCOUT_GENERATED_DIR}/${page} VERBATIM)
    list(APPEND HEAPSCOUT_MAN_PAGES ${HEAPSCOUT_GENERATED_DIR}/${page}.gz)
  endforeach()
  add_custom_target(heapscout_man_pages ALL DEPENDS ${HEAPSCOUT_MAN_PAGES})
  install(FILES ${HEAPSCOUT_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

  # Debian asks every package for its changes (changelog.gz, as a native
  # package has it: a new version gets an entry in packaging/changelog.in)
  # and for its licence in the machine-readable copyright format, made here
  # from LICENSE so that the two cannot differ.
  configure_file(${HEAPSCOUT_PACKAGING_DIR}/changelog.in ${HEAPSCOUT_GENERATED_DIR}/changelog @ONLY)
  add_custom_command(OUTPUT ${HEAPSCOUT_GENERATED_DIR}/changelog.gz
                     COMMAND gzip -9nc ${HEAPSCOUT_GENERATED_DIR}/changelog > ${HEAPSCOUT_GENERATED_DIR}/changelog.gz
                     DEPENDS ${HEAPSCOUT_GENERATED_DIR}/changelog VERBATIM)
  add_custom_target(heapscout_changelog ALL DEPENDS ${HEAPSCOUT_GENERATED_DIR}/changelog.gz)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE HEAPSCOUT_LICENSE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" HEAPSCOUT_LICENSE_HOLDER "${HEAPSCOUT_LICENSE}")
  set(HEAPSCOUT_LICENSE_HOLDER ${CMAKE_MATCH_1})
  string(FIND "${HEAPSCOUT_LICENSE}" "Permission is hereby granted" HEAPSCOUT_LICENSE_START)
  string(SUBSTRING "${HEAPSCOUT_LICENSE}" ${HEAPSCOUT_LICENSE_START} -1 HEAPSCOUT_LICENSE_TEXT)
  string(STRIP "${HEAPSCOUT_LICENSE_TEXT}" HEAPSCOUT_LICENSE_TEXT)
  string(REPLACE "\n\n" "\n.\n" HEAPSCOUT_LICENSE_TEXT "${HEAPSCOUT_LICENSE_TEXT}")
  string(REPLACE "\n" "\n " HEAPSCOUT_LICENSE_TEXT "${HEAPSCOUT_LICENSE_TEXT}")
  file(WRITE ${HEAPSCOUT_GENERATED_DIR}/copyright
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: heapscout\n\n"
       "Files: *\n"
       "Copyright: ${HEAPSCOUT_LICENSE_HOLDER}\n"
       "License: Expat\n ${HEAPSCOUT_LICENSE_TEXT}\n")
  install(FILES ${HEAPSCOUT_GENERATED_DIR}/changelog.gz ${HEAPSCOUT_GENERATED_DIR}/copyright
          DESTINATION ${CMAKE_INSTALL_DOCDIR})

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # dpkg-shlibdeps names the libraries the programs link (libX11,
  # libXcomposite, the C and C++ runtimes). The window's fonts are core
  # fonts of the X server, which no library dependency brings: the
  # misc-fixed faces, and the CJK ones of the fallback, are in xfonts-base.
  # They are only recommended: the X server may get its fonts from a font
  # server or another machine, and without them the window draws with the
  # nearest font the server has. A double click on a row opens the folder
  # through xdg-open.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xfonts-base, xdg-utils")
  set(CPACK_PACKAGE_DESCRIPTION "heapscout lists the largest files under a folder in a small window,\n\
with the size, age and type of each; heapscout-report prints the same\n\
ranking as text, JSON or CSV.")
endif()

# ---- What both packages share ----------------------------------------------
set(CPACK_PACKAGE_NAME heapscout)
set(CPACK_PACKAGE_VENDOR "The heapscout developers")
set(CPACK_PACKAGE_CONTACT ${HEAPSCOUT_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${HEAPSCOUT_SUMMARY})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The builds carry debug information; a package for users does not.
set(CPACK_STRIP_FILES ON)
include(CPack)
