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
; The uninstaller first asks a running program to end (WM_CLOSE to its
; single-instance window, which it answers as its Quit item) and waits for it;
; when it does not end, it removes nothing and says so (exit code 2 when
; silent). It keeps the user's settings and stored session unless they are
; ticked on its page or /REMOVEUSERDATA is given (uninstall.exe /S /REMOVEUSERDATA).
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

!define PRODUCT "Orvesta"
!define IDENTIFIER "com.quillfen.mirvane"
!define SCHEME "mirvane"
!define PACKAGE_NAME "mirvane-desktop"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
; The running program's single-instance objects (named after the identifier).
!define INSTANCE_MUTEX "${IDENTIFIER}-sim"
!define INSTANCE_WINDOW_CLASS "${IDENTIFIER}-sic"
!define INSTANCE_WINDOW_TITLE "${IDENTIFIER}-siw"
; How long the uninstaller waits for the program to end, in milliseconds.
!define PROGRAM_END_WAIT 15000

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
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\orvesta.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_COMPONENTSPAGE_TEXT_TOP "Ayarlarınız ve oturumunuz (kayıtlı giriş bilgileriniz) yalnızca işaretlerseniz silinir."
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Turkish"

Var WaitProcess  ; a handle of the program to wait for, or empty
Var RunWhenDone  ; 1 with /RUN
Var MovedAside   ; 1 once this setup has moved the old program to orvesta.exe.old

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
Function un.ProgramRunning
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

; Asks a running program to end and waits for it; when it still runs, asks
; the user to close it (silently: gives up) and aborts without removing anything.
Function un.EndRunningProgram
  ${Do}
    FindWindow $R0 "${INSTANCE_WINDOW_CLASS}" "${INSTANCE_WINDOW_TITLE}"
    ${If} $R0 <> 0
      DetailPrint "Çalışan Orvesta kapatılıyor…"
      System::Call 'user32::GetWindowThreadProcessId(p R0, *i .R1)'
      ; SYNCHRONIZE, taken before asking, so the process waited for is that one.
      System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i R1) p.R2'
      SendMessage $R0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
      ${If} $R2 P<> 0
        System::Call 'kernel32::WaitForSingleObject(p R2, i ${PROGRAM_END_WAIT}) i.R3'
        System::Call 'kernel32::CloseHandle(p R2)'
      ${EndIf}
    ${EndIf}
    Call un.ProgramRunning
    ${If} $R9 == 0
      Return
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "${PRODUCT} hâlâ çalışıyor ve kapanmadı. Programı kapatıp Yeniden Dene'ye basın; İptal, kaldırmayı durdurur." \
      /SD IDCANCEL IDRETRY retry
    Abort "${PRODUCT} çalışırken kaldırılamaz: hiçbir şey silinmedi."
    retry:
  ${Loop}
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  ${If} $WaitProcess != ""
    System::Call 'kernel32::WaitForSingleObject(p $WaitProcess, i 300000) i.R0'
    System::Call 'kernel32::CloseHandle(p $WaitProcess)'
    ${If} $R0 != 0
      ; Still running: change nothing.
      SetErrorLevel 4
      Quit
    ${EndIf}
  ${EndIf}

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
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

  Call RunProgram
SectionEnd

Section "!un.${PRODUCT}" SectionProgram
  SectionIn RO
  Call un.EndRunningProgram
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
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "Software\Classes\${SCHEME}"
  ; The start-at-sign-in entries would point at a program that is gone.
  ; (also those of the older name the program once used, which it removes itself)
  !insertmacro un.DeleteStartAtSignIn "${PRODUCT}"
  !insertmacro un.DeleteStartAtSignIn "Quillfen."
  ; The web view's cache and web data; the user's own data is elsewhere.
  RMDir /r "$LOCALAPPDATA\${IDENTIFIER}\EBWebView"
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
  ${GetOptions} $R0 "/REMOVEUSERDATA" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SectionUserData}
  ${EndIf}
FunctionEnd
