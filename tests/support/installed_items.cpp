/*
 * Reads installation results back as text a test can compare: shell link fields through COM,
 * single registry and INI values, and whole registry or folder trees dumped one line per entry.
 * RegistryTree closes each key before recursing into its subkeys. Both tree dumps show binary data
 * as lowercase hex through Hex, and FileTree shows file times as 64-bit decimal counts through
 * FileTime.
 */
#include "support/installed_items.h"

#include <shlobj.h>

#include <cstdio>
#include <vector>

#include "common/registry_helpers.h"
#include "common/win_owners.h"
#include "support/test_files.h"

namespace testing_support {

ShellLinkFields ReadShellLink(const std::string& path)
{
    ShellLinkFields result = {};
    ComPtr<IShellLinkA> link;
    ComPtr<IPersistFile> file;
    WCHAR widePath[MAX_PATH];
    // IPersistFile::Load takes a wide path, so the ANSI path is converted first.
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, widePath, MAX_PATH);
    // The || chain stops at the first failure, so a later call never runs on an interface that was
    // not obtained; any failure returns fields with loaded false.
    if (FAILED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.Receive())) ||
        FAILED(link->QueryInterface(IID_IPersistFile, file.Receive())) || FAILED(file->Load(widePath, STGM_READ)))
        return result;
    char text[MAX_PATH * 2];
    result.loaded = true;
    // Each field stays empty when its getter fails; only a failed load makes loaded false.
    if (SUCCEEDED(link->GetPath(text, sizeof text, NULL, SLGP_RAWPATH)))
        result.target = text;
    if (SUCCEEDED(link->GetArguments(text, sizeof text)))
        result.arguments = text;
    if (SUCCEEDED(link->GetWorkingDirectory(text, sizeof text)))
        result.workingFolder = text;
    if (SUCCEEDED(link->GetDescription(text, sizeof text)))
        result.description = text;
    if (SUCCEEDED(link->GetIconLocation(text, sizeof text, &result.iconIndex)))
        result.iconFile = text;
    return result;
}

RegistryValue ReadRegistryValue(HKEY root, const std::string& keyPath, const char* valueName, REGSAM view)
{
    // view is OR'd into the access mask, so 0 reads through this process's own registry view.
    RegKey key(OpenKeyPath(root, keyPath.c_str(), KEY_READ | view));
    char data[1024];
    DWORD type = REG_NONE;
    DWORD size = sizeof data;
    if (!key.IsOpen() ||
        RegQueryValueExA(key.Get(), valueName, NULL, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS)
        return {REG_NONE, ""};
    if (type == REG_DWORD)
        return {type, std::to_string(*reinterpret_cast<DWORD*>(data))};
    // The size of string data counts its terminating zero, so the last byte is dropped; a size of
    // 0 gives "".
    return {type, std::string(data, size ? size - 1 : 0)};
}

bool RegistryKeyExists(HKEY root, const std::string& keyPath, REGSAM view)
{
    RegKey key(OpenKeyPath(root, keyPath.c_str(), KEY_READ | view));
    return key.IsOpen();
}

std::string ReadIniValue(const std::string& file, const char* section, const char* key)
{
    char value[512];
    // The default "<missing>" tells an absent section or key apart from an empty value.
    GetPrivateProfileStringA(section, key, "<missing>", value, sizeof value, file.c_str());
    return value;
}

namespace {

std::string Hex(const BYTE* data, DWORD size)
{
    std::string text;
    char digits[3];
    for (DWORD i = 0; i < size; ++i) {
        // Each byte gives two lowercase hex digits; bytes 0x0a and 0xff give "0aff". digits has
        // room for both digits and the terminator.
        std::snprintf(digits, sizeof digits, "%02x", data[i]);
        text += digits;
    }
    return text;
}

std::string FileTime(const FILETIME& time)
{
    // The two 32-bit halves are joined into one 64-bit count.
    return std::to_string((static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

}  // namespace

std::string RegistryTree(HKEY root, const std::string& path)
{
    HKEY key;
    // A key that cannot be opened contributes nothing, not even its own line.
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "";
    std::string text = path + "\n";
    char name[256];
    BYTE data[1024];
    // Values are read by index until the call fails, as it does past the last one. The sizes are
    // reset each round because the call overwrites them.
    for (DWORD i = 0;; ++i) {
        DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
        if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
            break;
        text += "  " + std::string(name) + " " + std::to_string(type) + " " + Hex(data, dataSize) + "\n";
    }
    std::vector<std::string> subkeys;
    for (DWORD i = 0; RegEnumKeyA(key, i, name, sizeof name) == ERROR_SUCCESS; ++i)
        subkeys.push_back(name);
    // Subkey names are gathered and the key closed first, so the recursion never holds its parent
    // open.
    RegCloseKey(key);
    for (const std::string& subkey : subkeys)
        text += RegistryTree(root, path + "\\" + subkey);
    return text;
}

std::string FileTree(const std::string& folder)
{
    std::string text;
    for (const std::string& name : TreeEntries(folder)) {
        const std::string path = folder + "\\" + name;
        WIN32_FILE_ATTRIBUTE_DATA data;
        // An entry whose attributes cannot be read is still listed, marked unreadable.
        if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
            text += name + " unreadable\n";
            continue;
        }
        text += name + " " + std::to_string(data.dwFileAttributes);
        std::string content;
        // Folders get attributes alone; a file whose content cannot be read also gets no times.
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && ReadWholeFile(path, &content))
            text += " " + FileTime(data.ftCreationTime) + " " + FileTime(data.ftLastWriteTime) + " " +
                    Hex(reinterpret_cast<const BYTE*>(content.data()), static_cast<DWORD>(content.size()));
        text += "\n";
    }
    return text;
}

}  // namespace testing_support
