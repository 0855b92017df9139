; The Windows installer, compiled by makensis from the program folder scripts/windows-installer
; assembles (make windows-installer). Defines it passes: VERSION, APP_ID, SIZE_KB, FILES and
; UNFILES (the install and uninstall file lists it writes from that folder), LICENCE, ICON, OUTFILE.
;
; Installed per machine, under Program Files by default; silently with /S, into another folder
; with /D=FOLDER (last on the command line, unquoted). The uninstaller removes the files the
; installer wrote and nothing else: designs or notes a shop saved into the folder stay, and so does
; every user's data folder (%APPDATA%\Vantorel: products, printer settings).

; A 64-bit installer for a 64-bit program: it writes the 64-bit registry view and Program Files
; itself, and Wine without its 32-bit half runs it.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"
!define MENU_FOLDER "$SMPROGRAMS\Vantorel"

Name "فانتوريل ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Vantorel"
BrandingText "Vantorel ${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_LICENSE "${LICENCE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\vantorel.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The shops read Arabic; the first language is the installer's own.
!insertmacro MUI_LANGUAGE "Arabic"
!insertmacro MUI_LANGUAGE "English"

; One Start-menu entry per tool, opening that tool's window over the main window, as the Linux
; menu entry's actions do; the names are those of the tools' buttons.
!macro ToolLink NAME TITLE
  CreateShortCut "${MENU_FOLDER}\${TITLE}.lnk" "$INSTDIR\vantorel.exe" "--tool ${NAME}" "$INSTDIR\vantorel.exe" 0
!macroend
!macro ToolUnlink NAME TITLE
  Delete "${MENU_FOLDER}\${TITLE}.lnk"
!macroend
!macro Tools MACRO
  !insertmacro ${MACRO} "multi-layout" "طباعة تصاميم متعددة"
  !insertmacro ${MACRO} "pdf-nup" "دمج ملفات PDF"
  !insertmacro ${MACRO} "poster" "تقسيم الصور"
  !insertmacro ${MACRO} "prompt" "مولد البرومبت"
  !insertmacro ${MACRO} "presets" "إدارة مقاسات المنتجات"
  !insertmacro ${MACRO} "guide" "دليل الطباعة والصيانة"
  !insertmacro ${MACRO} "maintenance" "صيانة الطابعة"
!macroend

; For every user of the machine: the Start-menu entries in the common Start menu.
Function .onInit
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetShellVarContext all
FunctionEnd

Section "Vantorel"
  SetOutPath "$INSTDIR"
  !include "${FILES}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "${MENU_FOLDER}"
  CreateShortCut "${MENU_FOLDER}\فانتوريل.lnk" "$INSTDIR\vantorel.exe"
  !insertmacro Tools ToolLink
  CreateShortCut "${MENU_FOLDER}\إزالة فانتوريل.lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "فانتوريل (Vantorel)"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Vantorel developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vantorel.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  !include "${UNFILES}"
  Delete "$INSTDIR\uninstall.exe"
  ; Not /r: only an emptied folder goes.
  RMDir "$INSTDIR"

  Delete "${MENU_FOLDER}\فانتوريل.lnk"
  !insertmacro Tools ToolUnlink
  Delete "${MENU_FOLDER}\إزالة فانتوريل.lnk"
  RMDir "${MENU_FOLDER}"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
