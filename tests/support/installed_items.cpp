#include "support/installed_items.h"

#include <shlobj.h>

#include "common/registry_helpers.h"
#include "common/win_owners.h"

namespace testing_support {

ShellLinkFields ReadShellLink(const std::string& path)
{
    ShellLinkFields result = {};
    ComPtr<IShellLinkA> link;
    ComPtr<IPersistFile> file;
    WCHAR widePath[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, widePath, MAX_PATH);
    if (FAILED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.Receive())) ||
        FAILED(link->QueryInterface(IID_IPersistFile, file.Receive())) || FAILED(file->Load(widePath, STGM_READ)))
        return result;
    char text[MAX_PATH * 2];
    result.loaded = true;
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
    RegKey key(OpenKeyPath(root, keyPath.c_str(), KEY_READ | view));
    char data[1024];
    DWORD type = REG_NONE;
    DWORD size = sizeof data;
    if (!key.IsOpen() ||
        RegQueryValueExA(key.Get(), valueName, NULL, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS)
        return {REG_NONE, ""};
    if (type == REG_DWORD)
        return {type, std::to_string(*reinterpret_cast<DWORD*>(data))};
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
    GetPrivateProfileStringA(section, key, "<missing>", value, sizeof value, file.c_str());
    return value;
}

}  // namespace testing_support
