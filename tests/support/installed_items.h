// What an installation leaves on the machine, read back the way other programs see it: shell
// links through the shell, registry values from the registry, INI values through the profile
// functions.
#pragma once

#include <windows.h>

#include <string>

namespace testing_support {

// A shortcut file read through IShellLinkA; loaded is false when it could not be read. The
// thread must have initialised COM.
struct ShellLinkFields {
    bool loaded;
    std::string target, arguments, workingFolder, description, iconFile;
    int iconIndex;
};
ShellLinkFields ReadShellLink(const std::string& path);

// A registry value: its type and data (a DWORD as decimal text); type REG_NONE when the value
// or its key is missing. Key paths are written with "/" between levels. view: 0 for this
// program's own registry view, KEY_WOW64_64KEY or KEY_WOW64_32KEY for one of 64-bit Windows'.
struct RegistryValue {
    DWORD type;
    std::string data;
};
RegistryValue ReadRegistryValue(HKEY root, const std::string& keyPath, const char* valueName, REGSAM view = 0);
bool RegistryKeyExists(HKEY root, const std::string& keyPath, REGSAM view = 0);

// An INI value read with GetPrivateProfileStringA; "<missing>" when there is none.
std::string ReadIniValue(const std::string& file, const char* section, const char* key);

// A key with its values and subkeys, one line each (key paths with "\" between levels); ""
// when the key does not exist.
std::string RegistryTree(HKEY root, const std::string& path);

// Every file and folder below folder with its attributes, and a file's times and content (a
// folder's own times change with every name moved in or out of it).
std::string FileTree(const std::string& folder);

}  // namespace testing_support
