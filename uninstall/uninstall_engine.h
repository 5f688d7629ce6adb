// Reversal of an uninstall log: the records are undone from the last to the first.
#pragma once

#include <windows.h>

#include "uninstall/undo_records.h"

// Removes folder with everything in it except the files named in keep (full paths, compared
// without regard to case). 0: the folder is gone or never existed; 1: it stays because it
// still holds kept files and nothing failed; 2: something could not be deleted. Files go
// whatever their attributes.
int DeleteFolderTree(const char* folder, const char* const* keep, int keepCount);

// Deletes a file whatever its attributes (read-only, hidden, system); a link's target keeps its
// own. False, with the system's error, when the file stays.
bool DeleteAnyFile(const char* path);
// What the installations wrote into INI entries and registry values ("IniValueWritten=" and
// "RegValueWritten=" records). Each comes after the record that undoes its entry or value, so
// the walk from the end of the log has met it by the time it undoes that record.
class WrittenValues {
public:
    WrittenValues() : m_records(nullptr), m_count(0), m_capacity(0) {}
    ~WrittenValues();
    WrittenValues(const WrittenValues&) = delete;
    WrittenValues& operator=(const WrittenValues&) = delete;

    // A parsed written record; it points into the log's text, which must outlive this list.
    // One that finds no memory is left out: its value is then undone as an older log has it.
    void Add(const UndoRecord& record);
    // The record of what was written into the entry or value that record names (the latest
    // added); null when the log does not say (a log of an earlier version of this program).
    const UndoRecord* Find(const UndoRecord& record) const;

private:
    UndoRecord* m_records;
    size_t m_count;
    size_t m_capacity;
};

// The uninstaller's rules for one INI entry or registry value record, for the upgrade that takes
// away what it no longer installs. written: the record of what the installation wrote into it,
// or null when the log does not say (a log of an earlier version of this program).
// True when the entry or value still holds what was written (or nothing says what that was, or
// the file is one only the system reads); then UndoValueRecord deletes it (added) or writes back
// the earlier text or data (replaced).
bool StillHoldsWhatWasWritten(const UndoRecord& record, const UndoRecord* written);
void UndoValueRecord(const UndoRecord& record, const UndoRecord* written);
// True when the key exists and holds no value and no subkey.
bool IsEmptyKey(HKEY root, const char* keyPath, REGSAM view);
