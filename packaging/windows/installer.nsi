; The Windows installer: per-machine, into Program Files, registered in "Apps and features".
; Built by scripts/build-windows.sh --installer, which passes:
;   VERSION     the project's version (1.0.7.15)
;   STAGE       the folder holding the files to install (the zip's content)
;   FILES       an include that installs each staged file (File lines)
;   UNFILES     an include that removes exactly those files and their sub-folders
;   ICON        the programs' .ico
;   OUTFILE     the installer to write
;   SIGN        (optional) a command that signs the uninstaller, "%1" standing for its path
;
; Silent use, for deployment:
;   korl-configurator-<version>-setup.exe /S [/PATH=1] [/SERVICE=1] [/D=C:\folder]   (/D last, unquoted)
;   "<folder>\uninstall.exe" /S
; /PATH=1 puts the folder with korlctl.exe on the system PATH (/PATH=0 takes it off); without
; it an upgrade keeps the earlier choice and a first install leaves PATH alone.
; /SERVICE=1 starts korl-service at logon of the user who installs (that user's Run key;
; /SERVICE=0 takes it off); without it, as /PATH.
; Installing over an installed copy (any version) removes its files through its own uninstaller
; first, then installs: one copy, one registration, in the same folder.

; A 64-bit installer for 64-bit programs: it also runs where 32-bit programs cannot (Wine
; without its 32-bit part, Windows without WOW64).
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh
!include x64.nsh

!define NAME "КОРЛ конфигуратор"
!define PUBLISHER "КОРЛ configurator developers"
; The key survives versions: an upgrade or a repair finds and replaces the one registration.
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KORL Configurator"
!define ENV_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
; The service runs as the user, so its start at logon is the user's and not the machine's.
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "KORL Service"
!define MENU_FOLDER "$SMPROGRAMS\${NAME}"
; NSIS strings hold NSIS_MAX_STRLEN characters with the terminating NUL.
!define /math STR_LIMIT ${NSIS_MAX_STRLEN} - 1

Name "${NAME}"
OutFile "${OUTFILE}"
; Plain ASCII: scripts and PATH entries take it without quoting trouble.
InstallDir "$PROGRAMFILES64\KORL Configurator"
InstallDirRegKey HKLM "${UNINST_KEY}" "InstallLocation"
BrandingText "${NAME} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

!ifdef SIGN
!uninstfinalize '${SIGN}'
!endif

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductName" "${NAME}"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка: ${NAME}"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

Var pathWanted ; "1": the install folder goes on PATH; "0": it stays off
Var serviceWanted ; "1": korl-service starts at logon; "0": it does not

; Writes PATH without every entry that names $INSTDIR (ours); other entries stay as they were.
; NSIS strings hold 1023 characters: a longer PATH is left untouched, with a word, rather than
; cut short.
!macro KORL_REMOVE_PATH_ENTRY un
Function ${un}RemovePathEntry
  Push $0 ; PATH as read
  Push $1 ; PATH as rebuilt
  Push $2 ; one entry
  Push $3 ; position
  Push $4 ; character
  ReadRegStr $0 HKLM "${ENV_KEY}" "Path"
  StrLen $3 $0
  ${If} $3 >= ${STR_LIMIT}
    DetailPrint "PATH длиннее ${NSIS_MAX_STRLEN} символов: не изменён, уберите из него $INSTDIR вручную."
    Goto done
  ${EndIf}
  StrCpy $1 ""
  StrCpy $2 ""
  StrCpy $3 0
  loop:
    StrCpy $4 $0 1 $3
    ${If} $4 == ";"
    ${OrIf} $4 == ""
      ; StrCmp ignores case, as Windows does for paths; a trailing backslash names the same folder.
      ${If} $2 != "$INSTDIR"
      ${AndIf} $2 != "$INSTDIR\"
      ${AndIf} $2 != ""
        ${If} $1 == ""
          StrCpy $1 $2
        ${Else}
          StrCpy $1 "$1;$2"
        ${EndIf}
      ${EndIf}
      StrCpy $2 ""
      ${If} $4 == ""
        Goto rebuilt
      ${EndIf}
    ${Else}
      StrCpy $2 "$2$4"
    ${EndIf}
    IntOp $3 $3 + 1
    Goto loop
  rebuilt:
  ${If} $1 != $0
    WriteRegExpandStr HKLM "${ENV_KEY}" "Path" $1
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=2000
    DetailPrint "Папка $INSTDIR убрана из PATH"
  ${EndIf}
  done:
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro KORL_REMOVE_PATH_ENTRY ""
!insertmacro KORL_REMOVE_PATH_ENTRY "un."

Section "${NAME}" SecProgram
  SectionIn RO
  ; An installed copy goes first, through its own uninstaller run in place (_?=), so that files
  ; a newer version no longer has do not stay behind. Its PATH entry goes too; Section 2 puts
  ; it back when wanted.
  ReadRegStr $0 HKLM "${UNINST_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\uninstall.exe"
    DetailPrint "Удаление установленной копии из $0"
    ExecWait '"$0\uninstall.exe" /S _?=$0' $1
    Delete "$0\uninstall.exe"
    RMDir "$0"
  ${EndIf}

  SetOverwrite on
  !include "${FILES}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "${MENU_FOLDER}"
  CreateShortcut "${MENU_FOLDER}\${NAME}.lnk" "$INSTDIR\korl-configurator.exe"
  CreateShortcut "${MENU_FOLDER}\${NAME} (демонстрация).lnk" \
    "$INSTDIR\korl-configurator-demo.exe"
  CreateShortcut "${MENU_FOLDER}\Рабочее место КОРЛ.lnk" "$INSTDIR\korl-station.exe"
  CreateShortcut "${MENU_FOLDER}\Рабочее место КОРЛ (демонстрация).lnk" \
    "$INSTDIR\korl-station-demo.exe"

  WriteRegStr HKLM "${UNINST_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\korl-configurator.exe,0"
  WriteRegStr HKLM "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINST_KEY}" "EstimatedSize" "$0"
  WriteRegStr HKLM "${UNINST_KEY}" "KorlctlOnPath" "0"
  ; Off unless its section below puts it back.
  DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  WriteRegStr HKLM "${UNINST_KEY}" "ServiceAtLogon" "0"
SectionEnd

Section /o "korlctl в PATH (командная строка)" SecPath
  ; Never two entries for one folder: an earlier one (by any spelling) goes first.
  Call RemovePathEntry
  ReadRegStr $0 HKLM "${ENV_KEY}" "Path"
  StrLen $1 $0
  StrLen $2 "$INSTDIR"
  IntOp $1 $1 + $2
  IntOp $1 $1 + 1 ; the separator
  ${If} $1 >= ${STR_LIMIT}
    DetailPrint "PATH слишком длинный: папка $INSTDIR в него не добавлена."
    MessageBox MB_ICONEXCLAMATION "PATH слишком длинный: добавьте папку $INSTDIR в него вручную." /SD IDOK
  ${Else}
    ${If} $0 == ""
      StrCpy $0 "$INSTDIR"
    ${Else}
      StrCpy $0 "$0;$INSTDIR"
    ${EndIf}
    WriteRegExpandStr HKLM "${ENV_KEY}" "Path" $0
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=2000
    WriteRegStr HKLM "${UNINST_KEY}" "KorlctlOnPath" "1"
    DetailPrint "Папка $INSTDIR добавлена в PATH"
  ${EndIf}
SectionEnd

Section /o "Запускать службу КОРЛ при входе" SecService
  WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE}" '"$INSTDIR\korl-service.exe"'
  WriteRegStr HKLM "${UNINST_KEY}" "ServiceAtLogon" "1"
  DetailPrint "korl-service запускается при входе в систему"
SectionEnd

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "Нужна 64-битная Windows." /SD IDOK
    Abort
  ${EndIf}
  ; Program Files, the registry and the Start menu of the 64-bit system, for all users.
  SetRegView 64
  SetShellVarContext all
  ; PATH: the command line's choice, else the installed copy's, else off.
  ReadRegStr $pathWanted HKLM "${UNINST_KEY}" "KorlctlOnPath"
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/PATH=" $1
  ${IfNot} ${Errors}
    StrCpy $pathWanted $1
  ${EndIf}
  ${If} $pathWanted == "1"
    SectionSetFlags ${SecPath} ${SF_SELECTED}
  ${EndIf}
  ; The service at logon: the same way.
  ReadRegStr $serviceWanted HKLM "${UNINST_KEY}" "ServiceAtLogon"
  ClearErrors
  ${GetOptions} $0 "/SERVICE=" $1
  ${IfNot} ${Errors}
    StrCpy $serviceWanted $1
  ${EndIf}
  ${If} $serviceWanted == "1"
    SectionSetFlags ${SecService} ${SF_SELECTED}
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Uninstall"
  ; Only what the installer put there: the folder itself goes only when nothing else is left.
  !include "${UNFILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  Delete "${MENU_FOLDER}\${NAME}.lnk"
  Delete "${MENU_FOLDER}\${NAME} (демонстрация).lnk"
  Delete "${MENU_FOLDER}\Рабочее место КОРЛ.lnk"
  Delete "${MENU_FOLDER}\Рабочее место КОРЛ (демонстрация).lnk"
  RMDir "${MENU_FOLDER}"

  Call un.RemovePathEntry
  DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  DeleteRegKey HKLM "${UNINST_KEY}"
SectionEnd
