// Runs that die half-way: an installer or uninstaller of the test image ended at a kill point
// (QUARRIX_KILL_AT, common/test_hooks.h) as if the process had been killed, then the next run of
// the product's installer or uninstaller, which finishes what the killed run left: the machine
// (files with their times and attributes, INI, registry, the store and the record, the killed
// run's temporary folder) is then as it was before the killed run.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "common/registry_helpers.h"
#include "common/test_hooks.h"
#include "e2e/installer_session.h"
#include "support/installed_items.h"
#include "support/recorded_installation.h"
#include "support/started_programs.h"
#include "support/test_files.h"
#include "support/ui_driver.h"
#include "uninstall/installation_store.h"

using namespace testing_support;

namespace {

const char kAppId[] = "Quarrix Upgrade";
const char kVendor[] = "Software\\Quarrix Upgrade Vendor";
// The caption of the installer's messages: the product's setup caption.
const char kUpgradeSetupCaption[] = "Quarrix Upgrade Installer";
const char kShared[] = "Software\\Quarrix Upgrade Shared";
const char kRecord[] = "Software\\Quarrix Setup\\Installations\\Quarrix Upgrade";
const char kInstallations[] = "Software\\Quarrix Setup\\Installations";

const char kInstallationUndone[] =
    "An earlier run of Setup for this program was interrupted before it ended. Setup has undone what it had "
    "changed: your computer is as it was before that run.";
const char kUninstallationCompleted[] =
    "An earlier uninstallation of this program was interrupted before it ended. Setup has completed it.";

void RemoveKeys()
{
    DeleteKeyTree(HKEY_CURRENT_USER, "Software/Quarrix Upgrade Vendor");
    DeleteKeyTree(HKEY_LOCAL_MACHINE, "Software/Quarrix Upgrade Vendor");
    DeleteKeyTree(HKEY_CURRENT_USER, "Software/Quarrix Upgrade Shared");
    // A value given back is taken from a hand-over of an earlier test's uninstallation, if any.
    DeleteKeyTree(HKEY_CURRENT_USER, "Software/Quarrix Setup/Handed Over");
    DeleteKeyTree(HKEY_LOCAL_MACHINE, "Software/Quarrix Setup/Handed Over");
    ForgetInstallation(kAppId);
}

class InterruptedRun : public ::testing::Test {
protected:
    void SetUp() override { RemoveKeys(); }
    void TearDown() override { RemoveKeys(); }

    std::string Product() const { return m_folder / "Product"; }
    std::string RunLog() const { return m_folder / "run.log"; }
    std::string Journal() const { return StoreOf(kAppId) + "Journal.log"; }

    // The fixture built onto the test image, written beside Product once.
    std::string TestImage(const std::string& fixture)
    {
        const std::string path = m_folder / ("test-" + fixture + ".exe");
        if (!PathExists(path))
            EXPECT_TRUE(WriteWholeFile(path, ReadTestImageFixture(fixture)));
        return path;
    }

    // What the product touches on the machine, its store and its record included.
    std::string Machine() const
    {
        return FileTree(Product()) + "HKCU " + RegistryTree(HKEY_CURRENT_USER, kVendor) + "HKLM " +
               RegistryTree(HKEY_LOCAL_MACHINE, kVendor) + "shared " + RegistryTree(HKEY_CURRENT_USER, kShared) +
               "store " + FileTree(StoreOf(kAppId)) + "record " + RegistryTree(HKEY_LOCAL_MACHINE, kRecord);
    }

    // Runs the command line (a program of the test image with its switches) with a temporary
    // folder of its own until it ends; returns its exit code.
    DWORD Run(const std::string& commandLine, const std::string& temp, const std::string& killAt = "")
    {
        std::vector<std::string> environment = {"TMP=" + temp, "TEMP=" + temp};
        if (!killAt.empty())
            environment.push_back(std::string(kKillAtHook) + "=" + killAt);
        ChildProcess run;
        EXPECT_TRUE(run.Start(commandLine, environment));
        DWORD exitCode = 99;
        EXPECT_TRUE(run.WaitForExit(60000, &exitCode));
        // With the store's copy and the self-removal batches that an uninstaller leaves running.
        EXPECT_TRUE(WaitForStartedProgramsToEnd(60000)) << StartedProgramsRunning();
        return exitCode;
    }

    DWORD InstallSilently(const std::string& installer, const std::string& temp, const std::string& killAt = "")
    {
        return Run("\"" + installer + "\" /S /LOG=" + RunLog() + " /D=" + Product(), temp, killAt);
    }

    // The installation's Uninstall.exe, silently; the copy that hands over waits for the store's.
    DWORD UninstallSilently(const std::string& temp, const std::string& killAt = "")
    {
        return Run("\"" + Product() + "\\Uninstall.exe\" /S /LOG=" + RunLog(), temp, killAt);
    }

    // The killed run left its journal and its temporary folder.
    void ExpectKilled(DWORD exitCode, const std::string& temp)
    {
        EXPECT_EQ(kKilledExitCode, exitCode);
        EXPECT_TRUE(PathExists(Journal()));
        EXPECT_NE("", ListFiles(temp));
    }

    // The wizard of the next run says what it finished first; at its Welcome page the machine
    // is as expected and the killed run's temporary folder is empty. Cancelled there.
    void FinishInTheWizard(const char* message, const std::string& expected, const std::string& killedTemp)
    {
        InstallerSession run(ReadFixtureInstaller("v1"));
        std::string text;
        ASSERT_TRUE(run.Answer(kUpgradeSetupCaption, "OK", &text));
        EXPECT_EQ(message, text);
        HWND wizard = run.WaitForWizard(kWelcome);
        ASSERT_NE((HWND)NULL, wizard);
        EXPECT_EQ(expected, Machine());
        EXPECT_FALSE(PathExists(Journal()));
        EXPECT_EQ("", ListFiles(killedTemp));
        ASSERT_TRUE(PressButton(wizard, "Cancel"));
        ASSERT_TRUE(run.Answer(kSetupCaption, "Yes", nullptr));
        ASSERT_TRUE(run.Ended(ERROR_INSTALL_USEREXIT));
        EXPECT_EQ("", run.TempLeftovers());
    }

    // Uninstalls to nothing, the empty key that held the records included.
    void ExpectUninstalledToNothing()
    {
        ScratchFolder temp;
        EXPECT_EQ(0u, UninstallSilently(temp.Path()));
        EXPECT_TRUE(WaitUntil([&] { return !PathExists(Product()) && !PathExists(StoreOf(kAppId)); }))
            << ListTree(Product()) << ListTree(StoreOf(kAppId));
        EXPECT_EQ("", RegistryTree(HKEY_CURRENT_USER, kVendor));
        EXPECT_EQ("", RegistryTree(HKEY_LOCAL_MACHINE, kVendor));
        EXPECT_EQ("", RegistryTree(HKEY_CURRENT_USER, kShared));
        EXPECT_EQ("", RegistryTree(HKEY_LOCAL_MACHINE, kInstallations));
    }

    ScratchFolder m_folder;
};

}  // namespace

TEST_F(InterruptedRun, AnUpgradeKilledAnywhereIsUndoneByTheNextInstaller)
{
    {
        ScratchFolder temp;
        ASSERT_EQ(0u, InstallSilently(TestImage("v1"), temp.Path()));
    }
    const std::string before = Machine();
    ASSERT_NE(std::string::npos, before.find("links\\Read Me.lnk"));
    ASSERT_NE(std::string::npos, before.find("Uninstall.log"));
    // Between files, in the middle of a file (the first: made and recorded, without its
    // content), between registry values, and in the finish before and while the record is
    // written.
    for (const char* point : {"file:2", "mid-file:1", "registry:2", "finish-files", "finish-record"}) {
        SCOPED_TRACE(point);
        ScratchFolder killedTemp;
        ExpectKilled(InstallSilently(TestImage("v2"), killedTemp.Path(), point), killedTemp.Path());
        EXPECT_NE(before, Machine());
        FinishInTheWizard(kInstallationUndone, before, killedTemp.Path());
    }
    ExpectUninstalledToNothing();
}

TEST_F(InterruptedRun, AFirstInstallationKilledLeavesNothingOnceTheNextRunHasUndoneIt)
{
    const std::string before = Machine();
    for (const char* point : {"file:3", "finish-record"}) {
        SCOPED_TRACE(point);
        ScratchFolder killedTemp;
        ExpectKilled(InstallSilently(TestImage("v1"), killedTemp.Path(), point), killedTemp.Path());
        FinishInTheWizard(kInstallationUndone, before, killedTemp.Path());
        EXPECT_FALSE(PathExists(Product()));
        EXPECT_EQ("", RegistryTree(HKEY_LOCAL_MACHINE, kInstallations));
    }
    {
        SCOPED_TRACE("a silent run says so in its log, then installs");
        ScratchFolder killedTemp;
        ExpectKilled(InstallSilently(TestImage("v1"), killedTemp.Path(), "registry:1"), killedTemp.Path());
        ScratchFolder temp;
        ASSERT_EQ(0u, InstallSilently(FixtureInstallerPath("v1"), temp.Path()));
        EXPECT_TRUE(LogHolds(RunLog(), "A run of this product was interrupted; its journal: " + Journal()));
        EXPECT_TRUE(LogHolds(RunLog(), kInstallationUndone));
        EXPECT_EQ("", ListFiles(killedTemp.Path()));
        EXPECT_EQ("", ListFiles(temp.Path()));
        EXPECT_FALSE(PathExists(Journal()));
    }
    ExpectUninstalledToNothing();
}

TEST_F(InterruptedRun, AnInstallationKilledOnceRecordedIsFinishedAndAnUpgradeKilledIsUndoneByTheUninstaller)
{
    {
        ScratchFolder temp;
        ASSERT_EQ(0u, InstallSilently(TestImage("v1"), temp.Path()));
        // The project names the store's Uninstall.exe by its placeholder.
        const std::string uninstaller = StoreOf(kAppId) + "Uninstall.exe";
        EXPECT_EQ("\"" + uninstaller + "\" /S",
                  ReadRegistryValue(HKEY_CURRENT_USER, "Software/Quarrix Upgrade Vendor/Product", "Uninstaller").data);
        EXPECT_TRUE(PathExists(uninstaller));
        ScratchFolder killedTemp;
        ExpectKilled(InstallSilently(TestImage("v2"), killedTemp.Path(), "finish-complete"), killedTemp.Path());
        // Recorded already: the next run keeps version 2 and lets the kept copies go.
        ASSERT_EQ(0u, InstallSilently(FixtureInstallerPath("v2"), temp.Path()));
        EXPECT_TRUE(LogHolds(RunLog(), "The interrupted installation had been recorded: the copies it kept go"));
        EXPECT_EQ("Uninstall.exe added\\ added\\new.txt data\\ data\\notes.db docs\\ "
                  "docs\\guide.txt links\\ links\\Read Me.lnk note.txt readme.txt settings.ini",
                  ListTree(Product()));
        EXPECT_EQ("", ListFiles(killedTemp.Path()));
    }
    {
        SCOPED_TRACE("an upgrade killed, then uninstalled");
        ScratchFolder killedTemp;
        ExpectKilled(InstallSilently(TestImage("v1"), killedTemp.Path(), "file:2"), killedTemp.Path());
        ExpectUninstalledToNothing();
        EXPECT_TRUE(LogHolds(RunLog(), "Rolling back the interrupted installation"));
        EXPECT_TRUE(LogHolds(RunLog(), kInstallationUndone));
        EXPECT_EQ("", ListFiles(killedTemp.Path()));
    }
}

TEST_F(InterruptedRun, AKilledUninstallationIsCompletedByTheNextUninstallerOrInstaller)
{
    const std::string nothing = Machine();
    {
        SCOPED_TRACE("completed by the uninstaller");
        ScratchFolder temp;
        ASSERT_EQ(0u, InstallSilently(TestImage("v1"), temp.Path()));
        ScratchFolder killedTemp;
        ExpectKilled(UninstallSilently(killedTemp.Path(), "undo:6"), killedTemp.Path());
        ExpectUninstalledToNothing();
        EXPECT_TRUE(LogHolds(RunLog(), "Completing the interrupted uninstallation of " + Product()));
    }
    for (const char* point : {"undo:3", "uninstall-complete"}) {
        SCOPED_TRACE(std::string("completed by the installer: ") + point);
        ScratchFolder temp;
        ASSERT_EQ(0u, InstallSilently(TestImage("v1"), temp.Path()));
        ScratchFolder killedTemp;
        ExpectKilled(UninstallSilently(killedTemp.Path(), point), killedTemp.Path());
        FinishInTheWizard(kUninstallationCompleted, nothing, killedTemp.Path());
    }
}

TEST_F(InterruptedRun, AReinstallOverAReadOnlyFileKeepsNoHiddenCopyWhetherItIsKilledOrNot)
{
    {
        ScratchFolder temp;
        ASSERT_EQ(0u, InstallSilently(TestImage("v1"), temp.Path()));
    }
    ASSERT_TRUE(SetFileAttributesA((Product() + "\\note.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    const std::string before = Machine();
    {
        SCOPED_TRACE("killed once the read-only file is replaced");
        ScratchFolder killedTemp;
        ExpectKilled(InstallSilently(TestImage("v1"), killedTemp.Path(), "file:3"), killedTemp.Path());
        EXPECT_NE(std::string::npos, ListTree(Product()).find("~qx"));
        FinishInTheWizard(kInstallationUndone, before, killedTemp.Path());
    }
    {
        SCOPED_TRACE("to its end");
        ScratchFolder temp;
        EXPECT_EQ(0u, InstallSilently(FixtureInstallerPath("v1"), temp.Path()));
        EXPECT_EQ("", ListFiles(temp.Path()));
    }
    EXPECT_EQ(std::string::npos, ListTree(Product()).find("~qx")) << ListTree(Product());
    ExpectUninstalledToNothing();
}
