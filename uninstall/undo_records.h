// Reading an uninstall log for its reversal: the complete lines from the last to the first, and
// each line as a record to undo. Both work on the log's text in place, cutting it with NULs.
#pragma once

#include <stddef.h>

enum UndoRecordKind {
    UNDO_SKIP,          // no record (an empty line, an unknown prefix): passed over
    UNDO_FILE,          // FileCreated=path
    UNDO_FOLDER,        // DirectoryCreated=path
    UNDO_INI_ENTRY,     // IniFileEntryAdded=file,section,key
    UNDO_REGISTRY_KEY,  // SysRegSectionAdded=root/key path
    UNDO_DLL,           // DllRegistered=path
    UNDO_FILE_REPLACED,      // FileReplaced=, FileKept= or FileRemoved=path|kept copy|attributes (hexadecimal)
    UNDO_INI_REPLACED,       // IniValueReplaced= or IniEntryRemoved=file,section,key=earlier value
    UNDO_REGISTRY_CREATED,   // RegKeyCreated=root/key path: removed when empty
    UNDO_REGISTRY_VALUE,     // RegValueAdded=root/key path/value name
    UNDO_REGISTRY_REPLACED,  // RegValueReplaced= or RegValueRemoved=root/key path/value name=type,hexadecimal data
    UNDO_INI_FILE,           // IniFileCreated=path: deleted once it holds nothing
    UNDO_INI_SECTION,        // IniSectionAdded=file,section: removed once it holds nothing
    UNDO_INI_WRITTEN,        // IniValueWritten=file,section,key=text the installation wrote
    UNDO_REGISTRY_WRITTEN,   // RegValueWritten=root/key path/value name=type,data it wrote
    UNDO_FOLDER_REMOVED,     // DirectoryRemoved=path: an upgrade removed it; made again
    UNDO_REGISTRY_REMOVED,   // RegKeyRemoved=root/key path: the same for an empty key
    UNDO_MALFORMED,     // a record that cannot be undone as written: the reversal stops there
};

// Put before a record of a 64-bit product installed on 64-bit Windows: its registry key is in
// the 64-bit view, its path in the native file system (System32 itself, not SysWOW64).
const char kNativeRecordMark[] = "x64:";

struct UndoRecord {
    UndoRecordKind kind;
    bool native;          // the record carried kNativeRecordMark
    const char* path;     // the file, folder, INI file or DLL; the key path below the root
    const char* section;  // INI records
    const char* key;      // INI records: the key; registry values: the value name
    int root;             // registry records: index into kRegistryRootNames
    const char* kept;     // UNDO_FILE_REPLACED: where the earlier file waits
    unsigned long number; // UNDO_FILE_REPLACED: its attributes; UNDO_REGISTRY_REPLACED: the type
    const char* data;     // INI records: the earlier or written text; registry values: the bytes
    size_t dataSize;      // registry values
};

// Splits one line of the log (without its line feed), after kNativeRecordMark if it has one.
// Prefixes are matched exactly, with
// regard to case; the value is what follows the prefix's "=". File and folder paths and registry
// paths are normalised in place by the rules the installer records by (common/path_rules.h);
// one that those rules refuse is UNDO_MALFORMED.
UndoRecord ParseUndoRecord(char* line);

// Appends the bytes as two lower-case hexadecimal digits each, and a NUL, to out (which holds
// 2 * size + 1 bytes): how a registry value's earlier data is written into the log.
void WriteHexBytes(const unsigned char* bytes, size_t size, char* out);

// The complete lines of a log, from the last to the first; text after the last line feed (an
// unfinished record) is never returned.
class ReverseLogLines {
public:
    ReverseLogLines(char* text, size_t length);

    // False when the text holds no line feed at all: not a log that can be read.
    bool HasLineFeed() const { return m_cut != nullptr; }
    // The line before the ones returned so far, NUL-terminated; null after the first line.
    char* Previous();

private:
    char* m_start;
    char* m_cut;  // the line feed that ends the next line to return
};
