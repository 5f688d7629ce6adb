/*
 * Loads a .lnk through the shell's link object and its IPersistFile, then copies each field the
 * link reports into ShellLinkFields; Describe joins them on one line.
 */
#include "support/shell_links.h"

#include <windows.h>

#include <shlobj.h>

#include "common/win_owners.h"

namespace testing_support {

ShellLinkFields ReadShellLink(const std::string& path)
{
    ShellLinkFields result = {};
    ComPtr<IShellLinkA> link;
    ComPtr<IPersistFile> file;
    WCHAR widePath[MAX_PATH];
    // IPersistFile::Load takes a wide path, so the ANSI path is converted first.
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, widePath, MAX_PATH);
    if (FAILED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.Receive())) ||
        FAILED(link->QueryInterface(IID_IPersistFile, file.Receive())) || FAILED(file->Load(widePath, STGM_READ)))
        return result;
    // One buffer serves every field; a getter that fails leaves its field empty.
    char text[MAX_PATH * 2];
    result.loaded = true;
    // SLGP_RAWPATH gives the target as stored, without expanding environment strings.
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

std::string Describe(const ShellLinkFields& link)
{
    if (!link.loaded)
        return "(no link)";
    return link.target + " | " + link.arguments + " | " + link.workingFolder + " | " + link.description + " | " +
           link.iconFile + "," + std::to_string(link.iconIndex);
}

}  // namespace testing_support
