// Reversal of an uninstall log: the records are undone from the last to the first.
#pragma once

// Removes folder with everything in it except the files named in keep (full paths, compared
// without regard to case). 0: the folder is gone or never existed; 1: it stays because it
// still holds kept files and nothing failed; 2: something could not be deleted. Files go
// whatever their attributes.
int DeleteFolderTree(const char* folder, const char* const* keep, int keepCount);

// Deletes a file whatever its attributes (read-only, hidden, system); a link's target keeps its
// own. False, with the system's error, when the file stays.
bool DeleteAnyFile(const char* path);
