#include "common/registry_helpers.h"

#include <shlobj.h>
#include <stdlib.h>
#include <string.h>

#include "common/path_helpers.h"
#include "common/path_rules.h"
#include "common/wide_calls.h"

namespace {

// A key name holds at most 255 UTF-16 units, and each may take three bytes in UTF-8; the system
// reports the longest subkey name in units, so that size cannot be used.
const DWORD kLongestKeyNameBytes = 255 * 3;

enum LevelAction { kOpenLevel, kCreateLevel, kOpenOrCreateLevel };

HKEY OpenLevel(HKEY parent, const char* name, REGSAM access, LevelAction action)
{
    HKEY key = nullptr;
    if (action != kCreateLevel && RegOpenKeyExU(parent, name, 0, access, &key) == ERROR_SUCCESS)
        return key;
    if (action != kOpenLevel &&
        RegCreateKeyExU(parent, name, 0, nullptr, 0, access, nullptr, &key, nullptr) == ERROR_SUCCESS)
        return key;
    return nullptr;
}

// path is a private copy: each call cuts its first level off, opens it, and hands the rest to
// the next call with that level as the root. Intermediate keys are closed on the way back.
HKEY WalkLevels(HKEY root, char* path, REGSAM access, LevelAction action)
{
    char* rest = FindFirstChar(path, '/');
    if (rest)
        *rest++ = '\0';
    HKEY key = OpenLevel(root, path, access, action);
    if (!key || !rest || !*rest)
        return key;
    HKEY last = WalkLevels(key, rest, access, action);
    RegCloseKey(key);
    return last;
}

HKEY WalkKeyPath(HKEY root, const char* keyPath, REGSAM access, LevelAction action)
{
    if (!keyPath)
        return nullptr;
    char* copy = _strdup(keyPath);
    if (!copy)
        return nullptr;
    HKEY key = WalkLevels(root, copy, access, action);
    free(copy);
    return key;
}

// A stored text need not carry its NUL; one that fills the whole buffer without it does not fit.
bool TerminateText(char* buffer, DWORD size, unsigned int bufferSize)
{
    if (size > 0 && buffer[size - 1] == '\0')
        return true;
    if (size >= bufferSize)
        return false;
    buffer[size] = '\0';
    return true;
}

}  // namespace

LONG DeleteKeyIn(HKEY parent, const char* name, REGSAM view)
{
    // RegDeleteKeyExA came with 64-bit Windows; 32-bit Windows XP lacks it, and needs no view.
    return view ? RegDeleteKeyExU(parent, name, view, 0) : RegDeleteKeyU(parent, name);
}

HKEY OpenKeyPath(HKEY root, const char* keyPath, REGSAM access)
{
    return WalkKeyPath(root, keyPath, access, kOpenLevel);
}

HKEY CreateKeyPath(HKEY root, const char* keyPath, REGSAM access)
{
    return WalkKeyPath(root, keyPath, access, kCreateLevel);
}

unsigned int ReadRegString(HKEY root, const char* keyPath, const char* valueName,
                           const char* defaultText, char* buffer, unsigned int bufferSize, REGSAM view)
{
    if (!buffer || bufferSize == 0)
        return 0;
    bool read = false;
    HKEY key = OpenKeyPath(root, keyPath, KEY_READ | view);
    if (key) {
        DWORD size = bufferSize;
        read = RegQueryValueExU(key, valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer),
                                &size) == ERROR_SUCCESS &&
               TerminateText(buffer, size, bufferSize);
        RegCloseKey(key);
    }
    if (!read)
        lstrcpynA(buffer, defaultText ? defaultText : "", bufferSize);
    return static_cast<unsigned int>(strlen(buffer));
}

int WriteRegString(HKEY root, const char* keyPath, const char* valueName, const char* text, REGSAM view)
{
    HKEY key = WalkKeyPath(root, keyPath, KEY_WRITE | view, kOpenOrCreateLevel);
    if (!key)
        return 0;
    LONG status = RegSetValueExU(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                 static_cast<DWORD>(strlen(text) + 1));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

int WriteRegDword(HKEY root, const char* keyPath, const char* valueName, DWORD value, REGSAM view)
{
    HKEY key = OpenKeyPath(root, keyPath, KEY_WRITE | view);
    if (!key)
        return 0;
    LONG status = RegSetValueExU(key, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                 sizeof(value));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

int DeleteKeyTree(HKEY root, const char* keyPath, REGSAM view)
{
    if (!keyPath)
        return 0;
    size_t length = strlen(keyPath);
    char* parentPath = _strdup(keyPath);
    if (!parentPath)
        return 0;
    HKEY parent = root;
    const char* leaf = keyPath;
    char* slash = FindLastChar(parentPath, '/');
    if (slash) {
        *slash = '\0';
        leaf = keyPath + (slash - parentPath) + 1;
        parent = OpenKeyPath(root, parentPath, KEY_ALL_ACCESS | view);
    }
    free(parentPath);
    if (!parent)
        return 0;

    int deleted = 0;
    DWORD subkeys = 0;
    HKEY key = OpenKeyPath(root, keyPath, KEY_ALL_ACCESS | view);
    if (key && RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
        char* childPath = static_cast<char*>(malloc(length + 1 + kLongestKeyNameBytes + 1));
        if (childPath) {
            memcpy(childPath, keyPath, length);
            childPath[length] = '/';
            // From the last index down: deleting a subkey renumbers only the ones after it, so
            // none is skipped.
            for (DWORD index = subkeys; index-- > 0;) {
                if (RegEnumKeyU(key, index, childPath + length + 1, kLongestKeyNameBytes + 1) == ERROR_SUCCESS)
                    DeleteKeyTree(root, childPath, view);
            }
            free(childPath);
        }
        RegCloseKey(key);
        deleted = DeleteKeyIn(parent, leaf, view) == ERROR_SUCCESS;
    } else if (key) {
        RegCloseKey(key);
    }
    if (parent != root)
        RegCloseKey(parent);
    return deleted;
}

HKEY RegistryRootByName(const char* name)
{
    // In the order of kRegistryRootNames.
    static const HKEY kRoots[kRegistryRootCount] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER,
                                                    HKEY_LOCAL_MACHINE, HKEY_CURRENT_CONFIG};
    for (int i = 0; i < kRegistryRootCount; ++i) {
        if (strcmp(name, kRegistryRootNames[i]) == 0)
            return kRoots[i];
    }
    return nullptr;
}

char* ReadRegText(HKEY key, const char* valueName, DWORD* type)
{
    DWORD size = 0;
    *type = 0;
    const LONG found = RegQueryValueExU(key, valueName, nullptr, type, nullptr, &size);
    if (found == ERROR_FILE_NOT_FOUND) {
        *type = 0;
        char* empty = static_cast<char*>(malloc(1));
        if (empty)
            *empty = '\0';
        return empty;
    }
    if (found != ERROR_SUCCESS || (*type != REG_SZ && *type != REG_EXPAND_SZ))
        return nullptr;
    // Room for a NUL the stored text may lack.
    char* text = static_cast<char*>(malloc(size + 1));
    if (text && RegQueryValueExU(key, valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS) {
        free(text);
        return nullptr;
    }
    if (text)
        text[size] = '\0';
    return text;
}

void NotifyAssociationsChanged()
{
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

void NotifyEnvironmentChanged()
{
    DWORD_PTR result = 0;
    SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>("Environment"),
                        SMTO_ABORTIFHUNG, 5000, &result);
}
