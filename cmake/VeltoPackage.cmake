# The Debian package of everything `cmake --install` installs, system-wide under /usr:
#   cpack -G DEB --config build/release/CPackConfig.cmake
# Its dependencies are the Debian packages of the shared libraries the programs link (dpkg-shlibdeps), plus
# what they load or run without linking it. lintian accepts it without a warning.

# The documentation every installation carries: the copyright file with the licences of the bundled script
# libraries, the changelog and the manual pages, compressed as Debian has them (gzip -9n: the same bytes
# every time, without a name or a time stamp).
set(velto_docdir ${CMAKE_INSTALL_DATADIR}/doc/velto)
configure_file(${PROJECT_SOURCE_DIR}/resources/debian/changelog.in ${PROJECT_BINARY_DIR}/package/changelog @ONLY)
set(velto_compressed_docs
    "${PROJECT_BINARY_DIR}/package/changelog=${velto_docdir}"
    "${PROJECT_SOURCE_DIR}/resources/man/velto.1=${CMAKE_INSTALL_MANDIR}/man1"
    "${PROJECT_SOURCE_DIR}/resources/man/velto-notify.1=${CMAKE_INSTALL_MANDIR}/man1")
set(velto_compressed_outputs "")
foreach(entry IN LISTS velto_compressed_docs)
    string(REGEX MATCH "^(.*)=(.*)$" matched "${entry}")
    set(source "${CMAKE_MATCH_1}")
    set(destination "${CMAKE_MATCH_2}")
    get_filename_component(name "${source}" NAME)
    set(output ${PROJECT_BINARY_DIR}/package/${name}.gz)
    add_custom_command(OUTPUT ${output}
        COMMAND sh -c "gzip -9n -c \"$1\" >\"$2\"" sh ${source} ${output}
        DEPENDS ${source}
        VERBATIM)
    install(FILES ${output} DESTINATION ${destination})
    list(APPEND velto_compressed_outputs ${output})
endforeach()
add_custom_target(velto_package_documents ALL DEPENDS ${velto_compressed_outputs})
install(FILES ${PROJECT_SOURCE_DIR}/resources/debian/copyright DESTINATION ${velto_docdir})

set(CPACK_PACKAGE_NAME velto)
set(CPACK_PACKAGE_VENDOR Korvane)
set(CPACK_PACKAGE_CONTACT "Korvane <velto@korvane.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keyboard layout per application and per terminal program")
# CPack puts the summary before it as the synopsis.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Velto is a companion of the X11 desktop for people who type in several
languages and live in terminals. It selects the keyboard layout that each
application is given, and in terminals the one of the program running in the
focused tmux or Zellij pane.
.
It also offers a leader key with a menu of actions, a clipboard history, text
polish and dictation through cloud services, and preview windows for Markdown
and JSON files.")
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
