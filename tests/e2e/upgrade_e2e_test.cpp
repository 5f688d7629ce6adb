// Upgrades, reinstalls and their failures, end to end: a version 2 that fails or is cancelled
// leaves version 1 exactly as it was (files with their times, shortcut, INI entries, registry
// values, its own uninstaller), and any sequence of runs into one folder uninstalls to nothing.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/registry_helpers.h"
#include "e2e/installer_session.h"
#include "support/installed_items.h"
#include "support/test_dll.h"
#include "support/test_files.h"
#include "support/ui_driver.h"

using namespace testing_support;

namespace {

const char kVendor[] = "Software\\Quarrix Upgrade Vendor";
const char kShared[] = "Software\\Quarrix Upgrade Shared";

std::string Hex(const BYTE* data, DWORD size)
{
    std::string text;
    char digits[3];
    for (DWORD i = 0; i < size; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", data[i]);
        text += digits;
    }
    return text;
}

// A key with its values and subkeys, one line each; "" when the key does not exist.
std::string RegistryTree(HKEY root, const std::string& path)
{
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "";
    std::string text = path + "\n";
    char name[256];
    BYTE data[1024];
    for (DWORD i = 0;; ++i) {
        DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
        if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
            break;
        text += "  " + std::string(name) + " " + std::to_string(type) + " " + Hex(data, dataSize) + "\n";
    }
    std::vector<std::string> subkeys;
    for (DWORD i = 0; RegEnumKeyA(key, i, name, sizeof name) == ERROR_SUCCESS; ++i)
        subkeys.push_back(name);
    RegCloseKey(key);
    for (const std::string& subkey : subkeys)
        text += RegistryTree(root, path + "\\" + subkey);
    return text;
}

std::string FileTime(const FILETIME& time)
{
    return std::to_string((static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

// Every file and folder below folder with its attributes, and a file's times and content (a
// folder's own times change with every name moved in or out of it).
std::string FileTree(const std::string& folder)
{
    std::string text;
    for (const std::string& name : TreeEntries(folder)) {
        const std::string path = folder + "\\" + name;
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
            text += name + " unreadable\n";
            continue;
        }
        text += name + " " + std::to_string(data.dwFileAttributes);
        std::string content;
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && ReadWholeFile(path, &content))
            text += " " + FileTime(data.ftCreationTime) + " " + FileTime(data.ftLastWriteTime) + " " +
                    Hex(reinterpret_cast<const BYTE*>(content.data()), static_cast<DWORD>(content.size()));
        text += "\n";
    }
    return text;
}

// What the product touches on the machine.
std::string Machine(const std::string& product)
{
    return FileTree(product) + "HKCU " + RegistryTree(HKEY_CURRENT_USER, kVendor) + "HKLM " +
           RegistryTree(HKEY_LOCAL_MACHINE, kVendor) + "shared " + RegistryTree(HKEY_CURRENT_USER, kShared);
}

void RemoveKeys()
{
    DeleteKeyTree(HKEY_CURRENT_USER, "Software/Quarrix Upgrade Vendor");
    DeleteKeyTree(HKEY_LOCAL_MACHINE, "Software/Quarrix Upgrade Vendor");
    DeleteKeyTree(HKEY_CURRENT_USER, "Software/Quarrix Upgrade Shared");
}

// The vendor keys of the tests, gone before and after each.
class Upgrade : public ::testing::Test {
protected:
    void SetUp() override { RemoveKeys(); }
    void TearDown() override { RemoveKeys(); }

    std::string Product() const { return m_folder / "Product"; }
    std::string RunLog() const { return m_folder / "run.log"; }

    // Runs an installer (a fixture's name, or a path) silently into Product with a fresh
    // temporary folder, which must be empty again afterwards; returns the exit code.
    DWORD InstallSilently(const std::string& installer) { return InstallSilentlyInto(installer, Product()); }
    DWORD InstallSilentlyInto(const std::string& installer, const std::string& folder)
    {
        const std::string path = PathExists(installer) ? installer : FixtureInstallerPath(installer);
        ScratchFolder temp;
        ChildProcess run;
        EXPECT_TRUE(run.Start("\"" + path + "\" /S /LOG=" + RunLog() + " /D=" + folder,
                              {"TMP=" + temp.Path(), "TEMP=" + temp.Path()}));
        DWORD exitCode = 99;
        EXPECT_TRUE(run.WaitForExit(60000, &exitCode));
        EXPECT_EQ("", ListFiles(temp.Path())) << installer;
        return exitCode;
    }

    // A fixture installer whose product also installs and registers the test COM server, written
    // beside Product; returns its path.
    std::string WithServer(const char* fixture)
    {
        InstallerParts parts = ReadInstaller(FixtureInstallerPath(fixture));
        archive_test::TestEntry dll;
        dll.name = "server.dll";
        EXPECT_TRUE(ReadWholeFile(TestDllPath(kComServerDll), &dll.content));
        dll.compressed = false;
        parts.entries.push_back(dll);
        EXPECT_TRUE(parts.Replace("default.rvx", "[Shortcuts]", "files\\server.dll, %MAINDIR%server.dll\r\n[Shortcuts]"));
        EXPECT_TRUE(parts.Replace("default.rvx", "[SysRegUninstall]",
                                  "[RegisterDlls]\r\n%MAINDIR%server.dll\r\n[SysRegUninstall]"));
        const std::string path = m_folder / (std::string(fixture) + "-server.exe");
        EXPECT_TRUE(WriteWholeFile(path, parts.Build()));
        return path;
    }

    // Product's Uninstall.exe, silently, to its end and the end of its self-removal.
    void UninstallSilently() { UninstallSilentlyFrom(Product()); }
    void UninstallSilentlyFrom(const std::string& folder)
    {
        ScratchFolder temp;
        ChildProcess run;
        ASSERT_TRUE(run.Start("\"" + folder + "\\Uninstall.exe\" /S /LOG=" + RunLog(),
                              {"TMP=" + temp.Path(), "TEMP=" + temp.Path()}));
        DWORD exitCode = 99;
        ASSERT_TRUE(run.WaitForExit(60000, &exitCode));
        EXPECT_EQ(0u, exitCode);
        EXPECT_TRUE(WaitUntil([&] { return !PathExists(folder); })) << ListTree(folder);
    }

    // Through the wizard into Product up to the first message; null when none comes.
    HWND InstallUntilAsked(InstallerSession& run, HWND* wizard)
    {
        *wizard = run.WaitForWizard(kWelcome);
        if (!*wizard || !StartInstalling(*wizard, Product()))
            return NULL;
        return WaitForWindow(run.ProcessId(), kCatalogCaption, kPageTimeoutMs);
    }

    // Nothing of the product is left: no folder, no vendor keys, the shared key as before.
    void ExpectNothingLeft(const std::string& sharedBefore)
    {
        EXPECT_FALSE(PathExists(Product())) << ListTree(Product());
        EXPECT_EQ("", RegistryTree(HKEY_CURRENT_USER, kVendor));
        EXPECT_EQ("", RegistryTree(HKEY_LOCAL_MACHINE, kVendor));
        EXPECT_EQ(sharedBefore, RegistryTree(HKEY_CURRENT_USER, kShared));
    }

    ScratchFolder m_folder;
};

// A file of the installation held open by another program, as an editor holds a document.
class HeldFile {
public:
    explicit HeldFile(const std::string& path)
        : m_handle(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr))
    {
    }
    ~HeldFile() { Release(); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool Held() const { return m_handle != INVALID_HANDLE_VALUE; }
    void Release()
    {
        if (Held())
            CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE m_handle;
};

bool LogHolds(const std::string& log, const std::string& text)
{
    for (const std::string& line : RunLogLines(log)) {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace

TEST_F(Upgrade, AFailedOrCancelledUpgradeLeavesTheEarlierVersionAsItWas)
{
    DllCallRecorder calls(m_folder / "calls.txt");
    const std::string server = Product() + "\\server.dll";
    ASSERT_EQ(0u, InstallSilently(WithServer("v1")));
    const std::string before = Machine(Product());
    ASSERT_NE(std::string::npos, before.find("links\\Read Me.lnk"));
    ASSERT_NE(std::string::npos, before.find("Version"));

    {
        SCOPED_TRACE("a file held open: a few tries, then 1603 naming it");
        HeldFile held(Product() + "\\docs\\guide.txt");
        ASSERT_TRUE(held.Held());
        EXPECT_EQ(static_cast<DWORD>(ERROR_INSTALL_FAILURE), InstallSilently(WithServer("v2")));
        held.Release();
        EXPECT_EQ(before, Machine(Product()));
        EXPECT_TRUE(LogHolds(RunLog(), "The file " + Product() + "\\docs\\guide.txt is in use by another program."));
        EXPECT_TRUE(LogHolds(RunLog(), "In use by another program, trying again: " + Product() + "\\docs\\guide.txt"));
    }
    {
        SCOPED_TRACE("a later step fails");
        EXPECT_EQ(static_cast<DWORD>(ERROR_INSTALL_FAILURE), InstallSilently(WithServer("v2late")));
        EXPECT_EQ(before, Machine(Product()));
        // Version 2's DLL was registered and unregistered again, version 1's registered anew.
        EXPECT_EQ((std::vector<std::string>{"DllRegisterServer|" + server, "DllRegisterServer|" + server,
                                            "DllUnregisterServer|" + server, "DllRegisterServer|" + server}),
                  calls.Calls());
    }
    {
        SCOPED_TRACE("cancelled while copying");
        // The copying waits on a file held open, with the first two files replaced already.
        HeldFile held(Product() + "\\note.txt");
        ASSERT_TRUE(held.Held());
        std::string installer;
        ASSERT_TRUE(ReadWholeFile(WithServer("v2"), &installer));
        InstallerSession run(installer);
        HWND wizard = NULL;
        HWND inUse = InstallUntilAsked(run, &wizard);
        ASSERT_NE((HWND)NULL, inUse);
        ASSERT_TRUE(PressButton(wizard, "Cancel"));
        ASSERT_TRUE(run.Answer(kSetupCaption, "Yes", nullptr));
        ASSERT_TRUE(PressButton(inUse, "Cancel"));
        ASSERT_TRUE(run.ToldUndone(true));
        ASSERT_TRUE(run.Ended(ERROR_INSTALL_USEREXIT));
        EXPECT_EQ("", run.TempLeftovers());
        held.Release();

        EXPECT_EQ(before, Machine(Product()));
    }

    // Its own uninstaller still removes all of it.
    UninstallSilently();
    ExpectNothingLeft("");
    EXPECT_EQ("DllUnregisterServer|" + server, calls.Calls().back());
    EXPECT_EQ(5u, calls.Calls().size());
}

TEST_F(Upgrade, InstallReinstallUpgradeAndUninstallLeaveNothing)
{
    // A key that was there before keeps its own value; the product's value in it goes.
    HKEY shared;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, kShared, &shared));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(shared, "Mine", 0, REG_SZ, reinterpret_cast<const BYTE*>("kept"), 5));
    RegCloseKey(shared);
    const std::string sharedBefore = RegistryTree(HKEY_CURRENT_USER, kShared);

    ASSERT_EQ(0u, InstallSilently("v1"));
    ASSERT_EQ(0u, InstallSilently("v1"));
    ASSERT_EQ(0u, InstallSilently("v2"));
    std::string text;
    ASSERT_TRUE(ReadWholeFile(Product() + "\\readme.txt", &text));
    EXPECT_EQ("Read me first, version 2.\r\n", text);
    EXPECT_EQ("Translations.ini Uninstall.exe Uninstall.log added\\ added\\new.txt data\\ data\\notes.db docs\\ "
              "docs\\guide.txt links\\ links\\Read Me.lnk note.txt readme.txt settings.ini",
              ListTree(Product()))
        << "no kept copies are left; version 1's runtime is gone and its user data kept";
    UninstallSilently();
    ExpectNothingLeft(sharedBefore);
}

TEST_F(Upgrade, AFileInUseIsInstalledWhenRetriedAfterTheProgramLetsGo)
{
    ASSERT_EQ(0u, InstallSilently("v1"));
    HeldFile held(Product() + "\\note.txt");
    ASSERT_TRUE(held.Held());

    InstallerSession run(ReadFixtureInstaller("v2"));
    HWND wizard = NULL;
    HWND box = InstallUntilAsked(run, &wizard);
    ASSERT_NE((HWND)NULL, box);
    EXPECT_EQ("The file " + Product() + "\\note.txt is in use by another program.\nClose that program and choose "
              "Retry, or choose Cancel to stop the installation.",
              MessageBoxText(box));
    ASSERT_TRUE(PressButton(box, "Retry"));
    // Still held: asked again.
    ASSERT_TRUE(WaitForWindowGone(box, kPageTimeoutMs));
    box = WaitForWindow(run.ProcessId(), kCatalogCaption, kPageTimeoutMs);
    ASSERT_NE((HWND)NULL, box);
    held.Release();
    ASSERT_TRUE(PressButton(box, "Retry"));
    ASSERT_TRUE(WaitUntil([&] { return FinishShown(wizard); })) << WindowText(wizard);
    ASSERT_TRUE(PressButton(wizard, kFinish));
    ASSERT_TRUE(run.Ended());
    std::string text;
    ASSERT_TRUE(ReadWholeFile(Product() + "\\note.txt", &text));
    EXPECT_EQ("A note of version 2.\r\n", text);
    UninstallSilently();
    ExpectNothingLeft("");
}

// Cancel on the file-in-use box rolls back, and the wizard says so before it closes: the
// earlier installation is as it was.
TEST_F(Upgrade, CancelOnTheFileInUseBoxTellsThatNothingChanged)
{
    ASSERT_EQ(0u, InstallSilently("v1"));
    const std::string before = ListTree(Product());
    std::string note;
    ASSERT_TRUE(ReadWholeFile(Product() + "\\readme.txt", &note));
    {
        HeldFile held(Product() + "\\note.txt");
        ASSERT_TRUE(held.Held());
        InstallerSession run(ReadFixtureInstaller("v2"));
        HWND wizard = NULL;
        HWND box = InstallUntilAsked(run, &wizard);
        ASSERT_NE((HWND)NULL, box);
        ASSERT_TRUE(PressButton(box, "Cancel"));
        ASSERT_TRUE(WaitForWindowGone(box, kPageTimeoutMs));
        box = WaitForMessageBox(run.ProcessId(), kSetupCaption, kPageTimeoutMs);
        ASSERT_NE((HWND)NULL, box);
        EXPECT_EQ("Quarrix Upgrade: failed, nothing changed.", MessageBoxText(box));
        EXPECT_TRUE(IsWindowVisible(wizard)) << "told before the wizard closes";
        ASSERT_TRUE(PressButton(box, "OK"));
        ASSERT_TRUE(run.Ended(ERROR_INSTALL_FAILURE));
        EXPECT_EQ(run.TempLeftovers(), "");
    }
    EXPECT_EQ(before, ListTree(Product()));
    std::string after;
    ASSERT_TRUE(ReadWholeFile(Product() + "\\readme.txt", &after));
    EXPECT_EQ(note, after);
    UninstallSilently();
    ExpectNothingLeft("");
}

// Anybody may write into the installation folder: an Uninstall.log that is not the one Setup
// recorded is not carried forward into the log that the elevated uninstaller trusts.
TEST_F(Upgrade, AChangedEarlierLogIsNotCarriedForward)
{
    ASSERT_EQ(0u, InstallSilently("v1"));
    const std::string log = Product() + "\\Uninstall.log";
    std::string text;
    ASSERT_TRUE(ReadWholeFile(log, &text));
    const std::string forged = "FileCreated=" + (m_folder / "precious.txt") + "\n";
    ASSERT_TRUE(WriteWholeFile(log, text + forged));

    ASSERT_EQ(0u, InstallSilently("v2"));
    ASSERT_TRUE(ReadWholeFile(log, &text));
    EXPECT_EQ(std::string::npos, text.find(forged));
    EXPECT_TRUE(LogHolds(RunLog(), "Not carried forward, as Setup did not record it: " + log));
}

// Version 2 no longer installs version 1's runtime package, its [V1] INI entry nor its Legacy
// key: the upgrade takes them away (the data file that version 2 keeps stays); the failed
// upgrade of the first test keeps them all.
TEST_F(Upgrade, AnUpgradeTakesAwayWhatItNoLongerInstalls)
{
    ASSERT_EQ(0u, InstallSilently("v1"));
    ASSERT_TRUE(PathExists(Product() + "\\runtime\\pkg\\module.txt"));
    ASSERT_EQ("yes", ReadIniValue(Product() + "\\settings.ini", "V1", "Seen"));
    ASSERT_NE("", RegistryTree(HKEY_CURRENT_USER, std::string(kVendor) + "\\Legacy"));

    ASSERT_EQ(0u, InstallSilently("v2"));
    EXPECT_FALSE(PathExists(Product() + "\\runtime")) << ListTree(Product());
    EXPECT_TRUE(PathExists(Product() + "\\data\\notes.db"));
    EXPECT_EQ("<missing>", ReadIniValue(Product() + "\\settings.ini", "V1", "Seen"));
    EXPECT_EQ("yes", ReadIniValue(Product() + "\\settings.ini", "V2", "Seen"));
    EXPECT_EQ("", RegistryTree(HKEY_CURRENT_USER, std::string(kVendor) + "\\Legacy"));
    std::string log;
    ASSERT_TRUE(ReadWholeFile(Product() + "\\Uninstall.log", &log));
    EXPECT_EQ(std::string::npos, log.find("runtime")) << log;
    EXPECT_NE(std::string::npos, log.find("notes.db")) << "the kept data is still the installation's";

    UninstallSilently();
    ExpectNothingLeft("");
}

// A folder and a key that were there before version 1, deleted by the user and created again
// by a reinstall, are undone after what they hold: nothing is left and nothing is asked.
TEST_F(Upgrade, AFolderAndKeyCreatedAgainAreUndoneAfterTheirContent)
{
    ASSERT_TRUE(CreateDirectoryA(Product().c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((Product() + "\\docs").c_str(), nullptr));
    HKEY vendor;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, kVendor, &vendor));
    RegCloseKey(vendor);
    ASSERT_EQ(0u, InstallSilently("v2"));
    RemoveTree(Product() + "\\docs");
    DeleteKeyTree(HKEY_CURRENT_USER, "Software/Quarrix Upgrade Vendor");
    ASSERT_EQ(0u, InstallSilently("v2"));

    std::string log;
    ASSERT_TRUE(ReadWholeFile(Product() + "\\Uninstall.log", &log));
    EXPECT_LT(log.find("DirectoryCreated=" + Product() + "\\docs\n"), log.find("docs\\guide.txt")) << log;
    UninstallSilently();
    ExpectNothingLeft("");
    EXPECT_FALSE(LogHolds(RunLog(), "Message not shown"));
}

// Two products write one file type's registration and one INI value in turn. Uninstalling
// either leaves the other's values as the other wrote them; uninstalling both, in either order,
// leaves what was there before the first. A user's INI file in a folder whose name holds "="
// gets every value back exactly: quotes, and a value longer than the system's reader returns.
TEST_F(Upgrade, ProductsSharingValuesLeaveEachOthersAndGiveBackWhatWasThere)
{
    const std::string a = m_folder / "ProductA";
    const std::string b = m_folder / "ProductB";
    const std::string shared = m_folder / "shared.ini";
    const std::string user = m_folder / "a=b\\user.ini";
    const char kClasses[] = "Software\\Classes\\.qaext";
    ASSERT_TRUE(CreateDirectoryA((m_folder / "a=b").c_str(), nullptr));
    const std::string userText = "[Main]\r\nTitle=\"Old Title\"\r\nLong=" + std::string(5000, 'x') + "\r\nPlain=x\r\n";
    ASSERT_TRUE(WriteWholeFile(user, userText));

    for (bool firstA : {true, false}) {
        SCOPED_TRACE(firstA ? "A uninstalled first" : "B uninstalled first");
        DeleteKeyTree(HKEY_CURRENT_USER, "Software/Classes/.qaext");
        ASSERT_EQ(0u, InstallSilentlyInto("sharingA", a));
        EXPECT_EQ("set by A", ReadIniValue(user, "Main", "Title"));
        ASSERT_EQ(0u, InstallSilentlyInto("sharingB", b));
        EXPECT_EQ("Quarrix.B", ReadRegistryValue(HKEY_CURRENT_USER, kClasses, "").data);
        EXPECT_EQ("Quarrix B", ReadIniValue(shared, "Open", "Handler"));

        UninstallSilentlyFrom(firstA ? a : b);
        // The other product's values stay as it wrote them.
        const std::string other = firstA ? "B" : "A";
        EXPECT_EQ("Quarrix." + other, ReadRegistryValue(HKEY_CURRENT_USER, kClasses, "").data);
        EXPECT_EQ(other, ReadRegistryValue(HKEY_CURRENT_USER, kClasses, "Owner").data);
        EXPECT_EQ("Quarrix " + other, ReadIniValue(shared, "Open", "Handler"));
        std::string text;
        ASSERT_TRUE(ReadWholeFile(user, &text));
        EXPECT_EQ(firstA, text == userText);

        UninstallSilentlyFrom(firstA ? b : a);
        EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, "Software\\Classes\\.qaext"))
            << RegistryTree(HKEY_CURRENT_USER, kClasses);
        EXPECT_FALSE(PathExists(shared)) << "created by A, emptied by both";
        ASSERT_TRUE(ReadWholeFile(user, &text));
        EXPECT_EQ(userText, text);
        EXPECT_FALSE(PathExists(a));
        EXPECT_FALSE(PathExists(b));
    }
}
