# `make package`: a Debian package of the program, built with CPack.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vintorel)
set(CPACK_PACKAGE_VENDOR "Vintorel authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vintorel authors <vintorel@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "random stage music for MUGEN")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Vintorel gives players of the MUGEN fighting-game engine random stage"
  "music. List folders of mp3 files, name the game and an interval, and"
  "press Launch MUGEN: while the game runs, every interval each folder's mp3"
  "files are renamed to 0.mp3, 1.mp3, ... in a fresh random order, so a"
  "stage whose music names 0.mp3 plays a different track each time."
  ""
  "A track the game holds open keeps its name, and each file's former name is"
  "recorded before its first rename, so vintorel --restore-names gives it"
  "back. A rename never replaces another file, except on a file system with"
  "neither the no-replace rename nor hard links (exFAT through exfat-fuse):"
  "there a file that another program gives a numbered name in the instant of"
  "a rename is lost. The game may be a native program, or a Windows"
  "executable or batch file run through Wine.")
# Installed under /usr with DESTDIR, so what the install writes (the desktop
# entry's path to the program) names /usr, not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME_DEB DEB-DEFAULT)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vintorel.example.com/index.html")
# Depends: from the libraries the program links (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Wine runs Windows games; its Tahoma gives the window its designed font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "wine, fonts-wine")
include(CPack)
