#include "startup/product_identity.h"

#include <string.h>

#include "common/path_helpers.h"
#include "common/registry_helpers.h"
#include "common/run_log.h"
#include "common/unicode_text.h"
#include "common/wide_calls.h"
#include "common/win_owners.h"
#include "project/architecture.h"
#include "project/file_parser.h"
#include "project/placeholders.h"
#include "startup/error_reporting.h"
#include "startup/globals.h"
#include "startup/installer_run.h"
#include "translations/safe_format.h"
#include "translations/translations.h"
#include "wizard/wizard_controls.h"

char g_appId[kAppIdSize];
char g_appVersion[kVersionSize];
InstalledProduct g_installed;

namespace {

// Where the setup program before records kept the digests of Uninstall.log and Translations.ini,
// each under the file's full path (docs/security.md).
const char kEarlierDigestKey[] = "SOFTWARE/Quarrix Setup/Uninstall Data";
const char kLogName[] = "\\Uninstall.log";

bool g_allowDowngrade;

HKEY ScopeRoot(InstallScope scope)
{
    return scope == SCOPE_PER_USER ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

[[noreturn]] void Refuse(const char* key, const char* const* args, int argCount)
{
    ShowFormattedCatalogError(key, args, argCount);
    throw QVE_REPORTED;
}

// The AppId that an earlier version of the setup program would have known the installation by:
// the default from the product name its catalogue copy recorded, in the checked read of it.
bool IsSameProduct(const CheckedFile& catalogue)
{
    char name[256];
    CatalogueTextValue(catalogue.Text(), catalogue.Size(), kProductSection, kProductNameKey, name, sizeof name);
    char appId[kAppIdSize];
    return name[0] && DefaultAppId(name, appId) && SameFolderText(appId, g_appId);
}

// An installation of this product made before records: a log whose digest lies under
// Uninstall Data by its path, in a folder that still holds it and a catalogue copy that matches
// its own digest and names this product.
bool FindEarlierInstallation(InstallScope scope)
{
    RegKey key(OpenKeyPath(ScopeRoot(scope), kEarlierDigestKey, KEY_QUERY_VALUE));
    if (!key.IsOpen())
        return false;
    char name[MAX_PATH];
    char digest[kDigestTextSize];
    for (DWORD index = 0;; ++index) {
        DWORD nameSize = sizeof name;
        DWORD digestSize = sizeof digest;
        DWORD type = 0;
        const LONG result = RegEnumValueU(key.Get(), index, name, &nameSize, nullptr, &type,
                                          reinterpret_cast<BYTE*>(digest), &digestSize);
        if (result == ERROR_MORE_DATA)
            continue;
        if (result != ERROR_SUCCESS)
            return false;
        const size_t length = strlen(name);
        if (type != REG_SZ || length <= sizeof kLogName - 1 ||
            CompareFolded(name + length - (sizeof kLogName - 1), kLogName) != 0)
            continue;
        digest[kDigestTextSize - 1] = '\0';
        char catalogue[MAX_PATH];
        char folder[MAX_PATH];
        strcpy(folder, name);
        folder[length - (sizeof kLogName - 1)] = '\0';
        char catalogueDigest[kDigestTextSize];
        if (!JoinPath(catalogue, folder, "Translations.ini") ||
            !ReadRegString(ScopeRoot(scope), kEarlierDigestKey, catalogue, "", catalogueDigest, sizeof catalogueDigest))
            continue;
        CheckedFile checked;
        if (checked.Read(catalogue, catalogueDigest) != CheckedFile::MATCHES || !checked.AsCatalogueText() ||
            !IsSameProduct(checked) ||
            !NormalizeFolder(folder))
            continue;
        InstallationRecord& record = g_installed.record;
        memset(&record, 0, sizeof record);
        strcpy(record.folder, folder);
        record.scope = scope;
        strcpy(g_installed.logPath, name);
        strcpy(g_installed.logDigest, digest);
        g_installed.adopted = true;
        LogRunEvent("Found an installation made by an earlier version of Setup: ", folder);
        return true;
    }
}

bool FindInstallation(InstallScope scope)
{
    memset(&g_installed, 0, sizeof g_installed);
    if (ReadInstallationRecord(scope, g_appId, &g_installed.record)) {
        // Its uninstall data are carried forward even when its folder was deleted by hand: the
        // uninstallation then also removes what that installation put elsewhere.
        JoinPath(g_installed.logPath, g_installed.record.store, kStoreLog);
        strcpy(g_installed.logDigest, g_installed.record.logDigest);
        g_installed.found = FolderExists(g_installed.record.folder) != 0;
        if (!g_installed.found)
            LogRunEvent("The recorded installation folder is gone: ", g_installed.record.folder);
        return g_installed.found;
    }
    g_installed.found = FindEarlierInstallation(scope);
    return g_installed.found;
}

}  // namespace

void ReadProductIdentity()
{
    g_fileParser.GetValue("Global", "AppId", "", g_appId, sizeof g_appId);
    if (g_fileParser.GetValueLine("Global", "AppId") < 0) {
        char name[256];
        g_fileParser.GetValue("Global", "ApplicationName", "", name, sizeof name);
        DefaultAppId(name, g_appId);
    }
    if (!IsValidAppId(g_appId))
        Refuse("INVALID_APP_ID", nullptr, 0);
    g_fileParser.GetValue("Global", "AppVersion", "", g_appVersion, sizeof g_appVersion);
    if (g_appVersion[0] && !IsValidVersion(g_appVersion))
        Refuse("INVALID_APP_VERSION", nullptr, 0);
    char flag[6];
    g_fileParser.GetValue("Global", "AllowDowngrade", "FALSE", flag, sizeof flag);
    g_allowDowngrade = strcmp(flag, "TRUE") == 0;
    LogRunEvent("Product: ", g_appId);
}

void FindInstalledProduct()
{
    // The same product for the other scope: two copies, each owning half of what they share
    // (shortcuts, file types, the Add/Remove Programs entry), would undo each other.
    const InstallScope other = g_installScope == SCOPE_PER_USER ? SCOPE_PER_MACHINE : SCOPE_PER_USER;
    if (FindInstallation(other)) {
        const char* args[] = {g_installed.record.folder};
        Refuse(other == SCOPE_PER_MACHINE ? "INSTALLED_FOR_ALL_USERS" : "INSTALLED_FOR_CURRENT_USER", args, 1);
    }
    if (!FindInstallation(g_installScope))
        return;
    const InstallationRecord& record = g_installed.record;
    LogRunEvent("Installed in ", record.folder);
    if (record.version[0]) {
        LogRunEvent("Installed version: ", record.version);
        if (g_appVersion[0] && IsValidVersion(record.version) && CompareVersions(g_appVersion, record.version) < 0 &&
            !g_allowDowngrade) {
            const char* args[] = {record.version, g_appVersion};
            Refuse("NEWER_VERSION_INSTALLED", args, 2);
        }
    }
}

bool AcceptsInstalledFolder(HWND owner, const char* destination)
{
    if (!g_installed.found || SameFolder(g_installed.record.folder, destination))
        return true;
    LogRunEvent("Refused, as the product is installed in another folder: ", destination);
    const char* args[] = {g_installed.record.folder};
    HeapString format(g_translations.GetString("INSTALLED_IN_OTHER_FOLDER"));
    char text[1024];
    FormatCatalogText(text, sizeof text, format.Get() ? format.Get() : "", args, 1);
    HeapString caption(g_translations.GetString("ERROR"));
    RunMessageBox(owner, text, caption.Get(), MB_ICONINFORMATION);
    return false;
}

char* InstalledProductNote()
{
    if (!g_installed.found)
        return nullptr;
    const char* version = g_installed.record.version;
    if (!version[0])
        return ExpandedCatalogText("INSTALLATION_FOUND");
    if (g_appVersion[0] && IsValidVersion(version) && CompareVersions(g_appVersion, version) == 0)
        return ExpandedCatalogText("REINSTALL_FOUND");
    HeapString format(g_translations.GetString("UPGRADE_FOUND"));
    const size_t size = (format.Get() ? strlen(format.Get()) : 0) + strlen(version) + 1;
    char* text = static_cast<char*>(malloc(size));
    if (text)
        FormatCatalogText(text, size, format.Get() ? format.Get() : "", &version, 1);
    return text;
}
