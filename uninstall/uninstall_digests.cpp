#include "uninstall/uninstall_digests.h"

#include <windows.h>

#include "common/registry_helpers.h"
#include "common/run_log.h"
#include "common/sha256.h"
#include "common/trust_rules.h"
#include "common/win_owners.h"
#include "startup/error_reporting.h"

namespace {

const char kDigestKey[] = "SOFTWARE/Quarrix Setup/Uninstall Data";

const char kUntrustedFile[] =
    "Uninstall cannot continue.\n\n%s\n\nis not the file that Setup wrote when this program was "
    "installed, or Setup never recorded it. Someone may have changed it, so nothing has been "
    "removed. Ask your administrator to reinstall the program and then uninstall it.";

// A file's record is named by its full path in its long form: the uninstaller may be started
// under a short name ("C:\PROGRA~1\..."), and value names ignore case.
void DigestValueName(const char* path, char* name)
{
    DWORD length = GetLongPathNameA(path, name, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        lstrcpynA(name, path, MAX_PATH);
}

// The digest of the file as it stands, and the name of its record; nobody may write to the
// file while it is read.
bool DigestOfFile(const char* path, uint8_t digest[SHA256_DIGEST_SIZE], char* name)
{
    DigestValueName(path, name);
    FileHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen())
        return false;
    CSha256 sha;
    char buffer[1024];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr))
            return false;
        if (read == 0)
            break;
        sha.Update(buffer, read);
    }
    sha.Finish(digest);
    return true;
}

bool RecordDigest(const char* path)
{
    uint8_t digest[SHA256_DIGEST_SIZE];
    char name[MAX_PATH];
    if (!DigestOfFile(path, digest, name))
        return false;
    char hex[SHA256_HEX_SIZE];
    Sha256ToHex(digest, hex);
    LogRunEvent("Recorded the digest of ", name);
    return WriteRegString(HKEY_LOCAL_MACHINE, kDigestKey, name, hex) != 0;
}

// A file that is not there steers nothing: a missing log undoes nothing (the uninstaller says
// so), a missing catalogue shows the keys.
bool MatchesRecord(const char* path)
{
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND)
        return true;
    uint8_t digest[SHA256_DIGEST_SIZE];
    char name[MAX_PATH];
    if (!DigestOfFile(path, digest, name))
        return false;
    char recorded[SHA256_HEX_SIZE];
    ReadRegString(HKEY_LOCAL_MACHINE, kDigestKey, name, "", recorded, sizeof recorded);
    return DigestMatchesRecord(digest, recorded);
}

}  // namespace

bool RecordUninstallDigests(const char* logPath, const char* cataloguePath)
{
    if (RecordDigest(logPath) && RecordDigest(cataloguePath))
        return true;
    ForgetUninstallDigests(logPath, cataloguePath);
    return false;
}

bool CheckUninstallDigests(const char* logPath, const char* cataloguePath)
{
    const char* const paths[] = {logPath, cataloguePath};
    for (const char* path : paths) {
        if (!MatchesRecord(path)) {
            ShowFixedFormattedError(NULL, kUntrustedFile, &path, 1, MB_ICONERROR);
            return false;
        }
    }
    return true;
}

void ForgetUninstallDigests(const char* logPath, const char* cataloguePath)
{
    RegKey key(OpenKeyPath(HKEY_LOCAL_MACHINE, kDigestKey, KEY_SET_VALUE));
    if (!key.IsOpen())
        return;
    const char* const paths[] = {logPath, cataloguePath};
    for (const char* path : paths) {
        char name[MAX_PATH];
        DigestValueName(path, name);
        RegDeleteValueA(key.Get(), name);
    }
}
