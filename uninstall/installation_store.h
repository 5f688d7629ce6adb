// The installation's record in the registry and its protected store on disk (docs/upgrades.md):
// one key per product and scope, found the same way by the installer, the uninstaller, silent
// runs and the carry-forward; and the folder that holds what the uninstaller trusts. Values are
// read and written through the wide registry functions; the program's paths are ANSI and
// converted at this edge.
#pragma once

#include <windows.h>

#include <stdlib.h>

#include "project/install_scope.h"
#include "uninstall/installation_record.h"

struct InstallationRecord {
    char folder[MAX_PATH];  // NormalizeFolder's form, without a trailing "\"
    InstallScope scope;     // which hive holds the record
    char version[kVersionSize];
    char architecture[8];
    char store[MAX_PATH];  // with its trailing "\"
    char language[32];
    char tasks[MAX_PATH];  // project/tasks.h, RecordedTaskChoice
    char logDigest[kDigestTextSize];
    char catalogueDigest[kDigestTextSize];
    char uninstallerDigest[kDigestTextSize];
};

// The record of appId in scope's hive (HKEY_LOCAL_MACHINE's 32-bit view, or HKEY_CURRENT_USER).
// False when there is none, or it names no folder; record is then emptied.
bool ReadInstallationRecord(InstallScope scope, const char* appId, InstallationRecord* record);
// Writes every value of record under appId in record.scope's hive. False when one could not be
// written.
bool WriteInstallationRecord(const char* appId, const InstallationRecord& record);
// Deletes the record of appId in scope's hive, and the keys above it ("Installations", "Quarrix
// Setup") once nothing is left in them.
void DeleteInstallationRecord(InstallScope scope, const char* appId);
// The record as one line of text, its values in a fixed order separated by "|" (which no value
// holds), into text (kRecordTextSize bytes); the journal keeps the record of a run that changes
// it in this form.
const size_t kRecordTextSize = sizeof(InstallationRecord) + 16;
void RecordText(const InstallationRecord& record, char* text);
// The record RecordText wrote; false when text is not such a line.
bool ParseRecordText(const char* text, InstallationRecord* record);
// The record in scope's hive whose value valueName (kRecordFolder or kRecordStore) names the
// same folder as folder (NormalizeFolder's form, compared without regard to case); its AppId
// into appId (kAppIdSize bytes). False when no record does.
bool FindInstallationRecord(InstallScope scope, const char* valueName, const char* folder, char* appId,
                            InstallationRecord* record);

// The store of appId in scope: %CommonProgramFiles%\Quarrix Setup\Installations\<AppId>\ per
// machine, %LOCALAPPDATA%\Quarrix Setup\Installations\<AppId>\ per user, into folder (MAX_PATH
// bytes, with its trailing "\"). False when it does not fit.
bool StoreFolderPath(InstallScope scope, const char* appId, char* folder);
// True when the store's levels exist and, per machine, are no links and only administrators
// can change them (as CreateStoreFolder leaves them): what they hold is the administrators'
// word.
bool IsTrustedStore(InstallScope scope, const char* store);
// Removes the store, and the levels above it that hold nothing else, when it is empty.
void RemoveEmptyStore(const char* store);
// Creates the store's missing levels. Per machine they get the protected access list
// (common/folder_security.h), and a level that exists must be no link and one only
// administrators (the installing account among them) can change: its access list is never
// replaced. Per user they take what their parent gives. False when that cannot be had; refused
// (MAX_PATH bytes, may be null) then names an existing level that was refused, or is empty.
bool CreateStoreFolder(InstallScope scope, const char* store, char* refused = nullptr);

// Rewrites a folder path into the one form used everywhere (NormalizeFolderText), then gives
// each level that exists its name on disk: an 8.3 short name ("PROGRA~1") its long name, and
// every level the spelling it has on disk. False (path unchanged) when NormalizeFolderText
// refuses it.
bool NormalizeFolder(char* path);
// True when the two paths, each in NormalizeFolder's form, name the same folder: compared
// without regard to case, as the file system compares names.
bool SameFolder(const char* a, const char* b);

// A file the record vouches for, read once: the whole file through one handle that lets nobody
// write, rename or delete it while it is open, and its SHA-256 digest compared with recorded
// (64 hexadecimal digits). What the caller uses is this read, never the file again.
class CheckedFile {
public:
    CheckedFile() : m_text(nullptr), m_size(0) {}
    ~CheckedFile() { free(m_text); }
    CheckedFile(const CheckedFile&) = delete;
    CheckedFile& operator=(const CheckedFile&) = delete;

    enum Outcome { MATCHES, MISSING, DIFFERS, UNREADABLE };
    // Reads path and compares; the text is kept whatever the outcome, except MISSING and
    // UNREADABLE.
    Outcome Read(const char* path, const char* recorded);
    // Makes the text read that of a log: UTF-8 without its mark (LogTextAsUtf8, for a log of an
    // earlier version too). False when there is no text after it.
    bool AsLogText();
    // Makes the text read that of a catalogue: UTF-8 from the UTF-16 (with its mark) that this
    // version writes, else as AsLogText does (a catalogue of an earlier version is text of the
    // system's code page). False when there is no text after it.
    bool AsCatalogueText();
    // The bytes read, with a NUL after them; null before a read.
    const char* Text() const { return m_text; }
    char* Text() { return m_text; }
    DWORD Size() const { return m_size; }

private:
    char* m_text;
    DWORD m_size;
};

// The SHA-256 digest of size bytes as 64 lower-case hexadecimal digits into hex
// (kDigestTextSize bytes).
void DigestText(const void* data, size_t size, char* hex);
// The digest of the file as it stands, read through a handle nobody may write through
// meanwhile; false when it cannot be read.
bool DigestOfFile(const char* path, char* hex);
