# Installation and packages: a Debian package for Linux (varnholt in /usr/bin with its manual
# page, the README, the changelogs and the licence as Debian's copyright file), a zip for Windows
# (Varnholt.exe, the README and the licence, ready to unpack anywhere). The version is the
# project's, from project(VERSION) in CMakeLists.txt.
include(GNUInstallDirs)

# The manual page names the version it documents.
set(manual_page ${CMAKE_CURRENT_BINARY_DIR}/varnholt.1)
configure_file(${PROJECT_SOURCE_DIR}/doc/varnholt.1.in ${manual_page} @ONLY)

if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "Varnholt-${PROJECT_VERSION}-windows-x86_64")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  # Who answers for the Debian package: a packager sets a name and an address of their own. The
  # default's address reaches no one, and lintian says so.
  set(VARNHOLT_MAINTAINER "The Varnholt developers <varnholt@localhost>"
      CACHE STRING "Maintainer of the Debian package: name <address>")
  # The date of the package's changelog entry, set with each release, so that a package built
  # twice is the same.
  set(VARNHOLT_PACKAGE_DATE "Sun, 13 Dec 2026 00:00:00 +0000")
  set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)

  # Debian's copyright file in its machine-readable form, the licence text taken from LICENSE: its
  # lines indented by one blank, an empty line written as a dot.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
  string(FIND "${license}" "Permission is hereby granted" start)
  string(SUBSTRING "${license}" ${start} -1 license_text)
  string(STRIP "${license_text}" license_text)
  string(REPLACE "\n\n" "\n.\n" license_text "${license_text}")
  string(REPLACE "\n" "\n " license_text " ${license_text}")
  set(documents ${CMAKE_CURRENT_BINARY_DIR}/package-documents)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/copyright.in ${documents}/copyright @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/changelog.Debian.in ${documents}/changelog.Debian @ONLY)

  # Debian keeps manual pages and changelogs compressed; -n leaves out the time, so each builds the
  # same.
  function(varnholt_gzip source target)
    add_custom_command(OUTPUT ${target} COMMAND gzip -9nc ${source} > ${target} DEPENDS ${source} VERBATIM)
  endfunction()
  varnholt_gzip(${manual_page} ${documents}/varnholt.1.gz)
  varnholt_gzip(${documents}/changelog.Debian ${documents}/changelog.Debian.gz)
  varnholt_gzip(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${documents}/changelog.gz)
  add_custom_target(package_documents ALL
                    DEPENDS ${documents}/varnholt.1.gz ${documents}/changelog.Debian.gz ${documents}/changelog.gz)
  install(FILES ${documents}/varnholt.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${documents}/copyright ${documents}/changelog.Debian.gz
                ${documents}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/varnholt)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME varnholt)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VARNHOLT_MAINTAINER}")
  # The libraries that the binary links, as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

set(CPACK_PACKAGE_NAME varnholt)
set(CPACK_PACKAGE_VENDOR "The Varnholt developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Converts Photoshop sprite sheets into Filmstrip cursor strips")
# Lines of at most 80 characters, as Debian's description field takes them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Varnholt reads one Photoshop document, PSD or PSB, 8 bits per channel, RGB\n"
       "with alpha, and writes the same image as a Filmstrip file: 32-bit RGBA pixels\n"
       "and a tail that cuts the tall image into animation frames.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
include(CPack)
