// Placeholders of project-file and catalogue texts (%PROGRAMFILES%, %MAINDIR%, ...), expanded
// with this machine's folders and the values the run sets. The table and the expansion rule
// live in project/placeholder_expansion.h.
#pragma once

// Returns a new string that the caller releases with free(), or null when text is null, holds
// a "%" that starts no known placeholder, or a placeholder has no value (%MAINDIR% before
// SetMainDir, a shell folder without a file-system path, ...). The result has no length limit.
char* ExpandPlaceholders(const char* text);

// The installation folder (%MAINDIR%); a "\" is appended unless path ends with "\" or "/".
void SetMainDir(const char* path);
// The source folder (%SOURCEDIR%, appended "\" as above) and its drive (%SOURCEDRIVE%, "C:";
// empty for a path without a drive letter).
void SetSourceDir(const char* path);
// The store's Uninstall.exe (%UNINSTALLER%, a file: no "\" is appended).
void SetUninstallerPath(const char* path);
// The application name (%APPNAME%), at most 255 bytes of it.
void SetAppName(const char* name);
// The run's private temporary folder (%SETUPTEMP%, appended "\" as above).
void SetSetupTempDir(const char* path);
// Whether path lies in the run's private temporary folder: written there is nothing recorded
// for the uninstaller, as the folder goes at the end of the run. False before SetSetupTempDir.
bool IsInSetupTempDir(const char* path);

// A per-user installation of an Ask project (InstallScope = Ask): from now on the all-users
// placeholders give the user's own folders (PersonalPlaceholder), and PersonalizeRegistryLine
// moves lines under HKEY_LOCAL_MACHINE to HKEY_CURRENT_USER.
void SetPersonalInstallation(bool personal);
// An expanded registry line as this installation writes and records it (changed in place).
void PersonalizeRegistryLine(char* line);
// Whether this run installs for the user who runs it alone (SetPersonalInstallation).
bool IsPersonalInstallation();

// 1 when buffer (MAX_PATH bytes) now holds the file-system path of the shell folder csidl.
int GetShellFolderPath(int csidl, char* buffer);
