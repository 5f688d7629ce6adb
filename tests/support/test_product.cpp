/*
 * Builds the script sections for installing a test product with at most one bad line, and finds or
 * removes what such an install leaves behind. TestProductSections fills the marks in kSections
 * from TestProductPaths and a section and line such as an entry of kBadLines. TestProductLeftovers
 * and RemoveTestProductLeftovers check and clear the same shortcut places, expanded by
 * ExpandPlaceholders, and the same two registry keys.
 */
#include "support/test_product.h"

#include <windows.h>

#include "common/registry_helpers.h"
#include "common/win_owners.h"
#include "project/placeholders.h"
#include "support/installed_items.h"
#include "support/test_files.h"

namespace testing_support {

namespace {

const char kProductKey[] = "Software/Quarrix Product Test";
const char kUninstallKey[] = "Software/Microsoft/Windows/CurrentVersion/Uninstall/Quarrix Product Test";
const char kProgramsFolder[] = "%PROGRAMS%Quarrix Product Test";
const char kDesktopLink[] = "%DESKTOP%Quarrix Product Test.lnk";

// Each {bad SECTION} mark takes the bad line of a run, or nothing; {dll}, {probe} and {notes}
// take the paths.
const char kSections[] =
    "[Shortcuts]\r\n"
    "%PROGRAMS%Quarrix Product Test\\Uninstall.lnk,%MAINDIR%Uninstall.exe,,%MAINDIR%,,,0\r\n"
    "%DESKTOP%Quarrix Product Test.lnk,%MAINDIR%readme.txt,,%MAINDIR%,Read me,,0\r\n"
    "{bad Shortcuts}"
    "[INIFiles]\r\n"
    "%MAINDIR%settings.ini,General,Language,English\r\n"
    "%MAINDIR%settings.ini,General,Version,1.2\r\n"
    "{bad INIFiles}"
    "[SysRegUninstall]\r\n"
    "HKEY_LOCAL_MACHINE/Software/Microsoft/Windows/CurrentVersion/Uninstall/Quarrix Product Test\r\n"
    "HKEY_CURRENT_USER/Software/Quarrix Product Test\r\n"
    "[SysRegInt]\r\n"
    "HKEY_CURRENT_USER/Software/Quarrix Product Test/FirstRun=1\r\n"
    "{bad SysRegInt}"
    "[SysRegString]\r\n"
    "HKEY_LOCAL_MACHINE/Software/Microsoft/Windows/CurrentVersion/Uninstall/Quarrix Product Test/"
    "DisplayName=Quarrix Product Test\r\n"
    "HKEY_LOCAL_MACHINE/Software/Microsoft/Windows/CurrentVersion/Uninstall/Quarrix Product Test/"
    "UninstallString=\"%MAINDIR%Uninstall.exe\"\r\n"
    "HKEY_CURRENT_USER/Software/Quarrix Product Test/InstallDir=%MAINDIR%\r\n"
    "{bad SysRegString}"
    "[RegisterDlls]\r\n"
    "{dll}\r\n"
    "{bad RegisterDlls}"
    "[Execute]\r\n"
    "\"{probe}\" \"{notes}\" 1 ran\r\n"
    "{bad Execute}";

std::string Replaced(std::string text, const std::string& mark, const std::string& value)
{
    // Searches again from the start each time, replacing every occurrence of mark.
    for (size_t at; (at = text.find(mark)) != std::string::npos;)
        text.replace(at, mark.size(), value);
    return text;
}

std::string Expanded(const char* text)
{
    // A null result from ExpandPlaceholders becomes an empty string.
    HeapString expanded(ExpandPlaceholders(text));
    return expanded.Get() ? expanded.Get() : "";
}

}  // namespace

// One bad line for each section that has a {bad} mark; SysRegUninstall has none.
const BadLine kBadLines[6] = {
    {"Shortcuts", "%MAINDIR%bad.lnk,%MAINDIR%x.exe"},
    {"INIFiles", "%MAINDIR%settings.ini,General,Theme"},
    {"SysRegInt", "HKCU/Software/Quarrix Product Test/Count=1"},
    {"SysRegString", "HKEY_CURRENT_USER/Software/Quarrix Product Test/Empty="},
    {"RegisterDlls", "%MAINDIR%missing.dll"},
    {"Execute", "\"%MAINDIR%no such program.exe\""},
};

std::string TestProductSections(const TestProductPaths& paths, const std::string& badSection,
                                const std::string& badLine)
{
    std::string text = kSections;
    // Every {bad NAME} mark is removed, and only the one whose NAME equals badSection is replaced
    // by badLine and CRLF. Example: with "Execute", badLine follows the Execute line; an empty
    // badSection matches none.
    for (size_t open; (open = text.find("{bad ")) != std::string::npos;) {
        size_t close = text.find('}', open);
        bool chosen = text.compare(open + 5, close - open - 5, badSection) == 0;
        text.replace(open, close - open + 1, chosen ? badLine + "\r\n" : "");
    }
    // The paths go in after the bad line, so a {dll}, {probe} or {notes} inside badLine is filled
    // in as well.
    text = Replaced(text, "{dll}", paths.dll);
    text = Replaced(text, "{probe}", paths.probe);
    return Replaced(text, "{notes}", paths.notes);
}

std::string TestProductLeftovers(const std::string& mainDir)
{
    std::string found;
    // Each path that still exists is listed on a line of its own; an empty result means nothing is
    // left.
    const std::string paths[] = {mainDir, Expanded(kProgramsFolder), Expanded(kDesktopLink)};
    for (const std::string& path : paths) {
        if (PathExists(path))
            found += path + "\n";
    }
    if (RegistryKeyExists(HKEY_CURRENT_USER, kProductKey))
        found += std::string("HKEY_CURRENT_USER/") + kProductKey + "\n";
    if (RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey))
        found += std::string("HKEY_LOCAL_MACHINE/") + kUninstallKey + "\n";
    return found;
}

// The main folder is left to the caller; only the shortcut places and the two keys are cleared
// here.
void RemoveTestProductLeftovers()
{
    RemoveTree(Expanded(kProgramsFolder));
    DeleteFileA(Expanded(kDesktopLink).c_str());
    DeleteKeyTree(HKEY_CURRENT_USER, kProductKey);
    DeleteKeyTree(HKEY_LOCAL_MACHINE, kUninstallKey);
}

}  // namespace testing_support
