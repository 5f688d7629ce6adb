// The room the installation needs on the destination's drive, and the room that drive has, so
// that a drive too small is refused before anything is written.
#pragma once

#include <windows.h>

#include "wizard/destination_path.h"

// Cuts folder back (in place) to the nearest folder on its path that exists; empty when none does.
void NearestExistingFolder(char* folder);
// The bytes free for this user on the drive that folder is or will be on; false when the drive
// cannot tell (none there, no access).
bool FreeSpaceOfFolder(const char* folder, unsigned long long* available);
// Whether the drive of folder (a full path) can be used; asked of its root.
DriveState DriveOfFolder(const char* folder);
// False, after telling the user (owner: the wizard, or null), when the drive of folder is
// missing ("DRIVE_MISSING") or not ready ("DRIVE_NOT_READY"); a silent run logs the message.
bool CheckDestinationDrive(HWND owner, const char* folder);
// What the installation writes: every stored byte of the archive once, but for the files that
// only unchosen tasks install, and the uninstaller.
// Compressed entries grow when unpacked, so the copying may still find a drive full; this
// catches the drive that could never have held the product.
unsigned long long RequiredSpace();
// True when the drive of folder has RequiredSpace() free (or cannot tell); otherwise shows
// "NOT_ENOUGH_SPACE" owned by owner (logged instead in a silent run) and returns false.
bool CheckDestinationSpace(HWND owner, const char* folder);
