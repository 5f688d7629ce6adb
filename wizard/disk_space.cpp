/*
 * Refuses a destination drive before anything is written. CheckDestinationDrive asks the folder's
 * root whether the drive is there and ready. CheckDestinationSpace compares RequiredSpace with the
 * free space on the nearest folder that exists. Each failing check shows a catalogue message and
 * returns false, and any outcome the system cannot tell lets the run go on.
 */
#include "wizard/disk_space.h"

#include <string.h>

#include "archive/exe_file_system.h"
#include "common/path_helpers.h"
#include "common/wide_calls.h"
#include "startup/globals.h"
#include "startup/task_choice.h"
#include "translations/translations.h"
#include "wizard/destination_path.h"

void NearestExistingFolder(char* folder)
{
    while (folder[0]) {
        DWORD attributes = GetFileAttributesU(folder);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return;
        // "C:\X" with X missing becomes "C:\"; when "C:\" itself is missing it becomes "C:", and
        // then empty, since "C:" has no backslash.
        char* cut = FindLastChar(folder, '\\');
        if (!cut) {
            folder[0] = '\0';
            return;
        }
        // "C:\" keeps its backslash: "C:" would name the current folder on C:.
        if (cut > folder && cut[-1] == ':' && cut[1])
            cut[1] = '\0';
        else
            *cut = '\0';
    }
}

bool FreeSpaceOfFolder(const char* folder, unsigned long long* available)
{
    char existing[MAX_PATH];
    // A path too long to copy counts as cannot tell, which CheckDestinationSpace lets pass.
    if (strlen(folder) >= MAX_PATH)
        return false;
    strcpy(existing, folder);
    NearestExistingFolder(existing);
    ULARGE_INTEGER free;
    // The first output of GetDiskFreeSpaceEx is the space this user may use, with quotas taken
    // into account.
    if (!existing[0] || !GetDiskFreeSpaceExU(existing, &free, nullptr, nullptr))
        return false;
    *available = free.QuadPart;
    return true;
}

DriveState DriveOfFolder(const char* folder)
{
    char root[MAX_PATH];
    // A path that is neither a drive nor a share root is left for the later checks.
    if (!DriveRootOf(folder, root, sizeof root))
        return DRIVE_AVAILABLE;
    ULARGE_INTEGER free;
    if (GetDiskFreeSpaceExU(root, &free, nullptr, nullptr))
        return DRIVE_AVAILABLE;
    return DriveStateOfError(GetLastError());
}

bool CheckDestinationDrive(HWND owner, const char* folder)
{
    const DriveState state = DriveOfFolder(folder);
    if (state == DRIVE_AVAILABLE)
        return true;
    char root[MAX_PATH];
    // DriveOfFolder returns a state other than available only after this same call has succeeded,
    // so root is filled.
    DriveRootOf(folder, root, sizeof root);
    const char* args[] = {root};
    g_translations.ShowFormattedMessage(owner, state == DRIVE_MISSING ? "DRIVE_MISSING" : "DRIVE_NOT_READY",
                                        "INSTALL_TITLE", MB_ICONEXCLAMATION, args, 1);
    return false;
}

unsigned long long RequiredSpace()
{
    // The cast makes the sum 64-bit whatever the width of the two sizes.
    return static_cast<unsigned long long>(g_exeFileSystem.GetTotalStoredSize()) + g_exeFileSystem.GetProgramSize() -
           UnchosenTaskBytes();
}

bool CheckDestinationSpace(HWND owner, const char* folder)
{
    unsigned long long available;
    const unsigned long long required = RequiredSpace();
    if (!FreeSpaceOfFolder(folder, &available) || available >= required)
        return true;
    char needed[16];
    char free[16];
    FormatDiskSize(required, needed, sizeof needed);
    FormatDiskSize(available, free, sizeof free);
    const char* args[] = {needed, free};
    g_translations.ShowFormattedMessage(owner, "NOT_ENOUGH_SPACE", "INSTALL_TITLE", MB_ICONEXCLAMATION, args, 2);
    return false;
}
