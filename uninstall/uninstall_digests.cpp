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

HKEY DigestRoot(InstallScope scope)
{
    return scope == SCOPE_PER_USER ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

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

bool RecordDigest(const char* path, InstallScope scope)
{
    uint8_t digest[SHA256_DIGEST_SIZE];
    char name[MAX_PATH];
    if (!DigestOfFile(path, digest, name))
        return false;
    char hex[SHA256_HEX_SIZE];
    Sha256ToHex(digest, hex);
    LogRunEvent("Recorded the digest of ", name);
    return WriteRegString(DigestRoot(scope), kDigestKey, name, hex) != 0;
}

// A file that is not there steers nothing: a missing log undoes nothing (the uninstaller says
// so), a missing catalogue shows the keys.
bool MatchesRecord(const char* path, InstallScope scope)
{
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND)
        return true;
    uint8_t digest[SHA256_DIGEST_SIZE];
    char name[MAX_PATH];
    if (!DigestOfFile(path, digest, name))
        return false;
    char recorded[SHA256_HEX_SIZE];
    ReadRegString(DigestRoot(scope), kDigestKey, name, "", recorded, sizeof recorded);
    return DigestMatchesRecord(digest, recorded);
}

}  // namespace

bool RecordUninstallDigests(const char* logPath, const char* cataloguePath, InstallScope scope)
{
    if (RecordDigest(logPath, scope) && RecordDigest(cataloguePath, scope))
        return true;
    ForgetUninstallDigests(logPath, cataloguePath, scope);
    return false;
}

bool MatchesUninstallDigest(const char* path, InstallScope scope)
{
    return MatchesRecord(path, scope);
}

InstallScope RecordedInstallScope(const char* logPath)
{
    char name[MAX_PATH];
    DigestValueName(logPath, name);
    char recorded[SHA256_HEX_SIZE];
    ReadRegString(HKEY_LOCAL_MACHINE, kDigestKey, name, "", recorded, sizeof recorded);
    if (recorded[0])
        return SCOPE_PER_MACHINE;
    ReadRegString(HKEY_CURRENT_USER, kDigestKey, name, "", recorded, sizeof recorded);
    return recorded[0] ? SCOPE_PER_USER : SCOPE_PER_MACHINE;
}

bool CheckUninstallDigests(const char* logPath, const char* cataloguePath, InstallScope scope)
{
    const char* const paths[] = {logPath, cataloguePath};
    for (const char* path : paths) {
        if (!MatchesRecord(path, scope)) {
            ShowFixedFormattedError(NULL, kUntrustedFile, &path, 1, MB_ICONERROR);
            return false;
        }
    }
    return true;
}

void ForgetUninstallDigests(const char* logPath, const char* cataloguePath, InstallScope scope)
{
    RegKey key(OpenKeyPath(DigestRoot(scope), kDigestKey, KEY_SET_VALUE));
    if (!key.IsOpen())
        return;
    const char* const paths[] = {logPath, cataloguePath};
    for (const char* path : paths) {
        char name[MAX_PATH];
        DigestValueName(path, name);
        RegDeleteValueA(key.Get(), name);
    }
}
