# The Debian package of everything `cmake --install` installs, system-wide under /usr:
#   cpack -G DEB --config build/release/CPackConfig.cmake
# Its dependencies are the Debian packages of the shared libraries the programs link (dpkg-shlibdeps), plus
# what they load or run without linking it.
set(CPACK_PACKAGE_NAME velto)
set(CPACK_PACKAGE_VENDOR Korvane)
set(CPACK_PACKAGE_CONTACT Korvane)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Keyboard layout per application and per terminal program, for people who type in several languages")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's X11 display plugin is loaded, not linked.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
# The login service needs systemd's user manager; the pane rules follow tmux.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "systemd, tmux")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS zsh)
include(CPack)
