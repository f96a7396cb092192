# Install rules and the Debian package. The layout follows the file-system hierarchy:
#   bin/Korvex3Shredder                         the program
#   share/<name>/locale/                        translation catalogues
#   share/<name>/help/                          the documents' translations (help files)
#   share/<name>/data/                          the templates override, when a packager or
#                                               administrator adds one
#   lib/<name>/                                 private libraries (the online module, the sibling
#                                               library folder x64/)
#   share/applications/, share/metainfo/, share/icons/hicolor/   the desktop's view of the program
#   share/doc/<name>/                           the licences
# The program finds share/<name>/ and lib/<name>/ relative to its own folder (platform/AppPaths),
# so CMAKE_INSTALL_PREFIX, DESTDIR and a relocated package all work.
#
# Included from the top-level CMakeLists.txt after the targets exist.

set(korvex_app_id Pellmarsh.Korvex3.Shredder)
# AppStream wants the first two parts of a component id in lower case.
set(korvex_component_id pellmarsh.korvex3.shredder)
set(korvex_datadir ${CMAKE_INSTALL_DATADIR}/${KORVEX_INSTALL_NAME})
set(korvex_docdir ${CMAKE_INSTALL_DATADIR}/doc/${KORVEX_INSTALL_NAME})

install(TARGETS Korvex3Shredder RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The online module (libcurl, OpenSSL), loaded by the program at its first online operation.
install(TARGETS korvex3online LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/${KORVEX_INSTALL_NAME})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/locale/ DESTINATION ${korvex_datadir}/locale
        FILES_MATCHING PATTERN "*.po" PATTERN "*.lst")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/help/ DESTINATION ${korvex_datadir}/help
        FILES_MATCHING PATTERN "*.html")

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${korvex_docdir})
install(FILES ${PROJECT_SOURCE_DIR}/resources/fonts/OFL.txt ${PROJECT_SOURCE_DIR}/resources/fonts/OpenDyslexic-LICENSE.txt
        DESTINATION ${korvex_docdir}/fonts)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/LUCIDE-LICENSE.txt DESTINATION ${korvex_docdir}/icons)
install(FILES ${PROJECT_SOURCE_DIR}/resources/documents/charter/LICENSE-udhr.txt DESTINATION ${korvex_docdir}/charter)

if(KORVEX_WITH_QT)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/${korvex_app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${korvex_component_id}.metainfo.xml.in
                 ${PROJECT_BINARY_DIR}/packaging/${korvex_component_id}.metainfo.xml @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/${korvex_component_id}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  # The icon theme gets the program's own icon: the SVG, and the PNG sizes the build renders from
  # it for the about page (shell/CMakeLists.txt).
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/MAINICON.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${korvex_app_id}.svg)
  foreach(size ${KORVEX_MAIN_ICON_SIZES})
    install(FILES ${KORVEX_MAIN_ICON_DIR}/${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${korvex_app_id}.png)
  endforeach()
endif()

# cpack -G DEB: a package for /usr whose dependencies dpkg-shlibdeps computes from the program and
# the online module (libcurl and OpenSSL come from the module alone).
set(CPACK_PACKAGE_NAME ${KORVEX_INSTALL_NAME})
set(CPACK_PACKAGE_VENDOR "Pellmarsh Ltd.")
set(CPACK_PACKAGE_CONTACT "Pellmarsh Ltd. <korvex@pellmarsh.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "destroys files beyond recovery and cleans usage traces")
set(CPACK_PACKAGE_DESCRIPTION "Overwrites files before deleting them so their contents cannot be read back, \
and removes the traces browsers and programs leave (caches, cookie and history databases, settings \
values, event logs) from built-in cleanup templates.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.pellmarsh.example/")
# Run-time needs that no library link shows: Qt's German texts, the elevation prompt, the
# browser opener.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, pkexec | policykit-1, xdg-utils")
set(CPACK_STRIP_FILES ON)
include(CPack)
