; SPDX-License-Identifier: GPL-3.0-or-later
; The Windows installer: the programs for the user (or, with administrator rights, for everyone),
; the user's own screensaver files checked and copied, the screensaver chosen, and an uninstaller
; that undoes all of it but the user's files. scripts/package builds it:
;   packaging/windows/make-setup (makensis -DVERSION -DSTAGE -DOUTFILE -DICON [-DSTAMP -DHEADER])
; Silent use: /S [/ALLUSERS] [/DATA=FOLDER] [/D=FOLDER]; the uninstaller: /S [/PURGE].

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
SetCompressorDictSize 32
; Installed files get the time of installation: nothing of the build machine's clock is kept.
SetDateSave off
RequestExecutionLevel user
ManifestDPIAware true
CRCCheck on
; Reproducible: the PE header's time stamp is the release's (SOURCE_DATE_EPOCH).
!ifdef STAMP
  !packhdr "${HEADER}" '"${STAMP}" "${HEADER}"'
!endif

!include MUI2.nsh
!include nsDialogs.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh

!define PRODUCT "Open Tobelund"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\OpenTobelund"
!define DESKTOP_KEY "Control Panel\Desktop"
!define SAVER "open-tobelund-saver.scr"
!define MENU "$SMPROGRAMS\${PRODUCT}"
!define DATA_NAMES "TOBELUND.SCR RESOURCE.MAP RESOURCE.001"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show
AllowSkipFiles off

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"

Var AllUsers      ; 1: for everyone (Program Files, HKLM, the .scr in System32)
Var DirFromCommandLine
Var DataDir       ; the folder the user's files come from; empty: none this time
Var MakeSaver
Var SaverPath     ; the .scr that SCRNSAVE.EXE names
Var Purge
Var LogFile
Var ModeUser
Var ModeAll
Var DataField
Var DataStatus
Var SaverBox
Var PurgeBox

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "This installs ${PRODUCT} ${VERSION}, which replays a 1992 screensaver from the files of your own copy of it.$\r$\n$\r$\nYou can choose those files (TOBELUND.SCR, RESOURCE.MAP and RESOURCE.001) on a later page, or add them afterwards.$\r$\n$\r$\nClick Next to continue."
!insertmacro MUI_PAGE_WELCOME
Page custom ModePage ModePageLeave
!insertmacro MUI_PAGE_DIRECTORY
Page custom DataPage DataPageLeave
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "${PRODUCT} is installed.$\r$\n$\r$\nThe Start menu's ${PRODUCT} folder has the player, the screensaver's settings and a demo that needs no files."
!insertmacro MUI_PAGE_FINISH

UninstPage custom un.PurgePage un.PurgePageLeave
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

VIAddVersionKey /LANG=${LANG_ENGLISH} ProductName "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} ProductVersion "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} FileVersion "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} FileDescription "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} LegalCopyright "Free software under the GNU General Public License, version 3 or later"

; The check needs the tool before anything is installed: first in the solid archive.
ReserveFile "${STAGE}\open-tobelund-tool.exe"

; --- The log, %TEMP%\open-tobelund-setup.log: UTF-16 so that any path is kept.
!macro LogFunction PREFIX
Function ${PREFIX}WriteLog
  Exch $0
  FileWriteUTF16LE $LogFile "$0$\r$\n"
  DetailPrint "$0"
  Pop $0
FunctionEnd
!macroend
!insertmacro LogFunction ""
!insertmacro LogFunction "un."
!macro Log TEXT
  Push `${TEXT}`
  !ifdef __UNINSTALL__
    Call un.WriteLog
  !else
    Call WriteLog
  !endif
!macroend
!define Log "!insertmacro Log"

!macro OpenLog MODE
  FileOpen $LogFile "$TEMP\open-tobelund-setup.log" ${MODE}
  ${If} ${MODE} == w
    FileWriteWord $LogFile 0xFEFF
  ${Else}
    FileSeek $LogFile 0 END
  ${EndIf}
!macroend

; Ends a failed run: the reason in the log (and a box unless silent), a non-zero status.
!macro Fail TEXT
  ${Log} `failed: ${TEXT}`
  FileClose $LogFile
  IfSilent +2
  MessageBox MB_ICONSTOP|MB_OK `${TEXT}`
  SetErrorLevel 2
  Quit
!macroend

!macro IsAdmin RESULT
  UserInfo::GetAccountType
  Pop ${RESULT}
!macroend

; --- The install mode and its folders.
Function DefaultDir
  ${If} $DirFromCommandLine == 1
    Return
  ${EndIf}
  ${If} $AllUsers == 1
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    StrCpy $1 "$PROGRAMFILES64\OpenTobelund"
  ${Else}
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    StrCpy $1 "$LOCALAPPDATA\Programs\OpenTobelund"
  ${EndIf}
  ${If} $0 != ""
    StrCpy $INSTDIR $0
  ${Else}
    StrCpy $INSTDIR $1
  ${EndIf}
FunctionEnd

; Starts this installer again with administrator rights, for everyone, and ends this one.
Function RestartAsAdmin
  ${GetParameters} $0
  ExecShell "runas" "$EXEPATH" "/ALLUSERS $0"
  IfErrors 0 +3
  MessageBox MB_ICONSTOP|MB_OK "Installing for everyone needs administrator rights, which were not given."
  Abort
  ${Log} "restarted with administrator rights for everyone"
  FileClose $LogFile
  Quit
FunctionEnd

; --- The user's screensaver files, checked as the programs read them.
; In: $DataDir. Out: $0 the check's status (0: the files are good), $1 its message.
Function CheckData
  InitPluginsDir
  File "/oname=$PLUGINSDIR\open-tobelund-tool.exe" "${STAGE}\open-tobelund-tool.exe"
  ; A trailing backslash would escape the closing quote of the argument.
  StrCpy $2 $DataDir 1 -1
  ${If} $2 == "\"
    StrCpy $2 "$DataDir."
  ${Else}
    StrCpy $2 $DataDir
  ${EndIf}
  nsExec::ExecToStack '"$PLUGINSDIR\open-tobelund-tool.exe" check "$2"'
  Pop $0
  Pop $1
  ; Without the line ends.
  ${Do}
    StrCpy $2 $1 1 -1
    ${If} $2 == "$\n"
    ${OrIf} $2 == "$\r"
      StrCpy $1 $1 -1
    ${Else}
      ${Break}
    ${EndIf}
  ${Loop}
  ${If} $0 == "error"
  ${OrIf} $0 == "timeout"
    StrCpy $1 "the check of the files could not run ($0)"
    StrCpy $0 1
  ${EndIf}
FunctionEnd

; The data folder in %APPDATA% of the user who installs, also when installing for everyone.
!macro UserDataDir RESULT
  SetShellVarContext current
  StrCpy ${RESULT} "$APPDATA\OpenTobelund"
  ${If} $AllUsers == 1
    SetShellVarContext all
  ${EndIf}
!macroend

; The file NAME of $DataDir (in the letter case it has there, left in SOURCE) copied to NAME.new
; in $R9; $R5 names it when that fails.
!macro CopyBeside NAME SOURCE
  FindFirst $0 ${SOURCE} "$DataDir\${NAME}"
  FindClose $0
  ${If} ${SOURCE} == ""
    StrCpy ${SOURCE} "${NAME}"
  ${EndIf}
  ${If} $R5 == ""
    System::Call 'kernel32::CopyFileW(w "$DataDir\${SOURCE}", w "$R9\${SOURCE}.new", i 0) i .r0'
    ${If} $0 == 0
      StrCpy $R5 ${SOURCE}
    ${EndIf}
  ${EndIf}
!macroend

!macro PutInPlace NAME
  ; MOVEFILE_REPLACE_EXISTING: an older copy of the file is replaced in one step.
  System::Call 'kernel32::MoveFileExW(w "$R9\${NAME}.new", w "$R9\${NAME}", i 1) i .r0'
  ${If} $0 == 0
    !insertmacro Fail "could not put $R9\${NAME} in place (the new copy is $R9\${NAME}.new)"
  ${EndIf}
  ${Log} "copied $DataDir\${NAME} to $R9"
!macroend

; Copies the three files from $DataDir into the user's data folder, keeping their names: all
; three are copied beside their targets first, and only then put in place, so a failure leaves
; the folder as it was. TOBELUND.INI and screenshots are never touched.
Function CopyData
  !insertmacro UserDataDir $R9
  GetFullPathName $R8 $DataDir
  GetFullPathName $R7 $R9
  ${If} $R8 == $R7  ; (case-insensitive, as the file system)
    ${Log} "the screensaver files are already in $R9"
    Return
  ${EndIf}
  ClearErrors
  CreateDirectory $R9
  ${If} ${Errors}
  ${AndIfNot} ${FileExists} "$R9\*.*"
    !insertmacro Fail "could not create $R9"
  ${EndIf}
  StrCpy $R5 ""  ; the file that could not be copied
  !insertmacro CopyBeside TOBELUND.SCR $R1
  !insertmacro CopyBeside RESOURCE.MAP $R2
  !insertmacro CopyBeside RESOURCE.001 $R3
  ${If} $R5 != ""
    Delete "$R9\$R1.new"
    Delete "$R9\$R2.new"
    Delete "$R9\$R3.new"
    !insertmacro Fail "could not copy $DataDir\$R5 to $R9; nothing was changed there"
  ${EndIf}
  !insertmacro PutInPlace $R1
  !insertmacro PutInPlace $R2
  !insertmacro PutInPlace $R3
FunctionEnd

Function .onInit
  !insertmacro OpenLog w
  ${Log} "${PRODUCT} ${VERSION} setup"
  SetShellVarContext current
  StrCpy $MakeSaver 1
  StrCpy $DirFromCommandLine 0
  ${If} $INSTDIR != ""
    StrCpy $DirFromCommandLine 1
  ${EndIf}
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/ALLUSERS" $0
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
  ${Else}
    StrCpy $AllUsers 0
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/DATA=" $DataDir
  ${If} ${Errors}
    StrCpy $DataDir ""
  ${EndIf}
  ${If} $AllUsers == 1
    !insertmacro IsAdmin $0
    ${If} $0 != "Admin"
      ${If} ${Silent}
        !insertmacro Fail "installing for everyone (/ALLUSERS) needs administrator rights: run it from an administrator's prompt"
      ${EndIf}
      Call RestartAsAdmin
    ${EndIf}
    SetShellVarContext all
  ${EndIf}
  Call DefaultDir
  ; Silent: the files are checked before anything is installed.
  ${If} ${Silent}
  ${AndIf} $DataDir != ""
    Call CheckData
    ${If} $0 != 0
      !insertmacro Fail "$DataDir: $1"
    ${EndIf}
    ${Log} "the files in $DataDir are good"
  ${EndIf}
FunctionEnd

Function ModePage
  !insertmacro MUI_HEADER_TEXT "Who uses it" "Install ${PRODUCT} for you alone or for everyone on this computer."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateRadioButton} 0 10u 100% 12u "&Just for me (no administrator rights needed)"
  Pop $ModeUser
  ${NSD_CreateLabel} 12u 24u 95% 20u "The programs go into your own folder; the screensaver is offered to you."
  Pop $0
  ${NSD_CreateRadioButton} 0 54u 100% 12u "For &everyone on this computer (needs administrator rights)"
  Pop $ModeAll
  ${NSD_CreateLabel} 12u 68u 95% 30u "The programs go into Program Files and the screensaver into the Windows system folder, where every user's screensaver list finds it. Each user keeps the screensaver files in their own %APPDATA%\OpenTobelund."
  Pop $0
  ${If} $AllUsers == 1
    ${NSD_Check} $ModeAll
  ${Else}
    ${NSD_Check} $ModeUser
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function ModePageLeave
  ${NSD_GetState} $ModeAll $0
  ${If} $0 == ${BST_CHECKED}
    !insertmacro IsAdmin $1
    ${If} $1 != "Admin"
      Call RestartAsAdmin
    ${EndIf}
    StrCpy $AllUsers 1
    SetShellVarContext all
  ${Else}
    StrCpy $AllUsers 0
    SetShellVarContext current
  ${EndIf}
  Call DefaultDir
FunctionEnd

Function DataPage
  !insertmacro MUI_HEADER_TEXT "Your screensaver's files" "Choose the folder that holds TOBELUND.SCR, RESOURCE.MAP and RESOURCE.001."
  !insertmacro UserDataDir $R9
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 30u "The folder of your installed copy of the 1992 screensaver (any letter case will do). The three files are copied into $R9, where the screensaver and the player find them. Leave the field empty to add them later."
  Pop $0
  ${NSD_CreateDirRequest} 0 34u 245u 13u "$DataDir"
  Pop $DataField
  ${NSD_CreateBrowseButton} 250u 33u 50u 15u "&Browse..."
  Pop $0
  ${NSD_OnClick} $0 DataBrowse
  ${If} ${FileExists} "$R9\TOBELUND.SCR"
    StrCpy $1 "Your files are already in $R9: they stay as they are unless you choose a folder."
  ${Else}
    StrCpy $1 ""
  ${EndIf}
  ${NSD_CreateLabel} 0 52u 100% 36u "$1"
  Pop $DataStatus
  ${NSD_CreateCheckBox} 0 100u 100% 12u "&Make it my screensaver"
  Pop $SaverBox
  ${If} $MakeSaver == 1
    ${NSD_Check} $SaverBox
  ${EndIf}
  ${NSD_CreateLabel} 12u 114u 95% 20u "Windows then starts ${PRODUCT} when the computer is idle. The uninstaller gives you back the screensaver you had."
  Pop $0
  nsDialogs::Show
FunctionEnd

Function DataBrowse
  ${NSD_GetText} $DataField $0
  nsDialogs::SelectFolderDialog "Choose the folder with TOBELUND.SCR, RESOURCE.MAP and RESOURCE.001" "$0"
  Pop $0
  ${If} $0 != "error"
    ${NSD_SetText} $DataField "$0"
  ${EndIf}
FunctionEnd

Function DataPageLeave
  ${NSD_GetState} $SaverBox $MakeSaver
  ${NSD_GetText} $DataField $DataDir
  ${If} $DataDir == ""
    Return
  ${EndIf}
  ${NSD_SetText} $DataStatus "Checking the files..."
  Call CheckData
  ${If} $0 != 0
    ${NSD_SetText} $DataStatus "$1"
    ${Log} "$DataDir: $1"
    MessageBox MB_ICONEXCLAMATION|MB_OK "These files cannot be played:$\r$\n$\r$\n$1$\r$\n$\r$\nChoose another folder, or leave the field empty to add the files later."
    Abort
  ${EndIf}
  ${NSD_SetText} $DataStatus "The files are good."
  ${Log} "the files in $DataDir are good"
FunctionEnd

; Makes ours the user's screensaver, remembering what was chosen before (unless that was ours:
; an upgrade keeps what the first installation remembered).
Function MakeItTheSaver
  ClearErrors
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${If} ${Errors}
    StrCpy $1 0
  ${Else}
    StrCpy $1 1
  ${EndIf}
  ${If} $0 != $SaverPath
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "PreviousScreenSaverSet" $1
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "PreviousScreenSaver" $0
    ClearErrors
    ReadRegStr $2 HKCU "${DESKTOP_KEY}" "ScreenSaveActive"
    ${If} ${Errors}
      WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "PreviousScreenSaveActiveSet" 0
    ${Else}
      WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "PreviousScreenSaveActiveSet" 1
    ${EndIf}
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "PreviousScreenSaveActive" $2
    ${Log} "the screensaver before: $0"
  ${EndIf}
  WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" $SaverPath
  WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "1"
  ; SPI_SETSCREENSAVEACTIVE, told to the running session too.
  System::Call 'user32::SystemParametersInfoW(i 17, i 1, p 0, i 2)'
  ${Log} "the screensaver is now $SaverPath"
FunctionEnd

Section "Install"
  ${If} $AllUsers == 1
    ${Log} "installing for everyone into $INSTDIR"
  ${Else}
    ${Log} "installing for this user into $INSTDIR"
  ${EndIf}
  ; The user's files first: if they cannot be copied, nothing else is done.
  ${If} $DataDir != ""
    Call CopyData
  ${Else}
    ${Log} "no screensaver files chosen: the screensaver shows where to put them"
  ${EndIf}

  SetOutPath $INSTDIR
  File "${STAGE}\open-tobelund.exe"
  File "${STAGE}\open-tobelund-saver.scr"
  File "${STAGE}\open-tobelund-saver.exe"
  File "${STAGE}\open-tobelund-tool.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ${Log} "installed the programs in $INSTDIR"
  StrCpy $SaverPath "$INSTDIR\${SAVER}"
  ${If} $AllUsers == 1
    ; A 64-bit installer writes the real System32.
    SetOutPath $SYSDIR
    File "${STAGE}\${SAVER}"
    StrCpy $SaverPath "$SYSDIR\${SAVER}"
    ${Log} "installed $SaverPath for every user's screensaver list"
    SetOutPath $INSTDIR
  ${EndIf}

  CreateDirectory "${MENU}"
  CreateShortCut "${MENU}\${PRODUCT}.lnk" "$INSTDIR\open-tobelund.exe" "" "$INSTDIR\open-tobelund.exe" 0
  CreateShortCut "${MENU}\Screensaver settings.lnk" "$SaverPath" "/c" "$INSTDIR\open-tobelund.exe" 0
  CreateShortCut "${MENU}\${PRODUCT} demo.lnk" "$INSTDIR\open-tobelund.exe" "--demo" "$INSTDIR\open-tobelund.exe" 0
  CreateShortCut "${MENU}\Uninstall ${PRODUCT}.lnk" "$INSTDIR\uninstall.exe"
  ${Log} "made the Start menu folder ${MENU}"

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "The ${PRODUCT} developers"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\open-tobelund.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
  ${Log} "wrote the uninstall entry"

  ${If} $MakeSaver == 1
    Call MakeItTheSaver
  ${EndIf}
  ${Log} "done"
  FileClose $LogFile
SectionEnd

; --- The uninstaller.

Function un.onInit
  !insertmacro OpenLog a
  ${Log} "${PRODUCT} ${VERSION} uninstall from $INSTDIR"
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/PURGE" $0
  ${IfNot} ${Errors}
    StrCpy $Purge 1
  ${Else}
    StrCpy $Purge 0
  ${EndIf}
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    StrCpy $AllUsers 1
    SetShellVarContext all
    !insertmacro IsAdmin $1
    ${If} $1 != "Admin"
      !insertmacro Fail "${PRODUCT} was installed for everyone: removing it needs administrator rights (right-click $INSTDIR\uninstall.exe, Run as administrator)"
    ${EndIf}
  ${Else}
    StrCpy $AllUsers 0
    SetShellVarContext current
  ${EndIf}
FunctionEnd

Function un.PurgePage
  !insertmacro UserDataDir $R9
  !insertmacro MUI_HEADER_TEXT "Remove ${PRODUCT}" "Remove the programs from $INSTDIR."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 30u "The programs, their Start menu folder and their uninstall entry are removed. If ${PRODUCT} is still your screensaver, the one you had before comes back."
  Pop $0
  ${NSD_CreateCheckBox} 0 40u 100% 12u "&Also delete my screensaver files, settings and screenshots"
  Pop $PurgeBox
  ${NSD_CreateLabel} 12u 54u 95% 20u "$R9 (keep it to install ${PRODUCT} again later)"
  Pop $0
  GetDlgItem $0 $HWNDPARENT 1
  SendMessage $0 ${WM_SETTEXT} 0 "STR:&Uninstall"
  nsDialogs::Show
FunctionEnd

Function un.PurgePageLeave
  ${NSD_GetState} $PurgeBox $Purge
FunctionEnd

Section "Uninstall"
  ; Ours is still the user's screensaver: the one from before comes back.
  ${If} $AllUsers == 1
    StrCpy $SaverPath "$SYSDIR\${SAVER}"
  ${Else}
    StrCpy $SaverPath "$INSTDIR\${SAVER}"
  ${EndIf}
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${If} $0 == $SaverPath
    ReadRegDWORD $1 SHCTX "${UNINSTALL_KEY}" "PreviousScreenSaverSet"
    ReadRegStr $2 SHCTX "${UNINSTALL_KEY}" "PreviousScreenSaver"
    ${If} $1 == 1
      WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" $2
      ${Log} "the screensaver is again $2"
    ${Else}
      DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
      ${Log} "no screensaver chosen, as before"
    ${EndIf}
    ReadRegDWORD $1 SHCTX "${UNINSTALL_KEY}" "PreviousScreenSaveActiveSet"
    ReadRegStr $2 SHCTX "${UNINSTALL_KEY}" "PreviousScreenSaveActive"
    ${If} $1 == 1
      WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" $2
    ${Else}
      DeleteRegValue HKCU "${DESKTOP_KEY}" "ScreenSaveActive"
    ${EndIf}
  ${EndIf}

  Delete "$INSTDIR\open-tobelund.exe"
  Delete "$INSTDIR\open-tobelund-saver.scr"
  Delete "$INSTDIR\open-tobelund-saver.exe"
  Delete "$INSTDIR\open-tobelund-tool.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  ${If} $AllUsers == 1
    Delete "$SYSDIR\${SAVER}"
  ${EndIf}
  Delete "${MENU}\${PRODUCT}.lnk"
  Delete "${MENU}\Screensaver settings.lnk"
  Delete "${MENU}\${PRODUCT} demo.lnk"
  Delete "${MENU}\Uninstall ${PRODUCT}.lnk"
  RMDir "${MENU}"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ; The user's list of installed programs, if the installation had to make it.
  ${If} $AllUsers == 0
    DeleteRegKey /ifempty HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall"
  ${EndIf}
  ${Log} "removed the programs, the Start menu folder and the uninstall entry"

  !insertmacro UserDataDir $R9
  ${If} $Purge == 1
    ; Settings and screenshots that a run without data files left beside the programs.
    Delete "$INSTDIR\TOBELUND.INI"
    Delete "$INSTDIR\TOBELUND.INI.bak"
    Delete "$INSTDIR\screenshot-*.png"
    RMDir /r $R9
    ${Log} "deleted $R9"
  ${Else}
    ${Log} "kept $R9"
  ${EndIf}
  ; Only when empty: files of the user's own (screenshots) stay.
  RMDir $INSTDIR
  SetShellVarContext current
  RMDir "$LOCALAPPDATA\Programs"
  ${If} ${FileExists} "$INSTDIR\*.*"
    ${Log} "kept $INSTDIR: it holds files that are not ours"
  ${EndIf}
  ${Log} "done"
  FileClose $LogFile
SectionEnd
