#!/usr/bin/env python3
"""Builds the small installers that the end-to-end tests run, with the real builder.

    make_installers.py RVXPACK STUB OUTDIR [TEST_STUB]
    make_installers.py --architectures RVXPACK STUB OUTDIR DLL32 DLL64

Writes the projects, the catalogue, the product files and the artwork into OUTDIR/src, then
builds each project into OUTDIR/NAME.exe, the plain one also as a split set into OUTDIR/split,
the methods product with each compression method (OUTDIR/methods-METHOD.exe and the split set
OUTDIR/split-methods-METHOD, onto the setup program rvxpack takes without --stub: setup-lzma.exe
but for the zlib ones),
With TEST_STUB (the test image, setup_test.exe) every project is built once more onto it, into
OUTDIR/test-image/NAME.exe, the plain split set into OUTDIR/test-image/split and the Ask
product's into OUTDIR/test-image/split-ask: the cases that need the test image's hooks run
these. Then another product as a split set of one part into OUTDIR/split-foreign (the tail that
a swapped part brings), a product of several LZMA blocks onto the test image into
OUTDIR/test-image/blocks.exe, the methods product with a registry value, LZMA in a solid block, onto
the setup program rvxpack takes without --stub (the image for LZMA installers) into
OUTDIR/lzma-image.exe, and the sample product into OUTDIR/sample.exe. The catalogue's texts differ from their keys, so a
test can tell a looked-up text from a missing one.

With --architectures it builds only the products of both widths (x86.exe, x64.exe and
x64-failing.exe), each with the self-registering test DLL of its width (DLL32, DLL64): the 64-bit
one exists only where the 64-bit compiler does, so these are made apart from the others.
"""
import os
import random
import shutil
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "sample"))
import make_images  # noqa: E402  (the sample's artwork, drawn smaller)

CATALOG = {
    "LANGUAGE_NAME": "English",
    "CHOOSE_LANGUAGE": "Choose Language",
    "LANGUAGE_PAGE_TEXT": "Choose the language of %APPNAME%'s installation:",
    "WELCOME": "Welcome",
    # Not INSTALL_TITLE's text, so that the background is not taken for a message box.
    "SETUP_CAPTION": "%APPNAME% Installer",
    "BACK": "< Back",
    "NEXT": "Next >",
    "BROWSE": "Browse...",
    "DESTINATION_FOLDER": "Destination folder",
    "CANCEL": "Cancel",
    "WELCOME_PAGE_TEXT": "Setup installs %APPNAME% on this computer.||Click Next to continue.",
    "EULA": "License Agreement",
    "ACCEPT": "I Agree",
    "EULA_PAGE_TEXT": "Please read the license of %APPNAME%.",
    "EULA_BOX_TEXT": "LICENSE OF %APPNAME%||1. Use it well.|2. Keep this notice.",
    "CHOOSE_INSTALL_SCOPE": "Choose Users",
    "INSTALL_SCOPE_PAGE_TEXT": "Install %APPNAME% for whom?",
    "INSTALL_FOR_ALL_USERS": "For &all users",
    "INSTALL_FOR_CURRENT_USER": "Only for &me",
    "CHOOSE_DESITNATION_LOCATION": "Choose Destination Location",
    "CHOOSEDESTINATION_PAGE_TEXT": "Setup installs %APPNAME% in the folder below.",
    "SELECT_DIRECTORY": "Select the folder to install in:",
    "PLEASE_ENTER_PATH_TO_INSTALL_DIR": "Please enter the full path of a folder to install in.",
    "START_INSTALLATION": "Ready to Install",
    "STARTINSTALLATION_PAGE_TEXT": "Setup is ready to install %APPNAME%.",
    "INSTALLING": "Installing",
    "INSTALLING_PAGE_TEXT": "Please wait while Setup installs %APPNAME%.",
    "PROGRESS": "Progress",
    "COPYING_FILES": "Copying files...",
    "INSTALL_PROGRESS": "Installation progress",
    "COPYING_FILE": "Copying file",
    "FINALIZING": "Finishing the installation...",
    "FINISH": "Finish",
    "FINISHED": "Installation Complete",
    "LAUNCH_PRODUCT": "Launch %APPNAME%",
    "EMBEDDED_FILE_NOT_FOUND": "The embedded file %s could not be found.|Installation will be aborted.",
    "FILE_IN_USE": "The file %s is in use by another program.|Close that program and choose Retry, or choose Cancel to stop the installation.",
    "PATH_TOO_LONG": "The path %s is too long.|Installation will be aborted.",
    "ACCESS_DENIED": "Setup may not write the file %s (access denied).|Installation will be aborted.",
    "FILE_NOT_WRITTEN": "The file %s could not be written.|Installation will be aborted.",
    "INSTALL": "Install",
    "READY_DESTINATION": "Destination: %MAINDIR%",
    "SPACE_REQUIRED": "Required: %s",
    "SPACE_AVAILABLE": "Available: %s",
    "NOT_ENOUGH_SPACE": "Not enough space: %s needed, %s free.",
    "UNINSTALL_CAPTION": "%APPNAME% Uninstall",
    "PROGRAM_WAS_SUCCESSFULLY_INSTALLED": "%APPNAME% has been installed.",
    "INSTALL_TITLE": "Quarrix Test Setup",
    "DO_YOU_REALY_WANT_TO_QUIT": "Do you really want to quit Setup?",
    "FAILED_TO_CREATE_UNINSTALL_EXE": "Setup could not write the uninstaller.",
    "ERROR": "Setup Error",
    "DISK_IS_FULL": "The disk is full.",
    "INSTALLATION_FILE_IS_CORRUPT": "The installation file is damaged.",
    "INSTALLER_DAMAGED": "The installer is damaged. Download it again.",
    "UNSPECIFIED_ERROR_OCCURED": "An unexpected error occurred.",
    "NO_APP_NAME_DEFINED": "This installation names no application.",
    "NEEDS_64BIT_WINDOWS": "This product needs 64-bit Windows.",
    "CREATE_TEMP_BITMAP_FAILED": "No temporary file for the picture.",
    "COPY_EMBEDDED_BITMAP_FAILED": "The background picture could not be unpacked.",
    "CREATE_TEMP_WMF_FAILED": "No temporary file for the drawing.",
    "COPY_ENBEDDED_WMF_FAILED": "The background drawing could not be unpacked.",
    "COULD_NOT_CREATE_SHORTCUT": "Could not create the shortcut %s to %s.",
    "COULD_NOT_CREATE_SHORTCUT_DIR_PATH": "Could not create the shortcut folder %s.",
    "COULD_NOT_CREATE_INI_FILE_DIR_PATH": "Could not create the settings folder %s.",
    "COULD_NOT_CREATE_INI_FILE": "Could not create the settings file %s.",
    "COULD_NOT_WRITE_TO_INI_FILE": "Could not write to the settings file %s.",
    "COULD_NOT_WRITE_LINE_TO_REGESTRY": "Could not write to the registry: %s",
    "COULD_NOT_EXECUTE_FILE": "Could not run %s.",
    "DESTINATION_IS_A_LINK": "%s is a link; Setup does not write through it.",
    "DESTINATION_NOT_PROTECTED": "The folder %s can be changed by anyone.",
    "DESTINATION_IS_SYSTEM_FOLDER": "%s is shared by Windows and its users.",
    "DESTINATION_THROUGH_LINK": "%s is a link; Setup does not install through it.",
    "LIBRARY_NOT_LOADED_LINK": "%s not loaded: %s is a link.",
    "LIBRARY_NOT_LOADED_NOT_PROTECTED": "%s not loaded: %s can be changed by anyone.",
    "NOT_REMOVED_THROUGH_LINK": "%s is a link; nothing behind it was removed.",
    "INVALID_APP_ID": "The AppId is not usable.",
    "INVALID_APP_VERSION": "The AppVersion is not usable.",
    "NEWER_VERSION_INSTALLED": "Version %s is installed, newer than %s.",
    "INSTALLED_IN_OTHER_FOLDER": "Installed in %s already.",
    "INSTALLED_FOR_ALL_USERS": "Installed for all users in %s.",
    "INSTALLED_FOR_CURRENT_USER": "Installed for one user in %s.",
    "UPGRADE_FOUND": "Upgrading version %s here.",
    "REINSTALL_FOUND": "Reinstalling this version here.",
    "INSTALLATION_FOUND": "Replacing an earlier installation here.",
    "UNINSTALL_TITLE": "Quarrix Test Uninstall",
    "YOU_ARE_ABOUT_TO_UNINSTALL": "Remove Quarrix Test?",
    "PLEASE_WAIT_WHILE_UNINSTALLING": "Removing Quarrix Test...",
    "UNINSTALLATION_IS_NOW_FINISHED": "Quarrix Test has been removed.",
    "COULD_NOT_FIND_UNINSTALL_LOG_FILE": "Uninstall.log is missing.",
    "UINSTALL_PROCESS_FAILED": "Not everything could be removed.",
    "FOLDER_CONTAINS_NEW_FILES_OR_SUBFOLDERS": "The folder %s holds other files. Delete them too?",
    "FOLDER_CONTAINS_LOCKED_FILES_OR_SUBFOLDERS": "The folder %s could not be removed completely.",
    "DELETING_INSTALLED_FILES_AND_FOLDERS": "Removing files",
    "NEW_FILES_IN_FOLDER": "Not installed by Setup (%s):",
    "UNINSTALL_FROM": "From: %s",
    "FILE_IN_USE_UNINSTALL": "%s is in use.",
    "SKIP": "&Skip",
    "NOT_REMOVED": "Not removed:|%s",
    "REMOVED_AT_RESTART": "Removed at restart:|%s",
    "FOLDERS_KEPT": "Kept for your files:|%s",
    "UNINSTALL_FINISHED_AT_RESTART": "Quarrix Test has been removed; the rest goes at restart.",
    "INSTALLATION_CANCELLED": "%APPNAME%: cancelled, nothing changed.",
    "INSTALLATION_FAILED": "%APPNAME%: failed, nothing changed.",
    "DRIVE_MISSING": "There is no drive %s.",
    "DRIVE_NOT_READY": "The drive %s is not ready.",
    "SPACE_DRIVE_NOT_AVAILABLE": "Space available: no drive",
    "SELECT_TASKS": "Tasks",
    "TASKS_PAGE_TEXT": "Choose what Setup does for %APPNAME%.",
    "TASK_NOTES": "Install the &notes",
    "TASK_ASSOC": "&Open .qxt files with Quarrix Tasks",
    "TASK_LONG": "&Open the documents of every type it knows with %APPNAME%",
}

FILES = {
    "files/readme.txt": "Read me first.\r\n",
    "files/guide.txt": "A short guide.\r\n" * 40,
    "files/note.txt": "A note that is not a picture.\r\n",
    "files/shared.txt": "Shared by the products of one vendor.\r\n",
    "files/deep.txt": "Deep in the tree.\r\n",
}

# Two versions of one product for upgrades and their roll-backs: files, a shortcut, INI entries,
# registry values under a vendor key of its own and a value in a shared key.
UPGRADE_FILES = {
    "files/v%d/readme.txt": "Read me first, version %d.\r\n",
    "files/v%d/guide.txt": "A short guide to version %d.\r\n",
    "files/v%d/note.txt": "A note of version %d.\r\n",
}


def upgrade_project(version, late_failure=False):
    files = [("readme.txt", "%MAINDIR%readme.txt"), ("guide.txt", "%MAINDIR%docs\\guide.txt"),
             ("note.txt", "%MAINDIR%note.txt")]
    if version == 1:
        # A package folder and user data that version 2 no longer installs; it keeps the data.
        files.append(("module.txt", "%MAINDIR%runtime\\pkg\\module.txt"))
        files.append(("notes.db", "%MAINDIR%data\\notes.db"))
    if version == 2:
        files.append(("new.txt", "%MAINDIR%added\\new.txt"))
    text = "RVX40\n[Global]\nApplicationName = Quarrix Upgrade\nDefaultDir = %SOURCEDIR%Product\n"
    text += "AllowChangeInstallDir = TRUE\n[Files]\n"
    text += "".join("files\\v%d\\%s, %s\n" % (version, name, dest) for name, dest in files)
    text += "[Shortcuts]\n%MAINDIR%links\\Read Me.lnk,%MAINDIR%readme.txt,,%MAINDIR%,Version " + str(version) + ",,0\n"
    text += "[INIFiles]\n%MAINDIR%settings.ini,General,Version," + str(version) + "\n"
    text += "%MAINDIR%settings.ini,V" + str(version) + ",Seen,yes\n"
    text += "[SysRegUninstall]\n"
    for root in ("HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"):
        text += root + "/Software/Quarrix Upgrade Vendor/Product\n"
    text += "[SysRegInt]\nHKEY_CURRENT_USER/Software/Quarrix Upgrade Vendor/Product/Build=%d00\n" % version
    if version == 1:
        text += "HKEY_CURRENT_USER/Software/Quarrix Upgrade Vendor/Legacy/Plugins=1\n"
    text += "[SysRegString]\n"
    for root in ("HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"):
        text += root + "/Software/Quarrix Upgrade Vendor/Product/Version=%d\n" % version
    text += "HKEY_CURRENT_USER/Software/Quarrix Upgrade Shared/Upgrade=%d\n" % version
    text += "HKEY_CURRENT_USER/Software/Quarrix Upgrade Vendor/Product/Uninstaller=\"%UNINSTALLER%\" /S\n"
    if late_failure:
        text += "[Execute]\n%MAINDIR%missing.exe\n"
    if version == 2:
        text += "[KeepOnUpgrade]\n%MAINDIR%data\\*.db\n"
    return text


# Two versions of a product whose name, files, folders, shortcut, INI file, registry key and value
# are Cyrillic and Japanese; version 2 no longer installs one file and adds another.
UNICODE_FILES = {
    "files/names/Файл.txt": "Файл: version 1.\r\n",
    "files/names/日本語.txt": "日本語のテキスト\r\n",
    "files/names/Старый.txt": "Only version 1 installs me.\r\n",
    "files/names/新しい.txt": "Only version 2 installs me.\r\n",
}


def unicode_project(version):
    files = [("Файл.txt", "%MAINDIR%Файл.txt"), ("日本語.txt", "%MAINDIR%文書\\日本語.txt")]
    files.append(("Старый.txt", "%MAINDIR%Старый.txt") if version == 1 else ("新しい.txt", "%MAINDIR%新しい.txt"))
    text = "RVX40\n[Global]\nApplicationName = Заметки 日本\nAppId = QuarrixUnicodeNames\nAppVersion = %d.0\n" % version
    text += "DefaultDir = %SOURCEDIR%Product\nAllowChangeInstallDir = TRUE\n[Files]\n"
    text += "".join("files\\names\\%s, %s\n" % item for item in files)
    text += "[Shortcuts]\n%MAINDIR%Ярлыки\\Читать 日本.lnk,%MAINDIR%Файл.txt,,%MAINDIR%,Версия " + str(version) + ",,0\n"
    text += "[INIFiles]\n%MAINDIR%Настройки.ini,Общие,Версия,Вер " + str(version) + " 日本\n"
    text += "[SysRegUninstall]\nHKEY_CURRENT_USER/Software/Quarrix Имена/Продукт\n"
    text += "[SysRegString]\nHKEY_CURRENT_USER/Software/Quarrix Имена/Продукт/Имя=Заметки %d 日本\n" % version
    return text


# Two products that write one file type's registration and one INI value in turn, and keep a
# user's INI file (in a folder whose name holds "=") with a quoted and a long value.
def sharing_project(letter):
    text = "RVX40\n[Global]\nApplicationName = Quarrix Sharing %s\nDefaultDir = %%SOURCEDIR%%Product%s\n" % (letter, letter)
    text += "AllowChangeInstallDir = TRUE\n[Files]\nfiles\\readme.txt, %MAINDIR%readme.txt\n"
    text += "[INIFiles]\n%%MAINDIR%%..\\shared.ini,Open,Handler,\"Quarrix %s\"\n" % letter
    if letter == "A":
        for key in ("Title", "Long", "Plain"):
            text += "%%MAINDIR%%..\\a=b\\user.ini,Main,%s,set by A\n" % key
    text += "[SysRegString]\nHKEY_CURRENT_USER/Software/Classes/.qaext/=Quarrix.%s\n" % letter
    text += "HKEY_CURRENT_USER/Software/Classes/.qaext/Owner=%s\n" % letter
    return text


GLOBAL_PLAIN = """ApplicationName = Quarrix Test
DefaultDir = %SOURCEDIR%Product
AllowChangeInstallDir = TRUE
"""

FILES_SECTION = """[Files]
files\\readme.txt, %MAINDIR%readme.txt
files\\guide.txt, %MAINDIR%docs\\guide.txt
files\\note.txt, %MAINDIR%note.txt
"""

# A real product's tree: one file name in several folders, nested folders and empty ones, all
# given by one wildcard line; and a folder name written in UTF-8, converted to code page 1252.
TREE = {
    "tree/Product.exe": b"MZ" + bytes(range(256)) * 8,
    "tree/plugins/x86-ansi/System.dll": b"x86 ansi\r\n",
    "tree/plugins/x86-unicode/System.dll": b"x86 unicode\r\n" * 3,
    "tree/plugins/x64/System.dll": b"x64\r\n" * 5,
    "tree/lang/de/res.dll": b"Deutsch",
    "tree/lang/fr/res.dll": b"Fran\xc3\xa7ais",
    "tree/lang/fr/extra/deep/readme.txt": b"deep",
    "tree/readme.txt": b"top readme",
    # Bytes that do not deflate: built solid, it stays out of the solid block, stored on its own.
    "tree/data/archive.bin": random.Random(5).randbytes(6000),
}
TREE_EMPTY = ["tree/logs", "tree/cache/empty"]

# Every form of path and key that the check accepts and the installer normalises: a parent level,
# a "." level, doubled and forward separators, trailing separators on keys.
PATHS_PROJECT = """RVX40
[Global]
ApplicationName = Quarrix Paths
DefaultDir = %SOURCEDIR%Product
[Files]
files\\readme.txt, %MAINDIR%readme.txt
files\\shared.txt, %MAINDIR%..\\Shared\\shared.txt
files\\deep.txt, %MAINDIR%.\\docs\\\\sub/deep.txt
[Shortcuts]
%MAINDIR%..\\Links\\.\\Read Me.lnk,%MAINDIR%readme.txt,,%MAINDIR%,Read me,,0
[INIFiles]
%MAINDIR%..\\Shared\\settings.ini,Main,Title,Paths
[SysRegUninstall]
HKEY_CURRENT_USER/Software/Quarrix/Paths Test/
HKEY_CURRENT_USER/Software//Quarrix/Paths Other//
[SysRegString]
HKEY_CURRENT_USER/Software/Quarrix/Paths Test/Options/Language=English
HKEY_CURRENT_USER/Software/Quarrix/Paths Other/Name=Other
"""

SCOPE_UNINSTALL_ENTRY = """[SysRegUninstall]
ROOT/Software/Microsoft/Windows/CurrentVersion/Uninstall/%APPNAME%
[SysRegString]
ROOT/Software/Microsoft/Windows/CurrentVersion/Uninstall/%APPNAME%/DisplayName=%APPNAME%
ROOT/Software/Microsoft/Windows/CurrentVersion/Uninstall/%APPNAME%/UninstallString="%MAINDIR%Uninstall.exe"
"""

# What a real product asks of the project file: comments and blank lines, its size in the
# uninstall entry, entries in the machine's PATH.
REAL_PROJECT = """RVX40
; Quarrix Real: a command-line product

[Global]
ApplicationName = Quarrix Real
DefaultDir = %SOURCEDIR%Product
AllowChangeInstallDir = TRUE

[Files]
; 2,050 and 640 bytes: 3 KB
tree\\Product.exe, %MAINDIR%bin\\real.exe
files\\guide.txt, %MAINDIR%guide.txt

[SysRegUninstall]
HKEY_LOCAL_MACHINE/Software/Microsoft/Windows/CurrentVersion/Uninstall/%APPNAME%
[SysRegString]
HKEY_LOCAL_MACHINE/Software/Microsoft/Windows/CurrentVersion/Uninstall/%APPNAME%/DisplayName=%APPNAME%
[SysRegInt]
HKEY_LOCAL_MACHINE/Software/Microsoft/Windows/CurrentVersion/Uninstall/%APPNAME%/EstimatedSize=%ESTIMATEDSIZE%
[Environment]
Machine, PATH, Append, %MAINDIR%bin
Machine, PATH, Prepend, %MAINDIR%
"""

# Two products that register one file type, .qxr, for every user: the first opens a document
# by copying it beside itself, so a test sees that the shell ran its command.
def file_type_project(name, prog_id, command):
    return """RVX40
[Global]
ApplicationName = %s
DefaultDir = %%SOURCEDIR%%Product
[Files]
files\\readme.txt, %%MAINDIR%%readme.txt
[FileTypes]
.qxr, %s, %s document, %%MAINDIR%%readme.txt, 0, %s
""" % (name, prog_id, name, command)


# Optional tasks: a file and its shortcut, a file type, a registry value and an environment entry
# that run only when chosen.
TASKS_PROJECT = """RVX40
[Global]
ApplicationName = Quarrix Tasks
DefaultDir = %SOURCEDIR%Product
[Tasks]
notes, TASK_NOTES, TRUE
assoc, TASK_ASSOC, FALSE
[Files]
files\\readme.txt, %MAINDIR%readme.txt
{notes} files\\note.txt, %MAINDIR%note.txt
[Shortcuts]
{notes} %MAINDIR%Notes.lnk, %MAINDIR%note.txt, , %MAINDIR%, The notes, %MAINDIR%note.txt, 0
[SysRegString]
{assoc} HKEY_LOCAL_MACHINE/Software/Quarrix Tasks/Associated=yes
[FileTypes]
{assoc} .qxt, Quarrix.Tasks.Document, Quarrix Tasks document, , , "%SYSTEM%notepad.exe" "%1"
[Environment]
{assoc} Machine, QUARRIX_TASKS_TEST, Append, %MAINDIR%
"""

# A product whose name is long enough to wrap on every page that names it: a licence, a task, a
# program to launch.
LONG_NAME_PROJECT = """RVX40
[Global]
ApplicationName = Quarrix Professional Document Management and Archiving Suite for Workgroups
AppId = Quarrix Long Name
DefaultDir = %SOURCEDIR%Product
AllowChangeInstallDir = TRUE
ShowEULAPage = TRUE
[Tasks]
assoc, TASK_LONG, TRUE
[Files]
files\\readme.txt, %MAINDIR%readme.txt
[Execute]
<launch> "%SYSTEM%cmd.exe" /c exit 0
"""

PROJECTS = {
    "paths": PATHS_PROJECT,
    "longname": LONG_NAME_PROJECT,
    "tasks": TASKS_PROJECT,
    "filetype": file_type_project("Quarrix Real Types", "Quarrix.Real.Document",
                                  '"%SYSTEM%cmd.exe" /c copy "%1" "%MAINDIR%opened.txt"'),
    "otherfiletype": file_type_project("Other Types", "Other.Document", '"%SYSTEM%notepad.exe" "%1"'),
    "real": REAL_PROJECT,
    # No licence page (its key is missing), the destination may change, no background.
    "plain": "RVX40\n[Global]\n" + GLOBAL_PLAIN + FILES_SECTION,
    # Licence page, fixed destination, a background with a centred bitmap and a metafile.
    "licence": """RVX40
[Global]
ApplicationName = Quarrix Test
DefaultDir = %SOURCEDIR%Product
AllowChangeInstallDir = FALSE
ShowEULAPage = TRUE
[Background]
UseBackground = TRUE
TopColor = 703810
BottomColor = 100800
Bitmap = art\\back.bmp
BitmapPlacement = CENTER
Metafile = art\\logo.wmf
""" + FILES_SECTION,
    "tree": """RVX40
[Global]
ApplicationName = Quarrix Tree
DefaultDir = %SOURCEDIR%Product
[Files]
tree\\*, %MAINDIR%
files\\readme.txt, %MAINDIR%Caf\u00e9\\readme.txt
""",
    # Only the gradient: blue at the top (lower-case hexadecimal) to black.
    "gradient": """RVX40
[Global]
ApplicationName = Quarrix Test
DefaultDir = %SOURCEDIR%Product
[Background]
UseBackground = TRUE
TopColor = ff0000
BottomColor = 0
""" + FILES_SECTION,
    # The plain project with the installer's own icon, wizard picture and version texts.
    "branded": "RVX40\n[Global]\n" + GLOBAL_PLAIN + """[Branding]
Icon = art\\product.ico
WizardPicture = art\\side.bmp
ProductVersion = 2.1
CompanyName = Quarrix Test Software
LegalCopyright = Copyright 2026 Quarrix Test Software
""" + FILES_SECTION,
    # For the user who runs it: the default folder under the user's local application data, the
    # user's own Start menu, the uninstall entry under HKEY_CURRENT_USER.
    "peruser": """RVX40
[Global]
ApplicationName = Quarrix Scope Test
InstallScope = PerUser
""" + FILES_SECTION + """[Shortcuts]
%PROGRAMS%%APPNAME%\\Read Me.lnk,%MAINDIR%readme.txt,,%MAINDIR%,Read this first,,0
""" + SCOPE_UNINSTALL_ENTRY.replace("ROOT", "HKEY_CURRENT_USER"),
    # For every user: shortcuts in the all-users Start menu and desktop, the uninstall entry
    # under HKEY_LOCAL_MACHINE.
    "permachine": """RVX40
[Global]
ApplicationName = Quarrix Scope Test
DefaultDir = %SOURCEDIR%Product
InstallScope = PerMachine
""" + FILES_SECTION + """[Shortcuts]
%COMMONPROGRAMS%%APPNAME%\\Read Me.lnk,%MAINDIR%readme.txt,,%MAINDIR%,Read this first,,0
%COMMONDESKTOP%%APPNAME%.lnk,%MAINDIR%readme.txt,,%MAINDIR%,Read this first,,0
""" + SCOPE_UNINSTALL_ENTRY.replace("ROOT", "HKEY_LOCAL_MACHINE"),
    # For all users or only for the one who runs it, as the user chooses: written for all users,
    # which the per-user choice turns into the user's own folders and HKEY_CURRENT_USER.
    "ask": """RVX40
[Global]
ApplicationName = Quarrix Test
DefaultDir = %PROGRAMFILES%%APPNAME%
InstallScope = Ask
""" + FILES_SECTION + """files\\note.txt, %COMMONAPPDATA%%APPNAME%\\settings.txt
[Shortcuts]
%COMMONPROGRAMS%%APPNAME%\\Read Me.lnk,%MAINDIR%readme.txt,,%MAINDIR%,Read this first,,0
%COMMONDESKTOP%%APPNAME%.lnk,%MAINDIR%readme.txt,,%MAINDIR%,Read this first,,0
""" + SCOPE_UNINSTALL_ENTRY.replace("ROOT", "HKEY_LOCAL_MACHINE") + """HKEY_LOCAL_MACHINE/Software/Quarrix/Ask Test/Folder=%MAINDIR%
""",
}


# A product in several languages: the project's default, English (the catalogue above), German,
# whose catalogue lacks FINISHED (the default's text shows) and brings its own licence, and the
# sample's Japanese, Russian and Arabic (below), which show the default's licence.
GERMAN = dict(CATALOG, **{
    "LANGUAGE_NAME": "Deutsch",
    "CHOOSE_LANGUAGE": "Sprache w\u00e4hlen",
    "LANGUAGE_PAGE_TEXT": "W\u00e4hlen Sie die Sprache der Installation von %APPNAME%:",
    "SETUP_CAPTION": "%APPNAME% Installation",
    "WELCOME": "Willkommen",
    "WELCOME_PAGE_TEXT": "Dieses Programm installiert %APPNAME% auf diesem Computer.||Klicken Sie auf Weiter.",
    "BACK": "< &Zur\u00fcck",
    "NEXT": "&Weiter >",
    "CANCEL": "Abbrechen",
    "BROWSE": "&Durchsuchen...",
    "EULA": "Lizenzvertrag",
    "ACCEPT": "&Annehmen",
    "EULA_PAGE_TEXT": "Bitte lesen Sie die Lizenz von %APPNAME%.",
    "CHOOSE_DESITNATION_LOCATION": "Zielordner w\u00e4hlen",
    "CHOOSEDESTINATION_PAGE_TEXT": "%APPNAME% wird in diesen Ordner installiert.",
    "DESTINATION_FOLDER": "Zielordner",
    "START_INSTALLATION": "Bereit zur Installation",
    "STARTINSTALLATION_PAGE_TEXT": "%APPNAME% kann jetzt installiert werden.",
    "INSTALL": "&Installieren",
    "INSTALLING": "Installation l\u00e4uft",
    "FINISH": "&Fertig stellen",
    "PROGRAM_WAS_SUCCESSFULLY_INSTALLED": "%APPNAME% wurde installiert.",
    "INSTALL_TITLE": "Quarrix Test Installation",
    "DO_YOU_REALY_WANT_TO_QUIT": "Wollen Sie die Installation wirklich abbrechen?",
    "UNINSTALL_CAPTION": "%APPNAME% entfernen",
    "YOU_ARE_ABOUT_TO_UNINSTALL": "Quarrix Lingo entfernen?",
    "UNINSTALL_FROM": "Aus: %s",
    "PLEASE_WAIT_WHILE_UNINSTALLING": "Quarrix Lingo wird entfernt...",
    "UNINSTALLATION_IS_NOW_FINISHED": "Quarrix Lingo wurde entfernt.",
})
del GERMAN["FINISHED"]

LANGUAGES_PROJECT = """RVX40
[Global]
ApplicationName = Quarrix Lingo
DefaultDir = %SOURCEDIR%Product
AllowChangeInstallDir = TRUE
ShowEULAPage = TRUE
EULAFile = files\\licence-en.txt
ShowLanguagePage = TRUE
[Languages]
en, Translations.ini
de, lang\\de.ini, files\\licence-de.txt
ja, lang\\ja.ini
ru, lang\\ru.ini
ar, lang\\ar.ini
[Files]
files\\readme.txt, %MAINDIR%readme.txt
"""


# A product whose own texts differ by language (%TEXT:KEY%): the shortcut's folder, name and
# description, an INI value and the uninstall entry's DisplayName, in English (the default) and
# German; the file names, keys and value names stay the same in both.
TEXTS_ENGLISH = dict(CATALOG, **{
    "GROUP_NAME": "Quarrix Words",
    "README_SHORTCUT": "Read Me",
    "README_ABOUT": "Read this first",
    "GREETING": "Hello, and welcome",
    "DISPLAY_NAME": "Quarrix Words (English)",
})
TEXTS_GERMAN = dict(GERMAN, **{
    "FINISHED": "Installation abgeschlossen",
    "GROUP_NAME": "Quarrix W\u00f6rter",
    "README_SHORTCUT": "Lies mich",
    "README_ABOUT": "Lies das zuerst",
    "GREETING": "Hallo, und willkommen",
    "DISPLAY_NAME": "Quarrix W\u00f6rter \u2014 \u0421\u043b\u043e\u0432\u0430",
})

TEXTS_PROJECT = """RVX40
[Global]
ApplicationName = Quarrix Words
DefaultDir = %SOURCEDIR%Product
[Languages]
en, texts\\en.ini
de, texts\\de.ini
[Files]
files\\readme.txt, %MAINDIR%readme.txt
[Shortcuts]
%COMMONPROGRAMS%%TEXT:GROUP_NAME%\\%TEXT:README_SHORTCUT%.lnk, %MAINDIR%readme.txt, , %MAINDIR%, %TEXT:README_ABOUT%, , 0
[INIFiles]
%MAINDIR%words.ini, Texts, Greeting, %TEXT:GREETING%
[SysRegString]
HKEY_LOCAL_MACHINE/Software/Microsoft/Windows/CurrentVersion/Uninstall/Quarrix Words/DisplayName=%TEXT:DISPLAY_NAME%
HKEY_LOCAL_MACHINE/Software/Microsoft/Windows/CurrentVersion/Uninstall/Quarrix Words/UninstallString="%UNINSTALLER%"
[SysRegUninstall]
HKEY_LOCAL_MACHINE/Software/Microsoft/Windows/CurrentVersion/Uninstall/Quarrix Words
"""


# The sample's Japanese, Russian and Arabic catalogues, as their authors wrote them (UTF-8).
SAMPLE_CATALOGUES = {"ja": "Japanese.ini", "ru": "Russian.ini", "ar": "Arabic.ini"}


def catalog_text(texts):
    return "[Strings]\r\n" + "".join("%s=%s\r\n" % item for item in texts.items())


def architecture_project(arch, failing=False):
    """One product per width, the same but for its name and DLL: files in the program files and
    system folders of both widths, a shortcut, HKEY_LOCAL_MACHINE/Software values (which 64-bit
    Windows keeps apart for 32-bit programs) and a self-registering DLL. Only the 64-bit one says
    what it is (Architecture = x64). The failing one stops at its last step, after all the
    others, and rolls back."""
    text = "RVX40\n[Global]\nApplicationName = Quarrix %s Test\nDefaultDir = %%PROGRAMFILES%%%%APPNAME%%\n" % arch
    if arch == "x64":
        text += "Architecture = x64\n"
    text += """[Files]
files\\readme.txt, %MAINDIR%readme.txt
files\\note.txt, %PROGRAMFILESX86%%APPNAME%\\note.txt
files\\shared.txt, %SYSTEM%quarrix_test.txt
files\\deep.txt, %SYSTEMX86%quarrix_test_x86.txt
dll\\ARCH\\test_com_server.dll, %MAINDIR%test_com_server.dll
[Shortcuts]
%COMMONPROGRAMS%%APPNAME%\\Read Me.lnk,%MAINDIR%readme.txt,,%MAINDIR%,Read me,,0
[SysRegUninstall]
HKEY_LOCAL_MACHINE/Software/Quarrix Tests/Quarrix ARCH Test
[SysRegInt]
HKEY_LOCAL_MACHINE/Software/Quarrix Tests/Quarrix ARCH Test/Build=7
[SysRegString]
HKEY_LOCAL_MACHINE/Software/Quarrix Tests/Quarrix ARCH Test/Folder=%MAINDIR%
[RegisterDlls]
%MAINDIR%test_com_server.dll
""".replace("ARCH", arch)
    if failing:
        text += "[Execute]\n%MAINDIR%missing.exe\n"
    return text


ARCHITECTURE_PROJECTS = {
    "x86": architecture_project("x86"),
    "x64": architecture_project("x64"),
    "x64-failing": architecture_project("x64", failing=True),
}

# One product built with each method, per entry and solid, whole, as a split set and signed
# (METHODS-NAME.exe, split-METHODS-NAME/SETUP.exe): text that compresses, noise that does not,
# an empty file and a file in a folder, in an order that is not the archive's name order.
METHODS = {
    "stored": ["--method", "stored"],
    "zlib": ["--method", "zlib", "--no-solid"],
    "lzma": ["--method", "lzma", "--no-solid"],
    "zlib-solid": ["--method", "zlib", "--solid"],
    "lzma-solid": ["--method", "lzma", "--solid"],
    # A block for each text file: several blocks, each of one member.
    "lzma-blocks": ["--method", "lzma", "--solid", "--block-size", "20K"],
}
METHODS_FILES = [
    ("methods/zeta.txt", "%MAINDIR%zeta.txt"),
    ("methods/noise.bin", "%MAINDIR%noise.bin"),
    ("methods/empty.txt", "%MAINDIR%empty.txt"),
    ("methods/manual.txt", "%MAINDIR%docs\\manual.txt"),
    ("methods/alpha.txt", "%MAINDIR%alpha.txt"),
]


def methods_content(name):
    if name.endswith("empty.txt"):
        return b""
    if name.endswith("noise.bin"):
        return random.Random(3).randbytes(6000)
    rng = random.Random(name)
    words = "setup archive entry solid block method the of to a".split()
    return "".join(" ".join(rng.choice(words) for _ in range(9)) + "\r\n" for _ in range(400)).encode()


METHODS_PROJECT = ("RVX40\n[Global]\nApplicationName = Quarrix Methods\nDefaultDir = %SOURCEDIR%Product\n[Files]\n" +
                   "".join("%s, %s\n" % (source.replace("/", "\\"), destination)
                           for source, destination in METHODS_FILES))

# The methods product as the smallest installers are built, with a registry value and an
# uninstall entry: built without --stub, it goes onto the image for LZMA installers
# (lzma-image.exe).
LZMA_IMAGE_PROJECT = (METHODS_PROJECT +
                      "[SysRegUninstall]\nHKEY_CURRENT_USER/Software/Quarrix/Lzma Image Test\n"
                      "[SysRegString]\nHKEY_CURRENT_USER/Software/Quarrix/Lzma Image Test/Folder=%MAINDIR%\n")

# A product big enough to be caught while its files are copied, in several LZMA blocks
# (test-image/blocks.exe): 32 text files of 512 KiB, eight to a block of 4 MiB, decoded ahead while they
# are written; its registry value would be written after them.
BLOCKS_FILES = 32
BLOCKS_PROJECT = ("RVX40\n[Global]\nApplicationName = Quarrix Test\nDefaultDir = %SOURCEDIR%Product\n[Files]\n" +
                  "".join("blocks\\f%02d.txt, %%MAINDIR%%f%02d.txt\n" % (i, i) for i in range(BLOCKS_FILES)) +
                  "[SysRegUninstall]\nHKEY_CURRENT_USER/Software/Quarrix/Blocks Test\n"
                  "[SysRegString]\nHKEY_CURRENT_USER/Software/Quarrix/Blocks Test/Folder=%MAINDIR%\n")


def blocks_content(index):
    words = "setup archive entry solid block method decoder cancel roll back the of to a".split()
    rng = random.Random(index)
    return " ".join(rng.choices(words, k=96 * 1024)).encode()[:512 * 1024]


# Another product, split into its executable part and one part that holds its whole archive:
# put in place of a part of the plain set, it would run its own [Execute] line.
FOREIGN = """RVX40
[Global]
ApplicationName = Foreign Test
DefaultDir = %SOURCEDIR%Foreign
[Files]
files\\note.txt, %MAINDIR%foreign.txt
[Execute]
%SYSTEM%cmd.exe /c echo foreign>"%SOURCEDIR%executed.txt"
"""


def branding_icon():
    """An icon of two images: 32 x 32 green and 16 x 16 yellow, 32 bits per pixel."""
    images = []
    for size, bgra in ((32, b"\x00\xc0\x00\xff"), (16, b"\x00\xff\xff\xff")):
        header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
        mask = b"\0" * ((size + 31) // 32 * 4 * size)
        images.append((size, header + bgra * size * size + mask))
    directory = struct.pack("<HHH", 0, 1, len(images))
    data = b""
    for size, image in images:
        directory += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 6 + 16 * len(images) + len(data))
        data += image
    return directory + data


def branding_picture(width=122, height=262):
    """The wizard's picture, 24 bits: red in its upper half, blue in its lower half."""
    row = (width * 3 + 3) // 4 * 4
    pixels = b""
    for y in range(height):  # bottom-up
        bgr = b"\xc8\x28\x28" if y < height // 2 else b"\x28\x28\xc8"
        pixels += bgr * width + b"\0" * (row - width * 3)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(header) + len(pixels), 0, 0, 14 + len(header)) + header + pixels


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def main():
    architectures = sys.argv[1] == "--architectures"
    rvxpack, stub, out_dir = sys.argv[2:5] if architectures else sys.argv[1:4]
    src = os.path.join(out_dir, "src")
    os.makedirs(os.path.join(out_dir, "test-image"), exist_ok=True)
    shutil.rmtree(src, ignore_errors=True)
    write(os.path.join(src, "Translations.ini"), catalog_text(CATALOG))
    for name, text in FILES.items():
        write(os.path.join(src, name), text)
    env = dict(os.environ, SOURCE_DATE_EPOCH="1700000000")

    test_stub = None if architectures or len(sys.argv) < 5 else sys.argv[4]

    # on_stub None: the setup program rvxpack takes itself, which must be taken_program.
    def build(project, name, *options, on_stub=stub, warnings=(), taken_program=None):
        stub_option = ["--stub", on_stub] if on_stub else []
        run = subprocess.run([rvxpack, "build", project, "-o", os.path.join(out_dir, name + ".exe")] + stub_option +
                             list(options), env=env, capture_output=True, text=True, errors="replace")
        unexpected = [line for line in run.stderr.splitlines()
                      if ": warning:" in line and not any(w in line for w in warnings)]
        taken = [line for line in run.stdout.splitlines() if line.startswith("setup program: ")]
        if taken_program and [os.path.basename(line) for line in taken] != [taken_program]:
            unexpected.append("took %s, not %s" % (taken, taken_program))
        if run.returncode != 0 or unexpected:
            sys.stderr.write(run.stdout + run.stderr + "\n".join(unexpected))
            return False
        return True

    def build_projects(projects):
        for name, text in projects.items():
            project = os.path.join(src, name + ".rvx")
            write(project, text.replace("\n", "\r\n"))
            # Stored, not compressed, so that a test can rewrite an entry in place.
            if not build(project, name, "--store"):
                return False
            if test_stub and not build(project, os.path.join("test-image", name), "--store", on_stub=test_stub):
                return False
        return True

    if architectures:
        for arch, dll in zip(("x86", "x64"), sys.argv[5:7]):
            if not os.path.isfile(dll):
                sys.stderr.write("the %s test DLL %s is missing (the 64-bit one comes from x86_64-w64-mingw32-gcc)\n" % (arch, dll))
                return 1
            os.makedirs(os.path.join(src, "dll", arch))
            shutil.copyfile(dll, os.path.join(src, "dll", arch, "test_com_server.dll"))
        return 0 if build_projects(ARCHITECTURE_PROJECTS) else 1
    for name, data in TREE.items():
        write(os.path.join(src, name), data)
    for name in TREE_EMPTY:
        os.makedirs(os.path.join(src, name))
    for version in (1, 2):
        for name, text in UPGRADE_FILES.items():
            write(os.path.join(src, name % version), text % version)
    write(os.path.join(src, "files", "v2", "new.txt"), "Added by version 2.\r\n")
    write(os.path.join(src, "files", "v1", "module.txt"), "A module of version 1's runtime.\r\n")
    write(os.path.join(src, "files", "v1", "notes.db"), "The user's notes.\r\n")
    PROJECTS["sharingA"] = sharing_project("A")
    PROJECTS["sharingB"] = sharing_project("B")
    PROJECTS["v1"] = upgrade_project(1)
    PROJECTS["v2"] = upgrade_project(2)
    PROJECTS["v2late"] = upgrade_project(2, late_failure=True)
    for name, text in UNICODE_FILES.items():
        write(os.path.join(src, name), text)
    PROJECTS["names1"] = unicode_project(1)
    PROJECTS["names2"] = unicode_project(2)
    write(os.path.join(src, "art", "back.bmp"), make_images.bitmap(64, 48))
    write(os.path.join(src, "art", "logo.wmf"), make_images.metafile())
    write(os.path.join(src, "art", "product.ico"), branding_icon())
    write(os.path.join(src, "art", "side.bmp"), branding_picture())
    if not build_projects(PROJECTS):
        return 1
    # The tree again as the smallest installers are built: LZMA, the files in a solid block
    # and a compressed directory.
    if not build(os.path.join(src, "tree.rvx"), "treesolid", "--method", "lzma", "--solid"):
        return 1
    # The plain installer as a split set for removable media: split/SETUP.exe and its parts.
    shutil.rmtree(os.path.join(out_dir, "split"), ignore_errors=True)
    os.makedirs(os.path.join(out_dir, "split"))
    if not build(os.path.join(src, "plain.rvx"), os.path.join("split", "SETUP"), "--split", "512"):
        return 1
    if test_stub:
        shutil.rmtree(os.path.join(out_dir, "test-image", "split"), ignore_errors=True)
        os.makedirs(os.path.join(out_dir, "test-image", "split"))
        if not build(os.path.join(src, "plain.rvx"), os.path.join("test-image", "split", "SETUP"), "--split", "512",
                     on_stub=test_stub):
            return 1
        # The Ask product as a set, whose installer asks whom it installs for.
        shutil.rmtree(os.path.join(out_dir, "test-image", "split-ask"), ignore_errors=True)
        os.makedirs(os.path.join(out_dir, "test-image", "split-ask"))
        if not build(os.path.join(src, "ask.rvx"), os.path.join("test-image", "split-ask", "SETUP"), "--split", "1K",
                     on_stub=test_stub):
            return 1
    # A project as "rvxpack new" writes it, built with the built-in catalogue beside it.
    new = os.path.join(src, "new")
    if subprocess.run([rvxpack, "new", new], capture_output=True).returncode != 0:
        return 1
    os.remove(os.path.join(new, "Translations.ini"))
    if not build(os.path.join(new, "product.rvx"), "new"):
        return 1
    shutil.rmtree(os.path.join(out_dir, "split-foreign"), ignore_errors=True)
    os.makedirs(os.path.join(out_dir, "split-foreign"))
    write(os.path.join(src, "foreign.rvx"), FOREIGN.replace("\n", "\r\n"))
    if not build(os.path.join(src, "foreign.rvx"), os.path.join("split-foreign", "FOREIGN"), "--split", "1G"):
        return 1
    for name, _ in METHODS_FILES:
        write(os.path.join(src, name), methods_content(name))
    write(os.path.join(src, "methods.rvx"), METHODS_PROJECT.replace("\n", "\r\n"))
    # Each onto the setup program rvxpack takes without --stub: the image for LZMA installers
    # where the archive holds no zlib data.
    for method, options in METHODS.items():
        program = "setup.exe" if "zlib" in method else "setup-lzma.exe"
        if not build(os.path.join(src, "methods.rvx"), "methods-" + method, *options, on_stub=None,
                     taken_program=program):
            return 1
        split = os.path.join(out_dir, "split-methods-" + method)
        shutil.rmtree(split, ignore_errors=True)
        os.makedirs(split)
        if not build(os.path.join(src, "methods.rvx"), os.path.join(split, "SETUP"), "--split", "8K", *options,
                     on_stub=None, taken_program=program):
            return 1
    write(os.path.join(src, "lzma-image.rvx"), LZMA_IMAGE_PROJECT.replace("\n", "\r\n"))
    if not build(os.path.join(src, "lzma-image.rvx"), "lzma-image", "--method", "lzma", "--solid", on_stub=None,
                 taken_program="setup-lzma.exe"):
        return 1
    # The languages: the default's catalogue is the one above; German lacks FINISHED.
    write(os.path.join(src, "lang", "de.ini"), catalog_text(GERMAN))
    write(os.path.join(src, "files", "licence-en.txt"), "The licence of Quarrix Lingo.\r\n")
    write(os.path.join(src, "files", "licence-de.txt"), "Die Lizenz von Quarrix Lingo.\r\n")
    for tag, name in SAMPLE_CATALOGUES.items():
        shutil.copyfile(os.path.join(HERE, "..", "..", "sample", name), os.path.join(src, "lang", tag + ".ini"))
    write(os.path.join(src, "languages.rvx"), LANGUAGES_PROJECT.replace("\n", "\r\n"))
    if not build(os.path.join(src, "languages.rvx"), "languages", "--store",
                 warnings=("de.ini: warning: [Strings] has no key FINISHED: the setup program shows the default "
                           "language's text \"Installation Complete\"",) +
                 # The sample's catalogues lack the tasks of other fixtures.
                 tuple("%s.ini: warning: [Strings] has no key TASK_" % tag for tag in SAMPLE_CATALOGUES)):
        return 1
    # The product's own texts in English and German.
    write(os.path.join(src, "texts", "en.ini"), catalog_text(TEXTS_ENGLISH))
    write(os.path.join(src, "texts", "de.ini"), catalog_text(TEXTS_GERMAN))
    write(os.path.join(src, "texts.rvx"), TEXTS_PROJECT.replace("\n", "\r\n"))
    if not build(os.path.join(src, "texts.rvx"), "texts", "--store"):
        return 1
    for i in range(BLOCKS_FILES):
        write(os.path.join(src, "blocks", "f%02d.txt" % i), blocks_content(i))
    write(os.path.join(src, "blocks.rvx"), BLOCKS_PROJECT.replace("\n", "\r\n"))
    # On the test image, whose pause hook holds the copying where a test cancels it.
    if test_stub and not build(os.path.join(src, "blocks.rvx"), os.path.join("test-image", "blocks"), "--method",
                               "lzma", "--level", "1", "--block-size", "4M", on_stub=test_stub):
        return 1
    # The sample product as it ships.
    # The sample as the smallest installer: LZMA, its product files in a solid block.
    return 0 if build(os.path.join(HERE, "..", "..", "sample", "product.rvx"), "sample", "--method", "lzma",
                      "--solid") else 1


if __name__ == "__main__":
    sys.exit(main())
