; The Windows installer: ctflash for the current user, no administrator rights, under the
; user's local programs folder; Start-menu entries for the window and for the station window
; (named in the installer's language, as the catalogue names it); an uninstaller listed in
; Add/Remove Programs that takes away everything the installer put there. /S installs (and
; the uninstaller's /S uninstalls) silently.
; Built by scripts/build-windows.sh from its staged package folder:
;   makensis -DVERSION=X.Y.Z -DSTAGE=folder -DICON=ctflash.ico -DOUTFILE=setup.exe ctflash.nsi

!ifndef VERSION | STAGE | ICON | OUTFILE
  !error "define VERSION, STAGE, ICON and OUTFILE (scripts/build-windows.sh does)"
!endif

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ctflash"

Name "ctflash ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\ctflash"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "ctflash"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "ctflash ${VERSION} setup"
VIAddVersionKey /LANG=0 "LegalCopyright" "ctflash"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\ctflash.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The user's own language when it is one of these, else the first.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Russian"

; The station window's entry: its name and comment are the catalogue's, in each language
; (makensis reads them from the folder it works in: the script's own).
!searchparse /file "../../text/lang/en.txt" "DesktopStationName = " STATION_NAME_EN
!searchparse /file "../../text/lang/ru.txt" "DesktopStationName = " STATION_NAME_RU
!searchparse /file "../../text/lang/en.txt" "DesktopStationComment = " STATION_COMMENT_EN
!searchparse /file "../../text/lang/ru.txt" "DesktopStationComment = " STATION_COMMENT_RU
LangString StationName ${LANG_ENGLISH} "${STATION_NAME_EN}"
LangString StationName ${LANG_RUSSIAN} "${STATION_NAME_RU}"
LangString StationComment ${LANG_ENGLISH} "${STATION_COMMENT_EN}"
LangString StationComment ${LANG_RUSSIAN} "${STATION_COMMENT_RU}"

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "ctflash"
  SetOutPath "$INSTDIR"
  File "${STAGE}\ctflash.exe"
  File "${STAGE}\ctflash-cli.exe"
  File "${STAGE}\README.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\ctflash.lnk" "$INSTDIR\ctflash.exe" "" "$INSTDIR\ctflash.exe" 0
  CreateShortcut "$SMPROGRAMS\$(StationName).lnk" "$INSTDIR\ctflash.exe" "--station" \
    "$INSTDIR\ctflash.exe" 0 SW_SHOWNORMAL "" "$(StationComment)"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "ctflash"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "ctflash"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\ctflash.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\ctflash.lnk"
  ; Under each language's name: the uninstaller may speak another language than the installer.
  Delete "$SMPROGRAMS\${STATION_NAME_EN}.lnk"
  Delete "$SMPROGRAMS\${STATION_NAME_RU}.lnk"
  Delete "$INSTDIR\ctflash.exe"
  Delete "$INSTDIR\ctflash-cli.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: whatever the user put there stays.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
