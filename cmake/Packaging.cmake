# Manual pages and the Debian package.
#
#   cmake --install <build> --prefix <dir>    puts everything in place
#   cpack --config <build>/CPackConfig.cmake  writes purlox98_<version>_<arch>.deb
include(GNUInstallDirs)

# The manual pages are roff templates; the build fills in the version and
# date and compresses them as Debian wants them.
string(TIMESTAMP PURLOX_MAN_DATE "%Y-%m-%d" UTC)
set(_man_out ${PROJECT_BINARY_DIR}/man)
set(_man_pages "")
foreach(_page purlox98-cli purlox98)
    configure_file(${PROJECT_SOURCE_DIR}/man/${_page}.1.in ${_man_out}/${_page}.1 @ONLY)
    add_custom_command(
        OUTPUT ${_man_out}/${_page}.1.gz
        COMMAND gzip -n -9 -f -k ${_man_out}/${_page}.1
        DEPENDS ${_man_out}/${_page}.1
        COMMENT "Compressing the manual page ${_page}(1)"
        VERBATIM)
    list(APPEND _man_pages ${_man_out}/${_page}.1.gz)
endforeach()
add_custom_target(purlox_man ALL DEPENDS ${_man_pages})
install(FILES ${_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME purlox98)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Norvale)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "disk clean-up utility: finds and removes temporary and backup files")
set(CPACK_PACKAGE_DESCRIPTION
    "Purlox 98 searches the drives you tick for unwanted files (temporary and\nbackup files by default, or filters of your own), lists every match with\nits size, type, date and attributes, and moves the files you select to the\ndesktop trash or deletes them for good. purlox98-cli does the same from\nthe command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Purlox 98 developers <purlox98@norvale.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.norvale.example/")
# dpkg-shlibdeps works out Depends from the libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS trash-cli)
set(CPACK_STRIP_FILES ON)
include(CPack)
