// What an installation refuses as its destination, on the destination page and in a silent run
// alike, and which of the paths it writes have their folders judged.
#pragma once

#include <windows.h>

// False, after telling the user (the log in a silent run) and naming the folder, when path is a
// drive root or a folder Windows and its users share, when a folder on the way to it is a link,
// or, in an installation for all users with administrator rights, when users other than
// administrators could replace a folder on the way or change the destination itself. The
// folders on the way stay held for the installation (common/path_walk.h).
bool CheckDestinationFolders(HWND owner, const char* path);

// Whether the folders of a path the installation writes are judged as the destination's are:
// in the destination (the one CheckDestinationFolders saw last) and everywhere but in the folder
// that holds the users' profiles, where a per-machine project's lines stay findings of the
// builder's check.
bool JudgesFoldersOf(const char* path);
