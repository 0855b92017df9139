# Windows (MSVC + vcpkg): resources, the Qt runtime beside the executables, the print tool with
# its licence, and an NSIS installer (cpack -G NSIS, or the "windows-msvc" package preset).
# docs/WINDOWS.md has the steps.
target_sources(vantorel PRIVATE ${CMAKE_BINARY_DIR}/windows/vantorel.rc)
target_sources(vantorel-cli PRIVATE ${CMAKE_BINARY_DIR}/windows/vantorel-cli.rc)

# The Qt DLLs and plugins windeployqt finds for the GUI (platforms, styles, image formats, TLS).
if(Qt6_VERSION VERSION_LESS 6.5)   # the keyword was renamed in Qt 6.5
  qt_generate_deploy_app_script(TARGET vantorel FILENAME_VARIABLE vantorel_deploy_script
    NO_UNSUPPORTED_PLATFORM_ERROR)
else()
  qt_generate_deploy_app_script(TARGET vantorel OUTPUT_SCRIPT vantorel_deploy_script
    NO_UNSUPPORTED_PLATFORM_ERROR)
endif()
install(SCRIPT ${vantorel_deploy_script})
# TIFF designs need qtimageformats' plugin, which windeployqt deploys only when it is installed:
# a missing one stops the configuration instead of the shop's first TIFF.
if(NOT TARGET Qt6::QTiffPlugin)   # a Qt whose Gui package does not import its plugins itself
  find_package(Qt6QTiffPlugin CONFIG QUIET PATHS ${Qt6Gui_DIR} NO_DEFAULT_PATH)
endif()
if(NOT TARGET Qt6::QTiffPlugin)
  message(FATAL_ERROR "Qt's TIFF image plugin is missing: install vcpkg's qtimageformats with "
                      "its tiff feature (vcpkg.json lists it)")
endif()
install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QTiffPlugin LIBRARY DESTINATION plugins/imageformats)

# SumatraPDF prints every job; it is not committed (vendor/SumatraPDF/README.md says where it
# comes from) and ships unchanged under its GPL v3 beside the licence text and that README.
set(sumatra_exe ${CMAKE_SOURCE_DIR}/vendor/SumatraPDF/SumatraPDF-3.6.1-64.exe)
if(NOT EXISTS ${sumatra_exe})
  message(WARNING "${sumatra_exe} is missing: place it there before installing or packaging "
                  "(docs/WINDOWS.md); without it nothing can be printed")
endif()
install(CODE "
  if(NOT EXISTS \"${sumatra_exe}\")
    message(FATAL_ERROR \"${sumatra_exe} is missing; an installed Vantorel could not print\")
  endif()")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/vendor DESTINATION ${VANTOREL_INSTALL_DATADIR})

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Vantorel)
set(CPACK_NSIS_PACKAGE_NAME "Vantorel ${PROJECT_VERSION}")
set(CPACK_NSIS_DISPLAY_NAME Vantorel)
set(CPACK_NSIS_MUI_ICON ${CMAKE_CURRENT_LIST_DIR}/vantorel.ico)
set(CPACK_NSIS_MUI_UNIICON ${CMAKE_CURRENT_LIST_DIR}/vantorel.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\\\vantorel.exe")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY bin)
set(CPACK_PACKAGE_EXECUTABLES vantorel Vantorel)   # the Start menu entry
set(CPACK_CREATE_DESKTOP_LINKS vantorel)
# Each tool opened directly (`vantorel --tool NAME`), as the Linux menu entry's actions do: one
# Start menu entry per tool beside the program's own. ASCII names, as the installer script is
# written.
set(VANTOREL_TOOL_LINKS
  "multi-layout|Vantorel Multi-Layout" "pdf-nup|Vantorel PDF N-up" "poster|Vantorel Poster"
  "prompt|Vantorel AI Prompt" "presets|Vantorel Product Sizes" "guide|Vantorel Print Guide"
  "maintenance|Vantorel Printer Maintenance")
set(CPACK_NSIS_CREATE_ICONS_EXTRA "")
set(CPACK_NSIS_DELETE_ICONS_EXTRA "")
foreach(link ${VANTOREL_TOOL_LINKS})
  string(REPLACE "|" ";" parts "${link}")
  list(GET parts 0 tool)
  list(GET parts 1 title)
  string(APPEND CPACK_NSIS_CREATE_ICONS_EXTRA
    "\n  CreateShortCut '$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\${title}.lnk' '$INSTDIR\\\\bin\\\\vantorel.exe' '--tool ${tool}'")
  string(APPEND CPACK_NSIS_DELETE_ICONS_EXTRA
    "\n  Delete '$SMPROGRAMS\\\\$MUI_TEMP\\\\${title}.lnk'")
endforeach()
set(CPACK_NSIS_MUI_FINISHPAGE_RUN vantorel.exe)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
# The installer's licence page: where the source of this version is, then Vantorel's own licence;
# the components' notices are installed beside the programs (licenses\).
file(READ ${CMAKE_SOURCE_DIR}/LICENSE licence_text)
file(WRITE ${CMAKE_BINARY_DIR}/windows/LICENSE.txt
  "Vantorel ${PROJECT_VERSION} is free software under the GNU Affero General Public License, "
  "version 3 or later, whose text follows.\n\nIts source is the archive "
  "vantorel-${PROJECT_VERSION}.tar.gz, made by `make dist` in the source tree this installer was "
  "built from; whoever gave you this installer must give you that archive on request. The "
  "licences of the components it ships (MuPDF, Qt, libjpeg-turbo, libdeflate, Little CMS, "
  "nlohmann-json, the Cairo font, SumatraPDF) are in the licenses folder beside the programs, "
  "and the About window lists them.\n\n${licence_text}")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_BINARY_DIR}/windows/LICENSE.txt)
# The installer's own registry key (install folder, uninstaller) is named by the application id.
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY ${VANTOREL_APP_ID})

# The test of a Unix install prefix is built here too, and skips itself.
if(TARGET installed_start_test)
  target_compile_definitions(installed_start_test PRIVATE VANTOREL_CMAKE_COMMAND="${CMAKE_COMMAND}")
endif()

# Qt's own texts in Arabic (standard buttons, file dialogs). The Windows Qt cross-built on Linux
# has no translations of its own; a catalogue is data, the same on every system, so the host Qt's
# copy of the same version is placed beside the programs, where the program looks in a build
# tree, and the installer ships it from there.
if(CMAKE_CROSSCOMPILING AND CMAKE_HOST_UNIX)
  find_file(VANTOREL_QTBASE_AR_QM qtbase_ar.qm
    PATHS ${QT_HOST_PATH}/share/qt6/translations NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT VANTOREL_QTBASE_AR_QM)
    message(FATAL_ERROR "qtbase_ar.qm is missing from ${QT_HOST_PATH}/share/qt6/translations: "
                        "install qt6-translations-l10n (scripts/setup-windows)")
  endif()
  configure_file(${VANTOREL_QTBASE_AR_QM} ${CMAKE_BINARY_DIR}/translations/qtbase_ar.qm COPYONLY)
endif()
