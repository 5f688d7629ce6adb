// File and folder checks and the creation of whole folder paths. Paths are ANSI byte strings
// with "\" between folders; every operation works on a private copy of at most MAX_PATH bytes.
#pragma once

class IInstallRecorder;

// 1 if the path is not empty and names an existing file that is not a folder.
int FileExists(const char* path);
// 1 if the path names an existing folder (written without a trailing "\") or an existing drive
// root such as "C:\".
int FolderExists(const char* path);
// Creates every missing folder of the path, recording each one through recorder (may be null)
// outermost first. 1 if the whole path exists afterwards; 0 for an empty path or when a folder
// could not be created (the folders created before stay). The first component (a drive, or the
// first name of a relative path) and the server and share of a UNC path are never created.
int CreateFolderPath(const char* path, IInstallRecorder* recorder);
// CreateFolderPath without recording; also 1 for an existing drive root.
int EnsureFolderPath(const char* path);
// 1 if every folder of the path exists or could be created. Folders created for the trial are
// removed again, so nothing is left behind either way.
int CanCreateFolderPath(const char* path);

// True when every level of a folder path (ending in "\") names exactly the folder that the
// system finds for it, whether a file search or an attribute query asks, so that a level exists
// only when all the levels above it do: no wildcards, no stream colon, no "/", no empty level
// (but the two backslashes of a UNC path), and no level that ends in "." or " " (".", "..",
// "name."), whose meaning changes when it is the last level.
bool IsPlainFolderPath(const char* path);

// Deletes the folder (a path without its trailing "\") and everything in it, deepest first. A
// link or junction inside is removed itself, never followed; what cannot be deleted (a file in
// use) stays, and so do the folders above it. 1 when the folder is gone (or was never there).
int DeleteFolderTree(const char* folder);

// True when the file or folder at path is a link or junction (a reparse point) rather than one of
// its own.
bool IsLink(const char* path);

// Copies the drive and folder of a path, with its trailing "\" ("C:\a\" from "C:\a\b.txt"), into
// folder (MAX_PATH bytes); empty when the path names no folder. 0 if the path is too long.
int GetFolderOfPath(const char* path, char* folder);

// True when path lies in folder or is folder (a path with or without its trailing "\"), case
// ignored as Windows compares names.
bool IsPathWithin(const char* path, const char* folder);

// Copies the temporary folder, ending in "\", into folder (MAX_PATH bytes). 0 when the system
// names none, or when its path does not fit: GetTempPathA then returns the size it needs and
// leaves folder unwritten.
int GetTempFolder(char* folder);

// Writes folder, a "\" unless folder ends in "\" or "/", and name into out (MAX_PATH bytes).
// 0 when the result does not fit.
int JoinPath(char* out, const char* folder, const char* name);

// Multibyte-aware searches: a trail byte of a double-byte character is never taken for c.
// Null when c does not occur.
char* FindFirstChar(char* text, char c);
char* FindLastChar(char* text, char c);
