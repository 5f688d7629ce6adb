// Reversal of an uninstall log: the records are undone from the last to the first.
#pragma once

#include <stddef.h>

#include "uninstall/uninstall_logger.h"

// Undoes the records of a log that the caller has read (and checked), from the last to the
// first; the text is changed as it is read. As CUninstallLogger::UndoLog: 1 when every record
// was handled, 0 at a malformed record.
int UndoLogText(char* text, size_t length, const char* const* keep, int keepCount, UndoProgress progress);

// Removes folder with everything in it except the files named in keep (full paths, compared
// without regard to case). 0: the folder is gone or never existed; 1: it stays because it
// still holds kept files and nothing failed; 2: something could not be deleted.
int DeleteFolderTree(const char* folder, const char* const* keep, int keepCount);
