# The Debian package of the Linux program: `cpack -G DEB` in a Release build
# makes kwpshot_<version>_<arch>.deb with what `cmake --install` installs
# under /usr: the program, its desktop entry, AppStream metadata, icons and
# manual page, and the copyright file and changelog (packaging/linux). A
# native package: the project makes it from its own source, so the version
# has no Debian revision and the changelog is changelog.gz.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kwpshot)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "kwpshot project <kwpshot@kwpshot.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "capture a rectangle of the screen as a JPEG")
# One line of the package's description per line here, each under 80
# characters as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION [=[
A tray tool with a system-wide hotkey (Ctrl+Q unless changed) that freezes
the screen, lets a rectangle be chosen with two clicks, puts it on the
clipboard and saves it as a JPEG at the quality set in its window.

It runs on X11 and on Wayland desktops (through the desktop portals), one
copy per session; the commands kwpshot --capture and kwpshot --show serve
desktops where a key is bound to a command. Its interface is in Simplified
Chinese.]=])
# (No double quotes in it: CPack's configuration file would garble them.)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The libraries the program links come from dpkg-shlibdeps (package dpkg-dev);
# these are loaded by name at run time, so no link tells of them: the Chinese
# font the interface falls back to, and Qt's Wayland platform.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-zenhei, qt6-wayland")
# Qt's own texts (save dialog, message-box buttons) in the user's language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
include(CPack)
