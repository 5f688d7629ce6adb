// The uninstall data of an installation laid out as an installer's finish leaves them, for tests
// that make an installation by hand: the store's Uninstall.exe, Translations.ini and
// Uninstall.log, and the installation's record with their digests.
#pragma once

#include <string>

#include "project/install_scope.h"

namespace testing_support {

// The store of appId in scope, with its trailing backslash.
std::string StoreOf(const std::string& appId, InstallScope scope = SCOPE_PER_MACHINE);

// Writes the store's three files (a file whose text is empty is left out) and records appId as
// installed in folder, with the digests of what the store holds then. uninstaller: the bytes of
// Uninstall.exe.
bool RecordInstallation(const std::string& appId, const std::string& folder, const std::string& uninstaller,
                        const std::string& catalogue, const std::string& log, InstallScope scope = SCOPE_PER_MACHINE);

// The record's digests taken again over what the store holds now, as an administrator who
// changed the store's files would record them.
bool RecordStoreDigests(const std::string& appId, InstallScope scope = SCOPE_PER_MACHINE);

// The record names folder as the installation's folder from now on, and its digests are taken
// again over what the store holds (an installation moved by hand, with its log rewritten).
bool MoveRecordedFolder(const std::string& appId, const std::string& folder, InstallScope scope = SCOPE_PER_MACHINE);

// The record and the store of appId gone.
void ForgetInstallation(const std::string& appId, InstallScope scope = SCOPE_PER_MACHINE);

// The store of the installation recorded in folder, per machine or per user (with its trailing
// backslash); "" when no record names the folder.
std::string StoreOfFolder(const std::string& folder);

// The record's value (kRecordFolder, kRecordVersion, ...); "" when there is no record.
std::string RecordValue(const std::string& appId, const char* valueName, InstallScope scope = SCOPE_PER_MACHINE);

}  // namespace testing_support
