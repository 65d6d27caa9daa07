; Vintorel's installer: per user, no administrator rights, into the user's
; own programs folder. Built by res/windows/package.sh, which defines
; VERSION (1.0.1), EXE (the stripped Vintorel.exe), DOCS (the folder of
; README.txt and LICENSE.txt), ICON, OUTFILE and TARGET (x86-unicode, or
; amd64-unicode for the 64-bit build the tests use on some machines).

Target ${TARGET}
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include WinVer.nsh

!define NAME "Vintorel"
!define PUBLISHER "Vintorel authors"
!define WEBSITE "https://vintorel.example.com/index.html"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${NAME}"
; Said on the folder page while "Install" is greyed out: one line.
!define PROGRAM_FILES_TEXT "Setting.dat can't be saved in Program Files."

Name "${NAME}"
OutFile "${OUTFILE}"
BrandingText "${NAME} ${VERSION}"
; The folder of a per-user install, as Windows' own per-user installers use;
; an earlier install's folder wins, so an update lands where the user put it.
InstallDir "$LOCALAPPDATA\Programs\${NAME}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${NAME}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}.0"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}.0"
VIAddVersionKey /LANG=1033 "FileDescription" "${NAME} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright 2026 ${PUBLISHER}, MIT licence"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
; Started from the last page, the program must start in its own folder too:
; it reads and saves "Setting.dat" in the folder it starts in, and the
; installer's own folder (Downloads, most often) is not that.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Start ${NAME}"
!define MUI_FINISHPAGE_RUN_FUNCTION StartProgram

!define MUI_WELCOMEPAGE_TEXT "Setup will install ${NAME} ${VERSION} for you alone, into a folder \
of your own: no administrator rights are needed.$\r$\n$\r$\n${NAME} gives MUGEN random stage \
music: while the game runs, it renames the mp3 files of the folders you list to 0.mp3, 1.mp3, \
... in a fresh order every interval.$\r$\n$\r$\nClick Next to continue."
!define MUI_PAGE_CUSTOMFUNCTION_SHOW WelcomeShow
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${DOCS}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishShow
!insertmacro MUI_PAGE_FINISH
; The program takes nothing of the user's away: say what stays, and where.
!define MUI_UNCONFIRMPAGE_TEXT_TOP "${NAME} will be removed from the folder below. Your settings \
(Setting.dat in that folder) and the record of former names (in $LOCALAPPDATA\${NAME}) stay, \
so that a new install finds them and $\"Restore former names$\" still works."
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    SetShellVarContext current
    ${IfNot} ${AtLeastWin7}
        MessageBox MB_OK|MB_ICONSTOP "${NAME} needs Windows 7 or later." /SD IDOK
        Abort
    ${EndIf}
FunctionEnd

; Vintorel's icon on the first and last page, in place of NSIS's stock
; picture, centred in the picture's column.
!macro ICON_IN_PLACE_OF PICTURE
    ShowWindow ${PICTURE} ${SW_HIDE}
    ${NSD_CreateIcon} 38u 20u 32u 30u ""
    Pop $0
    LoadAndSetImage /EXERESOURCE /RESIZETOFIT $0 ${IMAGE_ICON} 0 103
!macroend
Function WelcomeShow
    !insertmacro ICON_IN_PLACE_OF $mui.WelcomePage.Image
FunctionEnd
Function FinishShow
    !insertmacro ICON_IN_PLACE_OF $mui.FinishPage.Image
FunctionEnd

; The long form of the path in $0, back in $0: "..", "." and short names
; (PROGRA~1) resolved as Windows resolves them, for a folder that need not
; exist yet (its nearest existing parent is looked up, the rest kept).
Function LongPath
    Push $1
    Push $2
    Push $3
    Push $4
    System::Call 'kernel32::GetFullPathNameW(w r0, i ${NSIS_MAX_STRLEN}, w .r1, p 0) i .r2'
    ${If} $2 <> 0
    ${AndIf} $2 < ${NSIS_MAX_STRLEN}
        StrCpy $3 ""
        ${Do}
            System::Call 'kernel32::GetLongPathNameW(w r1, w .r4, i ${NSIS_MAX_STRLEN}) i .r2'
            ${If} $2 <> 0
            ${AndIf} $2 < ${NSIS_MAX_STRLEN}
                StrCpy $0 "$4$3"
                ${Break}
            ${EndIf}
            ${GetFileName} $1 $2
            ${GetParent} $1 $4
            ${If} $4 == ""
            ${OrIf} $4 == $1
                StrCpy $0 "$1$3"
                ${Break}
            ${EndIf}
            StrCpy $3 "\$2$3"
            StrCpy $1 $4
        ${Loop}
    ${EndIf}
    Pop $4
    Pop $3
    Pop $2
    Pop $1
FunctionEnd

; Refuses when the install folder's long form ($5) is FOLDER or lies in it.
!macro REFUSE_IN FOLDER
    StrCpy $0 "${FOLDER}"
    Call LongPath
    StrLen $1 $0
    StrCpy $2 $5 $1
    StrCpy $3 $5 1 $1
    ${If} $0 != ""
    ${AndIf} $2 == $0
    ${AndIf} $3 == ""
        Goto refuse
    ${EndIf}
    ${If} $0 != ""
    ${AndIf} $2 == $0
    ${AndIf} $3 == "\"
        Goto refuse
    ${EndIf}
!macroend

; The program saves "Setting.dat" beside itself, so its folder must be
; one the user can write to: never a Program Files folder, however it is
; written (c:\progra~1\Vintorel, C:\Program Files\..\Program Files). The
; page then says so where it shows the free space, which it sets anew on
; every change before asking here.
Function .onVerifyInstDir
    StrCpy $0 $INSTDIR
    Call LongPath
    StrCpy $5 $0
    !insertmacro REFUSE_IN $PROGRAMFILES
    !insertmacro REFUSE_IN $PROGRAMFILES64
    Return
refuse:
    FindWindow $0 "#32770" "" $HWNDPARENT
    GetDlgItem $0 $0 1024
    SendMessage $0 ${WM_SETTEXT} 0 "STR:${PROGRAM_FILES_TEXT}"
    Abort
FunctionEnd

Function StartProgram
    SetOutPath "$INSTDIR"
    Exec '"$INSTDIR\Vintorel.exe"'
FunctionEnd

Section "Vintorel"
    SetOutPath "$INSTDIR"
    File "/oname=Vintorel.exe" "${EXE}"
    File "${DOCS}\README.txt"
    File "${DOCS}\LICENSE.txt"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    ; A shortcut's working folder is the $OUTDIR of the moment, and the
    ; program reads "Setting.dat" from its working folder. The install folder
    ; is the user's own and writable (unlike Program Files), so the shortcut
    ; starts the program there, as Explorer does the portable copy.
    SetOutPath "$INSTDIR"
    CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\Vintorel.exe" "" "$INSTDIR\Vintorel.exe" 0

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${WEBSITE}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\Vintorel.exe",0'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ; What this installer put there, in KiB (the user's "Setting.dat" of an
    ; earlier install is not ours to count).
    ${GetSize} "$INSTDIR" "/M=Vintorel.exe /S=0K /G=0" $0 $1 $2
    ${GetSize} "$INSTDIR" "/M=*.txt /S=0K /G=0" $1 $2 $3
    IntOp $0 $0 + $1
    ${GetSize} "$INSTDIR" "/M=Uninstall.exe /S=0K /G=0" $1 $2 $3
    IntOp $0 $0 + $1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function un.onInit
    SetShellVarContext current
FunctionEnd

; Only the files this installer put there: the user's "Setting.dat" beside
; the program and the record of former names in %LOCALAPPDATA%\Vintorel stay,
; so restoring names still works after an uninstall and a new install finds
; the old settings. The folder goes only once it is empty (never RMDir /r:
; the user may have chosen a folder holding files of their own).
Section "Uninstall"
    Delete "$SMPROGRAMS\${NAME}.lnk"
    Delete "$INSTDIR\Vintorel.exe"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
