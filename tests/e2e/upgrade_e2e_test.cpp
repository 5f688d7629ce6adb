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
#include "resources/resource.h"
#include "support/installed_items.h"
#include "support/recorded_installation.h"
#include "support/started_programs.h"
#include "support/test_dll.h"
#include "support/test_files.h"
#include "support/ui_driver.h"
#include "uninstall/installation_store.h"

using namespace testing_support;

namespace {

const char kVendor[] = "Software\\Quarrix Upgrade Vendor";
const char kShared[] = "Software\\Quarrix Upgrade Shared";

// What the product touches on the machine.
std::string Machine(const std::string& product)
{
    return FileTree(product) + "HKCU " + RegistryTree(HKEY_CURRENT_USER, kVendor) + "HKLM " +
           RegistryTree(HKEY_LOCAL_MACHINE, kVendor) + "shared " + RegistryTree(HKEY_CURRENT_USER, kShared);
}

const char kAppId[] = "Quarrix Upgrade";
const char kEarlierDigests[] = "SOFTWARE/Quarrix Setup/Uninstall Data";

void RemoveKeys()
{
    DeleteKeyTree(HKEY_CURRENT_USER, "Software/Quarrix Upgrade Vendor");
    DeleteKeyTree(HKEY_LOCAL_MACHINE, "Software/Quarrix Upgrade Vendor");
    DeleteKeyTree(HKEY_CURRENT_USER, "Software/Quarrix Upgrade Shared");
    ForgetInstallation(kAppId);
}

// The vendor keys of the tests and the product's record, gone before and after each.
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
        return RunSilently(installer, " /D=" + folder);
    }

    // The same with other switches after /S and /LOG=.
    DWORD RunSilently(const std::string& installer, const std::string& switches)
    {
        const std::string path = PathExists(installer) ? installer : FixtureInstallerPath(installer);
        ScratchFolder temp;
        ChildProcess run;
        EXPECT_TRUE(run.Start("\"" + path + "\" /S /LOG=" + RunLog() + switches,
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

    // A fixture installer with the project line from replaced by to, written into folder (made
    // when missing) under name; returns its path. Its DefaultDir is folder\Product.
    std::string Changed(const char* fixture, const std::string& from, const std::string& to, const std::string& folder,
                        const std::string& name)
    {
        InstallerParts parts = ReadInstaller(FixtureInstallerPath(fixture));
        EXPECT_TRUE(parts.Replace("default.rvx", from, to));
        CreateDirectoryA(folder.c_str(), nullptr);
        const std::string path = folder + "\\" + name;
        EXPECT_TRUE(WriteWholeFile(path, parts.Build()));
        return path;
    }

    // The fixture as a version of the product, in a folder of its own away from Product.
    std::string Versioned(const char* fixture, const std::string& version)
    {
        return Changed(fixture, "ApplicationName = Quarrix Upgrade",
                       "ApplicationName = Quarrix Upgrade\r\nAppVersion = " + version, m_folder / "elsewhere",
                       std::string(fixture) + "-" + version + ".exe");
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
        EXPECT_TRUE(WaitForStartedProgramsToEnd(60000)) << StartedProgramsRunning();
        EXPECT_TRUE(WaitUntil([&] { return !PathExists(folder); })) << ListTree(folder);
        EXPECT_EQ("", RecordValue(kAppId, kRecordFolder));
        EXPECT_TRUE(WaitUntil([&] { return !PathExists(StoreOf(kAppId)); })) << ListTree(StoreOf(kAppId));
    }

    // Through the wizard into Product up to the first message; null when none comes.
    HWND InstallUntilAsked(InstallerSession& run, HWND* wizard)
    {
        *wizard = run.WaitForWizard(kWelcome);
        if (!*wizard || !StartInstalling(*wizard, Product()))
            return NULL;
        return WaitForMessageBox(run.ProcessId(), run.SetupCaption(), kPageTimeoutMs);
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
        // The quit question, beside the box about the file in use (both carry the product's caption).
        HWND question = NULL;
        ASSERT_TRUE(WaitUntil([&] {
            for (HWND window : VisibleWindowsOf(run.ProcessId()))
                if (window != inUse && WindowText(window) == run.SetupCaption())
                    question = window;
            return question != NULL;
        }));
        ASSERT_TRUE(PressButton(question, "Yes"));
        ASSERT_TRUE(WaitForWindowGone(question, kPageTimeoutMs));
        ASSERT_TRUE(PressButton(inUse, "Cancel"));
        ASSERT_TRUE(WaitForWindowGone(inUse, kPageTimeoutMs));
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
    EXPECT_EQ("Uninstall.exe added\\ added\\new.txt data\\ data\\notes.db docs\\ "
              "docs\\guide.txt links\\ links\\Read Me.lnk note.txt readme.txt settings.ini",
              ListTree(Product()))
        << "no kept copies are left; version 1's runtime is gone and its user data kept";
    EXPECT_EQ("Translations.ini Uninstall.exe Uninstall.log", ListTree(StoreOf(kAppId)));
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
    box = WaitForMessageBox(run.ProcessId(), run.SetupCaption(), kPageTimeoutMs);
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
        box = WaitForMessageBox(run.ProcessId(), run.SetupCaption(), kPageTimeoutMs);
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

// An Uninstall.log in the store that is not the one the record vouches for (on Windows only an
// administrator could have changed it) is not carried forward into the log that the elevated
// uninstaller trusts, nor is a forged log beside the product.
TEST_F(Upgrade, AChangedEarlierLogIsNotCarriedForward)
{
    ASSERT_EQ(0u, InstallSilently("v1"));
    const std::string log = StoreOf(kAppId) + "Uninstall.log";
    std::string text;
    ASSERT_TRUE(ReadWholeFile(log, &text));
    const std::string forged = "FileCreated=" + (m_folder / "precious.txt") + "\n";
    ASSERT_TRUE(WriteWholeFile(log, text + forged));
    ASSERT_TRUE(WriteWholeFile(Product() + "\\Uninstall.log", text + forged));

    ASSERT_EQ(0u, InstallSilently("v2"));
    ASSERT_TRUE(ReadWholeFile(log, &text));
    EXPECT_EQ(std::string::npos, text.find(forged));
    EXPECT_TRUE(LogHolds(RunLog(), "Not carried forward, as Setup did not record it: " + log));
}

// The next version finds the installed one by its record: a silent run without /D= installs
// into the recorded folder, an older version does not replace a newer one, and another folder is
// refused rather than left as a second copy.
TEST_F(Upgrade, TheNextVersionFindsTheInstalledOne)
{
    ASSERT_EQ(0u, InstallSilently(Versioned("v1", "1.0")));
    EXPECT_EQ(Product(), RecordValue(kAppId, kRecordFolder));
    EXPECT_EQ("1.0", RecordValue(kAppId, kRecordVersion));

    ASSERT_EQ(0u, RunSilently(Versioned("v2", "1.1"), ""));
    std::string text;
    ASSERT_TRUE(ReadWholeFile(Product() + "\\readme.txt", &text));
    EXPECT_EQ("Read me first, version 2.\r\n", text);
    EXPECT_FALSE(PathExists(m_folder / "elsewhere\\Product")) << "not the project's DefaultDir";
    EXPECT_TRUE(LogHolds(RunLog(), "Installed in " + Product()));
    EXPECT_TRUE(LogHolds(RunLog(), "Installed version: 1.0"));
    EXPECT_EQ("1.1", RecordValue(kAppId, kRecordVersion));
    const std::string installed = Machine(Product());

    {
        SCOPED_TRACE("an older version");
        EXPECT_EQ(static_cast<DWORD>(ERROR_INSTALL_FAILURE), RunSilently(Versioned("v1", "1.0.9"), ""));
        EXPECT_TRUE(LogHolds(RunLog(), "Version 1.1 is installed, newer than 1.0.9."));
        EXPECT_EQ(installed, Machine(Product()));
        EXPECT_EQ("1.1", RecordValue(kAppId, kRecordVersion));
    }
    {
        SCOPED_TRACE("an older version that may replace a newer one");
        const std::string older =
            Changed("v1", "ApplicationName = Quarrix Upgrade",
                    "ApplicationName = Quarrix Upgrade\r\nAppVersion = 1.0\r\nAllowDowngrade = TRUE",
                    m_folder / "elsewhere", "downgrade.exe");
        EXPECT_EQ(0u, RunSilently(older, ""));
        EXPECT_EQ("1.0", RecordValue(kAppId, kRecordVersion));
        ASSERT_TRUE(ReadWholeFile(Product() + "\\readme.txt", &text));
        EXPECT_EQ("Read me first, version 1.\r\n", text);
        EXPECT_EQ(0u, RunSilently(Versioned("v2", "1.1"), ""));
        ASSERT_TRUE(ReadWholeFile(Product() + "\\readme.txt", &text));
        EXPECT_EQ("Read me first, version 2.\r\n", text);
    }
    {
        SCOPED_TRACE("another folder");
        const std::string upgraded = Machine(Product());
        const std::string other = m_folder / "Other";
        EXPECT_EQ(static_cast<DWORD>(ERROR_INSTALL_FAILURE), RunSilently(Versioned("v2", "1.1"), " /D=" + other));
        EXPECT_TRUE(LogHolds(RunLog(), "Installed in " + Product() + " already."));
        EXPECT_FALSE(PathExists(other));
        EXPECT_EQ(upgraded, Machine(Product()));
    }
    UninstallSilently();
    ExpectNothingLeft("");
}

// However the folder is typed, the installation records it in one form, and its uninstaller
// finds itself by it; a product name with a trailing dot is the same product without it.
TEST_F(Upgrade, AFolderTypedInAnyFormIsOneInstallation)
{
    std::string slashes = Product();
    for (char& c : slashes)
        c = c == '\\' ? '/' : c;
    const struct {
        const char* name;
        std::string destination;
        const char* fixture;
    } cases[] = {
        {"forward slashes", slashes, "v1"},
        {"a trailing dot", Product() + ".", "v1"},
        {"a trailing dot and blank", Product() + ". ", "v1"},
        {"a dot level", m_folder / ".\\Product", "v1"},
        {"a parent level", m_folder / "sub\\..\\Product\\", "v1"},
        {"the long form", "\\\\?\\" + Product(), "v1"},
        {"another case", m_folder / "PRODUCT", "v1"},
        {"a name with a trailing dot", Product() + ".", "dotted"},
    };
    const std::string dotted = Changed("v1", "ApplicationName = Quarrix Upgrade", "ApplicationName = Quarrix Upgrade.",
                                       m_folder / "elsewhere", "dotted.exe");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0u, RunSilently(std::string(c.fixture) == "dotted" ? dotted : c.fixture, " /D=" + c.destination));
        EXPECT_TRUE(PathExists(Product() + "\\readme.txt"));
        const std::string recorded = RecordValue(kAppId, kRecordFolder);
        EXPECT_TRUE(recorded == Product() || recorded == m_folder / "PRODUCT") << recorded;
        UninstallSilently();
        ExpectNothingLeft("");
    }
    {
        SCOPED_TRACE("a level no file name can be");
        EXPECT_EQ(static_cast<DWORD>(ERROR_INSTALL_FAILURE), RunSilently("v1", " /D=" + (m_folder / "a:b")));
        EXPECT_TRUE(LogHolds(RunLog(), "The destination names a folder that no file name can be: "));
        EXPECT_FALSE(PathExists(m_folder / "a"));
        EXPECT_EQ("", RecordValue(kAppId, kRecordFolder));
        ExpectNothingLeft("");
    }
}

// An installation made before records (its log and catalogue in its folder, their digests under
// Uninstall Data by path) is found by the next version without /D=, adopted into a record, and
// uninstalled with everything of both versions.
TEST_F(Upgrade, AnInstallationOfTheEarlierFormatIsAdopted)
{
    ASSERT_EQ(0u, InstallSilently("v1"));
    // As the setup program before records left it.
    const std::string store = StoreOf(kAppId);
    const std::string log = Product() + "\\Uninstall.log";
    const std::string catalogue = Product() + "\\Translations.ini";
    std::string text;
    ASSERT_TRUE(ReadWholeFile(store + "Uninstall.log", &text));
    ASSERT_TRUE(WriteWholeFile(log, text));
    ASSERT_TRUE(ReadWholeFile(store + "Translations.ini", &text));
    ASSERT_TRUE(WriteWholeFile(catalogue, text));
    for (const std::string& path : {log, catalogue}) {
        char digest[kDigestTextSize];
        ASSERT_TRUE(DigestOfFile(path.c_str(), digest));
        ASSERT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, kEarlierDigests, path.c_str(), digest));
    }
    ForgetInstallation(kAppId);

    ASSERT_EQ(0u, RunSilently(Versioned("v2", "2.0"), ""));
    EXPECT_TRUE(LogHolds(RunLog(), "Found an installation made by an earlier version of Setup: " + Product()));
    std::string readme;
    ASSERT_TRUE(ReadWholeFile(Product() + "\\readme.txt", &readme));
    EXPECT_EQ("Read me first, version 2.\r\n", readme);
    EXPECT_EQ(Product(), RecordValue(kAppId, kRecordFolder));
    EXPECT_FALSE(PathExists(log));
    EXPECT_FALSE(PathExists(catalogue));
    char left[kDigestTextSize];
    EXPECT_EQ(0u, ReadRegString(HKEY_LOCAL_MACHINE, kEarlierDigests, log.c_str(), "", left, sizeof left));
    EXPECT_EQ(0u, ReadRegString(HKEY_LOCAL_MACHINE, kEarlierDigests, catalogue.c_str(), "", left, sizeof left));
    // Version 1's records were carried forward: the uninstallation removes both versions.
    ASSERT_TRUE(ReadWholeFile(store + "Uninstall.log", &text));
    EXPECT_NE(std::string::npos, text.find("HKEY_CURRENT_USER/Software/Quarrix Upgrade Vendor/Product")) << text;
    UninstallSilently();
    ExpectNothingLeft("");
}

// The wizard proposes the installed folder and says which version it replaces; another folder
// typed there is refused on the page.
TEST_F(Upgrade, TheWizardProposesTheInstalledFolderAndNamesItsVersion)
{
    ASSERT_EQ(0u, InstallSilently(Versioned("v1", "1.0")));
    std::string installer;
    ASSERT_TRUE(ReadWholeFile(Versioned("v2", "1.1"), &installer));
    InstallerSession run(installer);
    HWND wizard = run.WaitForWizard(kWelcome);
    ASSERT_NE((HWND)NULL, wizard);
    ASSERT_TRUE(Press(wizard, "Next >", kDestination));
    EXPECT_EQ(Product(), Text(wizard, IDC_DEST_EDIT));
    EXPECT_NE(std::string::npos, Text(wizard, IDC_PAGE_TEXT).find("Upgrading version 1.0 here.")) << Text(wizard, IDC_PAGE_TEXT);

    TypeText(GetDlgItem(wizard, IDC_DEST_EDIT), m_folder / "Other");
    ASSERT_TRUE(PressButton(wizard, "Next >"));
    HWND box = WaitForMessageBox(run.ProcessId(), run.SetupCaption(), kPageTimeoutMs);
    ASSERT_NE((HWND)NULL, box);
    EXPECT_EQ("Installed in " + Product() + " already.", MessageBoxText(box));
    ASSERT_TRUE(PressButton(box, "OK"));
    ASSERT_TRUE(WaitForWindowGone(box, kPageTimeoutMs));
    EXPECT_NE(std::string::npos, WindowText(wizard).find("Choose Destination Location")) << "still on the page";

    TypeText(GetDlgItem(wizard, IDC_DEST_EDIT), Product());
    ASSERT_TRUE(Press(wizard, "Next >", kReady));
    ASSERT_TRUE(Press(wizard, "Install", kInstalling));
    ASSERT_TRUE(WaitUntil([&] { return FinishShown(wizard); })) << WindowText(wizard);
    ASSERT_TRUE(PressButton(wizard, kFinish));
    ASSERT_TRUE(run.Ended());
    EXPECT_FALSE(PathExists(m_folder / "Other"));
    EXPECT_EQ("1.1", RecordValue(kAppId, kRecordVersion));
    UninstallSilently();
    ExpectNothingLeft("");
}

// The store's own Uninstall.exe, as an Add/Remove Programs entry may start it: it removes the
// installation, the copy of itself in the installation folder, the folder and the store.
TEST_F(Upgrade, TheStoresUninstallerRemovesEverything)
{
    ASSERT_EQ(0u, InstallSilently("v2"));
    const std::string store = StoreOf(kAppId);
    ScratchFolder temp;
    ChildProcess run;
    ASSERT_TRUE(run.Start("\"" + store + "Uninstall.exe\" /S", {"TMP=" + temp.Path(), "TEMP=" + temp.Path()}));
    DWORD exitCode = 99;
    ASSERT_TRUE(run.WaitForExit(60000, &exitCode));
    EXPECT_EQ(0u, exitCode);
    EXPECT_TRUE(WaitForStartedProgramsToEnd(60000)) << StartedProgramsRunning();
    EXPECT_TRUE(WaitUntil([&] { return !PathExists(Product()); })) << ListTree(Product());
    EXPECT_TRUE(WaitUntil([&] { return !PathExists(store); })) << ListTree(store);
    EXPECT_EQ("", RecordValue(kAppId, kRecordFolder));
    ExpectNothingLeft("");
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
    ASSERT_TRUE(ReadWholeFile(StoreOf(kAppId) + "Uninstall.log", &log));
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
    ASSERT_TRUE(ReadWholeFile(StoreOf(kAppId) + "Uninstall.log", &log));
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
