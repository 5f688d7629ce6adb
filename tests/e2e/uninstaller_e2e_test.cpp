// Uninstall.exe under Wine, driven as a user would: an installation laid out as the installer
// leaves it (the product's files, folders, a shortcut, INI entries, a registry key, and
// Uninstall.exe beside them; Uninstall.exe, Translations.ini and Uninstall.log in the
// installation's store, and its record), then removed through the Uninstall.exe in its folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "e2e/wizard_layout.h"
#include "common/registry_helpers.h"
#include "e2e/e2e_environment.h"
#include "resources/resource.h"
#include "support/recorded_installation.h"
#include "support/started_programs.h"
#include "support/taskbar_icon.h"
#include "support/test_files.h"
#include "support/ui_driver.h"
#include "uninstall/installation_store.h"

using namespace testing_support;

namespace {

const char kCatalog[] =
    "[Strings]\r\n"
    "UNINSTALL_TITLE=Uninstall Notes\r\n"
    "YOU_ARE_ABOUT_TO_UNINSTALL=Remove Notes from this computer?\r\n"
    "PLEASE_WAIT_WHILE_UNINSTALLING=Removing Notes...\r\n"
    "UNINSTALLATION_IS_NOW_FINISHED=Notes has been removed.\r\n"
    "COULD_NOT_FIND_UNINSTALL_LOG_FILE=The uninstall information is missing.\r\n"
    "UINSTALL_PROCESS_FAILED=Not everything could be removed.\r\n"
    "ERROR=Problem\r\n"
    "FOLDER_CONTAINS_NEW_FILES_OR_SUBFOLDERS=The folder|%s|holds other files. Delete them?\r\n"
    "FOLDER_CONTAINS_LOCKED_FILES_OR_SUBFOLDERS=The folder|%s|could not be removed.\r\n"
    "DELETING_INSTALLED_FILES_AND_FOLDERS=Removing files\r\n";

const char kRegistryParent[] = "Software/QuarrixUninstallerE2E";

std::string Mark(const unsigned char* mark)
{
    return std::string(reinterpret_cast<const char*>(mark), archive::kMarkSize);
}

bool KeyExists(const std::string& keyPath)
{
    HKEY key = OpenKeyPath(HKEY_CURRENT_USER, keyPath.c_str(), KEY_READ);
    if (key)
        RegCloseKey(key);
    return key != NULL;
}

std::string IniValue(const std::string& file, const char* section, const char* key)
{
    char value[100];
    GetPrivateProfileStringA(section, key, "(none)", value, sizeof value, file.c_str());
    return value;
}

bool WaitForPathGone(const std::string& path, DWORD timeoutMs)
{
    return WaitUntil(timeoutMs, [&] { return !PathExists(path); });
}

// An installation below a folder that stands for Program Files: the product folder, and with
// a vendor folder around it when the installation created that too.
class Installation {
public:
    Installation(const std::string& name, bool vendorCreated, InstallScope scope = SCOPE_PER_MACHINE)
        : appId("Quarrix Uninstaller E2E " + name), m_key(std::string(kRegistryParent) + "/" + name), m_scope(scope)
    {
        const std::string vendor = programFiles / "Vendor";
        product = vendor + "\\Notes";
        shortcutFolder = programFiles / "Programs";
        sharedIni = programFiles / "shared.ini";
        CreateDirectoryA(shortcutFolder.c_str(), NULL);
        WritePrivateProfileStringA("User", "Colour", "green", sharedIni.c_str());
        if (vendorCreated)
            Folder(vendor);
        else
            CreateDirectoryA(vendor.c_str(), NULL);
        Folder(product);
        File(product + "\\readme.txt");
        Folder(product + "\\data");
        File(product + "\\data\\notes.txt");
        Folder(shortcutFolder + "\\Notes");
        File(shortcutFolder + "\\Notes\\Read Me.lnk");
        File(product + "\\settings.ini");
        IniEntry(product + "\\settings.ini", "General", "Language");
        IniEntry(sharedIni, "Notes", "Folder");
        WriteRegString(HKEY_CURRENT_USER, (m_key + "/Options").c_str(), "Language", "English");
        log += "SysRegSectionAdded=HKEY_CURRENT_USER/" + m_key + "\n";

        uninstaller = product + "\\Uninstall.exe";
        // A per-user installation's uninstaller runs without administrator rights, which only the
        // test image can act under Wine.
        EXPECT_TRUE(CopySetupProgram(uninstaller, Mark(archive::kUninstallerMark), scope == SCOPE_PER_USER));
        std::string image;
        EXPECT_TRUE(ReadWholeFile(uninstaller, &image));
        EXPECT_TRUE(RecordInstallation(appId, product, image, kCatalog, log, m_scope));
    }
    ~Installation()
    {
        ForgetInstallation(appId, m_scope);
        DeleteKeyTree(HKEY_CURRENT_USER, m_key.c_str());
    }

    std::string Store() const { return StoreOf(appId, m_scope); }
    std::string LogPath() const { return Store() + "Uninstall.log"; }
    std::string CataloguePath() const { return Store() + "Translations.ini"; }
    // The uninstaller's question, which names the folder it removes.
    std::string Question(const std::string& text = "Remove Notes from this computer?") const
    {
        return text + "\n\nUninstalling from:\n" + product;
    }

    // The log as an installer's finish leaves it, its digest and the catalogue's recorded.
    void WriteLog(const std::string& text)
    {
        EXPECT_TRUE(WriteWholeFile(LogPath(), text));
        EXPECT_TRUE(RecordStoreDigests(appId, m_scope));
    }

    // The installation's own files: the copy of Uninstall.exe in its folder and the store's.
    std::vector<std::string> OwnFiles() const
    {
        return {uninstaller, Store() + "Uninstall.exe", LogPath(), CataloguePath()};
    }

    // What the installation made, as it stands: one line per item still there.
    std::string Remains() const
    {
        std::string remains;
        for (const std::string& path : m_created) {
            if (PathExists(path))
                remains += path + "\n";
        }
        for (const std::string& own : OwnFiles()) {
            if (PathExists(own))
                remains += own + "\n";
        }
        if (IniValue(sharedIni, "Notes", "Folder") != "(none)")
            remains += "shared.ini entry\n";
        if (KeyExists(m_key))
            remains += "registry key\n";
        return remains;
    }
    // Everything the installation made, with its three own files.
    std::string Everything() const
    {
        std::string all;
        for (const std::string& path : m_created)
            all += path + "\n";
        for (const std::string& own : OwnFiles())
            all += own + "\n";
        return all + "shared.ini entry\nregistry key\n";
    }

    const std::string appId;
    ScratchFolder temp;          // the uninstaller's temporary folder
    ScratchFolder programFiles;  // exists before the installation
    std::string product, shortcutFolder, sharedIni, uninstaller;
    std::string log;

private:
    void Folder(const std::string& path)
    {
        CreateDirectoryA(path.c_str(), NULL);
        log += "DirectoryCreated=" + path + "\n";
        m_created.push_back(path);
    }
    void File(const std::string& path)
    {
        WriteWholeFile(path, "installed: " + path);
        log += "FileCreated=" + path + "\n";
        m_created.push_back(path);
    }
    void IniEntry(const std::string& file, const char* section, const char* key)
    {
        WritePrivateProfileStringA(section, key, "value", file.c_str());
        log += "IniFileEntryAdded=" + file + "," + section + "," + key + "\n";
    }

    std::string m_key;
    InstallScope m_scope;
    std::vector<std::string> m_created;
};

// The store's copy of Uninstall.exe removes itself after its process has ended, a moment after
// the installation folder has gone.
void ExpectNothingRemains(const Installation& installation)
{
    EXPECT_TRUE(WaitUntil(30000, [&] { return installation.Remains().empty(); })) << installation.Remains();
}

// One run of Uninstall.exe.
class UninstallRun {
public:
    explicit UninstallRun(const Installation& installation, const std::string& switches = "",
                          std::vector<std::string> environment = {})
    {
        environment.push_back("TMP=" + installation.temp.Path());
        environment.push_back("TEMP=" + installation.temp.Path());
        EXPECT_TRUE(m_process.Start("\"" + installation.uninstaller + "\"" + switches, environment));
    }

    DWORD Id() const { return m_process.Id(); }

    // Waits for a message box with this caption, checks its text and presses the button
    // ("Enter": the key, which presses the default button).
    void Answer(const char* caption, const std::string& text, const char* button)
    {
        HWND box = WaitForMessageBox(m_process.Id(), caption, 30000);
        ASSERT_NE((HWND)NULL, box) << "no box " << caption;
        EXPECT_EQ(text, MessageBoxText(box));
        if (std::string(button) == "Enter")
            ASSERT_TRUE(PressKey(box, VK_RETURN));
        else
            ASSERT_TRUE(PressButton(box, button));
        ASSERT_TRUE(WaitForWindowGone(box, 10000));
    }

    // Waits for the status dialog to offer OK, checks the status text then, and presses OK;
    // the program must then end with the exit code.
    void Close(const std::string& status, DWORD exitCode = ERROR_SUCCESS)
    {
        // The only window left: its caption names the product (UNINSTALL_TITLE, as these
        // installations recorded no name), like the question's.
        HWND dialog = WaitForWindow(m_process.Id(), nullptr, 30000);
        ASSERT_NE((HWND)NULL, dialog);
        ASSERT_NE((HWND)NULL, GetDlgItem(dialog, IDC_STATUS_TEXT));
        HWND ok = GetDlgItem(dialog, IDOK);
        ASSERT_TRUE(WaitUntil(30000, [&] { return IsWindowVisible(ok) != FALSE; }))
            << WindowText(GetDlgItem(dialog, IDC_STATUS_TEXT));
        EXPECT_EQ(status, WindowText(GetDlgItem(dialog, IDC_STATUS_TEXT)));
        ASSERT_TRUE(PressButton(dialog, "OK"));
        ExpectEnd(exitCode);
    }

    // The program ends with the exit code (0 uninstalled, 1602 declined, 1603 failed) and no
    // window left open; so do the programs it started (the store's copy, the self-removal
    // batches), which would otherwise go on removing folders while the test looks at them.
    void ExpectEnd(DWORD exitCode)
    {
        DWORD ended = 99;
        ASSERT_TRUE(m_process.WaitForExit(30000, &ended));
        EXPECT_EQ(exitCode, ended);
        EXPECT_TRUE(WaitForStartedProgramsToEnd(60000)) << StartedProgramsRunning();
    }

private:
    ChildProcess m_process;
};

TEST(Uninstaller, NoChangesNothing)
{
    Installation installation("No", true);
    UninstallRun run(installation);
    run.Answer("Uninstall Notes", installation.Question(), "No");
    run.ExpectEnd(ERROR_INSTALL_USEREXIT);
    EXPECT_EQ(installation.Everything(), installation.Remains());
    EXPECT_EQ("", ListFiles(installation.temp.Path()));
}

TEST(Uninstaller, YesRemovesEverythingThenItselfAndTheFoldersItCreatedAboveIt)
{
    struct Case {
        const char* name;
        bool vendorCreated;
    } cases[] = {
        {"VendorCreated", true},  // removed once empty, without a question
        {"VendorExisted", false},  // stays, empty as it was found
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Installation installation(c.name, c.vendorCreated);
        const std::string vendor = installation.programFiles / "Vendor";
        UninstallRun run(installation);
        run.Answer("Uninstall Notes", installation.Question(), "Yes");
        // An ordinary window: the program's icons in its title bar and on the taskbar.
        HWND dialog = WaitForWindow(run.Id(), nullptr, 30000);
        ASSERT_NE((HWND)NULL, dialog);
        EXPECT_EQ("", ProgramIconsMismatch(dialog, SetupProgramPath()));
        run.Close("Notes has been removed.");
        ASSERT_TRUE(WaitForPathGone(installation.product, 30000)) << ListFiles(installation.product);
        // The self-removal batch takes the vendor's folder after the product's.
        if (c.vendorCreated)
            EXPECT_TRUE(WaitForPathGone(vendor, 30000));
        else
            EXPECT_TRUE(PathExists(vendor));
        ExpectNothingRemains(installation);
        EXPECT_EQ("green", IniValue(installation.sharedIni, "User", "Colour"));
        EXPECT_TRUE(PathExists(installation.shortcutFolder));
        EXPECT_TRUE(PathExists(installation.programFiles.Path()));
        // The temporary log and the self-removal's batch are gone too.
        EXPECT_TRUE(WaitUntil(30000, [&] { return ListFiles(installation.temp.Path()).empty(); }))
            << ListFiles(installation.temp.Path());
    }
}

// Enter, the default answer, keeps what the user put into the installation's folders; the
// question names the folder and what would go, and the end names the folders kept.
TEST(Uninstaller, EnterOnTheFolderQuestionKeepsTheUsersFiles)
{
    Installation installation("UserFile", true);
    const std::string vendor = installation.programFiles / "Vendor";
    ASSERT_TRUE(WriteWholeFile(installation.product + "\\My notes.txt", "mine"));
    ASSERT_TRUE(CreateDirectoryA((installation.product + "\\Drafts").c_str(), NULL));
    ASSERT_TRUE(WriteWholeFile(installation.product + "\\Drafts\\letter.txt", "mine too"));
    UninstallRun run(installation);
    run.Answer("Uninstall Notes", installation.Question(), "Yes");
    // The product folder is asked for first, then the vendor folder around it, which holds it.
    run.Answer("Uninstall Notes",
               "The folder\n" + installation.product + "\nholds other files. Delete them?\n\n"
               "Files that Setup did not install (2):\n    Drafts\\letter.txt\n    My notes.txt",
               "Enter");
    run.Answer("Uninstall Notes",
               "The folder\n" + vendor + "\nholds other files. Delete them?\n\n"
               "Files that Setup did not install (2):\n    Notes\\Drafts\\letter.txt\n    Notes\\My notes.txt",
               "Enter");
    run.Answer("Uninstall Notes",
               "These folders were kept, as they hold files that Setup did not install:\n    " +
                   installation.product + "\n    " + vendor,
               "OK");
    run.Close("Notes has been removed.");
    ASSERT_TRUE(WaitForPathGone(installation.uninstaller, 30000));
    ASSERT_TRUE(WaitForPathGone(installation.Store() + "Uninstall.exe", 30000));
    EXPECT_EQ(vendor + "\n" + installation.product + "\n", installation.Remains());
    // The batch deletes the uninstaller's file a moment later under the name it was moved to.
    EXPECT_TRUE(WaitUntil(30000, [&] { return ListFiles(installation.product) == "Drafts My notes.txt"; }))
        << ListFiles(installation.product);
    std::string mine;
    EXPECT_TRUE(ReadWholeFile(installation.product + "\\Drafts\\letter.txt", &mine) && mine == "mine too");
}

// A log as earlier versions wrote it, in the system's code page and without the UTF-8 mark:
// its names beyond ASCII are read as that code page (1252 here), so the files go and no
// question about "other files" comes.
TEST(Uninstaller, ALogOfAnEarlierVersionInTheCodePageRemovesItsNamesBeyondAscii)
{
    Installation installation("CodePageLog", true);
    // Created through the code page's calls, as the earlier setup program did.
    const std::string folder = installation.product + "\\Donn\xe9" "es";
    const std::string file = folder + "\\Caf\xe9 cr\xe8me.txt";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), NULL));
    ASSERT_TRUE(WriteWholeFile(file, "installed"));
    installation.WriteLog(installation.log + "DirectoryCreated=" + folder + "\nFileCreated=" + file + "\n");
    std::string log;
    ASSERT_TRUE(ReadWholeFile(installation.LogPath(), &log));
    ASSERT_NE("\xef\xbb\xbf", log.substr(0, 3));
    UninstallRun run(installation);
    run.Answer("Uninstall Notes", installation.Question(), "Yes");
    run.Close("Notes has been removed.");
    EXPECT_FALSE(PathExists(file));
    EXPECT_TRUE(WaitForPathGone(installation.product, 30000)) << ListTree(installation.product);
    ExpectNothingRemains(installation);
}

// The installation's files go whatever their attributes, and nothing is asked about them.
TEST(Uninstaller, ReadOnlyHiddenAndSystemFilesOfTheInstallationAreRemoved)
{
    Installation installation("Attributes", true);
    ASSERT_TRUE(SetFileAttributesA((installation.product + "\\readme.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesA((installation.product + "\\data\\notes.txt").c_str(),
                                   FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesA((installation.product + "\\settings.ini").c_str(), FILE_ATTRIBUTE_HIDDEN));
    UninstallRun run(installation);
    run.Answer("Uninstall Notes", installation.Question(), "Yes");
    run.Close("Notes has been removed.");
    ASSERT_TRUE(WaitForPathGone(installation.product, 30000)) << ListTree(installation.product);
    EXPECT_TRUE(WaitForPathGone(installation.programFiles / "Vendor", 30000));
    ExpectNothingRemains(installation);
}

// A file of the installation that another program holds open: Retry tries again, Skip leaves
// it. What stays is named at the end, and the uninstaller stays for a second run.
TEST(Uninstaller, AHeldFileIsOfferedRetryAndSkipAndNamedAtTheEnd)
{
    // For the current user, by an uninstaller without administrator rights: nothing can be left
    // for the next restart.
    Installation installation("Held", true, SCOPE_PER_USER);
    const std::string held = installation.product + "\\readme.txt";
    HANDLE holder = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    const std::string inUse = "The file\n" + held +
                              "\nis in use by another program.\n\nClose that program and click Retry, or click Skip "
                              "to leave the file for now.";
    {
        UninstallRun run(installation, "", {"QUARRIX_AS_INVOKER=1"});
        run.Answer("Uninstall Notes", installation.Question(), "Yes");
        run.Answer("Uninstall Notes", inUse, "Retry");
        run.Answer("Uninstall Notes", inUse, "Skip");
        run.Answer("Uninstall Notes",
                   "These files and folders of the program could not be removed:\n    " + held + "\n    " +
                       installation.product + "\n    " + installation.programFiles / "Vendor" +
                       "\n\nClose the programs that use them, then run the uninstaller again.",
                   "OK");
        run.Close("Not everything could be removed.", ERROR_INSTALL_FAILURE);
    }
    CloseHandle(holder);
    // Everything else went; the uninstaller and its data wait for the second run.
    EXPECT_EQ(installation.programFiles / "Vendor\n" + installation.product + "\n" + held + "\n" +
                  installation.uninstaller + "\n" + installation.Store() + "Uninstall.exe\n" + installation.LogPath() +
                  "\n" + installation.CataloguePath() + "\n",
              installation.Remains());
    {
        UninstallRun run(installation, "", {"QUARRIX_AS_INVOKER=1"});
        run.Answer("Uninstall Notes", installation.Question(), "Yes");
        run.Close("Notes has been removed.");
    }
    ASSERT_TRUE(WaitForPathGone(installation.product, 30000));
    EXPECT_TRUE(WaitForPathGone(installation.programFiles / "Vendor", 30000));
    ExpectNothingRemains(installation);
}

// Wine's restart, which carries out the removals left to the next restart as Windows does at its
// own (and the other pending renames of the prefix).
void RestartWine()
{
    ChildProcess restart;
    ASSERT_TRUE(restart.Start("wineboot.exe -r"));
    DWORD exitCode = 99;
    ASSERT_TRUE(restart.WaitForExit(60000, &exitCode));
    EXPECT_EQ(0u, exitCode);
}

// The same for all users, by an uninstaller with administrator rights: Skip (or a silent run,
// which asks nothing) leaves the file to the next restart, which removes it and then the folders
// that held it; the run ends with 3010 and says so. Wine carries such removals out when it
// restarts (wineboot -r).
TEST(Uninstaller, AHeldFileOfAnInstallationForAllUsersGoesAtTheNextRestart)
{
    for (bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent" : "asked");
        Installation installation(silent ? "RestartSilent" : "Restart", true);
        const std::string vendor = installation.programFiles / "Vendor";
        const std::string held = installation.product + "\\readme.txt";
        const std::string log = installation.programFiles / "uninstall.txt";
        HANDLE holder = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, holder);
        {
            UninstallRun run(installation, silent ? " /S /LOG=\"" + log + "\"" : "");
            if (silent) {
                run.ExpectEnd(ERROR_SUCCESS_REBOOT_REQUIRED);
                const std::vector<std::string> lines = RunLogLines(log);
                for (const std::string& path : {held, installation.product, vendor})
                    EXPECT_TRUE(LogHolds(log, "Removed at the next restart: " + path)) << AsText(lines);
                EXPECT_TRUE(LogHolds(log, "Exit code 3010 (success; some files go at the next restart)")) << AsText(lines);
            } else {
                run.Answer("Uninstall Notes", installation.Question(), "Yes");
                run.Answer("Uninstall Notes",
                           "The file\n" + held +
                               "\nis in use by another program.\n\nClose that program and click Retry, or click Skip "
                               "to leave the file for now.",
                           "Skip");
                run.Answer("Uninstall Notes",
                           "These files are in use and will be removed when the computer restarts:\n    " + held +
                               "\n    " + installation.product + "\n    " + vendor,
                           "OK");
                run.Close("The program has been removed from your computer. A few of its files go when the computer "
                          "restarts.",
                          ERROR_SUCCESS_REBOOT_REQUIRED);
            }
        }
        CloseHandle(holder);
        // The uninstaller goes with its data; the batch that deletes its file cannot remove the
        // folders, which still hold the file.
        ASSERT_TRUE(WaitUntil(30000, [&] { return ListFiles(installation.product) == "readme.txt"; }))
            << ListFiles(installation.product);
        EXPECT_EQ(vendor + "\n" + installation.product + "\n" + held + "\n", installation.Remains());

        RestartWine();
        EXPECT_EQ("", installation.Remains());
        EXPECT_TRUE(PathExists(installation.programFiles.Path()));
    }
}

// Only a path that no standard user can change is left to the system for the restart, which
// follows whatever the path names by then: in a folder everyone may change (an access list that
// Wine turns into a Unix mode that lets others write) the held file stays, is named, and the run
// ends with 1603.
TEST(Uninstaller, AHeldFileInAFolderUsersCanChangeIsNotLeftToTheRestart)
{
    Installation installation("RestartOpen", true);
    const std::string held = installation.product + "\\readme.txt";
    const std::string log = installation.programFiles / "uninstall.txt";
    ASSERT_TRUE(SetFileSecurityText(installation.product, "D:P(A;OICI;FA;;;WD)"));
    HANDLE holder = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    {
        UninstallRun run(installation, " /S /LOG=\"" + log + "\"");
        run.ExpectEnd(ERROR_INSTALL_FAILURE);
    }
    CloseHandle(holder);
    const std::vector<std::string> lines = RunLogLines(log);
    EXPECT_TRUE(LogHolds(log, "Not removed: " + held)) << AsText(lines);
    EXPECT_FALSE(LogHolds(log, "Removed at the next restart")) << AsText(lines);
    RestartWine();
    EXPECT_TRUE(PathExists(held)) << "the file was left to the restart";
}

TEST(Uninstaller, AMissingLogIsReportedAndNothingIsRemoved)
{
    Installation installation("NoLog", true);
    DeleteFileA(installation.LogPath().c_str());
    UninstallRun run(installation);
    run.Answer("Uninstall Notes", installation.Question(), "Yes");
    run.Answer("Uninstall Notes", "The uninstall information is missing.", "OK");
    run.Close("The uninstall information is missing.", ERROR_INSTALL_FAILURE);
    std::string expected = installation.Everything();
    expected.erase(expected.find(installation.LogPath() + "\n"), installation.LogPath().size() + 1);
    EXPECT_EQ(expected, installation.Remains());
    // No self-removal was started: its batch would be in the temporary folder.
    EXPECT_EQ("", ListFiles(installation.temp.Path()));
}

TEST(Uninstaller, AReversalStoppedByABadRecordKeepsTheLogForASecondRun)
{
    Installation installation("BadRecord", true);
    const std::string bad = "SysRegSectionAdded=HKEY_USERS/.DEFAULT/Software/QuarrixNothing\n";
    // The records after the bad one (undone first) go; those before it stay.
    const size_t cut = installation.log.find("FileCreated=" + installation.shortcutFolder);
    ASSERT_NE(std::string::npos, cut);
    installation.WriteLog(installation.log.substr(0, cut) + bad + installation.log.substr(cut));
    {
        UninstallRun run(installation);
        run.Answer("Uninstall Notes", installation.Question(), "Yes");
        run.Answer("Uninstall Notes", "Not everything could be removed.", "OK");
        run.Close("Not everything could be removed.", ERROR_INSTALL_FAILURE);
    }
    const std::string remains = installation.Remains();
    EXPECT_NE(std::string::npos, remains.find(installation.product + "\\readme.txt\n")) << remains;
    EXPECT_NE(std::string::npos, remains.find(installation.LogPath() + "\n")) << remains;
    EXPECT_NE(std::string::npos, remains.find(installation.CataloguePath() + "\n")) << remains;
    EXPECT_NE(std::string::npos, remains.find(installation.uninstaller + "\n")) << remains;
    EXPECT_EQ(std::string::npos, remains.find("Read Me.lnk")) << remains;
    EXPECT_EQ(std::string::npos, remains.find("registry key")) << remains;
    EXPECT_EQ("", ListFiles(installation.temp.Path()));

    // Mended, the second run finishes the job.
    installation.WriteLog(installation.log);
    {
        UninstallRun run(installation);
        run.Answer("Uninstall Notes", installation.Question(), "Yes");
        run.Close("Notes has been removed.");
    }
    // The self-removal batch takes the folders away one after the other, the vendor's last.
    ASSERT_TRUE(WaitForPathGone(installation.product, 30000));
    EXPECT_TRUE(WaitForPathGone(installation.programFiles / "Vendor", 30000));
    ExpectNothingRemains(installation);
}

TEST(Uninstaller, WithoutItsCatalogueTheKeysAreShown)
{
    Installation installation("NoCatalogue", true);
    DeleteFileA(installation.CataloguePath().c_str());
    UninstallRun run(installation);
    run.Answer("UNINSTALL_TITLE", installation.Question("YOU_ARE_ABOUT_TO_UNINSTALL"), "Yes");
    run.Close("UNINSTALLATION_IS_NOW_FINISHED");
    ASSERT_TRUE(WaitForPathGone(installation.product, 30000));
    EXPECT_TRUE(WaitForPathGone(installation.programFiles / "Vendor", 30000));
    ExpectNothingRemains(installation);
}

// Uninstall data that the record does not vouch for: records appended to the store's log that
// name the user's victims, a catalogue reworded (on Windows only an administrator can change
// the store; under Wine the test can), or an installation that Setup has no record of. Each is
// refused before anything is asked or undone.
TEST(Uninstaller, UninstallDataThatTheRecordDoesNotVouchForIsRefused)
{
    const struct {
        const char* name;
        const char* switches;
        void (*change)(Installation&, const std::string& victimFile, const std::string& victimKey);
        std::string (*message)(const Installation&);  // how the refusal begins
    } cases[] = {
        {"records appended to the log", "",
         [](Installation& i, const std::string& file, const std::string& key) {
             ASSERT_TRUE(WriteWholeFile(i.LogPath(), i.log + "FileCreated=" + file + "\n" +
                                                         "SysRegSectionAdded=HKEY_CURRENT_USER/" + key + "\n" +
                                                         "IniFileEntryAdded=" + i.sharedIni + ",User,Colour\n" +
                                                         "DllRegistered=" + i.programFiles / "evil.dll\n"));
         },
         [](const Installation& i) { return "Uninstall cannot continue.\n\n" + i.LogPath() + "\n"; }},
        {"records appended to the log, silent", " /S",
         [](Installation& i, const std::string& file, const std::string&) {
             ASSERT_TRUE(WriteWholeFile(i.LogPath(), i.log + "FileCreated=" + file + "\n"));
         },
         nullptr},
        {"catalogue reworded", "",
         [](Installation& i, const std::string&, const std::string&) {
             std::string catalogue = kCatalog;
             catalogue.replace(catalogue.find("The folder|%s|holds other files. Delete them?"), 46,
                               "Remove the temporary cache (recommended)?");
             ASSERT_TRUE(WriteWholeFile(i.CataloguePath(), catalogue));
         },
         [](const Installation& i) { return "Uninstall cannot continue.\n\n" + i.CataloguePath() + "\n"; }},
        {"no record", "",
         [](Installation& i, const std::string&, const std::string&) {
             DeleteInstallationRecord(SCOPE_PER_MACHINE, i.appId.c_str());
         },
         [](const Installation& i) {
             return "Uninstall cannot continue.\n\nSetup has no record of an installation in\n\n" + i.product + "\n";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Installation installation("Tampered", true);
        const std::string victimFile = installation.programFiles / "victim.txt";
        const std::string victimKey = std::string(kRegistryParent) + "/Victim";
        ASSERT_TRUE(WriteWholeFile(victimFile, "the user's"));
        ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, victimKey.c_str(), "Kept", "yes"));
        c.change(installation, victimFile, victimKey);
        std::string log, catalogue;
        ASSERT_TRUE(ReadWholeFile(installation.LogPath(), &log));
        ASSERT_TRUE(ReadWholeFile(installation.CataloguePath(), &catalogue));
        {
            UninstallRun run(installation, c.switches);
            if (c.message) {
                HWND box = WaitForWindow(run.Id(), "Error", 30000);
                ASSERT_NE((HWND)NULL, box);
                const std::string text = MessageBoxText(box);
                EXPECT_EQ(0u, text.find(c.message(installation))) << text;
                if (std::string(c.name) == "no record")
                    EXPECT_EQ(std::string::npos, text.find("Someone may have changed it")) << "blames nobody";
                ASSERT_TRUE(PressButton(box, "OK"));
            }
            run.ExpectEnd(ERROR_INSTALL_FAILURE);
        }
        EXPECT_EQ(installation.Everything(), installation.Remains());
        std::string after;
        EXPECT_TRUE(ReadWholeFile(installation.LogPath(), &after) && after == log);
        EXPECT_TRUE(ReadWholeFile(installation.CataloguePath(), &after) && after == catalogue);
        EXPECT_TRUE(PathExists(victimFile));
        EXPECT_TRUE(KeyExists(victimKey));
        EXPECT_EQ("green", IniValue(installation.sharedIni, "User", "Colour"));
        EXPECT_EQ("", ListFiles(installation.temp.Path())) << "no self-removal, no temporary copy";
        DeleteKeyTree(HKEY_CURRENT_USER, victimKey.c_str());
    }
}

// The log is read and checked once, before the question: a forged log put in its place while
// the question is shown, or beside the uninstaller in the installation folder, steers nothing.
TEST(Uninstaller, ALogSwappedInDuringTheQuestionHasNoEffect)
{
    Installation installation("Swapped", true);
    const std::string victimFile = installation.programFiles / "victim.txt";
    const std::string victimKey = std::string(kRegistryParent) + "/Victim";
    ASSERT_TRUE(WriteWholeFile(victimFile, "the user's"));
    ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, victimKey.c_str(), "Kept", "yes"));
    const std::string forged = installation.log + "FileCreated=" + victimFile + "\n" +
                               "SysRegSectionAdded=HKEY_CURRENT_USER/" + victimKey + "\n";
    UninstallRun run(installation);
    HWND question = WaitForWindow(run.Id(), "Uninstall Notes", 30000);
    ASSERT_NE((HWND)NULL, question);
    ASSERT_TRUE(WriteWholeFile(installation.LogPath(), forged));
    ASSERT_TRUE(WriteWholeFile(installation.product + "\\Uninstall.log", forged));
    ASSERT_TRUE(PressButton(question, "Yes"));
    // The next question has the same caption: it is looked for once this one has gone.
    ASSERT_TRUE(WaitForWindowGone(question, 10000));
    // The forged log in the installation folder is a file the installation did not create.
    run.Answer("Uninstall Notes",
               "The folder\n" + installation.product + "\nholds other files. Delete them?\n\n"
               "Files that Setup did not install (1):\n    Uninstall.log",
               "Yes");
    run.Close("Notes has been removed.");
    ASSERT_TRUE(WaitForPathGone(installation.product, 30000)) << ListFiles(installation.product);
    ExpectNothingRemains(installation);
    EXPECT_TRUE(PathExists(victimFile));
    EXPECT_TRUE(KeyExists(victimKey));
    DeleteKeyTree(HKEY_CURRENT_USER, victimKey.c_str());
}

}  // namespace
