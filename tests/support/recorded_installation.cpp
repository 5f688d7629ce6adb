/*
 * Lays out an installation's uninstall data by hand through the installation store's functions.
 * RecordInstallation writes the store's files and a record without digests, and RecordStoreDigests
 * then reads that record back and writes it again with the digests of the files as they stand.
 * MoveRecordedFolder and RecordStoreDigests each read, change and rewrite the whole record, so the
 * record must exist first. StoreOfFolder and RecordValue only read records, and ForgetInstallation
 * removes both the store and the record.
 */
#include "support/recorded_installation.h"

#include <windows.h>

#include <cstring>

#include "support/test_files.h"
#include "uninstall/installation_store.h"

namespace testing_support {

namespace {

bool ReadRecord(const std::string& appId, InstallScope scope, InstallationRecord* record)
{
    return ReadInstallationRecord(scope, appId.c_str(), record);
}

}  // namespace

std::string StoreOf(const std::string& appId, InstallScope scope)
{
    char store[MAX_PATH];
    // A failing lookup gives "", which callers test before using the store as a path prefix.
    return StoreFolderPath(scope, appId.c_str(), store) ? store : "";
}

bool RecordInstallation(const std::string& appId, const std::string& folder, const std::string& uninstaller,
                        const std::string& catalogue, const std::string& log, InstallScope scope)
{
    const std::string store = StoreOf(appId, scope);
    // The store's folder must exist before its files are written; a failure here returns false
    // before any record is written.
    if (store.empty() || !CreateStoreFolder(scope, store.c_str()))
        return false;
    const struct {
        const char* name;
        const std::string& text;
    } files[] = {{kStoreUninstaller, uninstaller}, {kStoreCatalogue, catalogue}, {kStoreLog, log}};
    // Each old file is deleted first, so a file left out does not survive from an earlier
    // recording: an empty log leaves no Uninstall.log even if one was there.
    for (const auto& file : files) {
        DeleteFileA((store + file.name).c_str());
        if (!file.text.empty() && !WriteWholeFile(store + file.name, file.text))
            return false;
    }
    // Zeroed, so the fields not set here (version, language, digests) are empty strings until
    // RecordStoreDigests fills the digests.
    InstallationRecord record = {};
    std::strcpy(record.folder, folder.c_str());
    record.scope = scope;
    std::strcpy(record.architecture, "x86");
    std::strcpy(record.store, store.c_str());
    // The record is written twice, first without digests and then by RecordStoreDigests with them;
    // false if either write fails.
    return WriteInstallationRecord(appId.c_str(), record) && RecordStoreDigests(appId, scope);
}

bool RecordStoreDigests(const std::string& appId, InstallScope scope)
{
    InstallationRecord record;
    if (!ReadRecord(appId, scope, &record))
        return false;
    const std::string store = record.store;
    const struct {
        const char* name;
        char* digest;
    } files[] = {{kStoreUninstaller, record.uninstallerDigest},
                 {kStoreCatalogue, record.catalogueDigest},
                 {kStoreLog, record.logDigest}};
    for (const auto& file : files) {
        // A file that cannot be digested, such as one left out, gets an empty digest rather than
        // keeping an earlier one.
        if (!DigestOfFile((store + file.name).c_str(), file.digest))
            file.digest[0] = '\0';
    }
    return WriteInstallationRecord(appId.c_str(), record);
}

bool MoveRecordedFolder(const std::string& appId, const std::string& folder, InstallScope scope)
{
    InstallationRecord record;
    // A folder of sizeof record.folder characters or more is refused, since the terminating null
    // must fit too.
    if (!ReadRecord(appId, scope, &record) || folder.size() >= sizeof record.folder)
        return false;
    std::strcpy(record.folder, folder.c_str());
    return WriteInstallationRecord(appId.c_str(), record) && RecordStoreDigests(appId, scope);
}

void ForgetInstallation(const std::string& appId, InstallScope scope)
{
    const std::string store = StoreOf(appId, scope);
    if (!store.empty())
        RemoveTree(store);
    // The record is deleted even when no store path was found.
    DeleteInstallationRecord(scope, appId.c_str());
}

std::string StoreOfFolder(const std::string& folder)
{
    char appId[kAppIdSize];
    InstallationRecord record;
    // Per-machine records are searched first, so a folder recorded in both scopes gives the
    // per-machine store.
    for (InstallScope scope : {SCOPE_PER_MACHINE, SCOPE_PER_USER}) {
        if (FindInstallationRecord(scope, kRecordFolder, folder.c_str(), appId, &record))
            return record.store;
    }
    return "";
}

std::string RecordValue(const std::string& appId, const char* valueName, InstallScope scope)
{
    InstallationRecord record;
    if (!ReadRecord(appId, scope, &record))
        return "";
    const struct {
        const char* name;
        const char* value;
    } values[] = {{kRecordFolder, record.folder},   {kRecordVersion, record.version},
                  {kRecordStore, record.store},     {kRecordArchitecture, record.architecture},
                  {kRecordLogDigest, record.logDigest}, {kRecordLanguage, record.language}};
    // Only these six names are known; any other name, such as the uninstaller's or catalogue's
    // digest, gives "" just as a missing record does.
    for (const auto& value : values) {
        if (std::strcmp(value.name, valueName) == 0)
            return value.value;
    }
    return "";
}

}  // namespace testing_support
