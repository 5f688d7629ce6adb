#include "uninstall/installation_store.h"

#include <shlobj.h>
#include <stddef.h>
#include <string.h>

#include "common/folder_security.h"
#include "common/path_helpers.h"
#include "common/sha256.h"
#include "common/trust_rules.h"
#include "common/wide_calls.h"
#include "common/win_owners.h"
#include "project/placeholders.h"
#include "uninstall/uninstall_logger.h"

namespace {

// Wide text of a UTF-8 string into wide (size characters); false when it does not fit.
bool ToWide(const char* text, WCHAR* wide, int size)
{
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
    DWORD bytes = sizeof wide - sizeof(WCHAR);
    if (!ToWide(name, wideName, 64) ||
        RegQueryValueExW(key, wideName, nullptr, &type, reinterpret_cast<BYTE*>(wide), &bytes) != ERROR_SUCCESS ||
        type != REG_SZ)
        return;
    wide[bytes / sizeof(WCHAR)] = L'\0';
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
    int size;
} kTextValues[] = {
    {kRecordFolder, offsetof(InstallationRecord, folder), MAX_PATH},
    {kRecordVersion, offsetof(InstallationRecord, version), kVersionSize},
    {kRecordArchitecture, offsetof(InstallationRecord, architecture), 8},
    {kRecordStore, offsetof(InstallationRecord, store), MAX_PATH},
    {kRecordLanguage, offsetof(InstallationRecord, language), 32},
    {kRecordTasks, offsetof(InstallationRecord, tasks), MAX_PATH},
    {kRecordLogDigest, offsetof(InstallationRecord, logDigest), kDigestTextSize},
    {kRecordCatalogueDigest, offsetof(InstallationRecord, catalogueDigest), kDigestTextSize},
    {kRecordUninstallerDigest, offsetof(InstallationRecord, uninstallerDigest), kDigestTextSize},
};

char* Field(InstallationRecord* record, size_t offset)
{
    return reinterpret_cast<char*>(record) + offset;
}

bool ReadRecordFrom(HKEY key, InstallScope scope, InstallationRecord* record)
{
    memset(record, 0, sizeof *record);
    for (const auto& value : kTextValues)
        ReadValue(key, value.name, Field(record, value.offset), value.size);
    record->scope = scope;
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
    HANDLE search = FindFirstFileW(wide, &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    // The name in the room the wide path took, then in place when it fits.
    char* name = reinterpret_cast<char*>(wide);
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
    InstallationRecord copy = record;
    for (const auto& value : kTextValues) {
        if (!WriteValue(key.Get(), value.name, Field(&copy, value.offset)))
            return false;
    }
    return WriteValue(key.Get(), kRecordScope, kScopeNames[record.scope == SCOPE_PER_USER ? 1 : 0]);
}

void DeleteInstallationRecord(InstallScope scope, const char* appId)
{
    RegKey parent(OpenRecordKey(scope, nullptr, KEY_ALL_ACCESS, false));
    WCHAR name[kAppIdSize];
    if (parent.IsOpen() && ToWide(appId, name, kAppIdSize))
        RegDeleteKeyW(parent.Get(), name);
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
        if (result == ERROR_MORE_DATA)
            continue;
        if (result != ERROR_SUCCESS)
            return false;
        HKEY child = nullptr;
        if (RegOpenKeyExW(parent.Get(), name, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &child) != ERROR_SUCCESS)
            continue;
        RegKey key(child);
        char recorded[MAX_PATH];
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
    return GetShellFolderPath(scope == SCOPE_PER_USER ? CSIDL_LOCAL_APPDATA : CSIDL_PROGRAM_FILES_COMMON, base) &&
           JoinPath(below, base, kStoreSubfolder) && JoinPath(base, below, appId) && JoinPath(folder, base, "");
}

bool CreateStoreFolder(InstallScope scope, const char* store, char* refused)
{
    if (refused)
        refused[0] = '\0';
    // The levels from "Quarrix Setup" on; the shell folder above them exists.
    char path[MAX_PATH];
    strcpy(path, store);
    const size_t length = strlen(path);
    if (length < 2)
        return false;
    path[length - 1] = '\0';
    char* levels[3];
    for (int i = 2; i >= 0; --i) {
        levels[i] = FindLastChar(path, '\\');
        if (!levels[i])
            return false;
        *levels[i] = '\0';
    }
    for (char* level : levels) {
        *level = '\\';
        const bool exists = FolderExists(path) != 0;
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

bool NormalizeFolder(char* path)
{
    char normal[MAX_PATH];
    if (strlen(path) >= MAX_PATH)
        return false;
    strcpy(normal, path);
    if (!NormalizeFolderText(normal))
        return false;
    // The first level below the root: behind "C:", or behind "\\server\share\".
    size_t start = 3;
    if (normal[1] != ':') {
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
        const bool found = UseNameOnDisk(normal, start);
        if (strlen(normal) + strlen(rest) >= MAX_PATH)
            return false;
        strcat(normal, rest);
        if (!found || !rest[0])
            break;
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
    return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, left, -1, right, -1) == CSTR_EQUAL;
}

bool CheckedFile::AsLogText()
{
    if (!m_text)
        return false;
    unsigned long size = m_size;
    m_text = LogTextAsUtf8(m_text, &size);
    m_size = m_text ? size : 0;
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
    if (size == INVALID_FILE_SIZE || size > 256 * 1024 * 1024)
        return UNREADABLE;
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
    file.Read(path, "");
    if (!file.Text())
        return false;
    DigestText(file.Text(), file.Size(), hex);
    return true;
}
