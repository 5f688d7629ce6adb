// Which paths an installation may record for its reversal, and the one form they are recorded
// in. The installer, the uninstall engine and the builder's check all ask here, so a project
// that the check accepts always installs and uninstalls to nothing.
// Portable; paths are ANSI byte strings, scanned multibyte-aware.
#pragma once

#include <stddef.h>

// The registry roots that a project may name and a log may record, written exactly.
const int kRegistryRootCount = 4;
extern const char* const kRegistryRootNames[kRegistryRootCount];

// True for "X:\..." (a drive letter, a colon and a separator) and "\\server\share...": a
// folder that does not depend on the current drive or folder. "\" and "/" both separate.
bool IsFullFolderPath(const char* path);
// The length of the root that starts a full path: 3 for "X:\" (or "X:/"), the length of
// "\\server\share" for a UNC path; 0 when the path is not full.
size_t FullPathRootLength(const char* path);

enum PathVerdict {
    PATH_REVERSIBLE,  // a file or folder below a drive or share root
    PATH_RELATIVE,    // no drive, or no server and share: it depends on the current folder
    PATH_ROOT,        // a drive or share root itself, which no installation creates or removes
    PATH_BAD_LEVEL,   // a level of dots and blanks only ("..."), or a wildcard, quote, "<", ">",
                      // "|" or ":" that no file name holds
};

// Rewrites a path in place into the form the system reads it as, and says whether it may be
// recorded: "/" becomes "\", empty and "." levels go, ".." takes the level before it away (never
// the drive or the share), trailing dots and blanks of each level go, and no separator ends it.
// The result is never longer than the path. "C:\App\..\Shared\\b.txt" -> "C:\Shared\b.txt".
PathVerdict NormalizeInstallPath(char* path);

enum KeyVerdict {
    KEY_REVERSIBLE,    // "ROOT/key" with a known root and at least one level below it
    KEY_NO_SLASH,      // no "/" after the root name
    KEY_UNKNOWN_ROOT,  // a root other than kRegistryRootNames (HKEY_USERS included)
    KEY_WHOLE_ROOT,    // no level below the root: removing it would empty the root
};

// Rewrites a registry path ("ROOT/level/level") in place: levels are joined by one "/" ("\"
// separates them too), and empty levels go, so "Software/Vendor/" names Vendor rather than
// everything below it. On KEY_REVERSIBLE, *root is the index into kRegistryRootNames and *keyPath
// points behind the root's "/" (both may be null).
KeyVerdict NormalizeRegistryPath(char* path, int* root, char** keyPath);
