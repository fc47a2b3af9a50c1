# Installation into a prefix (binary, launcher, AppStream data, hicolor icons, Debian docs)
# and the .deb that CPack builds from it. Only the binary users run is installed.
include(GNUInstallDirs)

set(NW_APP_ID io.notewick.Notewick)
set(NW_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/notewick)

install(TARGETS notewick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/${NW_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The AppStream data: the home page is a placeholder until the project has one; the screenshots
# (data/screenshots, made by scripts/appstream-screenshots.sh) are published under it.
set(NOTEWICK_HOMEPAGE "https://notewick.example.org/" CACHE STRING "The home page named in the AppStream data")
set(NOTEWICK_SCREENSHOTS_URL "" CACHE STRING
  "Where the AppStream data's screenshots (data/screenshots) are published (empty: screenshots/ under the home page)")
set(NW_SCREENSHOTS_URL "${NOTEWICK_SCREENSHOTS_URL}")
if(NW_SCREENSHOTS_URL STREQUAL "")
  set(NW_SCREENSHOTS_URL "${NOTEWICK_HOMEPAGE}screenshots/")
endif()
set(NW_METAINFO ${PROJECT_BINARY_DIR}/${NW_APP_ID}.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/data/${NW_APP_ID}.metainfo.xml.in ${NW_METAINFO} @ONLY)
install(FILES ${NW_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
if(NOTEWICK_TESTS)
  find_program(APPSTREAMCLI appstreamcli REQUIRED)
  add_test(NAME appstream_metainfo_validates COMMAND ${APPSTREAMCLI} validate --no-net --explain ${NW_METAINFO})
  # Every screenshot the data names is in the repository at the size it states.
  add_test(NAME appstream_screenshots_are_kept
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/appstream-screenshots.sh --check ${NW_METAINFO})
endif()
foreach(size IN ITEMS 16 24 32 48 64 128 256 512)
  install(FILES ${PROJECT_SOURCE_DIR}/icons/${size}x${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${NW_APP_ID}.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/icons/icon.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${NW_APP_ID}.svg)

# Debian wants the copyright notice, a changelog and a manual page, compressed without a time stamp.
find_program(GZIP gzip REQUIRED)
set(NW_CHANGELOG_GZ ${PROJECT_BINARY_DIR}/changelog.gz)
set(NW_MANPAGE_GZ ${PROJECT_BINARY_DIR}/notewick.1.gz)
foreach(pair IN ITEMS "changelog|${NW_CHANGELOG_GZ}" "notewick.1|${NW_MANPAGE_GZ}")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/data/${source} > ${output}
    DEPENDS ${PROJECT_SOURCE_DIR}/data/${source}
    COMMENT "Compressing ${source}")
endforeach()
add_custom_target(nw_package_docs ALL DEPENDS ${NW_CHANGELOG_GZ} ${NW_MANPAGE_GZ})
install(FILES ${PROJECT_SOURCE_DIR}/data/copyright ${NW_CHANGELOG_GZ} DESTINATION ${NW_DOC_DIR})
install(FILES ${NW_MANPAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(NOTEWICK_MAINTAINER "Notewick developers <developers@notewick.io>" CACHE STRING "The .deb's Maintainer field")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME notewick)
set(CPACK_PACKAGE_VENDOR "Notewick developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn a screenshot of a user interface into HTML")
# CPack puts the summary on the first line and this text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Notewick captures a region of the screen with a keyboard shortcut and asks an
OpenAI-compatible chat-completion service to recreate the pictured interface as
HTML styled with Tailwind CSS. The markup opens in a code editor beside a live
preview; every saved screenshot stays listed so that it can be sent again.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NOTEWICK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The secret store is reached over D-Bus: without a provider the API key cannot be kept.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
