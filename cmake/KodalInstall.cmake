# A system-wide Kodal: the programs in bin/, the two shared libraries in
# lib/kodal/ (private to Kodal, found through a relative RPATH so that the
# install can move), the data Kodal seeds each user's folder from in
# share/kodal/, and the desktop's menu entry, icon, file type, metainfo, man
# pages and shell completion; the archive listing helper in libexec/kodal/. Debian packages come from CPack (scripts/package).
set(KODAL_LIB_DIR lib/kodal)

set_target_properties(kodal-cli PROPERTIES INSTALL_RPATH "\$ORIGIN/../${KODAL_LIB_DIR}")
install(TARGETS kodal-cli RUNTIME DESTINATION bin)
install(TARGETS kvs auxkit LIBRARY DESTINATION ${KODAL_LIB_DIR} NAMELINK_SKIP)
# The archive listing helper: started by scans, never by a user.
install(TARGETS kodal-archive-lister RUNTIME DESTINATION libexec/kodal)
install(FILES resources/completion/kodal-cli DESTINATION share/bash-completion/completions)

# Manual pages and the package's changelog go compressed, as Debian wants
# them (gzip -n: no time stamp, so builds are reproducible).
find_program(KODAL_GZIP gzip REQUIRED)
set(kodal_gzipped)
foreach(source IN ITEMS resources/man/kodal-cli.1 resources/man/kodal.1 resources/package/changelog)
    get_filename_component(name ${source} NAME)
    set(target ${CMAKE_BINARY_DIR}/gz/${name}.gz)
    add_custom_command(OUTPUT ${target}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/gz
        COMMAND ${KODAL_GZIP} -9nc ${PROJECT_SOURCE_DIR}/${source} > ${target}
        DEPENDS ${PROJECT_SOURCE_DIR}/${source}
        VERBATIM)
    list(APPEND kodal_gzipped ${target})
endforeach()
add_custom_target(kodal_gzipped ALL DEPENDS ${kodal_gzipped})
install(FILES ${CMAKE_BINARY_DIR}/gz/kodal-cli.1.gz DESTINATION share/man/man1)
install(FILES ${CMAKE_BINARY_DIR}/gz/changelog.gz resources/package/copyright
        DESTINATION share/doc/kodal)

if(KODAL_GUI)
    set_target_properties(kodal PROPERTIES INSTALL_RPATH "\$ORIGIN/../${KODAL_LIB_DIR}")
    install(TARGETS kodal RUNTIME DESTINATION bin)
    install(FILES ${CMAKE_BINARY_DIR}/gz/kodal.1.gz DESTINATION share/man/man1)
    install(FILES resources/desktop/org.kodal.kodal.desktop DESTINATION share/applications)
    install(FILES resources/desktop/org.kodal.kodal.metainfo.xml DESTINATION share/metainfo)
    # Kodal's own icon, also built into the program for desktops without it.
    install(FILES resources/icons/kodal.svg
            DESTINATION share/icons/hicolor/scalable/apps RENAME org.kodal.kodal.svg)
    install(FILES resources/desktop/org.kodal.kodal.mime.xml
            DESTINATION share/mime/packages RENAME org.kodal.kodal.xml)
endif()

# Debian package. dpkg-shlibdeps computes the library dependencies; the
# package's own libraries are private (lib/kodal), so shlibdeps is told where
# they are and they need no shlibs file of their own.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kodal)
set(CPACK_PACKAGE_VENDOR "Kodal developers")
set(CPACK_PACKAGE_CONTACT "Kodal developers <developers@kodal.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "disk cataloguer")
set(CPACK_PACKAGE_DESCRIPTION
    "Kodal keeps a catalogue of CDs, DVDs, removable disks and folders: names,\nsizes, times and descriptions of everything on them, in image files you can\nbrowse, search and export to HTML without the disk at hand. kodal-cli does\nthe same from the command line.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY kodal)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}/bin")
# The windows need a platform plugin (xcb, wayland), which the Qt libraries
# only recommend.
if(KODAL_GUI)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udisks2")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
