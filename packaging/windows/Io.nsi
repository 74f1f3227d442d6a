; The installer: Io.exe with its fonts and files in the programs folder, an entry in the start
; menu and in the list of installed programs, an uninstaller. /S installs and uninstalls
; without a question. makensis -DVERSION=... -DSTAGE=<folder of the files> -DOUTFILE=...
Unicode true
; 64-bit like Io.exe: it runs where Io.exe runs, also on a Wine without 32-bit support.
Target amd64-unicode
SetCompressor /SOLID lzma
!include "MUI2.nsh"

Name "Io ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Io"
InstallDirRegKey HKLM "Software\Io" "InstallDir"
RequestExecutionLevel admin
BrandingText "Io ${VERSION}"
!define MUI_ICON "${STAGE}\..\Io.ico"
!define MUI_UNICON "${STAGE}\..\Io.ico"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Io"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\Io.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; German first: the installer speaks it unless Windows speaks English.
!insertmacro MUI_LANGUAGE "German"
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_GERMAN} "ProductName" "Io"
VIAddVersionKey /LANG=${LANG_GERMAN} "FileDescription" "Io ${VERSION} (Installation)"
VIAddVersionKey /LANG=${LANG_GERMAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_GERMAN} "LegalCopyright" "MIT License"

Function .onInit
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetShellVarContext all
FunctionEnd

Section "Io"
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  ; Started from the menu, the program runs in the user's own folder, where its snapshots can
  ; go: the programs folder is not writable. Windows expands the variable at each start.
  StrCpy $OUTDIR "%USERPROFILE%"
  CreateShortCut "$SMPROGRAMS\Io.lnk" "$INSTDIR\Io.exe" "" "$INSTDIR\Io.exe" 0
  SetOutPath "$INSTDIR"
  WriteRegStr HKLM "Software\Io" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Io"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Io.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only what the installer put there: snapshots saved in the folder by hand stay.
Section "Uninstall"
  Delete "$SMPROGRAMS\Io.lnk"
  !include "${STAGE}\..\uninstall-files.nsh"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Io"
SectionEnd
