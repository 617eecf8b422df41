# The Debian package (make package, through CPack): the bundle in /opt/tarnwick-hq/bin/ exactly as
# the signed update replaces it (the program and its install helper, nothing else at the top, or
# an update that brings only bin/ would be refused), a launcher in /usr/bin, the desktop entry,
# the hicolor icons rendered from the brand symbol, the AppStream metainfo, the polkit action of the
# install helper and the Debian files.
set(TARNWICK_BUNDLE_DIR "/opt/tarnwick-hq" CACHE PATH "Where the package installs the bundle")
set(TARNWICK_PACKAGE_MAINTAINER "Tarnwick HQ team <hq@tarnwick.example>" CACHE STRING
    "Maintainer named in the Debian package")

find_program(TARNWICK_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(TARNWICK_GZIP gzip REQUIRED)

set(_package_src ${PROJECT_SOURCE_DIR}/package)
set(_package_out ${CMAKE_BINARY_DIR}/package)
set(_symbol ${PROJECT_SOURCE_DIR}/../client/brand-source/symbol.svg)
file(MAKE_DIRECTORY ${_package_out})

# The release date is the commit's (or SOURCE_DATE_EPOCH's), not the day of the build, so the same
# tree describes itself the same way.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C ${TARNWICK_REPO_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE _commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(_commit_time)
    set(ENV{SOURCE_DATE_EPOCH} ${_commit_time})
  endif()
endif()
string(TIMESTAMP TARNWICK_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP _epoch "%s" UTC)
execute_process(COMMAND date -u -R -d "@${_epoch}" OUTPUT_VARIABLE TARNWICK_RELEASE_RFC2822
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${_package_src}/${TARNWICK_APP_ID}.metainfo.xml.in
               ${_package_out}/${TARNWICK_APP_ID}.metainfo.xml @ONLY)
configure_file(${_package_src}/changelog.in ${_package_out}/changelog @ONLY)
# pkexec asks with this action's message for the install helper instead of the generic "run a
# program as the super user": it is chosen by the helper's path.
configure_file(${_package_src}/${TARNWICK_APP_ID}.policy.in ${_package_out}/${TARNWICK_APP_ID}.policy
               @ONLY)
# The launcher: /proc/self/exe resolves it to the bundle, which is what an update replaces.
file(CREATE_LINK ${TARNWICK_BUNDLE_DIR}/bin/tarnwick-hq ${_package_out}/tarnwick-hq SYMBOLIC)

set(_generated ${_package_out}/changelog.gz)
add_custom_command(
  OUTPUT ${_package_out}/changelog.gz
  COMMAND ${TARNWICK_GZIP} -n -9 -c ${_package_out}/changelog > ${_package_out}/changelog.gz
  DEPENDS ${_package_out}/changelog
  VERBATIM)
set(TARNWICK_ICON_SIZES 16 24 32 48 64 128 256 512)
foreach(size ${TARNWICK_ICON_SIZES})
  set(_png ${_package_out}/icons/${size}x${size}/apps/${TARNWICK_APP_ID}.png)
  add_custom_command(
    OUTPUT ${_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_package_out}/icons/${size}x${size}/apps
    COMMAND ${TARNWICK_RSVG_CONVERT} --width ${size} --height ${size} --keep-aspect-ratio
            ${_symbol} --output ${_png}
    DEPENDS ${_symbol}
    VERBATIM)
  list(APPEND _generated ${_png})
endforeach()
add_custom_target(tarnwick_package_files ALL DEPENDS ${_generated})

install(TARGETS tarnwick-hq tarnwick-hq-swap RUNTIME DESTINATION ${TARNWICK_BUNDLE_DIR}/bin)
install(FILES ${_package_out}/tarnwick-hq DESTINATION /usr/bin)
install(FILES ${_package_src}/${TARNWICK_APP_ID}.desktop DESTINATION /usr/share/applications)
install(FILES ${_package_out}/${TARNWICK_APP_ID}.metainfo.xml DESTINATION /usr/share/metainfo)
install(FILES ${_package_out}/${TARNWICK_APP_ID}.policy DESTINATION /usr/share/polkit-1/actions)
install(DIRECTORY ${_package_out}/icons/ DESTINATION /usr/share/icons/hicolor)
install(FILES ${_symbol} DESTINATION /usr/share/icons/hicolor/scalable/apps
        RENAME ${TARNWICK_APP_ID}.svg)
install(FILES ${_package_src}/copyright ${_package_out}/changelog.gz
        DESTINATION /usr/share/doc/tarnwick-hq)
install(FILES ${_package_src}/lintian-overrides DESTINATION /usr/share/lintian/overrides
        RENAME tarnwick-hq)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick-hq)
set(CPACK_PACKAGE_VERSION ${TARNWICK_VERSION})
set(CPACK_PACKAGE_VENDOR Tarnwick)
set(CPACK_PACKAGE_CONTACT "${TARNWICK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client of the company workspace")
# Lines of at most 80 characters, as dpkg shows them.
set(CPACK_PACKAGE_DESCRIPTION
    "Tarnwick HQ is the desktop client of the company's internal workspace:\n"
    "home dashboard, tasks, team and access, monitoring, finance, documents,\n"
    "chat, mail, the audit log and an e-mail signature editor in one window.\n"
    "It keeps the refresh token in the Secret Service and installs signed\n"
    "updates of its bundle in /opt/tarnwick-hq.")
if(TARNWICK_DEMO_UPDATE_KEY OR TARNWICK_DEMO_CERT)
  string(APPEND CPACK_PACKAGE_DESCRIPTION
         "\n.\n"
         "This build trusts the demo update key or server certificate of the machine\n"
         "that built it: it is for development and tests only.")
endif()
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TARNWICK_WEBSITE_ORIGIN}/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The web process's sandbox: bubblewrap makes its namespaces, xdg-dbus-proxy filters its D-Bus.
# The libraries the program loads on first use are no load-time dependencies of it, so the
# library dependencies CPack finds would miss them: the update's, the tray's, the notifications'.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "bubblewrap, xdg-dbus-proxy, libcurl4, libarchive13, libsodium23, \
libayatana-appindicator3-1, libnotify4")
# pkexec swaps a bundle the user cannot write; the Secret Service keeps the sign-in.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec, gnome-keyring | kwalletmanager | keepassxc")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package/deb)
set(CPACK_THREADS 0)
include(CPack)
