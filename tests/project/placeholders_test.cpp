// Placeholder expansion with this machine's values, under Wine.
#include "project/placeholders.h"

#include "startup/globals.h"
#include "translations/translations.h"

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The expansion as a string; "(null)" when it failed.
std::string Expand(const char* text)
{
    // ExpandPlaceholders returns a heap string, which is freed here; "(null)" lets a failure be
    // compared as a string.
    char* result = ExpandPlaceholders(text);
    std::string expanded = result != nullptr ? result : "(null)";
    free(result);
    return expanded;
}

// Follows the expander's rule: a '\' is added unless the path ends in '\' or '/', and an empty
// path becomes "\".
std::string WithBackslash(std::string path)
{
    if (path.empty() || (path.back() != '\\' && path.back() != '/')) {
        path += '\\';
    }
    return path;
}

// A failed lookup is recorded, but the still empty buffer is returned.
std::string ShellFolder(int csidl)
{
    char path[MAX_PATH] = "";
    EXPECT_EQ(S_OK, SHGetFolderPathA(NULL, csidl, NULL, SHGFP_TYPE_CURRENT, path)) << csidl;
    return path;
}

const char kCurrentVersion[] = "Software\\Microsoft\\Windows\\CurrentVersion";

// size is in bytes and includes the terminator; on failure the value stays empty.
std::string ProgramFilesFromRegistry()
{
    char value[MAX_PATH] = "";
    DWORD size = sizeof(value);
    HKEY key;
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kCurrentVersion, 0, KEY_READ, &key));
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "ProgramFilesDir", NULL, NULL,
                                              reinterpret_cast<BYTE*>(value), &size));
    RegCloseKey(key);
    return value;
}

// Replaces "ProgramFilesDir" (or removes it, for a null value) for the life of the object and
// puts the original back afterwards.
class ProgramFilesDirChanged {
public:
    // m_saved is read before the change so the destructor can write it back; after a removal, that
    // write creates the value again.
    explicit ProgramFilesDirChanged(const char* value) : m_saved(ProgramFilesFromRegistry())
    {
        m_changed = (value != nullptr ? Set(value) : Remove());
    }
    // Restores with Set alone, so the value comes back as REG_SZ whatever type it had before.
    ~ProgramFilesDirChanged() { Set(m_saved.c_str()); }
    bool Changed() const { return m_changed; }

private:
    static bool Set(const char* value)
    {
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kCurrentVersion, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
            return false;
        }
        // The byte count includes the terminator, as REG_SZ data needs.
        LONG result = RegSetValueExA(key, "ProgramFilesDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                     static_cast<DWORD>(strlen(value) + 1));
        RegCloseKey(key);
        return result == ERROR_SUCCESS;
    }
    static bool Remove()
    {
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kCurrentVersion, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
            return false;
        }
        LONG result = RegDeleteValueA(key, "ProgramFilesDir");
        RegCloseKey(key);
        return result == ERROR_SUCCESS;
    }

    std::string m_saved;
    bool m_changed = false;
};

// First in this program: %MAINDIR% has no value until the destination is chosen.
TEST(Placeholders, MainDirFailsUntilItIsSet)
{
    EXPECT_EQ("(null)", Expand("%MAINDIR%Uninstall.exe"));
    const struct {
        const char* mainDir;
        const char* expected;
    } cases[] = {
        {"D:\\Apps", "D:\\Apps\\Uninstall.exe"},
        {"D:\\Apps\\", "D:\\Apps\\Uninstall.exe"},
        {"D:\\Apps/", "D:\\Apps/Uninstall.exe"},
    };
    // A value without a separator gains '\', and one ending in '\' or '/' is kept, so each case
    // has exactly one separator before Uninstall.exe.
    for (const auto& c : cases) {
        SetMainDir(c.mainDir);
        EXPECT_EQ(c.expected, Expand("%MAINDIR%Uninstall.exe")) << c.mainDir;
    }
    SetMainDir("D:\\Apps");
    // The backslash written after %MAINDIR% is kept, giving two.
    EXPECT_EQ("D:\\Apps\\\\x", Expand("%MAINDIR%\\x"));
    // A null main folder makes %MAINDIR% fail again.
    SetMainDir(nullptr);
    EXPECT_EQ("(null)", Expand("%MAINDIR%"));
}

TEST(Placeholders, TheUninstallerIsAFileOfTheStoreKnownOnceSet)
{
    // An empty path counts as no uninstaller, so the expansion fails.
    SetUninstallerPath("");
    EXPECT_EQ("(null)", Expand("\"%UNINSTALLER%\" /S"));
    SetUninstallerPath("C:\\Program Files\\Common Files\\Quarrix Setup\\Installations\\Example\\Uninstall.exe");
    EXPECT_EQ("\"C:\\Program Files\\Common Files\\Quarrix Setup\\Installations\\Example\\Uninstall.exe\" /S",
              Expand("\"%UNINSTALLER%\" /S"));
    // Cleared again so the tests after this one see no uninstaller.
    SetUninstallerPath("");
}

TEST(Placeholders, FollowTheTable)
{
    // The app name and source folder are global settings that stay set for the tests after this
    // one.
    SetAppName("Example");
    SetSourceDir("E:\\setup");
    char windows[MAX_PATH];
    char system[MAX_PATH];
    char temp[MAX_PATH];
    ASSERT_NE(0u, GetWindowsDirectoryA(windows, MAX_PATH));
    ASSERT_NE(0u, GetSystemDirectoryA(system, MAX_PATH));
    ASSERT_NE(0u, GetTempPathA(MAX_PATH, temp));
    const struct {
        const char* text;
        std::string expected;
    } cases[] = {
        {"no placeholders at all", "no placeholders at all"},
        {"%%", "%"},
        {"50%%", "50%"},
        {"50%", "(null)"},
        {"%FOO%", "(null)"},
        {"%programfiles%", "(null)"},
        {"%%PROGRAMFILES%", "(null)"},
        {"%PROGRAMFILES%", WithBackslash(ProgramFilesFromRegistry())},
        {"%PROGRAMFILES%%APPNAME%", WithBackslash(ProgramFilesFromRegistry()) + "Example"},
        {"%WINDOWS%", WithBackslash(windows)},
        {"%SYSTEM%", WithBackslash(system)},
        {"%TEMP%", temp},
        {"%PROGRAMS%%APPNAME%\\Uninstall.lnk", WithBackslash(ShellFolder(CSIDL_PROGRAMS)) + "Example\\Uninstall.lnk"},
        {"%STARTUP%", WithBackslash(ShellFolder(CSIDL_STARTUP))},
        {"%DESKTOP%", WithBackslash(ShellFolder(CSIDL_DESKTOPDIRECTORY))},
        {"%MYDOCUMENTS%", WithBackslash(ShellFolder(CSIDL_PERSONAL))},
        {"%LOCALAPPDATA%", WithBackslash(ShellFolder(CSIDL_LOCAL_APPDATA))},
        {"%COMMONPROGRAMS%", WithBackslash(ShellFolder(CSIDL_COMMON_PROGRAMS))},
        {"%COMMONDESKTOP%", WithBackslash(ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY))},
        {"%COMMONAPPDATA%", WithBackslash(ShellFolder(CSIDL_COMMON_APPDATA))},
        // A 32-bit product, and any product on 32-bit Windows: the 32-bit folders are the same.
        {"%PROGRAMFILESX86%", WithBackslash(ProgramFilesFromRegistry())},
        {"%SYSTEMX86%", WithBackslash(system)},
        {"%SOURCEDIR%", "E:\\setup\\"},
        {"%SOURCEDRIVE%", "E:\\"},
        {"%APPNAME%.txt", "Example.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, Expand(c.text)) << c.text;
    }
    // GetTempPathA's result ends in exactly one '\', which is why %TEMP% is expected as it stands,
    // without WithBackslash.
    EXPECT_EQ('\\', temp[strlen(temp) - 1]);
    EXPECT_NE('\\', temp[strlen(temp) - 2]);
    // A null text gives null.
    EXPECT_EQ(nullptr, ExpandPlaceholders(nullptr));
}

// Each block's destructor restores the registry before the next block runs. A removed value falls
// back to "C:\Program Files\".
TEST(Placeholders, ProgramFilesComesFromTheRegistryOrItsDefault)
{
    {
        ProgramFilesDirChanged changed("D:\\Programme");
        // If the registry cannot be written, the test stops here, and the destructor still writes
        // the saved value back.
        ASSERT_TRUE(changed.Changed());
        EXPECT_EQ("D:\\Programme\\", Expand("%PROGRAMFILES%"));
    }
    {
        ProgramFilesDirChanged removed(nullptr);
        ASSERT_TRUE(removed.Changed());
        EXPECT_EQ("C:\\Program Files\\", Expand("%PROGRAMFILES%"));
    }
    // After both restores, the value is read from the registry again.
    EXPECT_EQ(WithBackslash(ProgramFilesFromRegistry()), Expand("%PROGRAMFILES%"));
}

// A UNC source folder has no drive letter. %SOURCEDRIVE% then gives "\" alone, or nothing after
// text that already ends in a separator, as after "x/" and after %SOURCEDIR%.
TEST(Placeholders, SourceFolderAndDrive)
{
    const struct {
        const char* sourceDir;
        const char* text;
        const char* expected;
    } cases[] = {
        {"C:\\setup\\", "%SOURCEDIR%|%SOURCEDRIVE%", "C:\\setup\\|C:\\"},
        {"C:\\setup", "%SOURCEDIR%", "C:\\setup\\"},
        {"\\\\server\\share\\", "%SOURCEDIR%|%SOURCEDRIVE%", "\\\\server\\share\\|\\"},
        {"\\\\server\\share\\", "x/%SOURCEDRIVE%", "x/"},
        {"\\\\server\\share\\", "%SOURCEDIR%%SOURCEDRIVE%", "\\\\server\\share\\"},
    };
    for (const auto& c : cases) {
        SetSourceDir(c.sourceDir);
        EXPECT_EQ(c.expected, Expand(c.text)) << c.sourceDir << " " << c.text;
    }
}

// A 300-byte name keeps its first 255 bytes.
TEST(Placeholders, AppNameKeepsAtMost255Bytes)
{
    std::string name(300, 'n');
    SetAppName(name.c_str());
    EXPECT_EQ(std::string(255, 'n') + ".", Expand("%APPNAME%."));
}

TEST(Placeholders, ResultIsNeverCut)
{
    char windows[MAX_PATH];
    ASSERT_NE(0u, GetWindowsDirectoryA(windows, MAX_PATH));
    std::string text;
    std::string expected;
    // A thousand copies of the Windows folder, each with its separator, must come back whole.
    for (int i = 0; i < 1000; ++i) {
        text += "%WINDOWS%x";
        expected += WithBackslash(windows) + "x";
    }
    EXPECT_EQ(expected, Expand(text.c_str()));
}

TEST(Placeholders, ShellFolders)
{
    char path[MAX_PATH];
    // Returns 1 and fills path for a folder that has a file-system path.
    EXPECT_EQ(1, GetShellFolderPath(CSIDL_DESKTOPDIRECTORY, path));
    EXPECT_EQ(ShellFolder(CSIDL_DESKTOPDIRECTORY), path);
    // The Control Panel is a shell folder without a file-system path.
    EXPECT_EQ(0, GetShellFolderPath(CSIDL_CONTROLS, path));
    EXPECT_EQ(0, GetShellFolderPath(0x7F, path));
}

}  // namespace

// A project's own text is the text of the catalogue the run reads, in its language, Unicode and
// line breaks as every catalogue text; a key that catalogue lacks gives the key.
TEST(Placeholders, ProjectTextsComeFromTheRunsCatalogue)
{
    // Catalogue lines of KEY=value under [Strings], each ended by CRLF; NAME's value stands in
    // double quotes and TWO's holds a '|'.
    static const char kGerman[] =
        "[Strings]\r\nGROUP=Quarrix W\xC3\xB6rter\r\nNAME=\"\xD0\x9A\xD0\xB2\xD0\xB0\xD1\x80\xD0\xBA\xD1\x81\"\r\n"
        "TWO=eins|zwei\r\n";
    // sizeof minus one leaves out the array's terminator.
    g_translations.SetText(kGerman, sizeof kGerman - 1);
    EXPECT_EQ("C:\\Quarrix W\xC3\xB6rter\\Lies mich.lnk", Expand("C:\\%TEXT:GROUP%\\Lies mich.lnk"));
    // The quotes around NAME's value are dropped in the expansion.
    EXPECT_EQ("\xD0\x9A\xD0\xB2\xD0\xB0\xD1\x80\xD0\xBA\xD1\x81 (de)", Expand("%TEXT:NAME% (de)"));
    // A '|' in a catalogue text becomes a line break.
    EXPECT_EQ("eins\nzwei", Expand("%TEXT:TWO%"));
    // The run's catalogue gives the key itself for a missing key. The callback in the expansion
    // rule's test fails instead.
    EXPECT_EQ("OTHER", Expand("%TEXT:OTHER%"));
    // A %TEXT: token without its closing '%' still fails.
    EXPECT_EQ("(null)", Expand("%TEXT:TWO"));
    g_translations.SetFile(nullptr);
}
