// The installation's identity and record, in their portable parts: the product's identity
// (AppId, and its default from ApplicationName), versions and how they compare, the names of
// the record's key and values and of the protected store, and the one form a folder path takes
// (docs/upgrades.md). The setup program reads and writes the record through
// uninstall/installation_store.h; the builder's check asks here too.
#pragma once

#include <stddef.h>

// Room for an AppId, its terminator included. An AppId names a registry key and a folder, so it
// stays well inside both limits.
const size_t kAppIdSize = 101;
// Room for an AppVersion, its terminator included.
const size_t kVersionSize = 64;
// Room for a SHA-256 digest as text, its terminator included.
const size_t kDigestTextSize = 65;

// The record's key below HKEY_LOCAL_MACHINE (32-bit view) or HKEY_CURRENT_USER, with "\"
// between levels; the AppId is its last level.
extern const char kInstallationsKey[];  // "Software\Quarrix Setup\Installations"
// The store's place below %CommonProgramFiles% or %LOCALAPPDATA%; the AppId is its last level.
extern const char kStoreSubfolder[];  // "Quarrix Setup\Installations"

// The record's values, REG_SZ each.
extern const char kRecordFolder[];        // the installation folder, normalised, no trailing "\"
extern const char kRecordScope[];         // kScopeNames
extern const char kRecordVersion[];       // [Global] AppVersion; empty when the project has none
extern const char kRecordArchitecture[];  // "x86" or "x64"
extern const char kRecordStore[];         // the store folder, with its trailing "\"
extern const char kRecordLanguage[];      // the catalogue's language; empty until chosen
extern const char kRecordTasks[];         // the tasks chosen and not (RecordedTaskChoice); empty without tasks
extern const char kRecordLogDigest[];     // SHA-256 of the store's Uninstall.log
extern const char kRecordCatalogueDigest[];  // SHA-256 of the store's Translations.ini
extern const char kRecordUninstallerDigest[];  // SHA-256 of the store's Uninstall.exe
// The values of kRecordScope, indexed by InstallScope: "PerMachine", "PerUser", as [Global]
// InstallScope writes them.
extern const char kScopeNames[2][12];

// The store's files.
extern const char kStoreUninstaller[];  // "Uninstall.exe"
extern const char kStoreLog[];          // "Uninstall.log"
extern const char kStoreCatalogue[];    // "Translations.ini"
extern const char kStoreJournal[];      // "Journal.log", only while a run is under way

// True for an AppId the setup program can use as it stands: 1 to kAppIdSize - 1 bytes, no
// control character, none of \ / : * ? " < > |, not ending in "." or " " and not beginning
// with " " (Windows would change such a folder name), and not "." or "..".
bool IsValidAppId(const char* appId);

// The AppId of a project that names none: ApplicationName without a trailing version (a last
// word of digits and dots, with an optional "v" or "V" before it and letters after it: "Pyrite
// 1.0", "Tool v2.1b") and without trailing dots and blanks; characters an AppId cannot hold
// become "_". So every version of "Pyrite 1.0", "Pyrite 1.1" is "Pyrite", and "Acme Inc." is
// "Acme Inc". A name that would leave nothing is used whole (with the same replacements).
// appId has kAppIdSize bytes; a longer name is cut there (and trimmed again). False when
// nothing usable is left (an empty name).
bool DefaultAppId(const char* applicationName, char* appId);

// True when the name ends in a version as DefaultAppId drops it.
bool HasTrailingVersion(const char* name);

// True when Windows would store a file or folder of this name under another one: it ends in a
// "." or a blank ("Acme Inc." becomes "Acme Inc").
bool WindowsChangesName(const char* name);

// True for an AppVersion: one to four numbers of up to nine digits joined by ".", nothing else
// ("1", "1.2", "10.0.19041.1").
bool IsValidVersion(const char* version);
// <0, 0, >0 as a is older, the same as or newer than b; missing numbers count as 0 ("1.2" and
// "1.2.0" are the same). Both must be valid versions.
int CompareVersions(const char* a, const char* b);

// The one form of a full folder path that the check, the record, the digests and the lookup
// use, as far as it follows from the text: the "\\?\" and "\\?\UNC\" forms become the plain
// ones, then NormalizeInstallPath (common/path_rules.h) applies ("/" is "\", "." and ".." and
// empty levels go, trailing dots and blanks of each level go), and no "\" ends it (except
// after a drive, "C:\"). False when the path is not a full path or holds a level no file name
// can be ("C:\Tools\a:b"); what the path then holds is of no use. The result is never longer.
bool NormalizeFolderText(char* path);

// True when the two normalised paths name the same folder: compared without regard to case
// (ASCII letters; the setup program compares its own way, see installation_store.h).
bool SameFolderText(const char* a, const char* b);
