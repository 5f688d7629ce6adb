// Access lists for the folders an elevated run creates or relies on, read back and judged by the
// rules of common/trust_rules.h.
#pragma once

#include <windows.h>

// True when the process holds administrator rights (asked once; in the test image, the
// kAsInvokerHook of common/test_hooks.h is read then and denies them). Only
// such a run gives what it creates the access lists below: a run without them cannot make
// Administrators the owner, and what it creates is the user's own anyway.
bool IsRunElevated();

// Whether the folders an installation creates get the protected access list, and existing ones
// are judged: only in a run with administrator rights that installs for all users. A per-user
// installation's folders stay its user's own whatever rights the run has, so that its
// uninstaller, which runs without them, can remove them.
bool ProtectsInstalledFolders();
// Called once the run knows whom it installs for.
void SetPerUserInstallation(bool perUser);

// The account of a run with administrator rights as SID text, which the judgements of
// common/trust_rules.h trust as the administrator it is; null in a run without the rights, or
// when it cannot be read.
const char* ElevatedAccount();

// CreateDirectoryA with the access list given as SDDL text (common/trust_rules.h).
BOOL CreateFolderWithAccess(const char* path, const char* sddl);

// The owner and access list of a file or folder as SDDL text, read by name (a link itself, not
// what it points to) or through a handle opened with READ_CONTROL; a heap string the caller
// frees, or null when they cannot be read.
char* ReadAccessText(const char* path);
char* ReadHandleAccessText(HANDLE handle);

// True when only administrators (the run's own account among them) and SYSTEM can change the
// existing folder or what it holds (OnlyAdministratorsCanChange).
bool OnlyAdministratorsCanChangeFolder(const char* path);

// The Windows folder's Temp with its trailing "\" (C:\Windows\Temp\): users may create files and
// folders in it but change, rename or delete none of anyone else's, and only administrators can
// change the folders above it. An elevated run keeps there what a program runs from or what
// runs after it has ended. False when it is missing or a link.
bool GetAdministratorsTempFolder(char* folder);

// A folder of the run's own in the temporary folder, for the copies it extracts and the programs
// it starts: only administrators may open it (a run without the rights gets the user's own
// folder, like the temporary folder itself), and a handle kept open (without delete sharing)
// keeps anyone from renaming it and putting another folder in its place. Removed, when empty,
// by the destructor; a copy that runs from it removes it with its own file.
class PrivateTempFolder {
public:
    PrivateTempFolder();
    ~PrivateTempFolder();
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

    // Creates a new folder below parent (ending in "\"); false when none could be made.
    bool Create(const char* parent);
    // The folder with its trailing "\".
    const char* Path() const { return m_path; }

private:
    char m_path[MAX_PATH];
    HANDLE m_hold;
};
