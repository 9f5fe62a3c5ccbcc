# q_snap as an installed desktop application, and its Debian package.

set(QSNAP_APPSTREAM_ID "org.example.q_snap" CACHE STRING "AppStream component id: the project's domain reversed")
# Debian package names allow no underscore.
set(QSNAP_DEBIAN_NAME q-snap)
set(QSNAP_GENERATED ${CMAKE_BINARY_DIR}/generated)

# KWin finds a program's desktop entry by comparing the entry's Exec program, as an
# absolute path, with the caller's executable, and q_snap's GNOME Shell extension serves
# only that program: both name the installed binary, so they are made when the prefix is
# known (cmake --install --prefix, the package's /usr).
# Made in a folder of each install's own: installs of one build may run at once (the
# tests install it while the package is made), each with a prefix of its own. The GNOME
# Shell extension is made for the shell installed then (the package's: the release's).
set(QSNAP_GNOME_EXTENSION q_snap@example.org)
install(CODE "
  set(QSNAP_EXEC \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/q_snap\")
  set(QSNAP_HOMEPAGE \"${QSNAP_HOMEPAGE}\")
  string(RANDOM LENGTH 16 qsnap_install_id)
  set(qsnap_made \"${QSNAP_GENERATED}/install-\${qsnap_install_id}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/resources/q_snap.desktop.in\" \"\${qsnap_made}/q_snap.desktop\" @ONLY)
  include(\"${CMAKE_SOURCE_DIR}/resources/gnome-shell/GnomeShellExtension.cmake\")
  qsnap_gnome_shell_major(qsnap_shell_major)
  qsnap_write_gnome_extension(\"\${qsnap_made}/extension\" \"\${qsnap_shell_major}\" \"\${QSNAP_EXEC}\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\" TYPE FILE
       FILES \"\${qsnap_made}/q_snap.desktop\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/gnome-shell/extensions/${QSNAP_GNOME_EXTENSION}\"
       TYPE FILE FILES \"\${qsnap_made}/extension/extension.js\" \"\${qsnap_made}/extension/metadata.json\")
  file(REMOVE_RECURSE \"\${qsnap_made}\")
")

install(FILES resources/icons/q_snap.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES resources/icons/hicolor/${size}x${size}/q_snap.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The build-time texts as XML text; the screenshot is published beside the home page.
function(qsnap_xml_text out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
qsnap_xml_text(QSNAP_AUTHOR_XML "${QSNAP_AUTHOR}")
qsnap_xml_text(QSNAP_HOMEPAGE_XML "${QSNAP_HOMEPAGE}")
string(REGEX REPLACE "/+$" "" QSNAP_SCREENSHOT_URL "${QSNAP_HOMEPAGE_XML}")
string(APPEND QSNAP_SCREENSHOT_URL /screenshot.png)
configure_file(resources/q_snap.metainfo.xml.in ${QSNAP_GENERATED}/${QSNAP_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${QSNAP_GENERATED}/${QSNAP_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Debian wants the copyright and a compressed changelog in the package's doc folder.
configure_file(resources/debian/copyright.in ${QSNAP_GENERATED}/copyright @ONLY)
configure_file(resources/debian/changelog.in ${QSNAP_GENERATED}/changelog @ONLY)
execute_process(COMMAND gzip -9nc ${QSNAP_GENERATED}/changelog OUTPUT_FILE ${QSNAP_GENERATED}/changelog.gz
                COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${QSNAP_GENERATED}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${QSNAP_DEBIAN_NAME})
install(FILES ${QSNAP_GENERATED}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${QSNAP_DEBIAN_NAME})
execute_process(COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/resources/debian/q_snap.1 OUTPUT_FILE ${QSNAP_GENERATED}/q_snap.1.gz
                COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${QSNAP_GENERATED}/q_snap.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# `make package`: a .deb whose library dependencies dpkg-shlibdeps finds.
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE QSNAP_DEBIAN_ARCH
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QSNAP_DEBIAN_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${QSNAP_AUTHOR}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "simple, easy screen capture")
set(CPACK_PACKAGE_DESCRIPTION "q_snap grabs the window or control under the next mouse click and shows
its picture in a window of its own, from where it can be saved as a bitmap,
copied to the clipboard or saved under a numbered name. Bitmaps, icons and
metafiles can be opened too. Its user interface is in Japanese.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_NAME ${QSNAP_DEBIAN_NAME})
set(CPACK_DEBIAN_FILE_NAME "q_snap_${PROJECT_VERSION}_${QSNAP_DEBIAN_ARCH}.deb")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QSNAP_DEBIAN_ARCH})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QSNAP_AUTHOR} <${QSNAP_EMAIL}>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QSNAP_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside the linked libraries: the Japanese gothic the forms' fonts map to, and the
# MIME database the home page link looks ".htm" up in.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic | fonts-noto-cjk, shared-mime-info")
# Qt's own texts (file dialog buttons and the like) in Japanese, where installed; on
# Wayland desktops Qt's Wayland platform, on sway and the other wlroots compositors
# the program that takes the press (slurp; q_snap reads the pixels itself), elsewhere
# the desktop portal.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, qt6-wayland, slurp, xdg-desktop-portal")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
