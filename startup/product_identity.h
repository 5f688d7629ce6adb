// The product's identity as this run knows it ([Global] AppId, AppVersion, AllowDowngrade), and
// the installation of it that the run finds: the record of its scope, or an installation made
// before records existed, adopted into one (docs/upgrades.md).
#pragma once

#include <windows.h>

#include "uninstall/installation_store.h"

extern char g_appId[kAppIdSize];
// Empty when the project names no AppVersion.
extern char g_appVersion[kVersionSize];

// What the run found installed. found false: nothing, the run installs afresh (a record whose
// folder is gone still has its log carried forward).
struct InstalledProduct {
    bool found;
    // The installation's record: read from the registry (its store set), or made up for an
    // adopted one (its store empty, its version unknown).
    InstallationRecord record;
    // An installation made before records: the digests recorded under Uninstall Data by the
    // log's path, which go once the record takes over.
    bool adopted;
    // The earlier Uninstall.log that the finish carries forward, and the digest it must match.
    char logPath[MAX_PATH];
    char logDigest[kDigestTextSize];
};
extern InstalledProduct g_installed;

// Reads AppId (or its default from ApplicationName, which must be set already), AppVersion and
// AllowDowngrade; throws QVE_REPORTED after the message when AppId or AppVersion is not valid.
void ReadProductIdentity();

// Finds the installation of this product in the run's scope (g_installScope), once the scope is
// known: its record, else an installation made by an earlier version of the setup program.
// Throws QVE_REPORTED after the message when the product is installed for the other scope, or
// when a newer version is installed and the project does not allow replacing it.
void FindInstalledProduct();

// True when the product may be installed into destination (NormalizeFolder's form): nothing is
// installed, or it is installed there. Otherwise tells the user (owner: the wizard, or null)
// that it is installed elsewhere, and returns false.
bool AcceptsInstalledFolder(HWND owner, const char* destination);

// What the destination page adds to its text about the installation found: a heap string, or
// null when nothing is installed.
char* InstalledProductNote();
