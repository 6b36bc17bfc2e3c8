# Manual pages, documents and the two Debian packages.
#
#   cmake --install <build> --prefix <dir>    puts everything in place
#   cpack --config <build>/CPackConfig.cmake  writes purlox98_<version>_<arch>.deb
#                                             and purlox98-cli_<version>_<arch>.deb
#
# Everything installed belongs to one of two components: "gui" (the window,
# its data, desktop file, metainfo and icons; the default) and "cli" (the
# command-line tool alone, which links no GUI library).

# The manual pages are roff templates; the build fills in the version and
# date and compresses them as Debian wants them.
string(TIMESTAMP PURLOX_MAN_DATE "%Y-%m-%d" UTC)
set(_man_out ${PROJECT_BINARY_DIR}/man)
set(_doc_out ${PROJECT_BINARY_DIR}/doc)
set(_gzipped "")
foreach(_page purlox98-cli purlox98)
    configure_file(${PROJECT_SOURCE_DIR}/man/${_page}.1.in ${_man_out}/${_page}.1 @ONLY)
    list(APPEND _gzipped ${_man_out}/${_page}.1)
endforeach()
set(PURLOX_DEBIAN_REVISION 1)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${_doc_out}/changelog.Debian @ONLY)
list(APPEND _gzipped ${_doc_out}/changelog.Debian)
set(_gz_files "")
foreach(_file ${_gzipped})
    add_custom_command(
        OUTPUT ${_file}.gz
        COMMAND gzip -n -9 -f -k ${_file}
        DEPENDS ${_file}
        COMMENT "Compressing ${_file}"
        VERBATIM)
    list(APPEND _gz_files ${_file}.gz)
endforeach()
add_custom_target(purlox_man ALL DEPENDS ${_gz_files})
install(FILES ${_man_out}/purlox98.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT gui)
install(FILES ${_man_out}/purlox98-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli)

# Each package carries its copyright and changelog; the cli one also the
# systemd timer example.
foreach(_component gui cli)
    if(_component STREQUAL "gui")
        set(_package purlox98)
    else()
        set(_package purlox98-cli)
    endif()
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${_doc_out}/changelog.Debian.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${_package} COMPONENT ${_component})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/docs/systemd/purlox98-cli-downloads.service
              ${PROJECT_SOURCE_DIR}/docs/systemd/purlox98-cli-downloads.timer
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/purlox98-cli/examples COMPONENT cli)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME purlox98)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The packaging's own revision (set above): the packages are not native, so
# their change log is changelog.Debian.gz.
set(CPACK_DEBIAN_PACKAGE_RELEASE ${PURLOX_DEBIAN_REVISION})
set(CPACK_PACKAGE_VENDOR Norvale)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL gui cli)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Purlox 98 developers <purlox98@norvale.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.norvale.example/")
# dpkg-shlibdeps works out each package's Depends from the libraries its
# programs link: the cli package gets QtCore and no GUI library.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_GUI_PACKAGE_NAME purlox98)
set(CPACK_DEBIAN_CLI_PACKAGE_NAME purlox98-cli)
set(CPACK_DEBIAN_GUI_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION utils)
# The window is drawn in DejaVu Sans; texts too wide for their boxes take its
# condensed cut, which is in the -extra package.
set(CPACK_DEBIAN_GUI_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-dejavu-extra")
set(CPACK_DEBIAN_GUI_PACKAGE_SUGGESTS "purlox98-cli, trash-cli")
set(CPACK_DEBIAN_CLI_PACKAGE_SUGGESTS trash-cli)
# purlox98-cli was part of the purlox98 package before 2.2.2.13-1.
set(CPACK_DEBIAN_CLI_PACKAGE_BREAKS "purlox98 (<< 2.2.2.13-1)")
set(CPACK_DEBIAN_CLI_PACKAGE_REPLACES "purlox98 (<< 2.2.2.13-1)")
# The first line of each description is its synopsis (an empty summary keeps
# CPack from putting the project's one in front of it).
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_DEBIAN_GUI_DESCRIPTION "disk clean-up utility: finds and removes temporary and backup files
Purlox 98 searches the drives you tick for unwanted files (temporary and
backup files by default, or filters of your own), lists every match with
its size, type, date and attributes, and moves the files you select to the
desktop trash or deletes them for good.
.
The command-line tool is in the package purlox98-cli.")
set(CPACK_DEBIAN_CLI_DESCRIPTION "command-line disk clean-up: finds and removes temporary and backup files
purlox98-cli searches folder trees for unwanted files (temporary and
backup files by default, or patterns of your own), lists them one path a
line, in columns or as JSON, and moves them to the desktop trash or
deletes them for good. It is meant for scripts, cron jobs and systemd
timers and needs no display: it does not depend on any GUI library.")
set(CPACK_STRIP_FILES ON)
# Debian wants 0755 folders, whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
