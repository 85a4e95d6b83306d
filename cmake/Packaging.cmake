# `cpack -G DEB` in the build directory makes a Debian package of what cmake/Install.cmake installs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ravelportgui)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "RavelportGUI")
set(CPACK_PACKAGE_CONTACT "RavelportGUI developers <ravelportgui@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps a local mirror of a software repository")
set(CPACK_PACKAGE_DESCRIPTION "RavelportGUI reads a local mirror directory, downloads the repository's \
index and marks every archive Equal, Changed, New or Obsolete. Its window shows a coloured, \
filterable list from which archives are downloaded, deleted, searched and opened; \
ravelportgui --sync keeps the mirror fresh without windows, from cron or a systemd timer.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the executable links, read from it by dpkg-shlibdeps (package dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Open and Readme hand files to the desktop's opener.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")

include(CPack)
