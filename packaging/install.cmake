# Install layout and packages. Included at the end of the top CMakeLists, once every target exists.
#
# The program folder (the template presets.json and assets/) sits beside the executables on
# Windows, where the installer puts the program in one folder, and in share/vantorel under a Unix
# prefix. The programs find it relative to their own location, so an installed copy works under
# any prefix or folder, and no path of the building machine is compiled into them.

if(WIN32)
  set(VANTOREL_INSTALL_DATADIR ${CMAKE_INSTALL_BINDIR})
  set(program_folder_full ${CMAKE_INSTALL_FULL_BINDIR})
else()
  set(VANTOREL_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/vantorel)
  set(program_folder_full ${CMAKE_INSTALL_FULL_DATADIR}/vantorel)
endif()
file(RELATIVE_PATH data_from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${program_folder_full})
if(data_from_bin STREQUAL "")
  set(data_from_bin .)
endif()
target_compile_definitions(vantorel_core PRIVATE VANTOREL_DATA_FROM_BIN="${data_from_bin}")

# A development build tree has no program folder of its own: the programs (and the tests) started
# from it use the source tree. The build tree names it in a file beside the binaries, which is
# never installed; turned off, the lookup is not even compiled in.
option(VANTOREL_BUILD_TREE_LOOKUP
  "Programs started from this build tree use the source tree as their program folder" ON)
if(VANTOREL_BUILD_TREE_LOOKUP)
  target_compile_definitions(vantorel_core PRIVATE VANTOREL_BUILD_TREE_LOOKUP=1)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/vantorel-source-tree
    CONTENT "${VANTOREL_TREE_DRIVE}${CMAKE_SOURCE_DIR}\n")
else()
  file(REMOVE ${CMAKE_BINARY_DIR}/vantorel-source-tree)
endif()

install(TARGETS vantorel vantorel-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET vantorel-print)
  install(TARGETS vantorel-print RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# The core library: beside the programs on Windows, where a DLL is found there; elsewhere in the
# package's own library folder (lib/vantorel), which the programs' run path names, relative to
# their own folder so that any prefix works, and which no other program searches.
set(VANTOREL_INSTALL_LIBDIR lib/vantorel)
install(TARGETS vantorel_core RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${VANTOREL_INSTALL_LIBDIR})
if(NOT WIN32)
  file(RELATIVE_PATH lib_from_bin ${CMAKE_INSTALL_FULL_BINDIR}
    ${CMAKE_INSTALL_PREFIX}/${VANTOREL_INSTALL_LIBDIR})
  set(VANTOREL_INSTALLED_RUNPATH "$ORIGIN/${lib_from_bin}")
  # The programs are installed with the build tree's $ORIGIN; patchelf then writes the installed
  # run path, which CMake's own rewrite could not make longer than the one it replaces.
  find_program(PATCHELF patchelf REQUIRED)
  set(installed_programs vantorel vantorel-cli)
  if(TARGET vantorel-print)
    list(APPEND installed_programs vantorel-print)
  endif()
  foreach(program ${installed_programs})
    install(CODE "
      set(program \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
      execute_process(COMMAND \"${PATCHELF}\" --set-rpath \"${VANTOREL_INSTALLED_RUNPATH}\" \"\${program}\"
        RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR \"patchelf could not set the run path of \${program}\")
      endif()")
  endforeach()
endif()
install(FILES ${CMAKE_SOURCE_DIR}/presets.json DESTINATION ${VANTOREL_INSTALL_DATADIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets DESTINATION ${VANTOREL_INSTALL_DATADIR}
  PATTERN ".*" EXCLUDE)
# The licence and every shipped component's notices, where the About window points: the same
# folder on every system, beside the program's other files.
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${VANTOREL_INSTALL_DATADIR}/licenses
  RENAME AGPL-3.0-or-later.txt)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/packaging/licenses/ DESTINATION ${VANTOREL_INSTALL_DATADIR}/licenses)

set(CPACK_PACKAGE_NAME vantorel)
set(CPACK_PACKAGE_VENDOR "Vantorel developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Dye-sublimation print workstation with an Arabic interface")
# Lines of at most 78 columns: Debian shows the description as it is written.
set(CPACK_PACKAGE_DESCRIPTION
  "Vantorel makes print-ready images of exactly a product's physical size
at 300 DPI (mug wraps, plates, shirts, sheets), cropped to fill and mirrored
for transfer, and prints them silently at 100 % scale or saves them as PDFs
of that exact size. Around it: two-zone designs, multi-design sheets, PDF
N-up, posters, a product size manager, a heat-press reference and printer
care pages. Its interface is in Arabic, right to left; vantorel-cli reaches
the same work from scripts.")
set(CPACK_PACKAGE_CONTACT "${VANTOREL_MAINTAINER}")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build.*/" "/\\\\.git/")

# The Windows resources (icon, version) are written on every system, so that they compile here
# too, with mingw's resource compiler.
include(${CMAKE_CURRENT_LIST_DIR}/windows/resources.cmake)
find_program(MINGW_WINDRES x86_64-w64-mingw32-windres)
if(MINGW_WINDRES AND NOT WIN32)
  foreach(exe vantorel vantorel-cli)
    add_test(NAME windows_recipe.resources.${exe}
      COMMAND ${MINGW_WINDRES} ${CMAKE_BINARY_DIR}/windows/${exe}.rc
        -O coff -o ${CMAKE_BINARY_DIR}/windows/${exe}.res)
  endforeach()
endif()
add_test(NAME windows_recipe.presets_and_manifest
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}
    -P ${CMAKE_CURRENT_LIST_DIR}/windows/check_recipe.cmake)

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows/windows.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/linux/linux.cmake)
endif()

include(CPack)
