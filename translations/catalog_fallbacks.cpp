/*
 * Maps catalogue keys to built-in English texts through one fixed table of key and text pairs that
 * CatalogFallback searches from top to bottom. The table and the returned texts are static and are
 * never copied or freed here, so a caller that wants its own copy (as CTranslations::GetString
 * does) copies it. Texts use the same notation as a catalogue: "|" for a line break, "%s" for an
 * argument that FormatCatalogText fills, and "%APPNAME%" or "%MAINDIR%" placeholders, which
 * CatalogFallback returns unchanged.
 */
#include "translations/catalog_fallbacks.h"

#include <string.h>

namespace {

// Both members point at string literals. A key is compared byte for byte, with case counting, so
// the table's upper-case spelling is the only one that matches.
const struct {
    // The catalogue key, which is unique in the table. If a key were written twice, the search
    // would stop at the first entry and the second would never be returned.
    const char* key;
    // The English text, written as a catalogue value would be. "||" gives an empty line between
    // two paragraphs once GetString turns each "|" into a line feed; "%s" marks the arguments in
    // order.
    const char* text;
} kFallbacks[] = {
    {"SETUP_CAPTION", "%APPNAME% Setup"},
    {"CHOOSE_LANGUAGE", "Choose Language"},
    {"LANGUAGE_PAGE_TEXT", "Choose the language of the installation:"},
    {"CHOOSE_INSTALL_SCOPE", "Choose Users"},
    {"INSTALL_SCOPE_PAGE_TEXT", "Install %APPNAME% for all users of this computer, or only for you?||"
                                "Installing for all users needs administrator rights."},
    {"INSTALL_FOR_ALL_USERS", "Install for &all users"},
    {"INSTALL_FOR_CURRENT_USER", "Install only for &me"},
    {"FINISHED", "Installation Complete"},
    {"INSTALL", "&Install"},
    {"READY_DESTINATION", "Destination folder:|%MAINDIR%"},
    {"SPACE_REQUIRED", "Space required: %s"},
    {"SPACE_AVAILABLE", "Space available: %s"},
    {"NOT_ENOUGH_SPACE", "There is not enough space on the drive of the chosen folder: %s are needed, "
                         "%s are available.||Choose another folder, or free some space."},
    {"UNINSTALL_CAPTION", "%APPNAME% Uninstall"},
    {"LAUNCH_PRODUCT", "Launch %APPNAME%"},
    {"EMBEDDED_FILE_NOT_FOUND", "The embedded file %s could not be found.|Installation will be aborted."},
    {"FILE_IN_USE", "The file %s is in use by another program.|Close that program and choose Retry, or choose "
                    "Cancel to stop the installation."},
    {"PATH_TOO_LONG", "The path %s is too long.|Installation will be aborted."},
    {"ACCESS_DENIED", "Setup may not write the file %s (access denied).|Installation will be aborted."},
    {"FILE_NOT_WRITTEN", "The file %s could not be written.|Installation will be aborted."},
    {"INSTALLER_DAMAGED", "The installer is damaged: its content does not match what was built.||"
                          "Download it again."},
    {"DESTINATION_IS_A_LINK", "%s is a link to another place, and Setup does not write through links.|"
                              "Installation will be aborted."},
    {"NEEDS_64BIT_WINDOWS", "This program is for 64-bit Windows, and this computer runs 32-bit Windows.|"
                            "Setup cannot install it here."},
    {"DESTINATION_NOT_PROTECTED", "Users without administrator rights can change, move or replace the folder "
                                  "%s.|Setup does not install there. Choose another folder, or have an "
                                  "administrator restrict its access first."},
    {"DESTINATION_IS_SYSTEM_FOLDER", "%s is a drive or a folder that Windows and its users share.|Setup installs "
                                     "only into a folder of the program's own: choose one inside it, or another "
                                     "folder."},
    {"DESTINATION_THROUGH_LINK", "%s is a link to another place, and Setup does not install through links.|"
                                 "Choose another folder."},
    {"LIBRARY_NOT_LOADED_LINK", "%s was not loaded to register or unregister it: %s is a link to another place, and "
                                "Setup does not load program libraries through links."},
    {"LIBRARY_NOT_LOADED_NOT_PROTECTED", "%s was not loaded to register or unregister it: users without administrator "
                                         "rights can change %s, and Setup does not run a program library from such a "
                                         "place with administrator rights."},
    {"NOT_REMOVED_THROUGH_LINK", "%s is a link to another place. Setup does not remove or restore anything "
                                 "through links, so what lies behind it stays as it is."},
    {"INVALID_APP_ID", "This installer names its product in a way Setup cannot use ([Global] AppId).|Installation will be aborted."},
    {"INVALID_APP_VERSION", "This installer's version ([Global] AppVersion) is not one Setup can compare.|Installation will be aborted."},
    {"NEWER_VERSION_INSTALLED", "Version %s of this program is already installed, which is newer than this version (%s).|Setup does not replace it with an older one. Uninstall it first to install this version."},
    {"INSTALLED_IN_OTHER_FOLDER", "This program is already installed in %s.|Setup upgrades it in that folder. To install it in another folder, uninstall it first."},
    {"INSTALLED_FOR_ALL_USERS", "This program is already installed for all users, in %s.|Setup does not install a second copy for one user. Install it for all users, or uninstall it first."},
    {"INSTALLED_FOR_CURRENT_USER", "This program is already installed for one user, in %s.|Setup does not install a second copy for all users. Install it for that user only, or uninstall it first."},
    {"UPGRADE_FOUND", "Version %s is installed in this folder now. Setup replaces it with this version."},
    {"REINSTALL_FOUND", "This version is installed in this folder already. Setup installs it again."},
    {"INSTALLATION_FOUND", "An earlier installation of this program is in this folder. Setup replaces it with this version."},
    {"NEW_FILES_IN_FOLDER", "Files that Setup did not install (%s):"},
    {"UNINSTALL_FROM", "Uninstalling from:|%s"},
    {"FILE_IN_USE_UNINSTALL", "The file|%s|is in use by another program.||Close that program and click Retry, or click Skip to leave the file for now."},
    {"SKIP", "&Skip"},
    {"NOT_REMOVED", "These files and folders of the program could not be removed:|%s||Close the programs that use them, then run the uninstaller again."},
    {"REMOVED_AT_RESTART", "These files are in use and will be removed when the computer restarts:|%s"},
    {"FOLDERS_KEPT", "These folders were kept, as they hold files that Setup did not install:|%s"},
    {"UNINSTALL_FINISHED_AT_RESTART", "The program has been removed from your computer. A few of its files go when the computer restarts."},
    {"INSTALLATION_CANCELLED", "The installation was cancelled. Nothing was changed: your computer is as it was before."},
    {"INSTALLATION_FAILED", "The installation failed. Nothing was changed: your computer is as it was before."},
    {"INTERRUPTED_INSTALLATION_UNDONE", "An earlier run of Setup for this program was interrupted before it ended. "
                                        "Setup has undone what it had changed: your computer is as it was before that run."},
    {"INTERRUPTED_UNINSTALLATION_COMPLETED",
     "An earlier uninstallation of this program was interrupted before it ended. Setup has completed it."},
    {"DRIVE_MISSING", "The drive %s does not exist.||Choose a folder on another drive."},
    {"DRIVE_NOT_READY", "The drive %s is not ready: there is no disk in it.||Insert a disk, or choose a folder on another drive."},
    {"SPACE_DRIVE_NOT_AVAILABLE", "Space available: the drive is not available"},
    {"SELECT_TASKS", "Select Additional Tasks"},
    {"TASKS_PAGE_TEXT", "Choose what else Setup should do while it installs %APPNAME%, then click Next."},
};

}  // namespace

// Linear search over the table with strcmp. key must not be null. GetString turns a null key into
// "" before it calls here.
const char* CatalogFallback(const char* key)
{
    // strcmp is case-sensitive, unlike CatalogReader's look-ups. For example, "setup_caption"
    // finds nothing here even when a catalogue that spells the key that way is read without regard
    // to case.
    for (const auto& fallback : kFallbacks)
        if (strcmp(fallback.key, key) == 0)
            return fallback.text;
    // An unknown key gives null, not an empty text. That lets GetString fall back to showing the
    // key itself rather than a blank window.
    return nullptr;
}
