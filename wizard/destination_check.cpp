#include "wizard/destination_check.h"

#include <shlobj.h>
#include <string.h>

#include "common/destination_rules.h"
#include "common/folder_security.h"
#include "common/path_helpers.h"
#include "common/path_rules.h"
#include "common/path_walk.h"
#include "common/wide_calls.h"
#include "common/win_owners.h"
#include "project/placeholders.h"
#include "startup/globals.h"
#include "translations/translations.h"

namespace {

// The folder that holds the users' profiles: the one above the current user's own, asked once
// (first on the main thread, by the destination's check). Empty when the system names none.
const char* UsersFolder()
{
    static char folder[MAX_PATH];
    static bool asked;
    if (asked)
        return folder;
    asked = true;
    char profile[MAX_PATH];
    if (!GetShellFolderPath(CSIDL_PROFILE, profile) || NormalizeInstallPath(profile) != PATH_REVERSIBLE)
        return folder;
    char* last = FindLastChar(profile, '\\');
    if (last)
        *last = '\0';
    strcpy(folder, profile);
    return folder;
}

// The system folders of this machine, asked once: Windows, the system folder and its 32-bit form,
// Program Files of both widths (the one this 32-bit program sees, and the native one Windows
// names for it) and ProgramData. A folder the system does not name stays empty.
const int kSystemFolderCount = 6;
const char* const* SystemFolders()
{
    static char folders[kSystemFolderCount][MAX_PATH];
    static const char* list[kSystemFolderCount];
    static bool asked;
    if (asked)
        return list;
    asked = true;
    GetWindowsDirectoryU(folders[0], MAX_PATH);
    GetSystemDirectoryU(folders[1], MAX_PATH);
    GetSystemWow64DirectoryU(folders[2], MAX_PATH);
    GetEnvironmentVariableU("ProgramW6432", folders[3], MAX_PATH);
    if (!GetShellFolderPath(CSIDL_PROGRAM_FILES, folders[4]))
        folders[4][0] = '\0';
    if (!GetShellFolderPath(CSIDL_COMMON_APPDATA, folders[5]))
        folders[5][0] = '\0';
    for (int i = 0; i < kSystemFolderCount; ++i)
        list[i] = folders[i];
    return list;
}

DestinationVerdict JudgeOnThisMachine(const char* path)
{
    const char* users = UsersFolder();
    return JudgeDestination(path, SystemFolders(), kSystemFolderCount, users[0] ? users : nullptr);
}

// The destination last checked, in its normalised form.
char g_checkedDestination[MAX_PATH];

bool Refuse(HWND owner, const char* key, const char* folder)
{
    g_translations.ShowFormattedMessage(owner, key, "INSTALL_TITLE", MB_ICONWARNING, &folder, 1);
    return false;
}

}  // namespace

bool CheckDestinationFolders(HWND owner, const char* path)
{
    char destination[MAX_PATH];
    if (strlen(path) >= MAX_PATH)
        return true;  // the other checks refuse it
    strcpy(destination, path);
    const PathVerdict form = NormalizeInstallPath(destination);
    if (form == PATH_RELATIVE || form == PATH_BAD_LEVEL)
        return true;
    strcpy(g_checkedDestination, destination);
    const DestinationVerdict verdict = JudgeOnThisMachine(destination);
    if (verdict == DESTINATION_ROOT || verdict == DESTINATION_SYSTEM_FOLDER)
        return Refuse(owner, "DESTINATION_IS_SYSTEM_FOLDER", destination);
    char part[MAX_PATH];
    switch (WalkForWriting(destination, true, part)) {
    case WALK_LINK:
        return Refuse(owner, "DESTINATION_THROUGH_LINK", part);
    case WALK_UNTRUSTED:
        return Refuse(owner, "DESTINATION_NOT_PROTECTED", part);
    default:
        break;
    }
    // What the destination already holds stays where standard users can reach it only if they
    // could change the folder: its own list must keep them out of adding anything too.
    if (ProtectsInstalledFolders() && FolderExists(destination) && !OnlyAdministratorsCanChangeFolder(destination))
        return Refuse(owner, "DESTINATION_NOT_PROTECTED", destination);
    return true;
}

bool JudgesFoldersOf(const char* path)
{
    return !IsPathWithin(path, UsersFolder()) || IsPathWithin(path, g_checkedDestination);
}
