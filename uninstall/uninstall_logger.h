// The uninstall log: one text record per change the installation made, written as it is made,
// so that a failed run can be rolled back and the uninstaller can reverse a finished one.
#pragma once

#include <windows.h>

#include "common/install_recorder.h"

struct RemovalReport;

// Told before each record of a reversal is undone: the file, folder, INI file, key or DLL it
// names (null for a line that is no record), and how much of the log is done, 0 to 100.
typedef void (*UndoProgress)(const char* item, unsigned int percent);

// The text of a log as read from its file (size bytes, a NUL after them) as UTF-8 without its
// mark: a log of this version begins with the UTF-8 byte order mark, an earlier version's is in
// the system's ANSI code page. Takes text (freed on failure); the result's length in *size.
char* LogTextAsUtf8(char* text, unsigned long* size);

class CUninstallLogger : public IInstallRecorder {
public:
    CUninstallLogger();
    virtual ~CUninstallLogger();

    CUninstallLogger(const CUninstallLogger&) = delete;
    CUninstallLogger& operator=(const CUninstallLogger&) = delete;

    // A new log ("UNI" prefix) that holds only the UTF-8 byte order mark, in folder, the run's
    // private folder (folder_security.h), or in the temporary folder when null; owned and
    // deleted by this object.
    int CreateTempLog(const char* folder = nullptr);
    // A new log at path, which must not exist yet, holding only the UTF-8 byte order mark: the
    // run's journal in the installation's store. Owned and deleted as a temporary one; nobody
    // else may write or delete it while it is open.
    int CreateLogAt(const char* path);
    // Writes what the system still holds of the log through to the disk, at the end of a phase
    // of the run (not after each record, which would slow the run down).
    void Flush();
    // An existing log (Uninstall.log); not owned, never deleted here.
    int OpenLog(const char* path);
    // Lets go of the log; an owned one is deleted.
    void CloseLog();

    int LogFileCreated(const char* path) override;
    int LogDirectoryCreated(const char* path) override;
    int LogFileReplaced(const char* path, const char* kept, unsigned long attributes) override;
    int LogFileKept(const char* path, const char* kept, unsigned long attributes) override;
    int LogFileRemoved(const char* path, const char* kept, unsigned long attributes) override;
    // What an upgrade takes away from the earlier installation, written before it goes: a
    // roll-back puts it back. An INI entry and a registry value with what they hold now.
    int LogDirectoryRemoved(const char* path);
    int LogIniEntryRemoved(const char* iniFile, const char* section, const char* key, const char* text);
    int LogRegistryValueRemoved(const char* valuePath, unsigned long type, const unsigned char* data,
                                unsigned long size);
    int LogRegistryKeyRemoved(const char* registryPath);
    int LogIniFileEntryAdded(const char* iniFile, const char* section, const char* key);
    // An INI value that existed, with the text it had, written before it is replaced.
    int LogIniValueReplaced(const char* iniFile, const char* section, const char* key, const char* earlier);
    // The text this run wrote into the entry: the uninstaller undoes the entry only while it
    // still holds that text.
    int LogIniValueWritten(const char* iniFile, const char* section, const char* key, const char* text);
    // An INI file this run creates, and a section it adds: removed once nothing is left in them.
    int LogIniFileCreated(const char* iniFile);
    int LogIniSectionAdded(const char* iniFile, const char* section);
    int LogSysRegSectionAdded(const char* registryPath);
    // A [SysRegUninstall] key that existed before this run: the uninstaller deletes it, a
    // roll-back leaves it (the finish turns it into a SysRegSectionAdded record).
    int LogSysRegSectionExisted(const char* registryPath);
    // "ROOT/key path" of a key level this run creates, written before it is created.
    int LogRegistryKeyCreated(const char* registryPath);
    // "ROOT/key path/value name" of a value this run writes where there was none.
    int LogRegistryValueAdded(const char* valuePath);
    // The same for a value that existed, with its type and data, written before it is replaced.
    int LogRegistryValueReplaced(const char* valuePath, unsigned long type, const unsigned char* data,
                                 unsigned long size);
    // The type and data this run wrote into the value.
    int LogRegistryValueWritten(const char* valuePath, unsigned long type, const unsigned char* data,
                                unsigned long size);
    int LogDllRegistered(const char* path);
    // "ROOT/key path/variable name" and the entry this run adds to the variable's list,
    // written before it is added.
    int LogEnvironmentEntryAdded(const char* valuePath, const char* entry);

    // A line of the journal's own, which no reversal undoes: prefix and text as they stand.
    int AppendJournalLine(const char* prefix, const char* text);

    // Copies the log to destination, replacing an existing file; the log stays open.
    int CopyLogTo(const char* destination);
    // The whole log's records in UTF-8 (LogTextAsUtf8) as a heap string the caller frees (NUL
    // after its last byte, size without it); null when there is no log or it cannot be read.
    char* ReadText(unsigned long* size);

    // Undoes the records of the open log from the last to the first. keep: full paths of
    // files that must survive (the uninstaller's own), may be null with keepCount 0.
    // 1 when every record was handled; 0 when the log could not be read or a record was
    // malformed (the walk stops there). progress, when not null, hears of each record. With a
    // report (the uninstaller's), a file in use may be retried, and what stays is noted there
    // rather than warned about; without one, a folder that stays is warned about at once.
    int UndoLog(const char* const* keep, int keepCount, UndoProgress progress = nullptr,
                RemovalReport* report = nullptr);

private:
    int LogRegistryData(const char* prefix, const char* valuePath, unsigned long type, const unsigned char* data,
                        unsigned long size);
    int LogSetAside(const char* prefix, const char* path, const char* kept, unsigned long attributes);
    // separators[i - 1] stands between fields[i - 1] and fields[i].
    int AppendRecord(const char* prefix, const char* const* fields, int fieldCount,
                     const char* separators = ",,,");

    char m_path[MAX_PATH];
    HANDLE m_handle;
    int m_owned;
};
