; The Windows installer: makensis -DVERSION=<x.y.z> -DEXE=<kestrio.exe> -DREADME=<readme.txt>
;   -DICON=<kestrio.ico> -DOUTFILE=<setup.exe> kestrio.nsi
;
; Installs for all users into Program Files when run with administrator rights, otherwise
; for the current user alone (MultiUser.nsh; /AllUsers or /CurrentUser choose on the command
; line). Kestrio keeps its data file Kestrio.dat in its working folder, so every shortcut
; starts it in %APPDATA%\Kestrio, which the installer creates. /S installs silently; the
; uninstaller, registered in Apps & features, removes the program and its shortcuts and
; keeps the data file.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!define APP "Kestrio"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrio"
!define SETTINGS_KEY "Software\Kestrio"
; Active Setup runs the StubPath once for every user who logs on, so that an installation
; for all users gives every user a data folder for the shortcuts to start in.
!define ACTIVE_SETUP_KEY "Software\Microsoft\Active Setup\Installed Components\Kestrio"
!define DATA_FOLDER "Kestrio"
!searchreplace VERSION_COMMAS "${VERSION}" "." ","

Name "${APP}"
OutFile "${OUTFILE}"
BrandingText "${APP} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "${APP}"
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${SETTINGS_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallMode"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${SETTINGS_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!include MultiUser.nsh
!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include WinMessages.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_NODESC

!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${APP}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${APP}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${APP} ${VERSION} setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${APP}"

Var StartIn ; the working folder the shortcuts give the program

Function .onInit
  !insertmacro MULTIUSER_INIT
FunctionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

; A running Kestrio holds its .exe open. It is asked to close, as Exit in its menu does:
; it saves its data file on the way out, so nothing is lost.
!macro CLOSE_RUNNING UN
Function ${UN}CloseRunning
  StrCpy $1 0
  ${Do}
    FindWindow $0 "#32770" "${APP}"
    ${If} $0 == 0
    ${OrIf} $1 >= 50
      ${Break}
    ${EndIf}
    DetailPrint "Closing the running ${APP}"
    SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=2000
    Sleep 100
    IntOp $1 $1 + 1
  ${Loop}
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING ""
!insertmacro CLOSE_RUNNING "un."

; The current user's data folder, whatever the installation mode.
!macro USER_DATA_FOLDER OUT
  SetShellVarContext current
  StrCpy ${OUT} "$APPDATA\${DATA_FOLDER}"
  ${If} $MultiUser.InstallMode == "AllUsers"
    SetShellVarContext all
  ${EndIf}
!macroend

Section "${APP}" SecProgram
  SectionIn RO
  Call CloseRunning
  SetOutPath "$INSTDIR"
  File "/oname=kestrio.exe" "${EXE}"
  File "/oname=readme.txt" "${README}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The installing user's data folder now; other users' at their logon (Active Setup).
  !insertmacro USER_DATA_FOLDER $0
  CreateDirectory "$0"
  ${If} $MultiUser.InstallMode == "AllUsers"
    ; Shortcuts shared by all users start in each user's own folder: the shell expands
    ; the variable when the shortcut is opened.
    StrCpy $StartIn "%APPDATA%\${DATA_FOLDER}"
    WriteRegStr HKLM "${ACTIVE_SETUP_KEY}" "" "${APP}"
    WriteRegStr HKLM "${ACTIVE_SETUP_KEY}" "Version" "${VERSION_COMMAS}"
    WriteRegExpandStr HKLM "${ACTIVE_SETUP_KEY}" "StubPath" \
      '"%SystemRoot%\System32\cmd.exe" /d /q /c md "%APPDATA%\${DATA_FOLDER}" 2>nul'
  ${Else}
    StrCpy $StartIn "$0"
  ${EndIf}

  ; CreateShortcut gives the shortcut $OUTDIR as its working folder.
  StrCpy $OUTDIR "$StartIn"
  CreateShortcut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\kestrio.exe" "" "$INSTDIR\kestrio.exe" 0
  SetOutPath "$INSTDIR"

  WriteRegStr SHCTX "${SETTINGS_KEY}" "InstallMode" "$MultiUser.InstallMode"
  WriteRegStr SHCTX "${SETTINGS_KEY}" "InstallLocation" "$INSTDIR"

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${APP}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kestrio.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" \
    '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" \
    '"$INSTDIR\uninstall.exe" /S /$MultiUser.InstallMode'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $1
SectionEnd

Section "Start at logon" SecStartup
  StrCpy $OUTDIR "$StartIn"
  CreateShortcut "$SMSTARTUP\${APP}.lnk" "$INSTDIR\kestrio.exe" "" "$INSTDIR\kestrio.exe" 0
  SetOutPath "$INSTDIR"
SectionEnd

Section "Uninstall"
  Call un.CloseRunning
  Delete "$SMSTARTUP\${APP}.lnk"
  Delete "$SMPROGRAMS\${APP}.lnk"
  Delete "$INSTDIR\kestrio.exe"
  Delete "$INSTDIR\readme.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ${If} $MultiUser.InstallMode == "AllUsers"
    DeleteRegKey HKLM "${ACTIVE_SETUP_KEY}"
  ${EndIf}
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  DeleteRegKey SHCTX "${SETTINGS_KEY}"
  ; The data folder and Kestrio.dat stay: they hold the user's templates and settings.
SectionEnd
