// The uninstall log: one text record per change the installation made, written as it is made,
// so that a failed run can be rolled back and the uninstaller can reverse a finished one.
#pragma once

#include <windows.h>

// Told before each record of a reversal is undone: the file, folder, INI file, key or DLL it
// names (null for a line that is no record), and how much of the log is done, 0 to 100.
typedef void (*UndoProgress)(const char* item, unsigned int percent);

class CUninstallLogger {
public:
    CUninstallLogger();
    virtual ~CUninstallLogger();

    CUninstallLogger(const CUninstallLogger&) = delete;
    CUninstallLogger& operator=(const CUninstallLogger&) = delete;

    // A new empty log in the temporary folder ("UNI" prefix), owned and deleted by this object.
    int CreateTempLog();
    // An existing log (Uninstall.log); not owned, never deleted here.
    int OpenLog(const char* path);
    // Lets go of the log; an owned one is deleted.
    void CloseLog();

    int LogFileCreated(const char* path);
    int LogDirectoryCreated(const char* path);
    int LogIniFileEntryAdded(const char* iniFile, const char* section, const char* key);
    int LogSysRegSectionAdded(const char* registryPath);
    int LogDllRegistered(const char* path);

    // Copies the log to destination, replacing an existing file; the log stays open.
    int CopyLogTo(const char* destination);

    // Undoes the records of the open log from the last to the first. keep: full paths of
    // files that must survive (the uninstaller's own), may be null with keepCount 0.
    // 1 when every record was handled; 0 when the log could not be read or a record was
    // malformed (the walk stops there). progress, when not null, hears of each record.
    int UndoLog(const char* const* keep, int keepCount, UndoProgress progress = nullptr);

private:
    int AppendRecord(const char* prefix, const char* const* fields, int fieldCount);

    char m_path[MAX_PATH];
    HANDLE m_handle;
    int m_owned;
};
