// Folders no installation takes as its destination itself: a drive or share root, and the
// folders that Windows and its users share. The setup program asks with the machine's folders,
// the builder's check with those of a typical installation of Windows. Portable.
#pragma once

#include <stddef.h>

enum DestinationVerdict {
    DESTINATION_OWN_FOLDER,     // a folder of the installation's own (below one of the others)
    DESTINATION_ROOT,           // a drive or share root
    DESTINATION_SYSTEM_FOLDER,  // one of the system folders, the users folder or a folder in it
    DESTINATION_NOT_FULL_PATH,  // no drive or share root, or a path the rules cannot read
};

// Judges path (any form NormalizeInstallPath reads; case is ignored) against systemFolders
// (count of them, null entries skipped) and usersFolder (the folder that holds the profiles, or
// null): path may be none of them, nor usersFolder, nor a folder directly in it (a profile,
// Public, Default). Paths longer than MAX_PATH bytes are not full paths.
DestinationVerdict JudgeDestination(const char* path, const char* const* systemFolders, size_t count,
                                    const char* usersFolder);
