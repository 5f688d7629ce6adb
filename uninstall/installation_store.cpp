/*
 * Keeps the installation record as REG_SZ values under a per-scope key in the registry's 32-bit
 * view. The kTextValues table maps each value name to a field of InstallationRecord by offset, and
 * reading, writing, RecordText and ParseRecordText all walk that one table in the same order. The
 * store folder is built from a shell folder, and WalkStoreLevels finds or creates its last three
 * levels, checking or setting their access per machine. NormalizeFolder builds on
 * NormalizeFolderText by replacing each existing level with its name on disk. CheckedFile reads a
 * file whole, compares its SHA-256 with a recorded digest and can convert its text to UTF-8.
 */
#include "uninstall/installation_store.h"

#include <shlobj.h>
#include <stddef.h>
#include <string.h>

#include "common/folder_security.h"
#include "common/path_helpers.h"
#include "common/sha256.h"
#include "common/trust_rules.h"
#include "common/unicode_text.h"
#include "common/wide_calls.h"
#include "common/win_owners.h"
#include "project/placeholders.h"
#include "uninstall/uninstall_logger.h"

namespace {

// Wide text of a UTF-8 string into wide (size characters); false when it does not fit.
bool ToWide(const char* text, WCHAR* wide, int size)
{
    // The length -1 converts the terminator too. The call returns 0 when the text does not fit or
    // is not valid UTF-8.
    return MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, size) != 0;
}

bool FromWide(const WCHAR* wide, char* text, int size)
{
    return WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, size, nullptr, nullptr) != 0;
}

HKEY RecordRoot(InstallScope scope)
{
    return scope == SCOPE_PER_USER ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

// The records' key, or one record's key below it (appId null: the key that holds them all).
HKEY OpenRecordKey(InstallScope scope, const char* appId, REGSAM access, bool create)
{
    // 64 characters for kInstallationsKey and its "\", then kAppIdSize for the AppId and its
    // terminator.
    WCHAR path[64 + kAppIdSize];
    if (!ToWide(kInstallationsKey, path, sizeof path / sizeof path[0]))
        return nullptr;
    if (appId) {
        const size_t length = lstrlenW(path);
        path[length] = L'\\';
        if (!ToWide(appId, path + length + 1, kAppIdSize))
            return nullptr;
    }
    // The program is 32-bit: its own view is the 32-bit one, and the record says so.
    access |= KEY_WOW64_32KEY;
    HKEY key = nullptr;
    // RegCreateKeyExW also opens a key that already exists, so writing a record twice is fine.
    const LONG result = create ? RegCreateKeyExW(RecordRoot(scope), path, 0, nullptr, 0, access, nullptr, &key, nullptr)
                               : RegOpenKeyExW(RecordRoot(scope), path, 0, access, &key);
    return result == ERROR_SUCCESS ? key : nullptr;
}

// A REG_SZ value into text (size bytes, ANSI); empty when missing, of another type or too long.
void ReadValue(HKEY key, const char* name, char* text, int size)
{
    text[0] = '\0';
    WCHAR wideName[64];
    WCHAR wide[MAX_PATH + 1];
    DWORD type = 0;
    // One WCHAR short of the buffer, so the terminator set below always fits; registry strings may
    // be stored without one. A longer value fails the query and reads as empty.
    DWORD bytes = sizeof wide - sizeof(WCHAR);
    if (!ToWide(name, wideName, 64) ||
        RegQueryValueExW(key, wideName, nullptr, &type, reinterpret_cast<BYTE*>(wide), &bytes) != ERROR_SUCCESS ||
        type != REG_SZ)
        return;
    wide[bytes / sizeof(WCHAR)] = L'\0';
    // A failed conversion may have written part of the text, so it is emptied.
    if (!FromWide(wide, text, size))
        text[0] = '\0';
}

bool WriteValue(HKEY key, const char* name, const char* text)
{
    WCHAR wideName[64];
    WCHAR wide[MAX_PATH];
    if (!ToWide(name, wideName, 64) || !ToWide(text, wide, MAX_PATH))
        return false;
    const DWORD bytes = static_cast<DWORD>((lstrlenW(wide) + 1) * sizeof(WCHAR));
    return RegSetValueExW(key, wideName, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide), bytes) == ERROR_SUCCESS;
}

// The record's text values and where each lives in the record.
const struct {
    const char* name;
    size_t offset;
    // The field's room in bytes; a longer value reads as empty and fails to parse.
    int size;
} kTextValues[] = {
    {kRecordFolder, offsetof(InstallationRecord, folder), MAX_PATH},
    {kRecordVersion, offsetof(InstallationRecord, version), kVersionSize},
    {kRecordArchitecture, offsetof(InstallationRecord, architecture), 8},
    {kRecordStore, offsetof(InstallationRecord, store), MAX_PATH},
    {kRecordLanguage, offsetof(InstallationRecord, language), 32},
    {kRecordTasks, offsetof(InstallationRecord, tasks), MAX_PATH},
    {kRecordCatalogueDigest, offsetof(InstallationRecord, catalogueDigest), kDigestTextSize},
    {kRecordUninstallerDigest, offsetof(InstallationRecord, uninstallerDigest), kDigestTextSize},
    {kRecordLogDigest, offsetof(InstallationRecord, logDigest), kDigestTextSize},
};

// Every field in kTextValues is a char array, so the offset gives a writable text buffer.
char* Field(InstallationRecord* record, size_t offset)
{
    return reinterpret_cast<char*>(record) + offset;
}

bool ReadRecordFrom(HKEY key, InstallScope scope, InstallationRecord* record)
{
    // Zeroed first, so a value that is missing reads as an empty field.
    memset(record, 0, sizeof *record);
    for (const auto& value : kTextValues)
        ReadValue(key, value.name, Field(record, value.offset), value.size);
    record->scope = scope;
    // A key without a folder is not treated as a record; the record, scope included, is cleared
    // again.
    if (record->folder[0])
        return true;
    memset(record, 0, sizeof *record);
    return false;
}

// The on-disk name of the level that path (MAX_PATH bytes) ends in, in place; false when the
// level does not exist.
bool UseNameOnDisk(char* path, size_t levelStart)
{
    WCHAR wide[MAX_PATH];
    if (!ToWide(path, wide, MAX_PATH))
        return false;
    WIN32_FIND_DATAW found;
    // With no wildcard in the path, the single match is the level itself, spelled as stored. For
    // example, "c:\progra~1" yields "Program Files".
    HANDLE search = FindFirstFileW(wide, &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    // The name in the room the wide path took, then in place when it fits.
    char* name = reinterpret_cast<char*>(wide);
    // The new name must leave room for the terminator after levelStart.
    if (!FromWide(found.cFileName, name, MAX_PATH) || levelStart + strlen(name) >= MAX_PATH)
        return false;
    strcpy(path + levelStart, name);
    return true;
}

}  // namespace

bool ReadInstallationRecord(InstallScope scope, const char* appId, InstallationRecord* record)
{
    RegKey key(OpenRecordKey(scope, appId, KEY_QUERY_VALUE, false));
    if (!key.IsOpen()) {
        // Cleared so that a caller sees an empty record when there is none.
        memset(record, 0, sizeof *record);
        return false;
    }
    return ReadRecordFrom(key.Get(), scope, record);
}

bool WriteInstallationRecord(const char* appId, const InstallationRecord& record)
{
    RegKey key(OpenRecordKey(record.scope, appId, KEY_SET_VALUE, true));
    if (!key.IsOpen())
        return false;
    // Scope is written first, then the table in its order.
    if (!WriteValue(key.Get(), kRecordScope, kScopeNames[record.scope == SCOPE_PER_USER ? 1 : 0]))
        return false;
    // The log's digest last: a record that names the log a run wrote is whole.
    InstallationRecord copy = record;
    // Field needs a non-const record, hence the copy. The first failed write stops the loop, so
    // the values after it are left as they were.
    for (const auto& value : kTextValues) {
        if (!WriteValue(key.Get(), value.name, Field(&copy, value.offset)))
            return false;
    }
    return true;
}

void DeleteInstallationRecord(InstallScope scope, const char* appId)
{
    // Full access on the parent is needed to delete the AppId key below it.
    RegKey parent(OpenRecordKey(scope, nullptr, KEY_ALL_ACCESS, false));
    WCHAR name[kAppIdSize];
    if (!parent.IsOpen() || !ToWide(appId, name, kAppIdSize))
        return;
    RegDeleteKeyW(parent.Get(), name);
    // The handle is closed before the walk below may delete this very key.
    parent.Reset();
    // "Installations", then "Quarrix Setup": each goes when the one below was its last key.
    WCHAR path[64];
    if (!ToWide(kInstallationsKey, path, 64))
        return;
    // The first pass checks the last level from the key above it, the second pass checks the level
    // above that; the top level is never removed.
    for (int level = 0; level < 2; ++level) {
        WCHAR* cut = wcsrchr(path, L'\\');
        if (!cut)
            return;
        *cut = L'\0';
        HKEY above = nullptr;
        if (RegOpenKeyExW(RecordRoot(scope), path, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &above) != ERROR_SUCCESS)
            return;
        RegKey owner(above);
        // Both start at 1, so a query that fails leaves the key counted as not empty.
        DWORD subkeys = 1, values = 1;
        HKEY child = nullptr;
        if (RegOpenKeyExW(above, cut + 1, 0, KEY_READ | KEY_WOW64_32KEY, &child) != ERROR_SUCCESS)
            return;
        const LONG queried = RegQueryInfoKeyW(child, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                                              nullptr, nullptr, nullptr, nullptr);
        RegCloseKey(child);
        // A level with anything left, or one that fails to delete, ends the walk, because the
        // level above it cannot be empty then.
        if (queried != ERROR_SUCCESS || subkeys || values || RegDeleteKeyW(above, cut + 1) != ERROR_SUCCESS)
            return;
    }
}

void RecordText(const InstallationRecord& record, char* text)
{
    InstallationRecord copy = record;
    // For example "PerUser|C:\App|1.2|x86|…", the scope name then each table field after "|"; text
    // must have room for all of them.
    strcpy(text, kScopeNames[record.scope == SCOPE_PER_USER ? 1 : 0]);
    for (const auto& value : kTextValues) {
        strcat(text, "|");
        strcat(text, Field(&copy, value.offset));
    }
}

bool ParseRecordText(const char* text, InstallationRecord* record)
{
    memset(record, 0, sizeof *record);
    const char* end = strchr(text, '|');
    if (!end)
        return false;
    const size_t scopeLength = static_cast<size_t>(end - text);
    // Any scope text other than exactly "PerUser" reads as per machine.
    record->scope = scopeLength == strlen(kScopeNames[1]) && memcmp(text, kScopeNames[1], scopeLength) == 0
                        ? SCOPE_PER_USER
                        : SCOPE_PER_MACHINE;
    for (const auto& value : kTextValues) {
        // Every field must follow a "|", and the last runs to the end of the text.
        if (*end != '|')
            return false;
        const char* start = end + 1;
        end = strchr(start, '|');
        if (!end)
            end = start + strlen(start);
        const size_t length = static_cast<size_t>(end - start);
        if (length >= static_cast<size_t>(value.size))
            return false;
        // No terminator is copied: the record was zeroed and length is below the field's size.
        memcpy(Field(record, value.offset), start, length);
    }
    // An extra "|" after the last field, or an empty folder, refuses the text, as ReadRecordFrom
    // refuses a record without a folder.
    return *end == '\0' && record->folder[0];
}

bool FindInstallationRecord(InstallScope scope, const char* valueName, const char* folder, char* appId,
                            InstallationRecord* record)
{
    RegKey parent(OpenRecordKey(scope, nullptr, KEY_READ, false));
    if (!parent.IsOpen())
        return false;
    WCHAR name[kAppIdSize];
    for (DWORD index = 0;; ++index) {
        DWORD length = kAppIdSize;
        const LONG result = RegEnumKeyExW(parent.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        // A key name too long for an AppId is skipped by moving on to the next index.
        if (result == ERROR_MORE_DATA)
            continue;
        // Includes ERROR_NO_MORE_ITEMS: the list ended without a match.
        if (result != ERROR_SUCCESS)
            return false;
        HKEY child = nullptr;
        if (RegOpenKeyExW(parent.Get(), name, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &child) != ERROR_SUCCESS)
            continue;
        RegKey key(child);
        char recorded[MAX_PATH];
        // valueName picks which recorded path is compared, such as kRecordFolder or kRecordStore.
        ReadValue(key.Get(), valueName, recorded, MAX_PATH);
        if (recorded[0] && SameFolder(recorded, folder) && FromWide(name, appId, kAppIdSize) &&
            ReadRecordFrom(key.Get(), scope, record))
            return true;
    }
}

bool StoreFolderPath(InstallScope scope, const char* appId, char* folder)
{
    char base[MAX_PATH];
    char below[MAX_PATH];
    // base is reused for the AppId level. The final join with an empty name gives the trailing "\"
    // that kRecordStore keeps.
    return GetShellFolderPath(scope == SCOPE_PER_USER ? CSIDL_LOCAL_APPDATA : CSIDL_PROGRAM_FILES_COMMON, base) &&
           JoinPath(below, base, kStoreSubfolder) && JoinPath(base, below, appId) && JoinPath(folder, base, "");
}

namespace {

// The store's levels from "Quarrix Setup" on, each created (create) or found. Per machine a
// level must be one only administrators can change, and one made here gets the protected
// access list. refused as for CreateStoreFolder.
bool WalkStoreLevels(InstallScope scope, const char* store, bool create, char* refused)
{
    if (refused)
        refused[0] = '\0';
    // The levels from "Quarrix Setup" on; the shell folder above them exists.
    char path[MAX_PATH];
    strcpy(path, store);
    const size_t length = strlen(path);
    if (length < 2)
        return false;
    // Drops the trailing "\" of the store, so that the three cuts below land on the separators
    // before its last three levels.
    path[length - 1] = '\0';
    char* levels[3];
    // From the end, levels[2] is the separator before the AppId and levels[0] the one before the
    // first shared level. Cutting at all three leaves the shell folder's path.
    for (int i = 2; i >= 0; --i) {
        levels[i] = FindLastChar(path, '\\');
        if (!levels[i])
            return false;
        *levels[i] = '\0';
    }
    for (char* level : levels) {
        *level = '\\';
        const bool exists = FolderExists(path) != 0;
        if (!exists && !create)
            return false;
        // Per user, or when installed folders are not protected, a level only has to exist or be
        // created.
        if (scope == SCOPE_PER_USER || !ProtectsInstalledFolders()) {
            if (!exists && !CreateDirectoryU(path, nullptr))
                return false;
        } else if (!exists) {
            if (!CreateFolderWithAccess(path, kProtectedFolderAccess))
                return false;
        } else if (IsLink(path) || !OnlyAdministratorsCanChangeFolder(path)) {
            if (refused)
                strcpy(refused, path);
            return false;
        }
    }
    return true;
}

}  // namespace

bool CreateStoreFolder(InstallScope scope, const char* store, char* refused)
{
    // Another product's uninstaller removes the shared upper levels once they are empty, and may
    // do so between two levels made here: a failure that refused nothing is tried again.
    char refusedLevel[MAX_PATH];
    // At most three walks. A walk that refused a level is not retried, since trying again would
    // change nothing.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (WalkStoreLevels(scope, store, true, refusedLevel))
            return true;
        if (refusedLevel[0])
            break;
    }
    if (refused)
        strcpy(refused, refusedLevel);
    return false;
}

bool IsTrustedStore(InstallScope scope, const char* store)
{
    // Nothing is created, so this is true only when every level exists and, per machine with
    // protection, passes the same checks.
    return WalkStoreLevels(scope, store, false, nullptr);
}

void RemoveEmptyStore(const char* store)
{
    char level[MAX_PATH];
    strcpy(level, store);
    // The first cut drops the store's trailing "\", so the removals take the AppId folder, then
    // the two levels above it. RemoveDirectoryU fails on a folder that is not empty, which ends
    // the climb.
    for (int up = 0; up < 3; ++up) {
        char* cut = FindLastChar(level, '\\');
        if (!cut)
            return;
        *cut = '\0';
        if (!RemoveDirectoryU(level))
            return;
    }
}

bool NormalizeFolder(char* path)
{
    char normal[MAX_PATH];
    // Checked before the copy into a MAX_PATH buffer.
    if (strlen(path) >= MAX_PATH)
        return false;
    strcpy(normal, path);
    if (!NormalizeFolderText(normal))
        return false;
    // The first level below the root: behind "C:", or behind "\\server\share\".
    size_t start = 3;
    if (normal[1] != ':') {
        // For "\\srv\pub\Tools", share is the "\" at 5 and end the one at 9, so start is 10. A
        // bare "\\srv\pub" leaves start at the end, and no level is looked up.
        const char* share = FindFirstChar(normal + 2, '\\');
        const char* end = share ? FindFirstChar(const_cast<char*>(share) + 1, '\\') : nullptr;
        start = end ? static_cast<size_t>(end - normal) + 1 : strlen(normal);
    }
    // Level by level, as long as the levels exist.
    while (start < strlen(normal)) {
        char* end = FindFirstChar(normal + start, '\\');
        char rest[MAX_PATH] = "";
        if (end) {
            strcpy(rest, end);
            *end = '\0';
        }
        // The path is cut after the current level, so that level is the one replaced by its name
        // on disk.
        const bool found = UseNameOnDisk(normal, start);
        // A name on disk may be longer than the text it replaces, as a long name is longer than
        // its short form.
        if (strlen(normal) + strlen(rest) >= MAX_PATH)
            return false;
        strcat(normal, rest);
        // Levels below the first missing one keep their text as given.
        if (!found || !rest[0])
            break;
        // The index just past the "\" that begins rest, recomputed because the replaced level may
        // have changed length.
        start = strlen(normal) - strlen(rest) + 1;
    }
    strcpy(path, normal);
    return true;
}

bool SameFolder(const char* a, const char* b)
{
    WCHAR left[MAX_PATH];
    WCHAR right[MAX_PATH];
    if (!ToWide(a, left, MAX_PATH) || !ToWide(b, right, MAX_PATH))
        return false;
    // Unlike SameFolderText, this compares case beyond ASCII letters, under the invariant locale.
    return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, left, -1, right, -1) == CSTR_EQUAL;
}

bool CheckedFile::AsLogText()
{
    if (!m_text)
        return false;
    unsigned long size = m_size;
    m_text = LogTextAsUtf8(m_text, &size);
    // The size follows the converted text, and is 0 when there is none.
    m_size = m_text ? size : 0;
    return m_text != nullptr;
}

bool CheckedFile::AsCatalogueText()
{
    // Only text starting with the bytes FF FE, UTF-16 little endian with its mark, is converted
    // here; anything else goes the log's way.
    if (!m_text || m_size < 2 || static_cast<unsigned char>(m_text[0]) != 0xFF || static_cast<unsigned char>(m_text[1]) != 0xFE)
        return AsLogText();
    // An odd last byte is dropped.
    const size_t units = (m_size - 2) / 2;
    char16_t* wide = static_cast<char16_t*>(malloc((units + 1) * sizeof(char16_t)));
    char* utf8 = nullptr;
    size_t needed = 0;
    if (wide) {
        // Copied out of m_text so that the UTF-16 text is terminated and starts on an even
        // address.
        memcpy(wide, m_text + 2, units * sizeof(char16_t));
        wide[units] = u'\0';
        // The first call only measures. needed includes the terminator, hence needed - 1 as the
        // size below.
        needed = Utf16ToUtf8(wide, nullptr, 0);
        utf8 = static_cast<char*>(malloc(needed));
        if (utf8)
            Utf16ToUtf8(wide, utf8, needed);
        free(wide);
    }
    // The original bytes are freed in every case; if an allocation failed, m_text stays null and
    // the call returns false.
    free(m_text);
    m_text = utf8;
    m_size = utf8 ? static_cast<DWORD>(needed - 1) : 0;
    return m_text != nullptr;
}

CheckedFile::Outcome CheckedFile::Read(const char* path, const char* recorded)
{
    free(m_text);
    m_text = nullptr;
    m_size = 0;
    FileHandle file(CreateFileU(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.IsOpen())
        return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND ? MISSING : UNREADABLE;
    const DWORD size = GetFileSize(file.Get(), nullptr);
    // Files over 256 MiB are not read.
    if (size == INVALID_FILE_SIZE || size > 256 * 1024 * 1024)
        return UNREADABLE;
    // One extra byte for a terminator, so the contents can also be used as text.
    m_text = static_cast<char*>(malloc(size + 1));
    DWORD read = 0;
    if (!m_text || !ReadFile(file.Get(), m_text, size, &read, nullptr) || read != size) {
        free(m_text);
        m_text = nullptr;
        return UNREADABLE;
    }
    m_text[size] = '\0';
    m_size = size;
    uint8_t digest[SHA256_DIGEST_SIZE];
    // The digest covers the exact bytes read, before any conversion by AsLogText or
    // AsCatalogueText.
    Sha256(m_text, size, digest);
    return DigestMatchesRecord(digest, recorded) ? MATCHES : DIFFERS;
}

void DigestText(const void* data, size_t size, char* hex)
{
    uint8_t digest[SHA256_DIGEST_SIZE];
    Sha256(data, size, digest);
    Sha256ToHex(digest, hex);
}

bool DigestOfFile(const char* path, char* hex)
{
    CheckedFile file;
    // The outcome is not used; what matters is whether the bytes were read.
    file.Read(path, "");
    if (!file.Text())
        return false;
    DigestText(file.Text(), file.Size(), hex);
    return true;
}
