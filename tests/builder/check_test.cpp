// The project check: one small broken project per row and the finding it must give.
#include "builder/check.h"
#include "builder/english_catalog.h"
#include "builder/languages.h"
#include "builder/prepared_project.h"
#include "builder/text_encoding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using builder::CheckFinding;
using builder::CheckInput;

// One finding a case must give: whether it is an error or a warning, where it stands, and a part
// of its message.
struct Expected {
    bool error;
    int line;
    const char* text;  // part of the message
};

// A whole project text and every finding it gives; an empty list means the project must check
// clean.
struct Case {
    const char* name;
    std::string project;
    // Compared as a whole, so a finding that no row names makes the case fail through the count.
    std::vector<Expected> findings;  // all of them
};

const std::string kHead = "RVX40\r\n[Global]\r\nApplicationName = Example\r\n";  // lines 1-3
// Holds a NUL inside the [Files] line; the case builds its std::string with sizeof − 1, so the NUL
// stays and only the array's terminator is dropped, where a string built from the bare pointer
// would stop at the first NUL.
const char kNulLine[] = "[Files]\r\nC:\\a, %MAINDIR%a\0\r\n";

// Lists the findings one per line as FormatFinding writes them, for failure messages.
std::string Describe(const std::vector<CheckFinding>& findings)
{
    std::string text;
    for (const CheckFinding& finding : findings) {
        text += "  " + builder::FormatFinding(finding) + "\n";
    }
    return text;
}

// A finding matches when its kind and line are equal and the expected text occurs anywhere in its
// message.
bool Matches(const CheckFinding& finding, const Expected& expected)
{
    return finding.error == expected.error && finding.line == expected.line &&
           finding.message.find(expected.text) != std::string::npos;
}

// The counts must agree and each expected row must be met by some finding; as a row may be met by
// any finding, two rows could match one, and the count is what catches a finding no row names.
void ExpectFindings(const std::string& name, const std::vector<CheckFinding>& findings,
                    const std::vector<Expected>& expected)
{
    // Shows every finding when the count is off, so the unexpected or absent one can be read off.
    EXPECT_EQ(expected.size(), findings.size()) << name << ":\n" << Describe(findings);
    for (const Expected& e : expected) {
        bool found = std::any_of(findings.begin(), findings.end(),
                                 [&e](const CheckFinding& f) { return Matches(f, e); });
        // Names the row and the expected finding, with all findings given, when none of them
        // matches.
        EXPECT_TRUE(found) << name << ": expected " << (e.error ? "error" : "warning") << " on line " << e.line
                           << " with \"" << e.text << "\" among:\n" << Describe(findings);
    }
}

// Runs the project check on each project text with no catalogue text and compares its findings
// with the row's list.
TEST(ProjectCheck, ReportsWhatWouldFailOrSurprise)
{
    const Case cases[] = {
        {"good project", kHead + "DefaultDir = %PROGRAMFILES%%APPNAME%\r\nAllowChangeInstallDir = TRUE\r\n"
                                 "ShowEULAPage = FALSE\r\n[Files]\r\nC:\\build\\a.exe, %MAINDIR%a.exe\r\n", {}},
        {"not a project", "rvx40\r\n[Global]\r\nApplicationName = x\r\n", {{true, 1, "does not begin with \"RVX40\""}}},
        {"UTF-8 byte order mark", "\xEF\xBB\xBFRVX40\r\n", {{true, 0, "has no ApplicationName"}}},
        {"two byte order marks", "\xEF\xBB\xBF\xEF\xBB\xBFRVX40\r\n", {{true, 1, "does not begin with \"RVX40\""}}},
        {"no application name", "RVX40\r\n[Global]\r\nDefaultDir = C:\\x\r\n",
         {{true, 2, "has no ApplicationName"}}},
        {"no [Global]", "RVX40\r\n[Files]\r\n", {{true, 0, "has no ApplicationName"}}},
        {"empty application name", "RVX40\r\n[Global]\r\nApplicationName = \r\n", {{true, 3, "is empty"}}},
        {"unknown placeholder in DefaultDir", kHead + "DefaultDir = %PROGRAMFILES%%FOO%\r\n",
         {{true, 4, "unknown placeholder %FOO%"}}},
        {"lone percent in DefaultDir", kHead + "DefaultDir = C:\\100%\r\n", {{true, 4, "starts no placeholder"}}},
        {"lower-case placeholder", kHead + "DefaultDir = %programfiles%x\r\n",
         {{true, 4, "must be written %PROGRAMFILES%"}}},
        {"MAINDIR in DefaultDir", kHead + "DefaultDir = %MAINDIR%x\r\n", {{true, 4, "%MAINDIR%, which has no value"}}},
        // Drive roots and the folders Windows and its users share, which the setup program refuses.
        {"drive root as DefaultDir", kHead + "DefaultDir = C:\\\r\n", {{true, 4, "names a drive root"}}},
        {"source drive as DefaultDir", kHead + "DefaultDir = %SOURCEDRIVE%\\\r\n", {{true, 4, "names a drive root"}}},
        {"Program Files as DefaultDir", kHead + "DefaultDir = %PROGRAMFILES%\r\n",
         {{true, 4, "a folder that Windows and its users share"}}},
        {"ProgramData as DefaultDir", kHead + "DefaultDir = %COMMONAPPDATA%.\\\r\n",
         {{true, 4, "a folder that Windows and its users share"}}},
        {"Windows as DefaultDir", kHead + "DefaultDir = C:\\WINDOWS\r\n",
         {{true, 4, "a folder that Windows and its users share"}}},
        {"a profile as DefaultDir", kHead + "DefaultDir = %LOCALAPPDATA%..\\..\r\n",
         {{true, 4, "a folder that Windows and its users share"}}},
        {"Public as DefaultDir", kHead + "DefaultDir = %COMMONDESKTOP%..\r\n",
         {{true, 4, "a folder that Windows and its users share"}}},
        {"a folder in Windows", kHead + "DefaultDir = %WINDOWS%%APPNAME%\r\n", {}},
        {"a folder in the source drive", kHead + "DefaultDir = %SOURCEDRIVE%\\%APPNAME%\r\n", {}},
        {"lower-case flag", kHead + "ShowEULAPage = true\r\n", {{false, 4, "\"true\" counts as FALSE"}}},
        {"flag with trailing blank", kHead + "AllowChangeInstallDir = TRUE \r\n", {{false, 4, "counts as FALSE"}}},
        {"long flag", kHead + "AllowChangeInstallDir = TRUEST\r\n", {{false, 4, "reads only \"TRUES\""}}},
        {"bracket in a key section", kHead + "DefaultDir = C:\\[x]\r\nShowEULAPage = TRUE\r\n",
         {{false, 4, "ShowEULAPage below it is not read"}}},
        {"bracket with nothing after it", kHead + "DefaultDir = C:\\[x]\r\n", {{false, 4, "any key written below"}}},
        {"misspelt key", kHead + "DefaultDirectory = C:\\x\r\n",
         {{false, 4, "unknown key DefaultDirectory: the setup program never reads it; did you mean DefaultDir?"}}},
        {"key of another tool", kHead + "AppName = x\r\n", {{false, 4, "did you mean ApplicationName?"}}},
        {"unknown key", kHead + "Colour = x\r\n", {{false, 4, "unknown key Colour: the setup program never reads it"}}},
        {"misspelt section", kHead + "[Shortcut]\r\nx.lnk\r\n",
         {{false, 4, "unknown section [Shortcut]: the setup program never reads it; did you mean [Shortcuts]?"}}},
        {"section of another tool", kHead + "[Registry]\r\n", {{false, 4, "did you mean [SysRegString]?"}}},
        {"unknown section", kHead + "[Components]\r\n", {{false, 4, "unknown section [Components]: the setup program never reads it"}}},
        {"indented key", kHead + " DefaultDir = C:\\x\r\n", {{false, 4, "DefaultDir is indented"}}},
        {"tab after key", kHead + "DefaultDir\t= C:\\x\r\n", {{false, 4, "a tab follows DefaultDir"}}},
        {"key in the wrong case", kHead + "defaultdir = C:\\x\r\n", {{false, 4, "\"defaultdir\" is not the key"}}},
        {"key written twice", kHead + "ApplicationName = Other\r\n", {{false, 4, "only the first, on line 3"}}},
        {"background colours", kHead + "[Background]\r\nUseBackground = TRUE\r\nTopColor = 0xFF0000\r\n"
                                       "BottomColor = ff00001\r\n",
         {{false, 6, "\"0xFF00\""}, {false, 7, "the colour is FF0000"}}},
        {"colour not read without background", kHead + "[Background]\r\nUseBackground = FALSE\r\nTopColor = red\r\n",
         {}},
        {"colour that is no number", kHead + "[Background]\r\nUseBackground = TRUE\r\nTopColor = red\r\n",
         {{false, 6, "the colour is 000000"}}},
        {"bitmap placement", kHead + "[Background]\r\nUseBackground = TRUE\r\nBitmap = C:\\art\\b.bmp\r\n"
                                     "BitmapPlacement = center\r\n",
         {{false, 7, "none of STRETCH, CENTER and TILE"}}},
        {"lower-case background flag", kHead + "[Background]\r\nUseBackground = true\r\n",
         {{false, 5, "counts as FALSE"}}},
        // [Files]: destinations are recorded normalised; what cannot be recorded stops the installation.
        {"destinations the system reads", kHead + "[Files]\r\na, %MAINDIR%..\\Shared\\a.txt\r\nb, %MAINDIR%.\\b.txt\r\n"
                                          "c, %MAINDIR%docs\\\\c.txt\r\nd, %MAINDIR%docs/e/d.txt\r\n"
                                          "e, %PROGRAMFILES%\\..\\..\\e.txt\r\nf, \\\\server\\share\\f.txt\r\n",
         {}},
        {"relative destination", kHead + "[Files]\r\nC:\\a.txt, a.txt\r\n", {{true, 5, "\"a.txt\" is not a full path"}}},
        {"destination below the current drive's root", kHead + "[Files]\r\nC:\\a.txt, \\App\\a.txt\r\n",
         {{true, 5, "is not a full path"}}},
        {"destination relative to a drive", kHead + "[Files]\r\nC:\\a.txt, C:a.txt\r\n", {{true, 5, "is not a full path"}}},
        {"destination that is a share", kHead + "[Files]\r\nC:\\a.txt, \\\\server\\a.txt\r\n",
         {{true, 5, "names a drive or share root"}}},
        {"destination that is a root", kHead + "[Files]\r\nC:\\a.txt, %MAINDIR%..\\..\r\n",
         {{true, 5, "names a drive or share root"}}},
        {"destination with a dots level", kHead + "[Files]\r\nC:\\a.txt, %MAINDIR%...\\a.txt\r\n",
         {{true, 5, "has a level of dots and blanks only"}}},
        {"destination with a wildcard", kHead + "[Files]\r\nC:\\a.txt, %MAINDIR%*.txt\r\n",
         {{true, 5, "a character that no file name holds"}}},
        {"file line without comma", kHead + "[Files]\r\nC:\\a.txt %MAINDIR%a.txt\r\n", {{true, 5, "has no comma"}}},
        {"file line without destination", kHead + "[Files]\r\nC:\\a.txt,   \r\n", {{true, 5, "no destination"}}},
        {"folder to create", kHead + "[Files]\r\n, %MAINDIR%logs\\\r\n", {}},
        {"one file name in two folders", kHead + "[Files]\r\na\\System.dll, %MAINDIR%x86\\System.dll\r\n"
                                                 "b\\System.dll, %MAINDIR%x64/System.dll\r\n",
         {}},
        {"empty file line", kHead + "[Files]\r\nC:\\a.txt, %MAINDIR%a.txt\r\n\r\n", {{true, 6, "empty line in [Files]"}}},
        {"misspelt placeholder in a file line", kHead + "[Files]\r\nC:\\a.txt, %MAINDR%a.txt\r\n",
         {{true, 5, "unknown placeholder %MAINDR%"}}},
        {"file names that differ in case", kHead + "[Files]\r\nC:\\a\\readme.txt, %MAINDIR%docs\\readme.txt\r\n"
                                                   "C:\\b\\README.TXT, %WINDOWS%DOCS/README.txt\r\n",
         {{true, 6, "would install the file of line 5 (entry \"docs\\readme.txt\""}}},
        {"no path below a placeholder", kHead + "[Files]\r\na.txt, %MAINDIR%..\\a.txt\r\nb.txt, %WINDOWS%a.txt\r\n",
         {{true, 6, "would install the file of line 5 (entry \"a.txt\""}}},
        {"a path taken by another file", kHead + "[Files]\r\na\\x.txt, %MAINDIR%x.txt\r\nb\\x.txt, %MAINDIR%b\\x.txt\r\n"
                                          "c.txt, %WINDOWS%b\\x.txt\r\n",
         {{true, 7, "would install the file of line 6 (entry \"b\\x.txt\""}}},
        {"one source in two places", kHead + "[Files]\r\nbin\\x.dll, %MAINDIR%x.dll\r\nbin/x.dll, %SYSTEM%X.DLL\r\n",
         {}},
        {"destination with trailing spaces", kHead + "[Files]\r\nC:\\a.txt, %MAINDIR%a.txt  \r\n",
         {{false, 5, "ends with spaces"}}},
        // [Shortcuts]
        {"shortcut with six fields", kHead + "[Shortcuts]\r\n%COMMONDESKTOP%a.lnk,%MAINDIR%a.exe,,,,\r\n",
         {{true, 5, "has 6 fields but needs 7"}}},
        {"shortcut ending after its sixth comma", kHead + "[Shortcuts]\r\n%COMMONDESKTOP%a.lnk,%MAINDIR%a.exe,,,,,  \r\n",
         {{true, 5, "ends right after a comma"}}},
        {"good shortcut", kHead + "[Shortcuts]\r\n%COMMONPROGRAMS%%APPNAME%\\Uninstall.lnk,%MAINDIR%Uninstall.exe,,%MAINDIR%,,,0\r\n",
         {}},
        {"icon index not a number", kHead + "[Shortcuts]\r\n%COMMONDESKTOP%a.lnk,%MAINDIR%a.exe,,,,,x\r\n",
         {{false, 5, "icon index \"x\" is not a number; the setup program uses 0"}}},
        {"icon index with extra text", kHead + "[Shortcuts]\r\n%COMMONDESKTOP%a.lnk,%MAINDIR%a.exe,,,,,2 extra\r\n", {}},
        {"application name with a comma", "RVX40\r\n[Global]\r\nApplicationName = Tools, Inc\r\n[Shortcuts]\r\n"
                                          "%COMMONPROGRAMS%%APPNAME%\\a.lnk,%MAINDIR%a.exe,,,,,0\r\n",
         {{true, 5, "holds a comma"}}},
        {"shortcut description with bad placeholder", kHead + "[Shortcuts]\r\n%COMMONDESKTOP%a.lnk,%MAINDIR%a.exe,,,50%,,0\r\n",
         {{true, 5, "starts no placeholder"}}},
        {"shortcut file with a parent level", kHead + "[Shortcuts]\r\n%COMMONPROGRAMS%\\..\\Other\\a.lnk,%MAINDIR%a.exe,,,,,0\r\n",
         {}},
        {"relative shortcut file", kHead + "[Shortcuts]\r\nLinks\\a.lnk,%MAINDIR%a.exe,,,,,0\r\n",
         {{true, 5, "the shortcut file \"Links\\a.lnk\" is not a full path"}}},
        // InstallScope: what each kind of installation can and cannot write
        {"per-machine shortcut in the user's Start menu", kHead + "[Shortcuts]\r\n%PROGRAMS%a.lnk,%MAINDIR%a.exe,,,,,0\r\n",
         {{false, 5, "uses %PROGRAMS%, the folder of whoever approves"}}},
        {"per-machine shortcut on the user's desktop", kHead + "InstallScope = PerMachine\r\n[Shortcuts]\r\n"
                                                              "%DESKTOP%a.lnk,%MAINDIR%a.exe,,,,,0\r\n",
         {{false, 6, "uses %DESKTOP%"}}},
        {"per-machine shortcut in the user's Startup folder", kHead + "[Shortcuts]\r\n%STARTUP%a.lnk,%MAINDIR%a.exe,,,,,0\r\n",
         {{false, 5, "uses %STARTUP%"}}},
        {"per-machine target in the user's folder is no shortcut folder",
         kHead + "[Shortcuts]\r\n%COMMONPROGRAMS%a.lnk,%DESKTOP%a.exe,,,,,0\r\n", {}},
        {"per-user shortcut in the user's folders", kHead + "InstallScope = PerUser\r\n[Shortcuts]\r\n"
                                                           "%PROGRAMS%a.lnk,%MAINDIR%a.exe,,,,,0\r\n", {}},
        {"per-user good project", kHead + "InstallScope = PerUser\r\nDefaultDir = %LOCALAPPDATA%Programs\\%APPNAME%\r\n"
                                          "[Files]\r\nC:\\a.exe, %MAINDIR%a.exe\r\n[SysRegString]\r\n"
                                          "HKEY_CURRENT_USER/Software/Microsoft/Windows/CurrentVersion/Uninstall/%APPNAME%/"
                                          "DisplayName=%APPNAME%\r\n", {}},
        {"per-user into Program Files", kHead + "InstallScope = PerUser\r\nDefaultDir = %PROGRAMFILES%%APPNAME%\r\n",
         {{true, 5, "DefaultDir uses %PROGRAMFILES%, which a per-user installation"}}},
        {"per-user file into the system folder", kHead + "InstallScope = PerUser\r\n[Files]\r\nC:\\a.dll, %SYSTEM%a.dll\r\n",
         {{true, 6, "the destination uses %SYSTEM%"}}},
        {"per-user shortcut for all users", kHead + "InstallScope = PerUser\r\n[Shortcuts]\r\n"
                                                   "%COMMONDESKTOP%a.lnk,%MAINDIR%a.exe,,,,,0\r\n",
         {{true, 6, "the shortcut uses %COMMONDESKTOP%"}}},
        {"per-user %% before a folder name", kHead + "InstallScope = PerUser\r\n[Files]\r\nC:\\a, %MAINDIR%%%PROGRAMFILES%%\r\n", {}},
        {"per-user registry value under HKLM", kHead + "InstallScope = PerUser\r\n[SysRegInt]\r\n"
                                                      "HKEY_LOCAL_MACHINE/Software/Vendor/Product/Size=1\r\n",
         {{true, 6, "cannot write HKEY_LOCAL_MACHINE"}}},
        {"per-user uninstall key under HKLM", kHead + "InstallScope = PerUser\r\n[SysRegUninstall]\r\n"
                                                     "HKEY_LOCAL_MACHINE/Software/Vendor/Product\r\n",
         {{true, 6, "cannot write HKEY_LOCAL_MACHINE"}}},
        {"per-user file type under HKCR", kHead + "InstallScope = PerUser\r\n[SysRegString]\r\n"
                                                 "HKEY_CLASSES_ROOT/.qxn/=Quarrix.Note\r\n",
         {{true, 6, "cannot write HKEY_CLASSES_ROOT"}}},
        {"per-user file type under the user's classes", kHead + "InstallScope = PerUser\r\n[SysRegString]\r\n"
                                                 "HKEY_CURRENT_USER/Software/Classes/.qxn/=Quarrix.Note\r\n", {}},
        {"ask file type under HKCR", kHead + "InstallScope = Ask\r\n[SysRegString]\r\n"
                                            "HKEY_CLASSES_ROOT/.qxn/=Quarrix.Note\r\n",
         {{false, 6, "the per-user choice of InstallScope = Ask cannot write HKEY_CLASSES_ROOT"}}},
        {"per-user INI file in the Windows folder", kHead + "InstallScope = PerUser\r\n[INIFiles]\r\n"
                                                       "%WINDOWS%win.ini,Section,Key,1\r\n",
         {{true, 6, "the INI file uses %WINDOWS%"}}},
        {"per-user INI file of its own", kHead + "InstallScope = PerUser\r\n[INIFiles]\r\n"
                                                "%MAINDIR%a.ini,Section,Key,1\r\n", {}},
        {"per-user DLL registration", kHead + "InstallScope = PerUser\r\n[RegisterDlls]\r\n%MAINDIR%a.dll\r\n",
         {{false, 6, "registers the DLL without administrator rights"}}},
        {"per-user file into the 32-bit system folder",
         kHead + "InstallScope = PerUser\r\n[Files]\r\nC:\\a.dll, %SYSTEMX86%a.dll\r\n",
         {{true, 6, "the destination uses %SYSTEMX86%"}}},
        {"per-user into the 32-bit Program Files",
         kHead + "InstallScope = PerUser\r\nDefaultDir = %PROGRAMFILESX86%%APPNAME%\r\n",
         {{true, 5, "DefaultDir uses %PROGRAMFILESX86%"}}},
        // Architecture: x86 (the default) or x64, written exactly
        {"64-bit product", kHead + "Architecture = x64\r\nDefaultDir = %PROGRAMFILES%%APPNAME%\r\n[Files]\r\n"
                                   "C:\\a.dll, %SYSTEM%a.dll\r\nC:\\b.dll, %SYSTEMX86%b.dll\r\n", {}},
        {"32-bit product naming the 32-bit folders",
         kHead + "Architecture = x86\r\nDefaultDir = %PROGRAMFILESX86%%APPNAME%\r\n[Files]\r\nC:\\b.dll, %SYSTEMX86%b.dll\r\n",
         {}},
        {"identity written out", kHead + "AppId = Acme.Pyrite\r\nAppVersion = 1.10.2\r\nAllowDowngrade = TRUE\r\n", {}},
        {"AppId with a backslash", kHead + "AppId = Acme\\Pyrite\r\n", {{true, 4, "AppId = \"Acme\\Pyrite\" cannot name"}}},
        {"AppId ending in a dot", kHead + "AppId = Acme Inc.\r\n", {{true, 4, "INVALID_APP_ID"}}},
        {"empty AppId", kHead + "AppId = \r\n", {{true, 4, "AppId = \"\" cannot name"}}},
        {"version with words", kHead + "AppVersion = 1.0 beta\r\n", {{true, 4, "AppVersion = \"1.0 beta\" is not"}}},
        {"version of five numbers", kHead + "AppVersion = 1.2.3.4.5\r\n", {{true, 4, "INVALID_APP_VERSION"}}},
        {"downgrade flag in lower case", kHead + "AllowDowngrade = true\r\n", {{false, 4, "counts as FALSE"}}},
        {"version in the name", "RVX40\r\n[Global]\r\nApplicationName = Pyrite 1.0\r\n",
         {{false, 3, "the installation is known as \"Pyrite\""}}},
        {"version in the name with an AppId", "RVX40\r\n[Global]\r\nApplicationName = Pyrite 1.0\r\nAppId = Pyrite 1.0\r\n",
         {}},
        {"name Windows changes", "RVX40\r\n[Global]\r\nApplicationName = Acme Inc.\r\nDefaultDir = %PROGRAMFILES%%APPNAME%\r\n",
         {{false, 3, "ends in a dot or a blank"}, {false, 4, "names the folder \"Acme Inc.\""}}},
        {"folder Windows changes", kHead + "DefaultDir = C:\\Tools.\\Example\r\n",
         {{false, 4, "names the folder \"Tools.\", which Windows creates without"}}},
        {"architecture in capitals", kHead + "Architecture = X64\r\n",
         {{true, 4, "Architecture = \"X64\" is neither x86 nor x64"}}},
        {"architecture named another way", kHead + "Architecture = amd64\r\n",
         {{true, 4, "the setup program installs a 32-bit product"}}},
        {"unknown scope", kHead + "InstallScope = peruser\r\n", {{true, 4, "is neither PerMachine, PerUser nor Ask"}}},
        {"ask good project", kHead + "InstallScope = Ask\r\nDefaultDir = %PROGRAMFILES%%APPNAME%\r\n"
                                     "[Files]\r\nC:\\a.exe, %MAINDIR%a.exe\r\nC:\\a.dat, %COMMONAPPDATA%%APPNAME%\\a.dat\r\n"
                                     "[Shortcuts]\r\n%COMMONPROGRAMS%a.lnk,%MAINDIR%a.exe,,,,,0\r\n"
                                     "%COMMONDESKTOP%a.lnk,%MAINDIR%a.exe,,,,,0\r\n[SysRegUninstall]\r\n"
                                     "HKEY_LOCAL_MACHINE/Software/Microsoft/Windows/CurrentVersion/Uninstall/%APPNAME%\r\n"
                                     "[SysRegString]\r\nHKEY_LOCAL_MACHINE/Software/Microsoft/Windows/CurrentVersion/"
                                     "Uninstall/%APPNAME%/DisplayName=%APPNAME%\r\n", {}},
        {"ask without DefaultDir", kHead + "InstallScope = Ask\r\n", {}},
        {"ask DefaultDir in the Windows folder", kHead + "InstallScope = Ask\r\nDefaultDir = %WINDOWS%%APPNAME%\r\n", {}},
        {"ask DefaultDir in the user's folder", kHead + "InstallScope = Ask\r\nDefaultDir = %LOCALAPPDATA%%APPNAME%\r\n",
         {{false, 5, "the per-machine choice of InstallScope = Ask installs into the folder of whoever approves"}}},
        {"ask file into Program Files", kHead + "InstallScope = Ask\r\n[Files]\r\nC:\\a.exe, %PROGRAMFILES%a.exe\r\n",
         {{true, 6, "the destination uses %PROGRAMFILES%, which the per-user choice of InstallScope = Ask"}}},
        {"ask INI file in the Windows folder", kHead + "InstallScope = Ask\r\n[INIFiles]\r\n%WINDOWS%win.ini,S,K,1\r\n",
         {{true, 6, "the INI file uses %WINDOWS%"}}},
        {"ask shortcut in the system folder", kHead + "InstallScope = Ask\r\n[Shortcuts]\r\n%SYSTEM%a.lnk,%MAINDIR%a.exe,,,,,0\r\n",
         {{true, 6, "the shortcut uses %SYSTEM%"}}},
        {"ask shortcut in the user's Start menu", kHead + "InstallScope = Ask\r\n[Shortcuts]\r\n"
                                                         "%PROGRAMS%a.lnk,%MAINDIR%a.exe,,,,,0\r\n",
         {{false, 6, "(the user's own for the per-user choice of InstallScope = Ask)"}}},
        {"ask DLL registration", kHead + "InstallScope = Ask\r\n[RegisterDlls]\r\n%MAINDIR%a.dll\r\n",
         {{false, 6, "the per-user choice of InstallScope = Ask) registers the DLL"}}},
        // [INIFiles]
        {"INI file with a parent level", kHead + "[INIFiles]\r\n%MAINDIR%..\\Shared\\a.ini,Main,Title,T\r\n", {}},
        {"relative INI file", kHead + "[INIFiles]\r\na.ini,Main,Title,T\r\n",
         {{true, 5, "the INI file \"a.ini\" is not a full path"}}},
        {"INI line with three fields", kHead + "[INIFiles]\r\n%MAINDIR%a.ini,Main,Title\r\n",
         {{true, 5, "has 3 fields but needs 4"}}},
        {"INI line without value", kHead + "[INIFiles]\r\n%MAINDIR%a.ini,Main,Title,\r\n",
         {{true, 5, "ends right after a comma"}}},
        // A value with blanks is written whole.
        {"INI value with a space", kHead + "[INIFiles]\r\n%MAINDIR%a.ini,Main,Title,Hello World  \r\n", {}},
        {"INI value with a folder", kHead + "[INIFiles]\r\n%MAINDIR%a.ini,Main,Path,%MAINDIR%DATA\r\n", {}},
        {"INI value from a name with a space", "RVX40\r\n[Global]\r\nApplicationName = My App\r\n[INIFiles]\r\n"
                                               "%MAINDIR%a.ini,Main,Name,%APPNAME%\r\n",
         {}},
        {"INI value with commas", kHead + "[INIFiles]\r\n%MAINDIR%a.ini,Main,List,a,b,c\r\n", {}},
        // Registry values
        {"registry root in short form", kHead + "[SysRegInt]\r\nHKCU/Software/Example/Count=1\r\n",
         {{true, 5, "unknown root key \"HKCU\""}}},
        {"registry root in lower case", kHead + "[SysRegString]\r\nhkey_current_user/Software/Example/Name=x\r\n",
         {{true, 5, "unknown root key"}}},
        {"registry line without slash", kHead + "[SysRegString]\r\nHKEY_CURRENT_USER=x\r\n",
         {{true, 5, "no \"/\" after the root"}}},
        {"registry line without value name", kHead + "[SysRegString]\r\nHKEY_CURRENT_USER/Name=x\r\n",
         {{true, 5, "names no value"}}},
        {"registry string without data", kHead + "[SysRegString]\r\nHKEY_CURRENT_USER/Software/Example/Name=   \r\n",
         {{true, 5, "no data after"}}},
        {"registry string with = and / in data", kHead + "[SysRegString]\r\nHKEY_CURRENT_USER/Software/Example/Path=C:/x=y\r\n",
         {}},
        {"registry default value", kHead + "[SysRegString]\r\nHKEY_CURRENT_USER/Software/Example/=Text\r\n", {}},
        {"registry number with text", kHead + "[SysRegInt]\r\nHKEY_CURRENT_USER/Software/Example/Count= 42abc\r\n",
         {{false, 5, "writes 42"}}},
        {"registry number without data", kHead + "[SysRegInt]\r\nHKEY_CURRENT_USER/Software/Example/Count\r\n",
         {{false, 5, "no data after \"=\"; the setup program writes 0"}}},
        {"registry number", kHead + "[SysRegInt]\r\nHKEY_CURRENT_USER/Software/Example/Count=-42\r\n", {}},
        // [SysRegUninstall]
        {"uninstall key", kHead + "[SysRegUninstall]\r\nHKEY_LOCAL_MACHINE/Software/Microsoft/Windows/CurrentVersion/"
                                  "Uninstall/%APPNAME%\r\n",
         {}},
        {"uninstall key without slash", kHead + "[SysRegUninstall]\r\nHKEY_LOCAL_MACHINE\r\n",
         {{true, 5, "the setup program does not record it"}}},
        {"uninstall key with unknown root", kHead + "[SysRegUninstall]\r\nHKEY_USERS/Example\r\n",
         {{true, 5, "unknown root key \"HKEY_USERS\""}}},
        {"uninstall root itself", kHead + "[SysRegUninstall]\r\nHKEY_CURRENT_USER/\r\n",
         {{true, 5, "names no key below the root"}}},
        {"uninstall root with doubled slashes", kHead + "[SysRegUninstall]\r\nHKEY_CURRENT_USER//\\\r\n",
         {{true, 5, "names no key below the root"}}},
        // Recorded as "Software/Quarrix/Example", as the uninstaller removes it.
        {"uninstall key with trailing slash", kHead + "[SysRegUninstall]\r\nHKEY_CURRENT_USER/Software/Quarrix/%APPNAME%/\r\n",
         {}},
        {"uninstall key with doubled slashes", kHead + "[SysRegUninstall]\r\nHKEY_CURRENT_USER/Software//Quarrix//%APPNAME%\r\n",
         {}},
        {"uninstall top-level key with trailing slash", kHead + "[SysRegUninstall]\r\nHKEY_LOCAL_MACHINE/Software/\r\n",
         {{true, 5, "the whole key \"Software\" is deleted"}}},
        {"uninstall top-level key", kHead + "[SysRegUninstall]\r\nHKEY_LOCAL_MACHINE/Software\r\n",
         {{true, 5, "the whole key \"Software\" is deleted, with everything below it, but it is a top-level key"}}},
        {"uninstall shared key", kHead + "[SysRegUninstall]\r\nHKEY_LOCAL_MACHINE/software/microsoft/windows/"
                                         "currentversion/run\r\n",
         {{true, 5, "it is a well-known shared key"}}},
        {"uninstall vendor key", kHead + "[SysRegUninstall]\r\nHKEY_CURRENT_USER/Software/Quarrix\r\n",
         {{false, 5, "removes every product of that vendor"}}},
        {"uninstall product key", kHead + "[SysRegUninstall]\r\nHKEY_CURRENT_USER/Software/Quarrix/%APPNAME%\r\n",
         {}},
        {"uninstall key with bad placeholder", kHead + "[SysRegUninstall]\r\nHKEY_CURRENT_USER/Software/%NAME%\r\n",
         {{true, 5, "skips the line"}}},
        // [RegisterDlls], [KeepOnUpgrade] and [Execute]
        {"empty DLL line", kHead + "[RegisterDlls]\r\n   \r\n", {{true, 5, "empty line in [RegisterDlls]"}}},
        {"kept files", kHead + "[KeepOnUpgrade]\r\n%MAINDIR%data\\*.db\r\n%LOCALAPPDATA%%APPNAME%\\user.cfg\r\n", {}},
        {"empty kept line", kHead + "[KeepOnUpgrade]\r\n \r\n", {{true, 5, "empty line in [KeepOnUpgrade]"}}},
        {"kept line with bad placeholder", kHead + "[KeepOnUpgrade]\r\n%MAINDIR%%DATA%\\x\r\n",
         {{true, 5, "the line keeps nothing"}}},
        {"program line", kHead + "[Execute]\r\n\"%MAINDIR%Setup Tools\\post.exe\" /quiet %MAINDIR%\r\n", {}},
        {"program line with percent", kHead + "[Execute]\r\n%MAINDIR%tool.exe /progress=50%\r\n",
         {{true, 5, "starts no placeholder"}}},
        {"program with options", kHead + "[Execute]\r\n<nowait, SkipIfSilent afterfinish> %MAINDIR%a.exe /x\r\n"
                                         "<launch>\"%MAINDIR%b.exe\"\r\n", {}},
        {"unknown program option", kHead + "[Execute]\r\n<nowait later> %MAINDIR%a.exe\r\n",
         {{true, 5, "unknown option \"later\""}}},
        {"program options not closed", kHead + "[Execute]\r\n<nowait %MAINDIR%a.exe\r\n",
         {{true, 5, "unknown option \"%MAINDIR%a.exe\""}}},
        {"program quote not closed", kHead + "[Execute]\r\n\"%MAINDIR%a b.exe /x\r\n",
         {{true, 5, "quote is not closed"}}},
        {"options without program", kHead + "[Execute]\r\n<nowait>\r\n", {{true, 5, "names no program"}}},
        {"program by bare name", kHead + "[Execute]\r\nping -n 1 127.0.0.1\r\ncmd.exe /c exit\r\n",
         {{false, 5, "%SYSTEM%ping.exe), never from the installer's folder"},
          {false, 6, "%SYSTEM%cmd.exe), never"}}},
        {"program by relative path", kHead + "[Execute]\r\ntools\\post.exe /x\r\n..\\x.exe\r\nC:x.exe\r\n",
         {{true, 5, "\"tools\\post.exe\" is not a full path"},
          {true, 6, "\"..\\x.exe\" is not a full path"},
          {true, 7, "\"C:x.exe\" is not a full path"}}},
        {"unquoted program with a blank", kHead + "[Execute]\r\nC:\\Program Files\\Tool\\post.exe /configure\r\n",
         {{false, 5, "starts \"C:\\Program\" with the arguments \"Files\\Tool\\post.exe /configure\""}}},
        {"unquoted program under a folder placeholder", kHead + "[Execute]\r\n%MAINDIR%tools\\post.exe /configure\r\n",
         {}},
        {"programs in folders the user can change",
         kHead + "[Execute]\r\n\"%SOURCEDIR%redist.exe\" /q\r\n\"%TEMP%x.exe\"\r\n\"%LOCALAPPDATA%t\\y.exe\"\r\n"
                 "<launch> \"%DESKTOP%z.exe\"\r\n",
         {{true, 5, "\"%SOURCEDIR%redist.exe\" is in %SOURCEDIR%, which the user who starts the installer can "
                    "change: an installation with administrator rights refuses to start it and stops; put it into "
                    "the installation with [Files] and start it from %MAINDIR%, or a prerequisite into %SETUPTEMP%"},
          {true, 6, "is in %TEMP%"},
          {true, 7, "is in %LOCALAPPDATA%"},
          {false, 8, "is in %DESKTOP%, which the user who starts the installer can change: it runs as that user, "
                     "and an installer started with administrator rights refuses it"}}},
        {"a prerequisite run from the private folder",
         kHead + "[Files]\r\nredist\\vc.exe, %SETUPTEMP%vc.exe\r\nredist\\*, %SETUPTEMP%tools\\\r\n[Execute]\r\n"
                 "\"%SETUPTEMP%vc.exe\" /quiet\r\n<skipifsilent> %SETUPTEMP%tools\\fix.exe\r\n"
                 "%SYSTEM%msiexec.exe /i \"%SETUPTEMP%tools\\a.msi\" /qn\r\n",
         {}},
        {"the private folder where it is gone or not filled",
         kHead + "[Files]\r\nredist\\vc.exe, %SETUPTEMP%vc.exe\r\n[SysRegString]\r\n"
                 "HKEY_LOCAL_MACHINE/Software/P/Helper=\"%SETUPTEMP%vc.exe\"\r\n[RegisterDlls]\r\n%SETUPTEMP%a.dll\r\n"
                 "[Execute]\r\n<afterfinish> \"%SETUPTEMP%vc.exe\"\r\n<launch> %MAINDIR%app.exe %SETUPTEMP%\r\n"
                 "<nowait> \"%SETUPTEMP%vc.exe\"\r\n\"%SETUPTEMP%other.exe\"\r\n",
         {{true, 7, "[SysRegString] line names %SETUPTEMP%, the run's private temporary folder, which the setup "
                    "program deletes at the end of the run: only a [Files] destination and an [Execute] line may name it"},
          {true, 9, "[RegisterDlls] line names %SETUPTEMP%"},
          {true, 11, "before programs after finishing run"},
          {true, 12, "before programs after finishing run"},
          {false, 13, "without being waited for (nowait)"},
          {false, 14, "no [Files] line puts \"%SETUPTEMP%other.exe\" into %SETUPTEMP%"}}},
        {"the private folder as the destination",
         kHead + "DefaultDir = %SETUPTEMP%%APPNAME%\r\n",
         {{true, 4, "DefaultDir names %SETUPTEMP%, the run's private temporary folder"}}},
        {"programs in the user's folders of a per-user product",
         "RVX40\r\n[Global]\r\nApplicationName = Example\r\nInstallScope = PerUser\r\n[Execute]\r\n"
         "\"%SOURCEDIR%redist.exe\" /q\r\n",
         {}},
        // Program paths that Windows runs from the uninstall key
        {"unquoted uninstall strings", kHead + "[SysRegString]\r\n"
                                               "HKEY_LOCAL_MACHINE/Software/U/P/UninstallString=%MAINDIR%Uninstall.exe\r\n"
                                               "HKEY_LOCAL_MACHINE/Software/U/P/QuietUninstallString=C:\\P Q\\u.exe /S\r\n"
                                               "HKEY_LOCAL_MACHINE/Software/U/P/displayicon=%MAINDIR%Uninstall.exe,0\r\n"
                                               "HKEY_LOCAL_MACHINE/Software/U/P/UninstallString=\"%MAINDIR%Uninstall.exe\"\r\n"
                                               "HKEY_LOCAL_MACHINE/Software/U/P/UninstallString=C:\\u.exe\r\n"
                                               "HKEY_LOCAL_MACHINE/Software/U/P/HelpLink=%MAINDIR%help.htm\r\n"
                                               "HKEY_LOCAL_MACHINE/Software/U/P/UninstallString=%UNINSTALLER%\r\n"
                                               "HKEY_LOCAL_MACHINE/Software/U/P/UninstallString=\"%UNINSTALLER%\"\r\n",
         {{false, 5, "UninstallString holds a program path without quotes"},
          {false, 6, "QuietUninstallString holds a program path without quotes"},
          {false, 7, "displayicon holds a program path without quotes"},
          {false, 11, "UninstallString holds a program path without quotes"}}},
        // The licence file
        {"licence file without the licence page", kHead + "EULAFile = " + QUARRIX_SAMPLE_DIR + "/files/license.txt\r\n",
         {{false, 4, "ShowEULAPage is not TRUE"}}},
        {"missing licence file", kHead + "ShowEULAPage = TRUE\r\nEULAFile = no-such-licence.txt\r\n",
         {{true, 5, "EULAFile: cannot read"}}},
        // Section headers
        {"header inside an earlier line", kHead + "[Execute]\r\n%MAINDIR%run.exe [Files]\r\n[Files]\r\nC:\\a, %MAINDIR%a\r\n",
         {{false, 5, "the header on line 6 and the lines below it are ignored"}}},
        {"second section of a name", kHead + "[Files]\r\nC:\\a, %MAINDIR%a\r\n[Files]\r\nC:\\b, %MAINDIR%b\r\n",
         {{false, 6, "a second [Files] section is never read"}}},
        {"header in the wrong case", kHead + "[files]\r\nC:\\a, %MAINDIR%a\r\n",
         {{false, 4, "\"[files]\" is not read as [Files]"}}},
        {"indented header", kHead + "[Files]\r\nC:\\a, %MAINDIR%a\r\n  [Execute]\r\n%MAINDIR%run.exe\r\n",
         {{false, 6, "indented section header"},
          {true, 6, "[Files] line has no comma"},
          {true, 7, "[Files] line has no comma"}}},
        {"NUL byte", kHead + std::string(kNulLine, sizeof(kNulLine) - 1), {{false, 5, "NUL byte"}}},
        // [Tasks]
        {"tasks", kHead + "[Tasks]\r\nnotes, TASK_NOTES, TRUE\r\nassoc, TASK_ASSOC, maybe\r\nnotes, T, FALSE\r\n"
                          "bad name, T, TRUE\r\n{notes} x, T, TRUE\r\n[Files]\r\n{notes} C:\\a, %MAINDIR%a\r\n"
                          "{other} C:\\b, %MAINDIR%b\r\n{assoc}C:\\c, %MAINDIR%c\r\n{notes} C:\\d\r\n",
         {{false, 6, "neither TRUE nor FALSE"},
          {true, 7, "the task notes is declared twice"},
          {true, 8, "a [Tasks] line is"},
          {true, 9, "a [Tasks] line cannot itself run only for a task"},
          {true, 12, "the task other, which [Tasks] does not declare"},
          {true, 14, "[Files] line has no comma"}}},
        // [Environment]
        {"environment entries", kHead + "InstallScope = Ask\r\n[Environment]\r\nUser, PATH, Append, %MAINDIR%bin\r\n"
                                        "Machine, PATH, Prepend, %MAINDIR%\r\nuser, PATH, Append, %MAINDIR%\r\n"
                                        "User, PATH, Add, %MAINDIR%\r\nUser, A=B, Append, %MAINDIR%\r\n"
                                        "User, PATH, Append, %MAINDIR%a;%MAINDIR%b\r\nUser, PATH, Append\r\n"
                                        "User, PATH, Append, %NOSUCH%\r\n",
         {{true, 8, "must be User or Machine"},
          {true, 9, "must be Append or Prepend"},
          {true, 10, "the variable's name is empty"},
          {true, 11, "write one line per entry"},
          {true, 12, "it needs four fields"},
          {true, 13, "[Environment] line cannot be expanded"}}},
        {"machine environment per user", kHead + "InstallScope = PerUser\r\n[Environment]\r\nMachine, PATH, Append, %MAINDIR%\r\n"
                                                 "User, PATH, Append, %MAINDIR%\r\n",
         {{true, 6, "cannot change the machine's environment"}}},
        {"user environment per machine", kHead + "[Environment]\r\nUser, PATH, Append, %MAINDIR%\r\n"
                                                 "Machine, PATH, Append, %MAINDIR%\r\n",
         {{false, 5, "write Machine for every user"}}},
    };
    // With no catalogue text (nullopt), the rows expecting nothing show that no catalogue finding
    // is added either.
    for (const Case& c : cases) {
        // Fields in order: the project's file name, its text, the catalogue's file name and the
        // catalogue's text.
        CheckInput input{"default.rvx", c.project, "Translations.ini", std::nullopt};
        std::vector<CheckFinding> findings = builder::CheckProjectText(input);
        ExpectFindings(c.name, findings, c.findings);
        // Every finding, of any row, must name the project file given in the input.
        for (const CheckFinding& finding : findings) {
            EXPECT_EQ("default.rvx", finding.file) << c.name;
        }
    }
}

// Checks single catalogue lines against a project of kHead alone; reported says whether a finding
// holding the row's text appears on that line.
TEST(ProjectCheck, ReportsCatalogueTextsThatCannotBeShownAsMeant)
{
    // Rows with reported false assert that the text is absent: a "%" in a text shown as written,
    // such as DISK_IS_FULL=100% full, is not reported, while 100%% there is reported as the
    // placeholder %%; %appname% in lower case is not taken as a placeholder; and the last two rows
    // make COULD_NOT_EXECUTE_FILE report its stray "%" but no placeholder.
    const struct {
        const char* line;
        bool reported;
        const char* text;
    } cases[] = {
        {"COULD_NOT_CREATE_SHORTCUT=Shortcut %s to %s failed.", false, "COULD_NOT_CREATE_SHORTCUT "},
        {"COULD_NOT_CREATE_SHORTCUT=%s %d", true, "holds a \"%\" other than %s and %%"},
        {"COULD_NOT_EXECUTE_FILE=Cannot run %s or %s", true, "has 2 %s but only 1 name is filled in"},
        {"FOLDER_CONTAINS_NEW_FILES_OR_SUBFOLDERS=%s holds new files. Delete?", false, "FOLDER_CONTAINS_NEW"},
        {"FOLDER_CONTAINS_LOCKED_FILES_OR_SUBFOLDERS=100% locked: %s", true, "shown as written"},
        {"WELCOME_PAGE_TEXT=Installs into %MAINDIR%", true, "WELCOME_PAGE_TEXT cannot be expanded"},
        {"PROGRAM_WAS_SUCCESSFULLY_INSTALLED=Installed into %MAINDIR%", false, "PROGRAM_WAS"},
        {"NEXT=Next 100%", true, "NEXT cannot be expanded"},
        {"DISK_IS_FULL=100% full", false, "DISK_IS_FULL"},
        {"EULA_BOX_TEXT=%APPNAME% licence|%%", false, "EULA_BOX_TEXT"},
        {"INSTALL_TITLE=", false, "INSTALL_TITLE"},
        // Placeholders in texts shown as looked up reach the user as written.
        {"SELECT_DIRECTORY=Install %APPNAME% in:", true,
         "SELECT_DIRECTORY holds the placeholder %APPNAME%, but the setup program shows this text without "
         "expanding placeholders: the user reads \"%APPNAME%\""},
        {"DO_YOU_REALY_WANT_TO_QUIT=Leave %APPNAME% uninstalled?", true, "DO_YOU_REALY_WANT_TO_QUIT holds"},
        {"YOU_ARE_ABOUT_TO_UNINSTALL=Remove it from %MAINDIR%?", true, "holds the placeholder %MAINDIR%"},
        {"UINSTALL_PROCESS_FAILED=100% failed for %APPNAME%", true, "holds the placeholder %APPNAME%"},
        {"DISK_IS_FULL=100%% full", true, "DISK_IS_FULL holds the placeholder %%"},
        {"UNINSTALL_TITLE=Uninstall %appname%", false, "holds the placeholder"},
        {"NEXT=Install %APPNAME% >", true,
         "NEXT holds the placeholder %APPNAME%, but the setup program shows this text without expanding "
         "placeholders when the dialog opens"},
        {"ACCEPT=I accept the %APPNAME% licence", false, "ACCEPT"},
        {"COULD_NOT_EXECUTE_FILE=%APPNAME% cannot run %s", true, "holds a \"%\" other than %s and %%"},
        {"COULD_NOT_EXECUTE_FILE=%APPNAME% cannot run %s", false, "holds the placeholder"},
    };
    for (const auto& c : cases) {
        CheckInput input{"default.rvx", kHead, "Translations.ini", "; catalogue\r\n[Strings]\r\n" + std::string(c.line) + "\r\n"};
        std::vector<CheckFinding> findings = builder::CheckProjectText(input);
        bool found = std::any_of(findings.begin(), findings.end(), [&c](const CheckFinding& f) {
            return f.file == "Translations.ini" && f.line == 3 && f.message.find(c.text) != std::string::npos;
        });
        // Fails both when an expected finding is absent and when a finding the row rules out
        // appears.
        EXPECT_EQ(c.reported, found) << c.line << "\n" << Describe(findings);
    }
}

// The project's own texts (%TEXT:KEY%): taken only where the user reads them, each key in the
// default language's catalogue, and each language's text fit for where it stands.
TEST(ProjectCheck, ProjectTextsStandOnlyWhereTheyMayDifferByLanguage)
{
    // The English catalogue with the project's own keys after it; TWO_LINES holds "|", which the
    // INI case reports as a line break.
    const std::string texts = std::string(builder::kEnglishCatalog) +
                              "\r\nGROUP=Quarrix Words\r\nSHORTCUT=Read Me\r\nABOUT=Read this first\r\n"
                              "NAME=Quarrix Words (English)\r\nGREETING=Hello, world\r\nTWO_LINES=one|two\r\n";
    // A second language whose SHORTCUT holds ":" and whose ABOUT holds ",", reported by their
    // de.ini lines, 4 and 5; its GROUP, with a UTF-8 ö, gives no finding.
    const std::string german = "[Strings]\r\nLANGUAGE_NAME=Deutsch\r\nGROUP=Quarrix W\xC3\xB6rter\r\n"  // 2-3
                               "SHORTCUT=Lies mich: jetzt\r\nABOUT=Lies, was neu ist\r\n";             // 4-5
    // The first four fields of a shortcut line; rows append "%TEXT:ABOUT%, , 0", so ABOUT stands
    // in the fifth of seven fields, the description, while GROUP and SHORTCUT stand in the
    // shortcut's name.
    const std::string shortcut = "%COMMONPROGRAMS%%TEXT:GROUP%\\%TEXT:SHORTCUT%.lnk, %MAINDIR%a.txt, , %MAINDIR%, ";
    // An uninstall key shared by the clean row's [SysRegString] value and its [SysRegUninstall]
    // line.
    const std::string uninstall = "HKEY_LOCAL_MACHINE/Software/Microsoft/Windows/CurrentVersion/Uninstall/Example";
    // The clean row puts texts only where the user reads them: the shortcut's name and
    // description, an INI value and the uninstall DisplayName. The others put a text where it must
    // stay the same in every language, name a key the default catalogue lacks, write a malformed
    // %TEXT: form, or use a text whose characters do not fit where it stands.
    const Case cases[] = {
        {"texts where the user reads them",
         kHead + "[Shortcuts]\r\n" + shortcut + "%TEXT:ABOUT%, , 0\r\n[INIFiles]\r\n"
                 "%MAINDIR%a.ini, Texts, Greeting, %TEXT:GREETING%\r\n[SysRegString]\r\n" + uninstall +
                 "/DisplayName=%TEXT:NAME%\r\n[SysRegUninstall]\r\n" + uninstall + "\r\n",
         {}},
        {"a key the default's catalogue lacks",
         kHead + "[SysRegString]\r\n" + uninstall + "/DisplayName=%TEXT:NAME% %TEXT:Nickname%\r\n",
         {{true, 5, "%TEXT:Nickname% in the registry value's data: the default language's catalogue "
                    "Translations.ini has no key Nickname in [Strings]"}}},
        {"a malformed text", kHead + "[Shortcuts]\r\n%COMMONPROGRAMS%%TEXT:Read Me%.lnk, %MAINDIR%a.txt, , , , , 0\r\n",
         {{true, 5, "its %TEXT: is no %TEXT:KEY%"}}},
        {"a file's name", kHead + "[Files]\r\nC:\\build\\a.txt, %MAINDIR%%TEXT:SHORTCUT%.txt\r\n",
         {{true, 5, "[Files] line uses %TEXT:SHORTCUT% where it stays the same in every language"}}},
        {"a shortcut's target", kHead + "[Shortcuts]\r\n%COMMONPROGRAMS%a.lnk, %MAINDIR%%TEXT:SHORTCUT%.txt, , , , , 0\r\n",
         {{true, 5, "[Shortcuts] line uses %TEXT:SHORTCUT% where"}}},
        {"a registry key", kHead + "[SysRegString]\r\nHKEY_CURRENT_USER/Software/%TEXT:GROUP%/Name=x\r\n",
         {{true, 5, "[SysRegString] line uses %TEXT:GROUP% where"}}},
        {"a registry number", kHead + "[SysRegInt]\r\nHKEY_CURRENT_USER/Software/Example/Size=%TEXT:GROUP%\r\n",
         {{true, 5, "[SysRegInt] line uses %TEXT:GROUP% where"}, {false, 5, "is not a whole decimal number"}}},
        {"an INI key", kHead + "[INIFiles]\r\n%MAINDIR%a.ini, Texts, %TEXT:GROUP%, x\r\n",
         {{true, 5, "[INIFiles] line uses %TEXT:GROUP% where"}}},
        {"the product's name", "RVX40\r\n[Global]\r\nApplicationName = %TEXT:NAME%\r\n",
         {{true, 3, "[Global] ApplicationName holds %TEXT:, which the setup program never expands here"}}},
        {"a malformed text in a setting", kHead + "AppId = %TEXT:\r\n",
         {{true, 4, "[Global] AppId holds %TEXT:"}, {true, 4, "cannot name the installation's record"}}},
        // A text ending a line that a comma in it would split; a German text with a comma, and
        // one with a character that no file name holds.
        {"German texts that do not fit",
         kHead + "[Shortcuts]\r\n" + shortcut + "%TEXT:ABOUT%, , 0\r\n",
         {{true, 5, "%TEXT:SHORTCUT% in the shortcut's name: SHORTCUT of de.ini (line 4) holds \":\", which no "
                    "file name holds"},
          {true, 5, "%TEXT:ABOUT% in the shortcut's description: ABOUT of de.ini (line 5) holds a \",\""}}},
        {"a line break in an INI value", kHead + "[INIFiles]\r\n%MAINDIR%a.ini, Texts, Greeting, %TEXT:TWO_LINES%\r\n",
         {{true, 5, "holds \"|\", a line break, which would end the INI file's line there"}}},
        {"an English text with a comma in a field before others",
         kHead + "[Shortcuts]\r\n%COMMONPROGRAMS%a.lnk, %MAINDIR%a.txt, , , %TEXT:GREETING%, , 0\r\n",
         {{true, 5, "GREETING of Translations.ini (line"}}},
    };
    // Every row gets the same English catalogue text.
    for (const Case& c : cases) {
        CheckInput input{"default.rvx", c.project, "Translations.ini", texts};
        // Only this row also gets the German catalogue, so the other rows check the English texts
        // alone.
        if (std::string(c.name) == "German texts that do not fit")
            input.languageCatalogs.push_back({"de.ini", german});
        ExpectFindings(c.name, builder::CheckProjectText(input), c.findings);
    }
}

// The whole sample project must give not even a warning: exit 0 and nothing on err but the
// summary.
TEST(ProjectCheck, TheSampleProductChecksClean)
{
    std::ostringstream out;
    std::ostringstream err;
    // With no --catalog, the Translations.ini in the sample folder is checked with the project.
    EXPECT_EQ(0, builder::RunCheck({std::string(QUARRIX_SAMPLE_DIR) + "/product.rvx"}, out, err));
    EXPECT_EQ("0 errors, 0 warnings\n", err.str());
}

// The catalogue holds only ERROR, under a lower-case [strings] header and with blanks around key
// and value, and that still supplies it: no missing-key warning names ERROR.
TEST(ProjectCheck, ReportsMissingCatalogueKeys)
{
    CheckInput input{"default.rvx", kHead, "Translations.ini", "[strings]\r\n error = Error \r\n"};
    std::vector<CheckFinding> findings = builder::CheckProjectText(input);
    // True when a warning without a line says the key is missing and that the key's own name is
    // shown in its place.
    auto missing = [&findings](const std::string& key) {
        return std::any_of(findings.begin(), findings.end(), [&key](const CheckFinding& f) {
            return !f.error && f.line == 0 && f.message == "[Strings] has no key " + key +
                                                               ": the setup program shows \"" + key + "\" in its place";
        });
    };
    // Keys the catalogue lacks each draw a warning of their own.
    EXPECT_TRUE(missing("NEXT"));
    EXPECT_TRUE(missing("CHOOSE_DESITNATION_LOCATION"));
    EXPECT_TRUE(missing("DELETING_INSTALLED_FILES_AND_FOLDERS"));
    EXPECT_FALSE(missing("ERROR"));
    // A newer key has an English text of its own, which the warning quotes.
    EXPECT_TRUE(std::any_of(findings.begin(), findings.end(), [](const CheckFinding& f) {
        return f.message == "[Strings] has no key FINISHED: the setup program shows its English text "
                            "\"Installation Complete\" in its place";
    })) << Describe(findings);
    // The exact number of findings for this one-key catalogue, so any change in the keys checked
    // changes it.
    EXPECT_EQ(99u, findings.size()) << Describe(findings);
}

// Writes text into gtest's temporary folder, whose path ends with a separator, replacing any file
// of that name, and returns the full path.
std::string WriteFile(const std::string& name, const std::string& text)
{
    std::string path = testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Runs the check as its command line does, with findings on err, --print output on out, and a
// catalogue given by --catalog or found beside the project.
TEST(ProjectCheck, CommandLine)
{
    // The good project's [Files] line names check_a.txt, written here into the same folder as the
    // project.
    WriteFile("check_a.txt", "a");
    // ShowEULAPage = true is lower case, so the good project carries a warning but no error.
    std::string good = WriteFile("check_good.rvx", kHead + "ShowEULAPage = true\r\n[Files]\r\ncheck_a.txt, %MAINDIR%a\r\n");
    std::string bad = WriteFile("check_bad.rvx", kHead + "[Files]\r\nC:\\a\r\n");
    // Holds only ERROR, so NEXT and the other keys are reported as missing.
    std::string catalog = WriteFile("check_catalog.ini", "[Strings]\r\nERROR=Error\r\n");
    // Without --catalog, the catalogue is the Translations.ini beside the project, as for build.
    std::filesystem::create_directories(testing::TempDir() + "check_beside");
    // Two folders, so that one project has a catalogue beside it and the other has none.
    std::filesystem::create_directories(testing::TempDir() + "check_alone");
    std::string beside = WriteFile("check_beside/project.rvx", kHead);
    WriteFile("check_beside/Translations.ini", "[Strings]\r\nERROR=Error\r\nNEXT=Next %s\r\n");
    std::string alone = WriteFile("check_alone/project.rvx", kHead);
    // An empty expected part matches any output, since finding an empty string gives position 0.
    const struct {
        std::vector<std::string> args;
        // 0 when there is no error; 1 for errors or an unreadable file; 2 for a usage error: no
        // project, two projects, --catalog without its file, or an unknown option such as
        // --strict.
        int exitCode;
        const char* err;  // part of what goes to err
        const char* out;  // part of what goes to out
    } cases[] = {
        {{good, "--catalog", catalog}, 0, "0 errors, 100 warnings", ""},
        {{bad, "--catalog", catalog}, 1, "check_bad.rvx:5: error: [Files] line has no comma", ""},
        {{beside}, 0, "Translations.ini:3: warning: NEXT", ""},
        {{alone}, 0, "0 errors, 0 warnings", ""},
        {{good, "--catalog", catalog}, 0, "check_catalog.ini: warning: [Strings] has no key NEXT", ""},
        {{good, "--catalog", testing::TempDir() + "absent.ini"}, 1, "absent.ini: cannot read", ""},
        {{testing::TempDir() + "absent.rvx"}, 1, "absent.rvx: cannot read", ""},
        {{good, "--catalog", catalog, "--print"}, 0, "", "  ShowEULAPage = \"true\" -> off  (line 4)"},
        {{good, "--catalog", catalog, "--print"}, 0, "", "  6: check_a.txt, %MAINDIR%a\n"},
        {{good, "--catalog", catalog, "--print"}, 0, "", "  DefaultDir = \"%PROGRAMFILES%%APPNAME%\"  (missing: the default)"},
        {{}, 2, "usage:", ""},
        {{good, bad}, 2, "usage:", ""},
        {{good, "--catalog"}, 2, "usage:", ""},
        {{good, "--strict"}, 2, "usage:", ""},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        std::ostringstream err;
        // The exit code, then a part of err and a part of out, each as the row gives it.
        EXPECT_EQ(c.exitCode, builder::RunCheck(c.args, out, err)) << err.str();
        EXPECT_NE(std::string::npos, err.str().find(c.err)) << err.str();
        EXPECT_NE(std::string::npos, out.str().find(c.out)) << out.str();
    }

    // CheckForBuild takes prepared inputs: true for the good project, false for the bad one, whose
    // finding goes to err.
    std::ostringstream err;
    // Project and catalogue are both prepared with the same default code page.
    const unsigned codePage = builder::kDefaultCodePage;
    EXPECT_TRUE(builder::CheckForBuild(builder::PrepareProject(good, codePage), builder::PrepareCatalog("", codePage), {}, err));
    // The bad project is checked against the one-key catalogue written above.
    EXPECT_FALSE(builder::CheckForBuild(builder::PrepareProject(bad, codePage), builder::PrepareCatalog(catalog, codePage), {},
                                        err));
    EXPECT_NE(std::string::npos, err.str().find("[Files] line has no comma")) << err.str();
}

// The smallest image header ReadPeMachine reads: "MZ", e_lfanew = 0x40, "PE\0\0" and the machine.
std::string ImageOf(unsigned short machine)
{
    // 0x60 bytes reach the machine word at 0x44, written low byte first: 0x8664 becomes 0x64, then
    // 0x86.
    std::string image(0x60, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    image[0x3C] = 0x40;
    image.replace(0x40, 4, std::string("PE\0\0", 4));
    image[0x44] = static_cast<char>(machine & 0xFF);
    image[0x45] = static_cast<char>(machine >> 8);
    return image;
}

// Only a DLL the project installs is looked at, by the source of the [Files] line whose
// destination the [RegisterDlls] line names; the match ignores case, as %MAINDIR%X64.DLL finds
// check_x64.dll.
TEST(ProjectCheck, A32BitProductCannotRegisterA64BitDll)
{
    // Three DLL images that differ only in their machine word.
    WriteFile("check_x64.dll", ImageOf(0x8664));
    WriteFile("check_arm64.dll", ImageOf(0xAA64));
    WriteFile("check_x86.dll", ImageOf(0x014C));
    // [Files] installs the x64 DLL into %MAINDIR%, the ARM64 DLL into %SYSTEM%, and the x86 DLL
    // into both.
    const std::string files = "[Files]\r\ncheck_x64.dll, %MAINDIR%x64.dll\r\ncheck_arm64.dll, %SYSTEM%arm64.dll\r\n"
                              "check_x86.dll, %MAINDIR%x86.dll\r\ncheck_x86.dll, %SYSTEM%x86.dll\r\n";
    // The whole finding when a 32-bit product registers check_x64.dll.
    const char kError[] = "a 32-bit product cannot register a 64-bit DLL (check_x64.dll is one); set Architecture = x64";
    const struct {
        const char* what;
        std::string global;
        std::string dlls;
        const char* err;  // part of what goes to err
        int exitCode;
    } cases[] = {
        {"x86 by default", "", "%MAINDIR%x64.dll\r\n", kError, 1},
        {"x86 written", "Architecture = x86\r\n", "%MAINDIR%X64.DLL\r\n", ":11: error: a 32-bit product cannot", 1},
        {"ARM64 too", "", "%SYSTEM%arm64.dll\r\n", "(check_arm64.dll is one)", 1},
        {"a 32-bit DLL", "", "%MAINDIR%x86.dll\r\n", "0 errors", 0},
        {"a DLL the project does not install", "", "%SYSTEM%other.dll\r\n", "0 errors", 0},
        {"a 64-bit product", "Architecture = x64\r\n", "%MAINDIR%x64.dll\r\n%MAINDIR%x86.dll\r\n", "0 errors", 0},
        {"a 64-bit product's 32-bit DLL in the native system folder", "Architecture = x64\r\n",
         "%SYSTEM%arm64.dll\r\n%SYSTEM%x86.dll\r\n",
         ":12: error: the setup program cannot load the 32-bit DLL check_x86.dll from the native system folder", 1},
    };
    for (const auto& c : cases) {
        // Labels each failure with the row.
        SCOPED_TRACE(c.what);
        // The same project file is overwritten for each row.
        const std::string project =
            WriteFile("check_dlls.rvx", kHead + c.global + files + "[RegisterDlls]\r\n" + c.dlls);
        std::ostringstream out;
        std::ostringstream err;
        // Each row passes check_dlls.ini, written with no text, as the catalogue; the err parts
        // look only at errors or their count, so catalogue warnings do not matter.
        EXPECT_EQ(c.exitCode, builder::RunCheck({project, "--catalog", WriteFile("check_dlls.ini", "")}, out, err))
            << err.str();
        EXPECT_NE(std::string::npos, err.str().find(c.err)) << err.str();
    }
}

// Prints how the setup program reads each setting: the value as written or its default, what it
// means, and where it came from.
TEST(ProjectCheck, PrintsSettingsAsTheSetupProgramReadsThem)
{
    std::ostringstream out;
    builder::PrintProjectSettings(kHead + "DefaultDir = %PROGRAMFILES%%APPNAME%\r\n[Background]\r\n"
                                          "UseBackground = TRUE\r\nTopColor = 0000FF77\r\n"
                                          "[Execute]\r\nrun.exe\r\n\r\n",
                                  out);
    // TopColor 0000FF77 is read as its first six characters, 0000FF, and its last pair is red: red
    // FF, green 00, blue 00.
    const char* const expected[] = {
        "[Global]\n  ApplicationName = \"Example\"  (line 3)\n",
        "  AppId = \"Example\"  (missing: the default)\n",
        "  AllowDowngrade = \"FALSE\" -> off  (missing: the default)\n",
        "  DefaultDir = \"%PROGRAMFILES%%APPNAME%\"  (line 4)\n",
        "  AllowChangeInstallDir = \"FALSE\" -> off  (missing: the default)\n",
        "  InstallScope = \"PerMachine\" -> per machine  (missing: the default)\n",
        "  Architecture = \"x86\" -> 32-bit  (missing: the default)\n",
        "  TopColor = \"0000FF\" -> red FF, green 00, blue 00  (line 7)\n",
        "  BottomColor = \"000000\" -> red 00, green 00, blue 00  (missing: the default)\n",
        "[Execute] 2 lines\n  9: run.exe\n  10: \n",
        "[Files] (missing)\n",
        "  EULAFile = \"\"  (missing: the default)\n",
        "[Branding]\n  Icon = \"\"  (missing: the default)\n  WizardPicture = \"\"  (missing: the default)\n",
        "  LegalCopyright = \"\"  (missing: the default)\n",
    };
    // Each expected part must appear somewhere in out; their order is not checked.
    for (const char* text : expected) {
        EXPECT_NE(std::string::npos, out.str().find(text)) << text << "\nin:\n" << out.str();
    }
}

// check --print numbers the lines as the author wrote them: a folder's files, expanded from one
// [Files] line, carry that line; the lines after it keep theirs.
TEST(ProjectCheck, PrintNumbersTheAuthorsLines)
{
    const std::string folder = testing::TempDir() + "print_lines";
    std::filesystem::create_directories(folder + "/tree/sub");
    WriteFile("print_lines/tree/a.txt", "a");
    WriteFile("print_lines/tree/sub/b.txt", "b");
    WriteFile("print_lines/eula.txt", "terms");
    // eula.txt is named by EULAFile, by a [Files] line and by the [Execute] line.
    const std::string project = WriteFile("print_lines/p.rvx", kHead + "EULAFile = eula.txt\r\n"  // line 4
                                                                   "[Branding]\r\nProductName = Example Pro\r\n"
                                                                   "[Files]\r\n"                    // line 7
                                                                   "tree, %MAINDIR%\r\n"             // line 8
                                                                   "eula.txt, %MAINDIR%eula.txt\r\n"  // line 9
                                                                   "[Execute]\r\n%MAINDIR%eula.txt\r\n");
    std::ostringstream out, err;
    // --print without --catalog must exit 0, with the settings on out.
    EXPECT_EQ(0, builder::RunCheck({project, "--print"}, out, err)) << err.str();
    const char* const expected[] = {
        "  EULAFile = \"eula.txt\"  (line 4)\n",
        "[Branding]\n",
        "  ProductName = \"Example Pro\"  (line 6)\n",
        "  9: eula.txt, %MAINDIR%eula.txt\n",
        "[Execute] 1 line\n  11: %MAINDIR%eula.txt\n",
    };
    for (const char* text : expected)
        EXPECT_NE(std::string::npos, out.str().find(text)) << text << "\nin:\n" << out.str();
    // Every line expanded from the folder's line carries it.
    size_t fromFolder = 0;
    // Counts each printed line numbered 8, stepping one past each match so the next search moves
    // on.
    for (size_t at = 0; (at = out.str().find("\n  8: ", at)) != std::string::npos; ++at)
        ++fromFolder;
    EXPECT_GE(fromFolder, 2u) << out.str();
    EXPECT_EQ(std::string::npos, out.str().find("\n  10: ")) << out.str();
}

// A missing DefaultDir defaults by scope: under the user's local application data for PerUser,
// under Program Files for PerMachine, and for Ask the per-machine choice's folder.
TEST(ProjectCheck, PrintsTheDefaultFolderOfEachScope)
{
    const struct {
        const char* scope;
        const char* meaning;
        const char* defaultDir;
    } cases[] = {
        {"PerUser", "per user", "%LOCALAPPDATA%Programs\\%APPNAME%"},
        {"Ask", "chosen by the user", "%PROGRAMFILES%%APPNAME%"},  // the per-machine choice's
        {"PerMachine", "per machine", "%PROGRAMFILES%%APPNAME%"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        builder::PrintProjectSettings(kHead + "InstallScope = " + c.scope + "\r\n", out);
        EXPECT_NE(std::string::npos, out.str().find("  InstallScope = \"" + std::string(c.scope) + "\" -> " + c.meaning +
                                                    "  (line 4)\n"))
            << out.str();
        EXPECT_NE(std::string::npos,
                  out.str().find("  DefaultDir = \"" + std::string(c.defaultDir) + "\"  (missing: the default)\n"))
            << out.str();
    }
    std::ostringstream out;
    builder::PrintProjectSettings(kHead + "InstallScope = PerUser\r\nArchitecture = x64\r\n", out);
    EXPECT_NE(std::string::npos, out.str().find("  Architecture = \"x64\" -> 64-bit  (line 5)\n")) << out.str();
}

}  // namespace
