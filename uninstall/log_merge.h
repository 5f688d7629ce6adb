// The Uninstall.log that a finished run leaves behind. A reinstall or upgrade into a folder that
// holds an earlier installation's log carries that log's records forward, so that uninstalling
// after any sequence of runs removes what each of them created. Pure text in, text out.
#pragma once

#include <stddef.h>

// The earlier log's records, then the run's, in that order, each as the uninstaller undoes it:
// "FileReplaced=path|kept|attributes" becomes "FileCreated=path" (the kept copy is gone once
// the run is finished), "FileKept=" (a copy of a file changed in place) is left out and
// "SysRegSectionExisted=" becomes "SysRegSectionAdded=". A record for
// something an earlier record already names (the same file, folder, INI entry, registry key,
// value or DLL, in the same view: a record with kNativeRecordMark names another thing than one
// without; paths compared without regard to ASCII case) is left out: the earliest stays,
// so an uninstall gives back what was there before the first run. Of the records of what was
// written ("IniValueWritten=", "RegValueWritten=") the latest is kept, in the earliest's place.
// A record of what the run took away from the earlier installation ("FileRemoved=",
// "DirectoryRemoved=", "IniEntryRemoved=", "RegValueRemoved=", "RegKeyRemoved=") leaves out the
// earlier records of that thing and is left out itself. A folder or key record comes before
// every record of what it holds. Empty lines and text after the last line feed are left out;
// unknown records are carried as they are.
// Returns a heap string the caller frees (NUL-terminated, *length bytes before the NUL), or
// null when memory runs out. Either input may be empty.
char* MergeUninstallLogs(const char* earlier, size_t earlierLength, const char* run, size_t runLength,
                         size_t* length);

// Calls found(kept path, context) for each kept copy that the run's records name
// ("FileReplaced=", "FileKept=" and "FileRemoved=" records), in the order of the log; the
// finish deletes them.
void ForEachKeptCopy(const char* run, size_t runLength, void (*found)(const char* kept, void* context),
                     void* context);

// Calls found(folder, context) for each folder that the run's "DirectoryRemoved=" records name,
// in the order of the log (the innermost first): the finish removes them once the kept copies
// of the files that were in them are gone.
void ForEachRemovedFolder(const char* run, size_t runLength, void (*found)(const char* folder, void* context),
                          void* context);

// Calls dropped(record, its length without the line feed, context) for each record of the
// earlier installation's log that names a file, folder, INI entry, registry key or value that
// the run's records do not name: what an upgrade no longer installs. A folder or key that
// holds something the run names is not one of them. From the last record to the first, so a
// folder's content comes before the folder. Nothing is called when memory runs out.
void ForEachDroppedRecord(const char* earlier, size_t earlierLength, const char* run, size_t runLength,
                          void (*dropped)(const char* record, size_t length, void* context), void* context);
