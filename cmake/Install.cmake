# Install rules and the Debian package. The layout follows the file-system hierarchy:
#   bin/Korvex3Shredder                         the program
#   share/<name>/locale/                        translation catalogues
#   share/<name>/help/                          the documents' translations (help files)
#   share/<name>/data/                          the templates override, when a packager or
#                                               administrator adds one
#   lib/<name>/                                 private libraries (the online module, the sibling
#                                               library folder x64/)
#   share/applications/, share/metainfo/, share/icons/hicolor/   the desktop's view of the program
#   share/doc/<name>/                           the machine-readable copyright file (the program's
#                                               licence and those of the files built into it) and
#                                               the Debian changelog
#   share/man/man1/                             the manual page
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
# A stripped install (`cmake --install --strip`, and the package) also drops the compiler's and
# linker's version notes, as Debian's own stripping does.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(binary \"${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:Korvex3Shredder>\"
                   \"${CMAKE_INSTALL_LIBDIR}/${KORVEX_INSTALL_NAME}/$<TARGET_FILE_NAME:korvex3online>\")
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${binary}\" RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR \"objcopy --remove-section=.comment \${binary} failed\")
      endif()
    endforeach()
  endif()")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/locale/ DESTINATION ${korvex_datadir}/locale
        FILES_MATCHING PATTERN "*.po" PATTERN "*.lst")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/help/ DESTINATION ${korvex_datadir}/help
        FILES_MATCHING PATTERN "*.html")

# Debian wants every licence in the one copyright file (the GPL by reference to common-licenses),
# and the manual page and the changelog compressed at the highest level without a time stamp.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${korvex_docdir})
configure_file(${PROJECT_SOURCE_DIR}/packaging/Korvex3Shredder.1.in ${PROJECT_BINARY_DIR}/packaging/Korvex3Shredder.1 @ONLY)
set(korvex_manual_page ${PROJECT_BINARY_DIR}/packaging/Korvex3Shredder.1.gz)
set(korvex_debian_changelog ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz)
set(korvex_gzip sh -c "gzip -9nc \"$1\" >\"$2\"" gzip)
add_custom_command(OUTPUT ${korvex_manual_page}
  COMMAND ${korvex_gzip} ${PROJECT_BINARY_DIR}/packaging/Korvex3Shredder.1 ${korvex_manual_page}
  DEPENDS ${PROJECT_BINARY_DIR}/packaging/Korvex3Shredder.1 VERBATIM)
add_custom_command(OUTPUT ${korvex_debian_changelog}
  COMMAND ${korvex_gzip} ${PROJECT_SOURCE_DIR}/packaging/changelog ${korvex_debian_changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(korvex_compressed_documents ALL DEPENDS ${korvex_manual_page} ${korvex_debian_changelog})
install(FILES ${korvex_manual_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${korvex_debian_changelog} DESTINATION ${korvex_docdir})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${KORVEX_INSTALL_NAME})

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

# cpack -G DEB: a package for /usr. Its version is the top entry of packaging/changelog, whose
# upstream part must be the project's. dpkg-shlibdeps computes the dependencies from the program
# and the online module (libcurl and OpenSSL come from the module alone) at packaging time
# (cmake/PackageDepends.cmake): CPack's own run of it would also add ldconfig calls to the
# maintainer scripts for the private library below lib/, which the loader never searches.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog korvex_changelog_top LIMIT_COUNT 1)
if(NOT korvex_changelog_top MATCHES "^${KORVEX_INSTALL_NAME} \\(([^-)]+)-([^)]+)\\) ")
  message(FATAL_ERROR "packaging/changelog does not start with an entry for ${KORVEX_INSTALL_NAME}: ${korvex_changelog_top}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog's top entry is for ${CMAKE_MATCH_1}, the project is ${PROJECT_VERSION}")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_2})
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/packaging/shlibdeps-files.txt
     CONTENT "$<TARGET_FILE:Korvex3Shredder>\n$<TARGET_FILE:korvex3online>\n")
set(CPACK_KORVEX_SHLIBDEPS_FILES ${PROJECT_BINARY_DIR}/packaging/shlibdeps-files.txt)
set(CPACK_KORVEX_SHLIBDEPS_FOLDER ${PROJECT_BINARY_DIR}/packaging/shlibdeps)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackageDepends.cmake)

set(CPACK_PACKAGE_NAME ${KORVEX_INSTALL_NAME})
set(CPACK_PACKAGE_VENDOR "Pellmarsh Ltd.")
set(CPACK_PACKAGE_CONTACT "Pellmarsh Ltd. <korvex@pellmarsh.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "destroys files beyond recovery and cleans usage traces")
# Line breaks of its own: CPack keeps the lines as given, and Debian wants them within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION "Overwrites files before deleting them so their contents cannot be read
back, and removes the traces browsers and programs leave (caches, cookie and
history databases, settings values, event logs) from built-in cleanup
templates.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.pellmarsh.example/")
# Run-time needs that no library link shows: Qt's German texts, the elevation prompt, the
# browser opener.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, pkexec, xdg-utils")
set(CPACK_STRIP_FILES ON)
# Purging removes the machine-wide stores and autostart entries the program made at run time.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
