# Linux: the menu entry, icons, AppStream metainfo, the manual page, bash completion, and the
# Debian package (make package, or cpack -G DEB in the build tree).
set(linux_dir ${CMAKE_CURRENT_LIST_DIR})

# Both files are named by the application id (CMakeLists.txt), which the metainfo also holds.
install(FILES ${linux_dir}/vantorel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
  RENAME ${VANTOREL_APP_ID}.desktop)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/${size}x${size}/vantorel.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
configure_file(${linux_dir}/vantorel.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/packaging/${VANTOREL_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${VANTOREL_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${linux_dir}/vantorel-cli.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME vantorel-cli)

# The manual page is written by vantorel-cli itself from the help every command registers, so
# it cannot fall behind the program.
set(manual ${CMAKE_BINARY_DIR}/vantorel-cli.1)
add_custom_command(OUTPUT ${manual} ${manual}.gz
  COMMAND ${CMAKE_COMMAND} -DCLI=$<TARGET_FILE:vantorel-cli> -DOUT=${manual}
    -P ${linux_dir}/write_manual.cmake
  COMMAND gzip -9nkf ${manual}
  DEPENDS vantorel-cli ${linux_dir}/write_manual.cmake
  COMMENT "Writing vantorel-cli.1 from the command line's help" VERBATIM)

# Debian wants the package's copyright and changelog in its doc folder, compressed as gzip -9n
# does it (no time stamp, so the same sources give the same package).
execute_process(COMMAND date -u -R -d "${VANTOREL_RELEASE_DATE}"
  OUTPUT_VARIABLE VANTOREL_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)
configure_file(${linux_dir}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/packaging/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog VERBATIM)
# The other two programs' pages are short and written by hand.
foreach(page vantorel vantorel-print)
  configure_file(${linux_dir}/${page}.1.in ${CMAKE_BINARY_DIR}/${page}.1 @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${page}.1.gz
    COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/${page}.1 DEPENDS ${CMAKE_BINARY_DIR}/${page}.1 VERBATIM)
  list(APPEND manuals ${CMAKE_BINARY_DIR}/${page}.1.gz)
endforeach()
install(FILES ${manual}.gz ${manuals} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
add_custom_target(vantorel_docs ALL
  DEPENDS ${manual}.gz ${manuals} ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
# The copyright file in Debian's machine-readable format, with the whole AGPL from LICENSE as the
# text of its licence paragraph (Debian keeps no copy of the AGPL among its common licences).
file(READ ${linux_dir}/copyright.in copyright_head)
string(CONFIGURE "${copyright_head}" copyright_head @ONLY)
file(READ ${CMAKE_SOURCE_DIR}/LICENSE licence_text)
string(REGEX REPLACE "[ \t]+\n" "\n" licence_text "${licence_text}")
string(STRIP "${licence_text}" licence_text)
string(REPLACE "\n" "\n " licence_text " ${licence_text}")
# A blank line inside a field is written as a lone dot; twice for blank lines that follow each other.
string(REPLACE "\n \n" "\n .\n" licence_text "${licence_text}")
string(REPLACE "\n \n" "\n .\n" licence_text "${licence_text}")
file(WRITE ${CMAKE_BINARY_DIR}/packaging/copyright.new "${copyright_head}${licence_text}\n")
configure_file(${CMAKE_BINARY_DIR}/packaging/copyright.new ${CMAKE_BINARY_DIR}/packaging/copyright COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${linux_dir}/copyright.in ${CMAKE_SOURCE_DIR}/LICENSE)
install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vantorel)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the binaries link (Qt, CUPS, libjpeg, libdeflate, ...) come from
# dpkg-shlibdeps; what is loaded at run time and so invisible to it is named here: the TIFF
# image plugin and Qt's own Arabic texts (dialog buttons). A local print spooler and Wayland
# support are what a shop machine usually wants.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-image-formats-plugins, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The core library is private (/usr/lib/vantorel, found through the programs' run path), so the
# loader's cache has nothing to learn from it; CPack takes any library one folder below /usr/lib
# for a public one and would write maintainer scripts calling ldconfig. Naming scripts that are
# not there tells it not to write its own, and none are added.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_BINARY_DIR}/packaging/no-maintainer-scripts/postinst
  ${CMAKE_BINARY_DIR}/packaging/no-maintainer-scripts/postrm)

# The installed program started from a temporary prefix (tests/ui/installed_start_test.cpp).
if(TARGET installed_start_test)
  target_compile_definitions(installed_start_test PRIVATE VANTOREL_CMAKE_COMMAND="${CMAKE_COMMAND}")
endif()

# Built from this very tree, installed into a temporary root, started, checked with lintian.
# Not from a sanitizer build: its binaries carry sanitizer runtimes and source paths by design.
find_program(DPKG_DEB dpkg-deb)
if(DPKG_DEB AND NOT VANTOREL_SANITIZE AND NOT VANTOREL_FUZZ AND NOT VANTOREL_TSAN)
  add_test(NAME package.deb COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check-package ${CMAKE_BINARY_DIR})
  # The longest test (CPack and lintian, about 30 s): started first, it runs beside all others.
  set_tests_properties(package.deb PROPERTIES COST 10000)
  # The copyright check itself, on roots made of this build's binaries (Debian's Python has the
  # copyright format's parser).
  add_test(NAME package.copyright_checker
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/scripts/check_copyright_test.py ${CMAKE_BINARY_DIR})
endif()
