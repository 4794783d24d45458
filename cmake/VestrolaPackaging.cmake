# The .deb package of the desktop program (cpack -G DEB in the build tree).
set(CPACK_PACKAGE_NAME "vestrola")
set(CPACK_PACKAGE_VENDOR "Orbelix")
set(CPACK_PACKAGE_CONTACT "Vestrola developers <vestrola@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Goods bases of fiscal cash registers in a Firebird database")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "misc")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so not found by the library scan: the database engine plug-in, Qt's Russian texts and
# platform plug-ins, the SVG icon reader and the desktop's "open" command.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "firebird3.0-server-core, libfbclient2, qt6-translations-l10n, qt6-qpa-plugins, libqt6svg6, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Keeps the goods (product) bases of fiscal cash registers in one local database file and moves them into and\n out of the registers through the KORVANEX driver service.")
include(CPack)
