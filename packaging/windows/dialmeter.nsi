; The Windows setup of dialmeter: per user, no administrator rights, into a folder the user can
; write (the meter keeps Data.ini and LogFile.log beside itself).
;   makensis -DVERSION=X.Y.Z -DPROGRAMS=folder -DSOURCE=folder -DOUTFILE=file dialmeter.nsi
; PROGRAMS holds the cross-built .exe files and the icon, SOURCE the source tree
; (data/Data.ini); the manuals, the manual pages as text, are ${PROGRAMS}/manuals/*.txt.
; On the command line of the setup: /S silent, /NOAUTOSTART no "start at logon" entry,
; /D=C:\folder (last) the folder. Of the uninstaller: /S silent, /REMOVEDATA Data.ini and
; LogFile.log too.
;  [X] per user (HKCU, %LOCALAPPDATA%\Programs\dialmeter by default); the folder can be changed
;  [X] the sample Data.ini only where the folder has none: settings and total are never replaced
;  [X] the manuals beside the programs (dialmeter.txt, dialmeter-files.txt for Data.ini and
;      LogFile.log, one for each tool), dialmeter.txt in the Start menu and on the last page
;  [X] Start-menu folder; "start at logon" under HKCU\...\Run (on by default, a checkbox)
;  [X] an uninstaller in the user's list of installed programs (name, version, publisher, size)
;  [X] over a running meter of the folder: closed as at the session's end (its shut-down stores
;      the total), replaced, and started again
;  [X] pages in English and Russian, chosen at start; every choice on the command line too
;  [X] the programs' icon, version information from the project's version, and a manifest
;      aware of each monitor's DPI, for the setup and its uninstaller too
;  [X] a folder whose name the system's ANSI code page cannot write is refused: the directory
;      page says so and stays; a silent setup installs nothing and exits 2
;  [ ] a meter of the folder started by another user is not closed (its files stay in use)

Unicode true
; The manifest NSIS writes: the common controls of the system (XPStyle), sharp at every
; monitor's DPI, and the Windows versions the programs run on.
XPStyle on
ManifestDPIAware true
ManifestDPIAwareness "PerMonitorV2,System"
ManifestSupportedOS WinVista Win7 Win8 Win8.1 Win10
RequestExecutionLevel user
SetCompressor /SOLID lzma

!ifndef VERSION | PROGRAMS | SOURCE | OUTFILE
  !error "makensis -DVERSION=... -DPROGRAMS=... -DSOURCE=... -DOUTFILE=... dialmeter.nsi"
!endif

!define APP "dialmeter"
!define PUBLISHER "dialmeter, a dial-up charge meter"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define SETTINGS_KEY "Software\${APP}"
; The meter's window class (platform/win32/win32_host.cpp).
!define FORM_CLASS "DialmeterForm"
!define ENDSESSION_CLOSEAPP 0x00000001

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${APP} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${APP}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${APP} setup"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh
!include Sections.nsh

Var MeterWasRunning
Var FolderNameFits

!define MUI_ABORTWARNING
!define MUI_ICON "${PROGRAMS}/dialmeter.ico"
!define MUI_UNICON "${PROGRAMS}/dialmeter.ico"
!define MUI_LANGDLL_ALLLANGUAGES
!define MUI_LANGDLL_ALWAYSSHOW
!define MUI_LANGDLL_REGISTRY_ROOT HKCU
!define MUI_LANGDLL_REGISTRY_KEY "${SETTINGS_KEY}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "Installer Language"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\dialmeter.exe"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\dialmeter.txt"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED

!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Russian"
!insertmacro MUI_RESERVEFILE_LANGDLL

LangString SecProgramsName ${LANG_ENGLISH} "The meter and its tools"
LangString SecProgramsName ${LANG_RUSSIAN} "Счётчик и его программы"
LangString SecAutostartName ${LANG_ENGLISH} "Start at logon"
LangString SecAutostartName ${LANG_RUSSIAN} "Запускать при входе в систему"
LangString SecRemoveDataName ${LANG_ENGLISH} "Remove my settings and total (Data.ini, LogFile.log)"
LangString SecRemoveDataName ${LANG_RUSSIAN} "Удалить мои настройки и сумму (Data.ini, LogFile.log)"
LangString ManualShortcut ${LANG_ENGLISH} "Manual"
LangString ManualShortcut ${LANG_RUSSIAN} "Руководство"
LangString UninstallShortcut ${LANG_ENGLISH} "Uninstall dialmeter"
LangString UninstallShortcut ${LANG_RUSSIAN} "Удалить dialmeter"
LangString FolderOutsideCodePage ${LANG_ENGLISH} "The name of the folder $INSTDIR cannot be written in this system's code page for non-Unicode programs, in which the meter names Data.ini: it would not start there.$\r$\n$\r$\nChoose a folder named in that code page (Latin letters), or set Windows' language for non-Unicode programs to one that writes the name (Russian for Cyrillic)."
LangString FolderOutsideCodePage ${LANG_RUSSIAN} "Имя папки $INSTDIR нельзя записать в кодовой странице этой системы для программ, не поддерживающих Юникод, а в ней счётчик называет Data.ini: в этой папке он не запустится.$\r$\n$\r$\nВыберите папку с именем в этой кодовой странице (латинскими буквами) или смените в Windows язык программ, не поддерживающих Юникод, на такой, в котором пишется это имя (русский для кириллицы)."
LangString ClosingMeter ${LANG_ENGLISH} "Closing the running meter (its total is stored)..."
LangString ClosingMeter ${LANG_RUSSIAN} "Закрывается работающий счётчик (его сумма сохраняется)..."

; Closes the meter that runs from $INSTDIR the way Windows closes programs for an update or at
; the end of a session (WM_QUERYENDSESSION, then WM_ENDSESSION): its shut-down logs and stores
; the total. One that has not ended soon after is ended, as Windows ends it after
; WM_ENDSESSION. $MeterWasRunning becomes 1 when one ran.
!macro CLOSE_METER UN
Function ${UN}CloseMeter
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  StrCpy $MeterWasRunning 0
  GetFullPathName $4 "$INSTDIR\dialmeter.exe"
  StrCpy $0 0
  ${Do}
    FindWindow $0 "${FORM_CLASS}" "" 0 $0
    ${If} $0 == 0
      ${Break}
    ${EndIf}
    System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r1) i'
    ; PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE | PROCESS_TERMINATE
    System::Call 'kernel32::OpenProcess(i 0x101001, i 0, i r1) p .r2'
    ${If} $2 P= 0
      ${Continue}
    ${EndIf}
    StrCpy $3 ""
    System::Call 'kernel32::QueryFullProcessImageNameW(p r2, i 0, w .r3, *i ${NSIS_MAX_STRLEN}) i .r5'
    ${If} $5 <> 0
    ${AndIf} $3 == $4
      DetailPrint "$(ClosingMeter)"
      SendMessage $0 ${WM_QUERYENDSESSION} 0 ${ENDSESSION_CLOSEAPP} /TIMEOUT=5000
      SendMessage $0 ${WM_ENDSESSION} 1 ${ENDSESSION_CLOSEAPP} /TIMEOUT=10000
      System::Call 'kernel32::WaitForSingleObject(p r2, i 10000) i .r5'
      ${If} $5 <> 0
        System::Call 'kernel32::TerminateProcess(p r2, i 0)'
        System::Call 'kernel32::WaitForSingleObject(p r2, i 5000)'
      ${EndIf}
      StrCpy $MeterWasRunning 1
      ; The list of windows has changed: from the first again.
      StrCpy $0 0
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r2)'
  ${Loop}
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro CLOSE_METER ""
!insertmacro CLOSE_METER "un."

; The meter names Data.ini in the system's ANSI code page, the only names the private-profile
; functions take: in a folder whose name that code page cannot write it would read no settings
; and store nowhere, and it refuses to start there. $FolderNameFits becomes 1 when the code page
; writes $INSTDIR exactly (WC_NO_BEST_FIT_CHARS: a look-alike letter would name another folder).
Function CheckFolderName
  Push $0
  Push $1
  Push $2
  StrCpy $1 0
  System::Call 'kernel32::WideCharToMultiByte(i 0, i 0x400, w "$INSTDIR", i -1, m .r2, i ${NSIS_MAX_STRLEN}, p 0, *i r1r1) i .r0'
  StrCpy $FolderNameFits 0
  ${If} $0 <> 0
  ${AndIf} $1 == 0
    StrCpy $FolderNameFits 1
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

Function DirectoryLeave
  Call CheckFolderName
  ${If} $FolderNameFits != 1
    MessageBox MB_OK|MB_ICONSTOP "$(FolderOutsideCodePage)"
    Abort
  ${EndIf}
FunctionEnd

Section "!$(SecProgramsName)" SecPrograms
  SectionIn RO
  SetOutPath "$INSTDIR"
  Call CloseMeter

  SetOverwrite on
  File "${PROGRAMS}/dialmeter.exe"
  File "${PROGRAMS}/dialmeter-ini.exe"
  File "${PROGRAMS}/dialmeter-sim.exe"
  !if /FileExists "${PROGRAMS}/dialmeter-report.exe"
    File "${PROGRAMS}/dialmeter-report.exe"
  !endif
  File "${PROGRAMS}/manuals/dialmeter.txt"
  File "${PROGRAMS}/manuals/dialmeter-files.txt"
  File "${PROGRAMS}/manuals/dialmeter-ini.txt"
  File "${PROGRAMS}/manuals/dialmeter-report.txt"
  File "${PROGRAMS}/manuals/dialmeter-sim.txt"
  ; The read-me of earlier versions: the manuals took its place.
  Delete "$INSTDIR\ReadMe.txt"
  ; The user's settings and total are kept: the sample only where there is none.
  SetOverwrite off
  File "${SOURCE}/data/Data.ini"
  SetOverwrite on

  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\${APP}"
  CreateShortcut "$SMPROGRAMS\${APP}\${APP}.lnk" "$INSTDIR\dialmeter.exe" "" "" 0 SW_SHOWNORMAL \
    "" "${APP}"
  CreateShortcut "$SMPROGRAMS\${APP}\$(ManualShortcut).lnk" "$INSTDIR\dialmeter.txt"
  CreateShortcut "$SMPROGRAMS\${APP}\$(UninstallShortcut).lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\dialmeter.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "$(SecAutostartName)" SecAutostart
  WriteRegStr HKCU "${RUN_KEY}" "${APP}" '"$INSTDIR\dialmeter.exe"'
SectionEnd

; Last: the meter of an upgrade comes back once everything is in place.
Section "-Restart"
  ${If} ${SectionIsSelected} ${SecAutostart}
  ${Else}
    DeleteRegValue HKCU "${RUN_KEY}" "${APP}"
  ${EndIf}
  ${If} $MeterWasRunning == 1
    Exec '"$INSTDIR\dialmeter.exe"'
  ${EndIf}
SectionEnd

Function .onInit
  !insertmacro MUI_LANGDLL_DISPLAY
  ; An upgrade keeps the earlier choice of no autostart entry.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ReadRegStr $1 HKCU "${RUN_KEY}" "${APP}"
  ${If} $0 != ""
  ${AndIf} $1 == ""
    !insertmacro UnselectSection ${SecAutostart}
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/NOAUTOSTART" $1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecAutostart}
  ${EndIf}
  ; A silent setup has no page to choose another folder on.
  ${If} ${Silent}
    Call CheckFolderName
    ${If} $FolderNameFits != 1
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "un.$(SecProgramsName)" UnSecPrograms
  SectionIn RO
  Call un.CloseMeter
  Delete "$INSTDIR\dialmeter.exe"
  Delete "$INSTDIR\dialmeter-ini.exe"
  Delete "$INSTDIR\dialmeter-sim.exe"
  Delete "$INSTDIR\dialmeter-report.exe"
  Delete "$INSTDIR\dialmeter.txt"
  Delete "$INSTDIR\dialmeter-files.txt"
  Delete "$INSTDIR\dialmeter-ini.txt"
  Delete "$INSTDIR\dialmeter-report.txt"
  Delete "$INSTDIR\dialmeter-sim.txt"
  Delete "$INSTDIR\ReadMe.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir /r "$SMPROGRAMS\${APP}"
  ; Only our own entry: one of a meter in another folder stays.
  ReadRegStr $0 HKCU "${RUN_KEY}" "${APP}"
  ${If} $0 == '"$INSTDIR\dialmeter.exe"'
    DeleteRegValue HKCU "${RUN_KEY}" "${APP}"
  ${EndIf}
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "${SETTINGS_KEY}"
SectionEnd

Section /o "un.$(SecRemoveDataName)" UnSecRemoveData
  Delete "$INSTDIR\Data.ini"
  Delete "$INSTDIR\LogFile.log"
  ; The stores' lock beside Data.ini: empty, and no store runs once the meter is closed.
  Delete "$INSTDIR\.Data.ini.lock"
SectionEnd

; The folder goes only when nothing of the user's is left in it.
Section "-un.Folder"
  RMDir "$INSTDIR"
SectionEnd

Function un.onInit
  !insertmacro MUI_UNGETLANGUAGE
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVEDATA" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${UnSecRemoveData}
  ${EndIf}
FunctionEnd
