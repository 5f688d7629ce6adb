#include "wizard/destination_check.h"

#include <shlobj.h>
#include <string.h>

#include "common/destination_rules.h"
#include "common/folder_security.h"
#include "common/path_helpers.h"
#include "common/path_rules.h"
#include "common/path_walk.h"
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

DestinationVerdict JudgeOnThisMachine(const char* path)
{
    // On the heap: six paths are too big for a stack frame.
    typedef char Folder[MAX_PATH];
    HeapPtr<Folder> buffer(static_cast<Folder*>(calloc(6, sizeof(Folder))));
    if (!buffer.Get())
        return DESTINATION_NOT_FULL_PATH;
    Folder* folders = buffer.Get();
    const UINT size = MAX_PATH;
    UINT length = GetWindowsDirectoryA(folders[0], size);
    if (length >= size)
        folders[0][0] = '\0';
    length = GetSystemDirectoryA(folders[1], size);
    if (length >= size)
        folders[1][0] = '\0';
    length = GetSystemWow64DirectoryA(folders[2], size);
    if (length == 0 || length >= size)
        folders[2][0] = '\0';
    // Program Files of both widths: the 32-bit one as this program sees it, the native one as
    // Windows tells 32-bit programs.
    HeapString programFiles(ExpandPlaceholders("%PROGRAMFILESX86%"));
    if (programFiles.Get() && strlen(programFiles.Get()) < size)
        strcpy(folders[3], programFiles.Get());
    length = GetEnvironmentVariableA("ProgramW6432", folders[4], size);
    if (length >= size)
        folders[4][0] = '\0';
    if (!GetShellFolderPath(CSIDL_COMMON_APPDATA, folders[5]))
        folders[5][0] = '\0';
    const char* list[6];
    for (int i = 0; i < 6; ++i)
        list[i] = folders[i][0] ? folders[i] : nullptr;
    const char* users = UsersFolder();
    return JudgeDestination(path, list, 6, users[0] ? users : nullptr);
}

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
    if (!IsPathWithin(path, UsersFolder()))
        return true;
    HeapString destination(ExpandPlaceholders("%MAINDIR%"));
    return destination.Get() && NormalizeInstallPath(destination.Get()) == PATH_REVERSIBLE &&
           IsPathWithin(path, destination.Get());
}
