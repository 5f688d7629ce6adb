/*
 * Creates a starter project folder for the new command: a project file, the English catalogue and
 * a placeholder licence. It then prints their paths and the command that builds the project.
 */
#include "builder/new_project.h"

#include <filesystem>

#include "builder/binary_file.h"
#include "builder/build_error.h"
#include "builder/english_catalog.h"
#include "builder/rvxpack_cli.h"

namespace builder {

namespace {

namespace fs = std::filesystem;

// The starter project text, with CRLF line ends; it ships license.txt and names it as the licence
// page's file.
const char kProject[] =
    "RVX40\r\n"
    "[Global]\r\n"
    "ApplicationName = My Product\r\n"
    "DefaultDir = %PROGRAMFILES%%APPNAME%\r\n"
    "AllowChangeInstallDir = TRUE\r\n"
    "ShowEULAPage = TRUE\r\n"
    "EULAFile = license.txt\r\n"
    "[Files]\r\n"
    "license.txt, %MAINDIR%license.txt\r\n"
    "[SysRegUninstall]\r\n"
    "HKEY_LOCAL_MACHINE/Software/Microsoft/Windows/CurrentVersion/Uninstall/%APPNAME%\r\n"
    "[SysRegString]\r\n"
    "HKEY_LOCAL_MACHINE/Software/Microsoft/Windows/CurrentVersion/Uninstall/%APPNAME%/DisplayName=%APPNAME%\r\n"
    "HKEY_LOCAL_MACHINE/Software/Microsoft/Windows/CurrentVersion/Uninstall/%APPNAME%/UninstallString="
    "\"%MAINDIR%Uninstall.exe\"\r\n"
    "HKEY_LOCAL_MACHINE/Software/Microsoft/Windows/CurrentVersion/Uninstall/%APPNAME%/QuietUninstallString="
    "\"%MAINDIR%Uninstall.exe\" /S\r\n";

const char kLicence[] =
    "MY PRODUCT LICENCE AGREEMENT\r\n"
    "\r\n"
    "Replace this text with the licence of your product.\r\n";

}  // namespace

int NewProject(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // An argument starting with '-' is refused as an option rather than taken as a folder name.
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
        err << "rvxpack: new needs exactly one DIR\n";
        return kExitUsage;
    }
    const fs::path folder = args[0];
    std::error_code error;
    // An existing folder is not an error; only the three files must be new.
    fs::create_directories(folder, error);
    if (error)
        throw BuildError(folder.string() + ": cannot create: " + error.message());
    const fs::path files[] = {folder / "product.rvx", folder / "Translations.ini", folder / "license.txt"};
    // All three are checked before any is written, so an existing file stops the command with none
    // of them written.
    for (const fs::path& file : files) {
        if (fs::exists(file, error))
            throw BuildError(file.string() + ": exists already; rvxpack new does not replace files");
    }
    WriteTextFile(files[0].string(), kProject);
    WriteTextFile(files[1].string(), kEnglishCatalog);
    WriteTextFile(files[2].string(), kLicence);
    for (const fs::path& file : files)
        out << file.string() << "\n";
    // Suggests Setup.exe in the same folder as the build output.
    out << "build it with: rvxpack build " << files[0].string() << " -o " << (folder / "Setup.exe").string() << "\n";
    return kExitOk;
}

}  // namespace builder
