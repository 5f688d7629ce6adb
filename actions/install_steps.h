// The installation steps, one per project section, run by the installation thread in this
// order: files, shortcuts, INI entries, registry keys to remove, DWORD values, string values,
// DLL registrations, programs to run. Each reads its section line by line, expands
// placeholders, records what it creates in g_uninstallLogger and, when it fails, has told the
// user before it returns 0; the first failure ends the sequence and the wizard rolls back.
#pragma once

#include <windows.h>

class IInstallRecorder;
struct ArchiveEntry;

// [Files]: extracts each entry to its destination.
int InstallFiles();
// Calls found for the archive entry of each [Files] line that installs a file, as far as the
// line can tell it before the destination is chosen (an entry may come more than once).
void ForEachInstalledEntry(void (*found)(ArchiveEntry* entry, void* context), void* context);
// [Shortcuts]: shell links.
int CreateShortcuts();
// Creates the shortcut's folder (recording each new level through recorder, which may be null),
// then the shortcut file, overwriting one of that name, and records it. A negative result
// when anything failed. The thread must have initialised COM.
HRESULT CreateShellLink(const char* target, const char* shortcutPath, const char* iconFile, int iconIndex,
                        const char* description, const char* arguments, const char* workingDirectory,
                        IInstallRecorder* recorder);
// [INIFiles]: INI entries.
int WriteIniEntries();
// [SysRegUninstall]: records the keys the uninstaller removes. Fails (0, after its message)
// only when memory runs out.
int RecordRegistryUninstallKeys();
// kind 0: [SysRegInt] DWORD values; kind 1: [SysRegString] string values; other kinds give 0.
int WriteRegistryValues(int kind);
// [Environment]: entries added to environment variables' lists, running programs told.
int AddEnvironmentEntries();
// [RegisterDlls]: DllRegisterServer of each DLL.
int RegisterDllFiles();
// An upgrade: takes away what the earlier installation's log (earlierLog, NUL after its
// earlierSize bytes) names and this run did not install, recording each for the roll-back;
// the files named in [KeepOnUpgrade] stay. Nothing here fails the installation: what cannot be
// taken away stays, with its record. Returns 1.
int RemoveWhatTheUpgradeDrops(const char* earlierLog, unsigned long earlierSize);
// [Execute]: the lines of the installation (not "afterfinish" nor "launch"), each program run
// to its end unless "nowait"; "skipifsilent" lines are left out of a silent run.
int RunPrograms();
// The "afterfinish" lines, and the "launch" lines when launch is set, once the installation is
// complete (Uninstall.exe written). A failure is told but undoes nothing.
int RunProgramsAfterFinish(bool launch);
// One of those programs that the elevated copy left to this run, its starter without
// administrator rights (startup/starter_channel.h): started as this run's user; a failure is
// told.
void RunProgramForElevatedCopy(const char* path, const char* commandLine, const char* folder, bool wait);
// Whether a "launch" line asks for the Finish page's Launch box.
bool HasLaunchLine();
