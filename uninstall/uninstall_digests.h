// The SHA-256 digests of an installation's Uninstall.log and Translations.ini, recorded when the
// installation finishes; the uninstaller acts on the two files only while they match. A
// per-machine installation's go under HKEY_LOCAL_MACHINE, where only administrators can write;
// a per-user installation's under HKEY_CURRENT_USER, whose user owns the installation anyway.
// Where they lie also tells the uninstaller which kind of installation it removes.
#pragma once

#include "project/install_scope.h"

// Records the digests of the two files as they now stand (docs/security.md names the key).
// False, and neither recorded, when a file cannot be read or the registry cannot be written.
bool RecordUninstallDigests(const char* logPath, const char* cataloguePath, InstallScope scope);

// Per-user when only HKEY_CURRENT_USER holds a record of the log.
InstallScope RecordedInstallScope(const char* logPath);

// True when both files match the digests recorded for scope. Otherwise tells the user in fixed English
// (the catalogue is not to be trusted then) and returns false: nothing may be undone.
bool CheckUninstallDigests(const char* logPath, const char* cataloguePath, InstallScope scope);

// True when the file matches the digest recorded for it in the scope's hive, or is not there; no
// message.
bool MatchesUninstallDigest(const char* path, InstallScope scope);

// Drops the records of the two files, once the uninstallation has deleted them.
void ForgetUninstallDigests(const char* logPath, const char* cataloguePath, InstallScope scope);
