#include "project/placeholders.h"

#include "common/native_system.h"
#include "common/path_helpers.h"
#include "common/registry_helpers.h"
#include "common/wide_calls.h"
#include "common/win_owners.h"
#include "project/install_scope.h"
#include "project/multibyte.h"
#include "project/placeholder_expansion.h"
#include "startup/globals.h"
#include "translations/translations.h"

#include <windows.h>
#include <shlobj.h>

#include <string.h>

namespace {

// Set on the main thread before the installation thread starts; only read afterwards.
char g_mainDir[MAX_PATH];
char g_sourceDir[MAX_PATH];
char g_sourceDrive[3];
char g_appName[kAppNameSize];
char g_uninstaller[MAX_PATH];
char g_setupTempDir[MAX_PATH];
bool g_personal;

// Copies at most capacity - 1 bytes of text (never half a double-byte character) into target.
void CopyCut(char* target, size_t capacity, const char* text)
{
    size_t length = CutAtCharBoundary(text, strlen(text), capacity - 1);
    memcpy(target, text, length);
    target[length] = '\0';
}

// Folder settings end with a separator; a path too long for the setting is cut so the
// separator still fits.
void SetFolder(char* target, const char* path)
{
    if (path == nullptr) {
        target[0] = '\0';
        return;
    }
    size_t length = strlen(path);
    if (EndsWithPathSeparator(path, length)) {
        CopyCut(target, MAX_PATH, path);
        return;
    }
    CopyCut(target, MAX_PATH - 1, path);
    strcat(target, "\\");
}

int CopySetting(const char* setting, char* value)
{
    strcpy(value, setting);
    return 1;
}

// Program Files as the registry view shows it: the 32-bit view names "Program Files (x86)" on
// 64-bit Windows.
int ProgramFiles(REGSAM view, char* value)
{
    ReadRegString(HKEY_LOCAL_MACHINE, "Software/Microsoft/Windows/CurrentVersion", "ProgramFilesDir",
                  "C:\\Program Files", value, kPlaceholderValueSize, view);
    return 1;
}

int SystemFolder(char* value)
{
    UINT length = GetSystemDirectoryU(value, kPlaceholderValueSize);
    return (length != 0 && length < kPlaceholderValueSize) ? 1 : 0;
}

// A project's own text (%TEXT:KEY%) in the language of the run: the text of KEY in the
// catalogue the run has loaded, "|" a line break as in every catalogue text.
int ProjectText(const char* key, char* value)
{
    HeapString text(g_translations.GetString(key));
    if (!text.Get())
        return 0;
    const size_t length = CutAtCharBoundary(text.Get(), strlen(text.Get()), kProjectTextSize - 1);
    memcpy(value, text.Get(), length);
    value[length] = '\0';
    return 1;
}

int SystemValue(PlaceholderId id, const char* key, char* value, void*)
{
    const UINT size = kPlaceholderValueSize;
    switch (g_personal ? PersonalPlaceholder(id) : id) {
    case PLACEHOLDER_PERCENT:
        return CopySetting("%", value);
    case PLACEHOLDER_PROGRAMFILES:
        return ProgramFiles(RegistryView(NativeTargets()), value);
    case PLACEHOLDER_PROGRAMFILESX86:
        return ProgramFiles(0, value);
    case PLACEHOLDER_WINDOWS: {
        UINT length = GetWindowsDirectoryU(value, size);
        return (length == 0 || length >= size) ? CopySetting("C:\\Windows", value) : 1;
    }
    case PLACEHOLDER_MAINDIR:
        return g_mainDir[0] != '\0' ? CopySetting(g_mainDir, value) : 0;
    case PLACEHOLDER_PROGRAMS:
        return GetShellFolderPath(CSIDL_PROGRAMS, value);
    case PLACEHOLDER_STARTUP:
        return GetShellFolderPath(CSIDL_STARTUP, value);
    // A 64-bit product's %SYSTEM% is the same path, reached with the redirection off
    // (common/native_system.h): the path that 64-bit programs and the user see, not Sysnative.
    case PLACEHOLDER_SYSTEM:
        return SystemFolder(value);
    case PLACEHOLDER_SYSTEMX86: {
        if (!NativeTargets())
            return SystemFolder(value);
        UINT length = GetSystemWow64DirectoryU(value, size);
        return (length != 0 && length < size) ? 1 : 0;
    }
    case PLACEHOLDER_DESKTOP:
        return GetShellFolderPath(CSIDL_DESKTOPDIRECTORY, value);
    case PLACEHOLDER_MYDOCUMENTS:
        return GetShellFolderPath(CSIDL_PERSONAL, value);
    case PLACEHOLDER_TEMP: {
        DWORD length = GetTempPathU(size, value);
        return (length != 0 && length < size) ? 1 : 0;
    }
    case PLACEHOLDER_SOURCEDIR:
        return CopySetting(g_sourceDir, value);
    case PLACEHOLDER_SOURCEDRIVE:
        return CopySetting(g_sourceDrive, value);
    case PLACEHOLDER_APPNAME:
        return CopySetting(g_appName, value);
    case PLACEHOLDER_UNINSTALLER:
        return g_uninstaller[0] != '\0' ? CopySetting(g_uninstaller, value) : 0;
    case PLACEHOLDER_LOCALAPPDATA:
        return GetShellFolderPath(CSIDL_LOCAL_APPDATA, value);
    case PLACEHOLDER_COMMONPROGRAMS:
        return GetShellFolderPath(CSIDL_COMMON_PROGRAMS, value);
    case PLACEHOLDER_COMMONDESKTOP:
        return GetShellFolderPath(CSIDL_COMMON_DESKTOPDIRECTORY, value);
    case PLACEHOLDER_COMMONAPPDATA:
        return GetShellFolderPath(CSIDL_COMMON_APPDATA, value);
    case PLACEHOLDER_SETUPTEMP:
        return g_setupTempDir[0] != '\0' ? CopySetting(g_setupTempDir, value) : 0;
    case PLACEHOLDER_TEXT:
        return ProjectText(key, value);
    case PLACEHOLDER_COUNT:
        break;
    }
    return 0;
}

}  // namespace

char* ExpandPlaceholders(const char* text)
{
    return ExpandPlaceholdersWith(text, SystemValue, nullptr, nullptr);
}

void SetMainDir(const char* path)
{
    SetFolder(g_mainDir, path);
}

void SetSourceDir(const char* path)
{
    SetFolder(g_sourceDir, path);
    g_sourceDrive[0] = '\0';
    if (path != nullptr && path[0] != '\0' && path[1] == ':') {
        g_sourceDrive[0] = path[0];
        g_sourceDrive[1] = ':';
        g_sourceDrive[2] = '\0';
    }
}

void SetUninstallerPath(const char* path)
{
    CopyCut(g_uninstaller, sizeof g_uninstaller, path);
}

void SetAppName(const char* name)
{
    CopyCut(g_appName, sizeof(g_appName), name != nullptr ? name : "");
}

void SetSetupTempDir(const char* path)
{
    SetFolder(g_setupTempDir, path);
}

bool IsInSetupTempDir(const char* path)
{
    return g_setupTempDir[0] != '\0' && IsPathWithin(path, g_setupTempDir);
}

void SetPersonalInstallation(bool personal)
{
    g_personal = personal;
}

bool IsPersonalInstallation()
{
    return g_personal;
}

void PersonalizeRegistryLine(char* line)
{
    if (g_personal)
        MoveMachineRootToUser(line);
}

int GetShellFolderPath(int csidl, char* buffer)
{
    LPITEMIDLIST list = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &list)) || list == nullptr) {
        return 0;
    }
    int result = SHGetPathFromIDListU(list, buffer) ? 1 : 0;
    IMalloc* allocator = nullptr;
    if (SUCCEEDED(SHGetMalloc(&allocator)) && allocator != nullptr) {
        allocator->Free(list);
        allocator->Release();
    }
    return result;
}
