; The Windows installer: per user (no administrator rights), in Turkish.
; Installs the program under the user's local programs folder, registers the
; mirvane: link scheme, adds a Start-menu entry and the uninstaller.
; makensis -DVERSION=1.1.0 -DPROGRAM=path\orvesta.exe -DLOADER=path\WebView2Loader.dll
;          -DMAKER="Quillfen." -DOUTFILE=path\setup.exe installer.nsi
; LOADER is the WebView2 SDK's x64 loader: without it the program cannot
; start, so no setup is made without it.
;
; It writes release.json beside the program: what makes the folder an
; installed copy that updates itself. The program runs a newer setup as
;   setup.exe /S /WAITPID=<pid> /READY=<event> /RUN /D=<installed folder>
; /WAITPID: the program that must end before its files are replaced (held
; from the start, waited for up to five minutes); /READY: a named event set
; once the setup has taken over, so the program knows it may end; /RUN: start
; the program when done (the previous one again when the install failed).
; Exit codes: 3 the program could not be replaced, 4 it did not end.
;
; A setup started by hand (no /WAITPID) first asks a running program to end
; (WM_CLOSE to its single-instance window, which it answers as its Quit item)
; and waits for it; when it does not end, the setup changes nothing and says
; so (exit code 4 when silent).
;
; The uninstaller does the same before it removes anything (exit code 2 when
; silent and the program does not end). It keeps the user's settings and
; stored session unless they are ticked on its page or /REMOVEUSERDATA is
; given (uninstall.exe /S /REMOVEUSERDATA). The registered quiet command runs
; it in place (_?=), so its exit code is the real result; a copy of it in
; %TEMP% started with /FINISH=<pid> removes uninstall.exe and the folder once
; that process has ended.
;
; SIGN (optional): a command that signs the file given as its one argument in
; place; the uninstaller and the setup are signed with it as they are made.
; ICON (optional): the setup's and the uninstaller's icon (the program's).
; WEBVIEW2_PAGE: the WebView2 runtime's download page, named when the setup
; finds no runtime.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!ifndef VERSION
  !error "VERSION is required"
!endif
!ifndef PROGRAM
  !error "PROGRAM is required"
!endif
!ifndef LOADER
  !error "LOADER (the WebView2 SDK's x64 WebView2Loader.dll) is required: the program does not start without it"
!endif
!ifndef MAKER
  !error "MAKER (the maker's name) is not defined"
!endif
!ifndef OUTFILE
  !define OUTFILE "orvesta-${VERSION}-windows-x86_64-setup.exe"
!endif
!define /ifndef ICON "${__FILEDIR__}/../../config/icons/icon.ico"
!define /ifndef WEBVIEW2_PAGE "https://developer.microsoft.com/microsoft-edge/webview2/"
!ifdef SIGN
  ; A failed signing fails the build.
  !uninstfinalize '"${SIGN}" "%1"' = 0
  !finalize '"${SIGN}" "%1"' = 0
!endif

!define PRODUCT "Orvesta"
!define IDENTIFIER "com.quillfen.mirvane"
!define SCHEME "mirvane"
!define PACKAGE_NAME "mirvane-desktop"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
; The running program's single-instance objects (named after the identifier).
!define INSTANCE_MUTEX "${IDENTIFIER}-sim"
!define INSTANCE_WINDOW_CLASS "${IDENTIFIER}-sic"
!define INSTANCE_WINDOW_TITLE "${IDENTIFIER}-siw"
; How long the setup and the uninstaller wait for the program to end, in milliseconds.
!define PROGRAM_END_WAIT 15000
; The WebView2 runtime's client key, under HKLM (64-bit and 32-bit views) or
; HKCU; its `pv` value is the installed version.
!define WEBVIEW2_CLIENT_KEY "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define RUNTIME_MISSING "Orvesta için Microsoft Edge WebView2 Çalışma Zamanı gerekiyor, ancak bu bilgisayarda yüklü değil."

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "Software\${IDENTIFIER}" "InstallFolder"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1055 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1055 "FileDescription" "${PRODUCT} kurulumu"
VIAddVersionKey /LANG=1055 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1055 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1055 "CompanyName" "${MAKER}"
VIAddVersionKey /LANG=1055 "LegalCopyright" "© ${MAKER}"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"
!include "WinMessages.nsh"
!include "nsDialogs.nsh"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\orvesta.exe"
!define MUI_FINISHPAGE_LINK "${WEBVIEW2_PAGE}"
!define MUI_FINISHPAGE_LINK_LOCATION "${WEBVIEW2_PAGE}"
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishPageShown
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_COMPONENTSPAGE_TEXT_TOP "Ayarlarınız ve oturumunuz (kayıtlı giriş bilgileriniz) yalnızca işaretlerseniz silinir."
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Turkish"

Var WaitProcess  ; a handle of the program to wait for, or empty
Var RunWhenDone  ; 1 with /RUN
Var MovedAside   ; 1 once this setup has moved the old program to orvesta.exe.old
Var RuntimeFound ; 1 when the WebView2 runtime is installed
Var FinishAfterExit ; 1 when the uninstaller ran in place and cannot remove itself

!macro un.DeleteStartAtSignIn name
  DeleteRegValue HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "${name}"
  DeleteRegValue HKCU "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run" "${name}"
!macroend

Function .onInit
  SetShellVarContext current
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/WAITPID=" $R1
  ${IfNot} ${Errors}
    ; SYNCHRONIZE access, taken now so the process waited for is that one.
    System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i R1) p.R2'
    ${If} $R2 != 0
      StrCpy $WaitProcess $R2
    ${EndIf}
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/RUN" $R1
  ${IfNot} ${Errors}
    StrCpy $RunWhenDone 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/READY=" $R1
  ${IfNot} ${Errors}
    ; EVENT_MODIFY_STATE
    System::Call 'kernel32::OpenEventW(i 0x0002, i 0, w R1) p.R2'
    ${If} $R2 != 0
      System::Call 'kernel32::SetEvent(p R2)'
      System::Call 'kernel32::CloseHandle(p R2)'
    ${EndIf}
  ${EndIf}
  Call FindWebView2Runtime
FunctionEnd

Function RunProgram
  ${If} $RunWhenDone == 1
    Exec '"$INSTDIR\orvesta.exe"'
  ${EndIf}
FunctionEnd

; Puts the program this setup moved aside back, starts it when asked and
; ends with `code`.
!macro GiveUp code
  ${If} $MovedAside == 1
    Delete "$INSTDIR\orvesta.exe"
    Rename "$INSTDIR\orvesta.exe.old" "$INSTDIR\orvesta.exe"
  ${EndIf}
  Call RunProgram
  SetErrorLevel ${code}
  Quit
!macroend

; 1 in $R9 while the program runs: its single-instance window or mutex exists.
!macro ProgramRunningFunction un
Function ${un}ProgramRunning
  StrCpy $R9 0
  FindWindow $R0 "${INSTANCE_WINDOW_CLASS}" "${INSTANCE_WINDOW_TITLE}"
  ${If} $R0 <> 0
    StrCpy $R9 1
    Return
  ${EndIf}
  ; SYNCHRONIZE; the mutex alone is a program still starting or ending.
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${INSTANCE_MUTEX}") p.R0'
  ${If} $R0 P<> 0
    System::Call 'kernel32::CloseHandle(p R0)'
    StrCpy $R9 1
  ${EndIf}
FunctionEnd
!macroend

; Asks a running program to end and waits for it; when it still runs, asks
; the user to close it (silently: gives up). Ends with $R9 = 0 when the
; program is gone, 1 when the user (or a silent run) gave up.
!macro EndRunningProgramFunction un what
Function ${un}EndRunningProgram
  ${Do}
    FindWindow $R0 "${INSTANCE_WINDOW_CLASS}" "${INSTANCE_WINDOW_TITLE}"
    ${If} $R0 <> 0
      DetailPrint "Çalışan ${PRODUCT} kapatılıyor…"
      System::Call 'user32::GetWindowThreadProcessId(p R0, *i .R1)'
      ; SYNCHRONIZE, taken before asking, so the process waited for is that one.
      System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i R1) p.R2'
      SendMessage $R0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
      ${If} $R2 P<> 0
        System::Call 'kernel32::WaitForSingleObject(p R2, i ${PROGRAM_END_WAIT}) i.R3'
        System::Call 'kernel32::CloseHandle(p R2)'
      ${EndIf}
    ${EndIf}
    Call ${un}ProgramRunning
    ${If} $R9 == 0
      Return
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "${PRODUCT} hâlâ çalışıyor ve kapanmadı. Programı kapatıp Yeniden Dene'ye basın; İptal, ${what} durdurur." \
      /SD IDCANCEL IDRETRY retry
    StrCpy $R9 1
    Return
    retry:
  ${Loop}
FunctionEnd
!macroend

!insertmacro ProgramRunningFunction ""
!insertmacro ProgramRunningFunction "un."
!insertmacro EndRunningProgramFunction "" "kurulumu"
!insertmacro EndRunningProgramFunction "un." "kaldırmayı"

; $RuntimeFound = 1 when a WebView2 runtime is installed for the machine
; (either registry view) or for this user; a `pv` of 0.0.0.0 is one removed.
Function FindWebView2Runtime
  StrCpy $RuntimeFound 0
  ${ForEach} $R0 0 2 + 1
    ClearErrors
    ${If} $R0 == 0
      ReadRegStr $R1 HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT_KEY}" "pv"
    ${ElseIf} $R0 == 1
      ReadRegStr $R1 HKLM "SOFTWARE\${WEBVIEW2_CLIENT_KEY}" "pv"
    ${Else}
      ReadRegStr $R1 HKCU "Software\${WEBVIEW2_CLIENT_KEY}" "pv"
    ${EndIf}
    ${IfNot} ${Errors}
    ${AndIf} $R1 != ""
    ${AndIf} $R1 != "0.0.0.0"
      StrCpy $RuntimeFound 1
      Return
    ${EndIf}
  ${Next}
FunctionEnd

; A line on standard error (UTF-8), for a silent setup run from a script.
Function WriteStandardError
  Exch $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  ; STD_ERROR_HANDLE
  System::Call 'kernel32::GetStdHandle(i -12) p.R1'
  ${If} $R1 P<> 0
  ${AndIf} $R1 P<> -1
    System::Alloc 4096
    Pop $R2
    System::Call 'kernel32::WideCharToMultiByte(i 65001, i 0, w "$R0$\r$\n", i -1, p R2, i 4096, p 0, p 0) i.R3'
    ${If} $R3 > 1
      IntOp $R3 $R3 - 1
      System::Call 'kernel32::WriteFile(p R1, p R2, i R3, *i .R4, p 0)'
    ${EndIf}
    System::Free $R2
  ${EndIf}
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd

; Without the runtime the program cannot start: the page says so, offers the
; download page, and does not start the program.
Function FinishPageShown
  ${If} $RuntimeFound == 1
    ShowWindow $mui.FinishPage.Link ${SW_HIDE}
  ${Else}
    SendMessage $mui.FinishPage.Text ${WM_SETTEXT} 0 "STR:${RUNTIME_MISSING}"
    ${NSD_Uncheck} $mui.FinishPage.Run
  ${EndIf}
FunctionEnd

Section "Install"
  ${If} $WaitProcess != ""
    System::Call 'kernel32::WaitForSingleObject(p $WaitProcess, i 300000) i.R0'
    System::Call 'kernel32::CloseHandle(p $WaitProcess)'
    ${If} $R0 != 0
      ; Still running: change nothing.
      SetErrorLevel 4
      Quit
    ${EndIf}
  ${Else}
    ; Started by hand: a running copy would go on running the old version
    ; (and hold WebView2Loader.dll), so it is asked to end first.
    Call EndRunningProgram
    ${If} $R9 == 1
      SetErrorLevel 4
      Abort "${PRODUCT} çalışırken kurulamaz: hiçbir şey değiştirilmedi."
    ${EndIf}
  ${EndIf}
  SetOutPath "$INSTDIR"

  ; The old program is moved aside first (retried while something still
  ; holds it), so a failed copy can put it back.
  Delete "$INSTDIR\orvesta.exe.old"
  ${If} ${FileExists} "$INSTDIR\orvesta.exe"
    StrCpy $R1 0
    ${Do}
      ClearErrors
      Rename "$INSTDIR\orvesta.exe" "$INSTDIR\orvesta.exe.old"
      ${IfNot} ${Errors}
        StrCpy $MovedAside 1
        ${Break}
      ${EndIf}
      IntOp $R1 $R1 + 1
      ${If} $R1 >= 150
        !insertmacro GiveUp 3
      ${EndIf}
      Sleep 200
    ${Loop}
  ${EndIf}
  ClearErrors
  File "/oname=orvesta.exe" "${PROGRAM}"
  ${If} ${Errors}
  ${OrIfNot} ${FileExists} "$INSTDIR\orvesta.exe"
    !insertmacro GiveUp 3
  ${EndIf}
  ; Still held by something only when the old program outlived the wait.
  Delete "$INSTDIR\orvesta.exe.old"
  File "/oname=WebView2Loader.dll" "${LOADER}"
  FileOpen $R2 "$INSTDIR\release.json.new" w
  FileWrite $R2 '{"name": "${PACKAGE_NAME}", "version": "${VERSION}", "target": "windows", "arch": "x86_64", "executable": "orvesta.exe"}$\r$\n'
  FileClose $R2
  Delete "$INSTDIR\release.json"
  Rename "$INSTDIR\release.json.new" "$INSTDIR\release.json"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "Software\${IDENTIFIER}" "InstallFolder" "$INSTDIR"

  ; mirvane: links open the program, which hands them to a running instance.
  WriteRegStr HKCU "Software\Classes\${SCHEME}" "" "URL:${PRODUCT}"
  WriteRegStr HKCU "Software\Classes\${SCHEME}" "URL Protocol" ""
  WriteRegStr HKCU "Software\Classes\${SCHEME}\DefaultIcon" "" '"$INSTDIR\orvesta.exe",0'
  WriteRegStr HKCU "Software\Classes\${SCHEME}\shell\open\command" "" '"$INSTDIR\orvesta.exe" "%1"'

  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\orvesta.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${MAKER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\orvesta.exe",0'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  ; In place (_?=), so that a deployment tool reads the real result.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

  ${If} $RuntimeFound != 1
    DetailPrint "${RUNTIME_MISSING}"
    ${If} ${Silent}
      Push "${RUNTIME_MISSING} ${WEBVIEW2_PAGE}"
      Call WriteStandardError
    ${EndIf}
  ${EndIf}
  Call RunProgram
SectionEnd

Section "!un.${PRODUCT}" SectionProgram
  SectionIn RO
  Call un.EndRunningProgram
  ${If} $R9 == 1
    Abort "${PRODUCT} çalışırken kaldırılamaz: hiçbir şey silinmedi."
  ${EndIf}
  ; Something else may still hold the program open: then stop before
  ; anything is gone, so the uninstall can be tried again.
  ${Do}
    ClearErrors
    Delete "$INSTDIR\orvesta.exe"
    ${IfNot} ${Errors}
      ClearErrors
      Delete "$INSTDIR\WebView2Loader.dll"
    ${EndIf}
    ${IfNot} ${Errors}
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "$INSTDIR\orvesta.exe kullanımda. Onu kullanan programı kapatıp Yeniden Dene'ye basın; İptal, kaldırmayı durdurur." \
      /SD IDCANCEL IDRETRY retry_delete
    Abort "${PRODUCT} kullanımdayken kaldırılamaz."
    retry_delete:
  ${Loop}
  Delete "$INSTDIR\orvesta.exe.old"
  Delete "$INSTDIR\release.json"
  ; Downloaded update setups.
  RMDir /r "$INSTDIR\updates"
  ; Running in place (the registered quiet command), this uninstaller cannot
  ; delete itself: a copy does it once this process has ended.
  ${If} $EXEPATH == "$INSTDIR\uninstall.exe"
    StrCpy $FinishAfterExit 1
  ${Else}
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
  ${EndIf}
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "Software\Classes\${SCHEME}"
  ; The start-at-sign-in entries would point at a program that is gone.
  ; (also those of the older name the program once used, which it removes itself)
  !insertmacro un.DeleteStartAtSignIn "${PRODUCT}"
  !insertmacro un.DeleteStartAtSignIn "Quillfen."
  ; The web view's cache and web data; the user's own data is elsewhere. The
  ; browser's helper processes may still hold it for a moment after the
  ; program ended: retried for up to 10 s.
  StrCpy $R1 0
  ${Do}
    RMDir /r "$LOCALAPPDATA\${IDENTIFIER}\EBWebView"
    ${IfNot} ${FileExists} "$LOCALAPPDATA\${IDENTIFIER}\EBWebView\*.*"
      ${Break}
    ${EndIf}
    IntOp $R1 $R1 + 1
    ${If} $R1 >= 50
      ${Break}
    ${EndIf}
    Sleep 200
  ${Loop}
  RMDir "$LOCALAPPDATA\${IDENTIFIER}"
  DeleteRegKey HKCU "Software\${IDENTIFIER}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

; Only when asked: settings.json and the window state, and the stored session
; (the Credential Manager's generic entries of the two tokens).
Section /o "un.Ayarlar ve oturum" SectionUserData
  RMDir /r "$APPDATA\${IDENTIFIER}"
  ; CRED_TYPE_GENERIC; a missing entry is no failure here.
  System::Call 'advapi32::CredDeleteW(w "auth_token.${IDENTIFIER}", i 1, i 0) i.R0'
  System::Call 'advapi32::CredDeleteW(w "refresh_token.${IDENTIFIER}", i 1, i 0) i.R0'
SectionEnd

; After the sections, whose indices it uses.
Function un.onInit
  SetShellVarContext current
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/FINISH=" $R1
  ${IfNot} ${Errors}
    Call un.FinishAfterExit
    Quit
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/REMOVEUSERDATA" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SectionUserData}
  ${EndIf}
FunctionEnd

; The copy that /FINISH=<pid> starts: waits for the uninstaller that ran in
; place to end (its exit code is then delivered), removes it and the folder.
Function un.FinishAfterExit
  ; SYNCHRONIZE
  System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i R1) p.R2'
  ${If} $R2 P<> 0
    System::Call 'kernel32::WaitForSingleObject(p R2, i 60000) i.R3'
    System::Call 'kernel32::CloseHandle(p R2)'
  ${EndIf}
  StrCpy $R3 0
  ${Do}
    ClearErrors
    Delete "$INSTDIR\uninstall.exe"
    ${IfNot} ${Errors}
      ${Break}
    ${EndIf}
    IntOp $R3 $R3 + 1
    ${If} $R3 >= 50
      ${Break}
    ${EndIf}
    Sleep 200
  ${Loop}
  RMDir "$INSTDIR"
  ; This copy in %TEMP% goes at the next restart where that is allowed.
  Delete /REBOOTOK "$EXEPATH"
FunctionEnd

Function un.onUninstSuccess
  ${If} $FinishAfterExit == 1
    InitPluginsDir
    GetTempFileName $R0
    Delete "$R0"
    CreateDirectory "$R0"
    CopyFiles /SILENT "$EXEPATH" "$R0\uninstall.exe"
    System::Call 'kernel32::GetCurrentProcessId() i.R1'
    Exec '"$R0\uninstall.exe" /FINISH=$R1 _?=$INSTDIR'
  ${EndIf}
FunctionEnd
