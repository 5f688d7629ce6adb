// The SHA-256 digests of an installation's Uninstall.log and Translations.ini, recorded under
// HKEY_LOCAL_MACHINE, where only administrators can write, when the installation finishes; the
// elevated uninstaller acts on the two files only while they match.
#pragma once

// Records the digests of the two files as they now stand (docs/security.md names the key).
// False, and neither recorded, when a file cannot be read or the registry cannot be written.
bool RecordUninstallDigests(const char* logPath, const char* cataloguePath);

// True when both files match their recorded digests. Otherwise tells the user in fixed English
// (the catalogue is not to be trusted then) and returns false: nothing may be undone.
bool CheckUninstallDigests(const char* logPath, const char* cataloguePath);

// Drops the records of the two files, once the uninstallation has deleted them.
void ForgetUninstallDigests(const char* logPath, const char* cataloguePath);
