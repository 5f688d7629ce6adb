// Rules for the destination folder the wizard proposes and the user edits or browses to.
#pragma once

#include <stddef.h>

// What Browse puts into the destination field: the folder the user chose, followed by the last
// level of the current destination (from its last "\" on), so that a proposed product folder
// moves below the chosen one. Without a "\" in current, the chosen folder alone. A path is never
// cut, since a cut path names a different folder: when the joined path does not fit in
// resultSize bytes, result holds the chosen folder alone, or is empty when even that does not
// fit, and the return is false.
bool JoinBrowsedFolder(const char* chosen, const char* current, char* result, size_t resultSize);

// The root of a full path: "C:\\" or "\\\\server\\share\\" into root; false for any other
// path, or when it does not fit in size bytes.
bool DriveRootOf(const char* path, char* root, size_t size);

enum DriveState {
    DRIVE_AVAILABLE,  // there, or the system cannot tell (the later checks then decide)
    DRIVE_MISSING,    // no such drive, share or server
    DRIVE_NOT_READY,  // there, without a disk in it (a card reader, a DVD drive)
};
// What the system's error for a drive's root says of the drive.
DriveState DriveStateOfError(unsigned long error);

// A size as the destination page shows it: below 1 MB in KB, rounded up (a few bytes never read
// as nothing), then "1.0 MB" to "1023.9 MB" and GB, in tenths rounded down.
// result is always terminated; 16 bytes hold every size.
void FormatDiskSize(unsigned long long bytes, char* result, size_t resultSize);
