// Unattended runs of the real program: /S shows nothing and tells its log instead, /LOG=
// records the run in either mode, and the exit code says how the run ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "archive/archive_format.h"
#include "archive/exe_file_system.h"
#include "common/folder_security.h"
#include "common/registry_helpers.h"
#include "common/win_owners.h"
#include "e2e/e2e_environment.h"
#include "e2e/installer_session.h"
#include "resources/resource.h"
#include "support/installed_items.h"
#include "support/recorded_installation.h"
#include "support/test_files.h"
#include "support/ui_driver.h"
#include "uninstall/installation_record.h"

using namespace testing_support;

namespace {

const char kBadTemp[] = "C:\\no\\such\\folder";

std::string Quoted(const std::string& path)
{
    // Double quotes keep a path with blanks, such as the one in
    // TheLogNamesTheProgramItsRoleAndTheOutcome, as one argument on the command line.
    return "\"" + path + "\"";
}

// An installer whose archive has no entries.
std::string EmptyArchive()
{
    // The eight trailer bytes stay zero except byte 4, which holds 24. The installer mark follows
    // them.
    std::string trailer(8, '\0');
    trailer[4] = 24;
    return trailer + std::string(reinterpret_cast<const char*>(archive::kInstallerMark), archive::kMarkSize);
}

// Runs the program with arguments and a temporary folder to its end without touching any
// window; a message box would keep it from ending.
DWORD RunUnattended(const std::string& arguments, const std::string& temp,
                    const std::string& program = SetupProgramPath())
{
    // The checks are EXPECT and not ASSERT because a gtest ASSERT can only be used in a function
    // that returns void. A failed start or wait is still reported, and the run goes on to return a
    // value.
    ChildProcess run;
    EXPECT_TRUE(run.Start(Quoted(program) + " " + arguments, {"TMP=" + temp, "TEMP=" + temp}));
    // 99 is not an exit code that any test here expects. If the wait times out, it comes back
    // unchanged, and the caller's comparison fails as well.
    DWORD exitCode = 99;
    EXPECT_TRUE(run.WaitForExit(60000, &exitCode)) << "a silent run must not wait for anybody";
    return exitCode;
}

// Wine offers the protection against links that non-administrators made, and the program asks
// for it first thing.
const char kRedirectionTrust[] = "Redirection trust for links: on";

}  // namespace

TEST(Unattended, ASilentRunLogsTheMessagesItDoesNotShow)
{
    // kBadTemp makes the run fail at its private folder. The log therefore holds the whole run,
    // and this test checks every line of it in order.
    ScratchFolder folder;
    const std::string log = folder / "setup.log";
    EXPECT_EQ(RunUnattended("/S /LOG=" + log, kBadTemp), static_cast<DWORD>(ERROR_INSTALL_FAILURE));
    // With /S the error is logged under "Message not shown (silent run)". A run with a window logs
    // the same text as "Message shown", as the first copy's log in
    // ASecondCopyEndsWith1618AndSaysSoInItsLog shows.
    EXPECT_EQ(RunLogLines(log), (std::vector<std::string>{
                                    "Command line: /S /LOG=" + log,
                                    kRedirectionTrust,
                                    "Message not shown (silent run): Error: Failed to create a private "
                                    "folder in the temporary files directory.",
                                    "Exit code 1603 (failed)",
                                }));
}

TEST(Unattended, NoOtherProgramCanHoldTheLogsLockAndStopTheRun)
{
    // The name of the lock the log's lines were once kept whole with: any program of the session
    // could take it and keep every run with a log waiting.
    ObjectHandle held(CreateMutexA(NULL, TRUE, "VurevizarUvozover_log"));
    // The mutex was created with its initial owner set to TRUE, so this thread owns it while held
    // keeps the handle open. A program that waited for it would never get it, and RunUnattended's
    // 60-second wait would fail.
    ASSERT_TRUE(held.IsOpen());
    ScratchFolder folder;
    const std::string log = folder / "setup.log";
    EXPECT_EQ(RunUnattended("/S /LOG=" + log, kBadTemp), static_cast<DWORD>(ERROR_INSTALL_FAILURE));
    const std::vector<std::string> lines = RunLogLines(log);
    // Only the last line is checked: the run reached its end with the usual failure even though
    // the mutex is held.
    EXPECT_TRUE(Logged(lines, "Exit code 1603 (failed)")) << AsText(lines);
}

TEST(Unattended, TheLogNamesTheProgramItsRoleAndTheOutcome)
{
    ScratchFolder folder;
    // The blanks in the file name check that the "Program:" line gives the full path as it stands.
    const std::string program = folder / "installer with blanks.exe";
    ASSERT_TRUE(CopySetupProgram(program, EmptyArchive()));
    const std::string log = folder / "run log.txt";
    // The log already holds a line from an earlier run. This shows that the program appends to an
    // existing log and does not truncate it.
    ASSERT_TRUE(WriteWholeFile(log, "an earlier run\r\n"));

    // The lower-case /s still counts as a silent run: any window would keep the run from ending
    // within the wait. The empty archive gives the installer role nothing to install from, so the
    // run ends with 1603.
    EXPECT_EQ(RunUnattended("/LOG=\"" + log + "\" /s /D=C:\\Program Files\\Example", folder.Path(), program),
              static_cast<DWORD>(ERROR_INSTALL_FAILURE));
    const std::vector<std::string> lines = RunLogLines(log);
    // At least six lines makes indices 0 to 4 valid, and it makes back() a line after them.
    ASSERT_GE(lines.size(), 6u);
    // A line that the program did not write comes back with the "no stamp:" prefix.
    EXPECT_EQ(lines[0], "no stamp: an earlier run") << "the log is appended to";
    // The command line is logged as given, with the quoted log path and the unquoted /D value with
    // its blank.
    EXPECT_EQ(lines[1], "Command line: /LOG=\"" + log + "\" /s /D=C:\\Program Files\\Example");
    EXPECT_EQ(lines[2], kRedirectionTrust);
    EXPECT_EQ(lines[3], "Program: " + program);
    EXPECT_EQ(lines[4], "Role: installer");
    EXPECT_EQ(lines.back(), "Exit code 1603 (failed)");
}

TEST(Unattended, ALogThatCannotBeOpenedEndsTheRun)
{
    ScratchFolder temp;
    const std::string badLog = "/LOG=C:\\no\\such\\folder\\setup.log";
    // Silent first: there is no window and no log to take the message, and the run still ends with
    // 1603.
    EXPECT_EQ(RunUnattended("/S " + badLog, temp.Path()), static_cast<DWORD>(ERROR_INSTALL_FAILURE));

    ChildProcess run;
    // Without /S, the same failure is shown in a message box, because the log cannot be opened to
    // record it.
    ASSERT_TRUE(run.Start(Quoted(SetupProgramPath()) + " " + badLog, {"TMP=" + temp.Path()}));
    HWND box = WaitForWindow(run.Id(), "Error", 60000);
    ASSERT_NE(box, (HWND)NULL);
    EXPECT_EQ(MessageBoxText(box), "Failed to open the log file given with /LOG=.");
    ASSERT_TRUE(PressButton(box, "OK"));
    DWORD exitCode = 99;
    ASSERT_TRUE(run.WaitForExit(10000, &exitCode));
    EXPECT_EQ(exitCode, static_cast<DWORD>(ERROR_INSTALL_FAILURE));
    // Nothing appears in the temporary folder, so the log is opened before the private folder is
    // made.
    EXPECT_EQ(ListFiles(temp.Path()), "") << "nothing was started";
}

TEST(Unattended, ADestinationTooLongEndsTheRunBeforeAnythingHappens)
{
    ScratchFolder folder;
    const std::string log = folder / "setup.log";
    // "C:\" followed by 300 characters gives a destination of 303 characters, longer than MAX_PATH
    // (260).
    const std::string line = "/S /LOG=" + log + " /D=C:\\" + std::string(300, 'x');
    EXPECT_EQ(RunUnattended(line, folder.Path()), static_cast<DWORD>(ERROR_INSTALL_FAILURE));
    // The temporary folder is this same folder, so no private folder was made either.
    EXPECT_EQ(ListFiles(folder.Path()), "") << "not even the log, whose path might have been cut";
}

TEST(Unattended, ASecondCopyEndsWith1618AndSaysSoInItsLog)
{
    // The first copy cannot create its private folder in a temporary folder that does not
    // exist, so it stops at its message box, holding the single-instance mutex.
    ScratchFolder folder;
    const std::string firstLog = folder / "first.log";
    ChildProcess first;
    // Both TMP and TEMP point at a folder that does not exist, so the first copy stops at its
    // error box while it holds the single-instance mutex.
    ASSERT_TRUE(first.Start(Quoted(SetupProgramPath()) + " /LOG=" + firstLog,
                            {"TMP=" + std::string(kBadTemp), "TEMP=" + std::string(kBadTemp)}));
    HWND box = WaitForWindow(first.Id(), "Error", 60000);
    ASSERT_NE(box, (HWND)NULL);

    const std::string secondLog = folder / "second.log";
    // The second copy is given a temporary folder that exists. This shows that it stops because of
    // the first copy, not because of kBadTemp.
    EXPECT_EQ(RunUnattended("/S /LOG=" + secondLog, folder.Path()),
              static_cast<DWORD>(ERROR_INSTALL_ALREADY_RUNNING));
    // There is no redirection-trust line here, unlike in the first log. The single-instance check
    // therefore ends the run before that step.
    EXPECT_EQ(RunLogLines(secondLog),
              (std::vector<std::string>{"Command line: /S /LOG=" + secondLog,
                                        "Exit code 1618 (another copy of the program is running)"}));

    ASSERT_TRUE(PressButton(box, "OK"));
    DWORD exitCode = 99;
    ASSERT_TRUE(first.WaitForExit(10000, &exitCode));
    EXPECT_EQ(exitCode, static_cast<DWORD>(ERROR_INSTALL_FAILURE));
    // The first copy ran with a window, so its error shows up as "Message shown". It ends with
    // 1603 only after OK is pressed.
    EXPECT_EQ(RunLogLines(firstLog), (std::vector<std::string>{
                                         "Command line: /LOG=" + firstLog,
                                         kRedirectionTrust,
                                         "Message shown: Error: Failed to create a private folder in the "
                                         "temporary files directory.",
                                         "Exit code 1603 (failed)",
                                     }));
}

namespace {

// What a finished installation of the plain fixture leaves in its folder.
const char kPlainTree[] = "Uninstall.exe docs\\ docs\\guide.txt note.txt readme.txt";


}  // namespace

TEST(SilentInstall, InstallsWhatFinishWouldWithoutAWindowAndLogsIt)
{
    ScratchFolder folder;
    const std::string log = folder / "setup log.txt";
    const std::string destination = folder / "with blanks\\Product Folder";
    // The log path and the destination both contain blanks, which tests how the switches are
    // parsed.
    InstallerSession run(ReadFixtureInstaller("plain"), "", "/S /LOG=\"" + log + "\" /D=" + destination);
    ASSERT_TRUE(run.Started());
    // The run must end by itself. A window would stay open, and Ended would not see the exit code.
    ASSERT_TRUE(run.Ended(ERROR_SUCCESS)) << "a window or a message box would keep it from ending";
    EXPECT_EQ(ListTree(destination), kPlainTree);
    EXPECT_FALSE(run.DestinationExists()) << "the project's DefaultDir is not used";
    EXPECT_EQ(run.TempLeftovers(), "");

    std::string text;
    ASSERT_TRUE(ReadWholeFile(destination + "\\docs\\guide.txt", &text));
    // The guide must arrive whole, at 40 × 16 = 640 bytes.
    EXPECT_EQ(text.size(), 40u * 16u);
    const std::vector<std::string> lines = RunLogLines(log);
    // Each line only has to appear somewhere in the log. Their order is not checked.
    for (const std::string& expected : std::vector<std::string>{
             "Role: installer",
             "Installing into " + destination,
             "Step: [Files]",
             "Recorded for the uninstaller: FileCreated=" + destination + "\\docs\\guide.txt",
             "Step: [Execute]",
             "Writing the uninstaller, its catalogue and its log into " + StoreOf("Quarrix Test"),
         })
        EXPECT_TRUE(Logged(lines, expected)) << expected << "\nin\n" << AsText(lines);
    ASSERT_FALSE(lines.empty());
    // The exit-code line is always the last line of a run's log.
    EXPECT_EQ(lines.back(), "Exit code 0 (success)");
}

TEST(SilentInstall, AFailureEndsWith1603LeavesNothingAndTheLogNamesTheCause)
{
    ScratchFolder folder;
    // A file named "a file" is made so that a destination below it cannot be created.
    ASSERT_TRUE(WriteWholeFile(folder / "a file", "not a folder"));
    const struct {
        const char* name;
        std::function<bool(InstallerParts&)> change;  // null: the fixture as it is
        std::string destination;                      // "": the fixture's DefaultDir
        std::string cause;                            // a line the log must hold
    } cases[] = {
        {"failing step",
         [](InstallerParts& parts) {
             // A [SysRegString] section with an unknown root key is put in front of [Files]. The
             // registry step fails there, before any file is installed.
             return parts.Replace("default.rvx", "[Files]", "[SysRegString]\r\nHKEY_NOWHERE/Software/x=y\r\n[Files]");
         },
         "",
         "Message not shown (silent run): Quarrix Test Installer: Failed to write to regestry: The following line in "
         "the RVX file contained an unrecognized key. HKEY_NOWHERE/Software/x=y Installation will be aborted"},
        {"corrupt entry", [](InstallerParts& parts) { return parts.Corrupt("guide.txt"); }, "",
         "Message not shown (silent run): Quarrix Test Installer: The installation file is damaged."},
        {"relative destination", nullptr, "relative\\Product",
         "The destination is not a full path: relative\\Product"},
        {"destination below a file", nullptr, folder / "a file\\Product",
         "The destination cannot be created: " + folder / "a file\\Product"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstallerParts parts = ReadInstaller(FixtureInstallerPath("plain"));
        // When change is null, short-circuit evaluation skips it. Otherwise the change itself must
        // succeed before the run.
        ASSERT_TRUE(!c.change || c.change(parts));
        const std::string log = folder / (std::string(c.name) + ".log");
        // /D is added only when the case names a destination. An empty destination leaves the
        // fixture's DefaultDir in force.
        InstallerSession run(parts.Build(), "",
                             "/S /LOG=\"" + log + "\"" + (c.destination.empty() ? "" : " /D=" + c.destination));
        ASSERT_TRUE(run.Ended(ERROR_INSTALL_FAILURE));
        // The session's source folder still holds only the installer: no file was installed beside
        // it and none was left there.
        EXPECT_EQ(ListTree(run.SourceFolder()), "setup.exe") << "nothing installed, nothing left";
        EXPECT_EQ(run.TempLeftovers(), "");
        // "relative" is looked up in the test's current folder. The relative destination must not
        // have been created against it.
        EXPECT_FALSE(PathExists("relative")) << "nothing made in the current folder";
        const std::vector<std::string> lines = RunLogLines(log);
        EXPECT_TRUE(Logged(lines, c.cause)) << AsText(lines);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "Exit code 1603 (failed)");
    }
    // After all four cases, the folder holds the blocking file and one log per case, and nothing
    // else.
    EXPECT_EQ(ListTree(folder.Path()),
              "a file corrupt entry.log destination below a file.log failing step.log relative destination.log");
}

TEST(SilentInstall, AGuiRunTakesTheDestinationFromTheSwitchAndLogsWhatItShows)
{
    ScratchFolder folder;
    const std::string log = folder / "gui.log";
    const std::string destination = folder / "Chosen Folder";
    // No /S is given, so this run shows the wizard. It still takes its destination from /D and
    // writes its log.
    InstallerSession run(ReadFixtureInstaller("plain"), "", "/LOG=" + log + " /D=" + destination);
    HWND wizard = run.WaitForWizard(kWelcome);
    ASSERT_NE(wizard, (HWND)NULL);
    ASSERT_TRUE(Press(wizard, "Next >", kDestination));
    // The destination page shows the /D value, not the project's DefaultDir.
    EXPECT_EQ(Text(wizard, IDC_DEST_EDIT), destination);
    CancelAndExpectNothingLeft(run, wizard);
    EXPECT_FALSE(PathExists(destination));

    const std::vector<std::string> lines = RunLogLines(log);
    ASSERT_GE(lines.size(), 4u);
    // A cancelled run ends its log with the question, the answer, the undoing of what was done,
    // and 1602, in that order.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
              (std::vector<std::string>{"Message shown: Quarrix Test Installer: Do you really want to quit Setup?",
                                        "Answer: Yes", "Reversing the uninstall log",
                                        "Exit code 1602 (cancelled by the user)"}));
}

namespace {

std::string DescribeLink(const std::string& path)
{
    // ReadShellLink reports through loaded whether the .lnk could be read. A missing link gives
    // the fixed text "(no link)".
    const ShellLinkFields link = ReadShellLink(path);
    if (!link.loaded)
        return "(no link)";
    // The fields are joined with " | ", and the icon index follows its file after a comma, for
    // example "app.ico,0".
    return link.target + " | " + link.arguments + " | " + link.workingFolder + " | " + link.description + " | " +
           link.iconFile + "," + std::to_string(link.iconIndex);
}

bool EndsWith(const std::string& text, const char* end)
{
    // The length is checked first. Without that check, text.size() - length would wrap around for
    // a short text, and compare would throw std::out_of_range.
    const size_t length = strlen(end);
    return text.size() >= length && text.compare(text.size() - length, length, end) == 0;
}

// Every file below folder with its size and CRC, one per line; the INI files and logs whole,
// links by their fields.
std::string DescribeFiles(const std::string& folder)
{
    std::string lines;
    for (const std::string& name : TreeEntries(folder)) {
        // A link is described by its fields and not by its bytes, so two installations compare by
        // what their links point at.
        if (EndsWith(name, ".lnk")) {
            lines += name + " " + DescribeLink(folder + "\\" + name) + "\n";
            continue;
        }
        std::string content;
        // A name ending in a backslash is a folder. A folder, or a file that cannot be read, is
        // listed by name alone.
        if (name.back() == '\\' || !ReadWholeFile(folder + "\\" + name, &content)) {
            lines += name + "\n";
            continue;
        }
        // A 12-byte readme.txt gives "readme.txt 12 <crc>". An .ini or .log file is also followed
        // by its whole text after a colon and a newline.
        const bool text = EndsWith(name, ".ini") || EndsWith(name, ".log");
        lines += name + " " + std::to_string(content.size()) + " " + std::to_string(archive_test::Crc32(content)) +
                 (text ? ":\n" + content : "") + "\n";
    }
    return lines;
}

// The values of a registry key as "name=type:data" lines, in name order; "(none)" without it.
std::string DescribeKey(HKEY root, const char* keyPath)
{
    // A missing key gives "(none)" with no newline, which is why the empty result at the end of
    // OfTheSampleChangesExactlyWhatAGuiInstallChanges reads "(none)[user key]".
    HKEY key = OpenKeyPath(root, keyPath, KEY_READ);
    if (!key)
        return "(none)";
    std::vector<std::string> values;
    for (DWORD i = 0;; ++i) {
        char name[256];
        BYTE data[1024];
        // dataSize leaves one byte of data free, so the terminator written below always fits, even
        // for string data stored without one.
        DWORD nameSize = sizeof name, dataSize = sizeof data - 1, type = 0;
        // Enumeration stops at the first call that does not succeed. That is the end of the
        // values, or a name or data too large for these buffers.
        if (RegEnumValueA(key, i, name, &nameSize, NULL, &type, data, &dataSize) != ERROR_SUCCESS)
            break;
        data[dataSize] = 0;
        // Only REG_DWORD is read as a number. Every other type is shown as REG_SZ text.
        std::string value = type == REG_DWORD ? "REG_DWORD:" + std::to_string(*reinterpret_cast<DWORD*>(data))
                                              : "REG_SZ:" + std::string(reinterpret_cast<char*>(data));
        values.push_back(std::string(name) + "=" + value);
    }
    RegCloseKey(key);
    // Sorting makes the result independent of the order in which the registry enumerates the
    // values.
    std::sort(values.begin(), values.end());
    std::string lines;
    for (const std::string& value : values)
        lines += value + "\n";
    return lines;
}

// What an installation of the sample into destination changed on the machine.
std::string DescribeSampleInstallation(const SampleLeftovers& sample, const std::string& destination)
{
    // Each DescribeFiles and DescribeKey line ends in a newline, so every section header starts on
    // a line of its own. Only "(none)" and the desktop link have no newline of their own.
    return "[folder]\n" + DescribeFiles(destination) + "[shortcuts]\n" + DescribeFiles(sample.programs) +
           "[desktop] " + DescribeLink(sample.desktopLink) + "\n[uninstall key]\n" +
           DescribeKey(HKEY_LOCAL_MACHINE, sample.uninstallKey) + "[user key]\n" +
           DescribeKey(HKEY_CURRENT_USER, sample.productKey);
}

}  // namespace

namespace {

// Installs the plain fixture silently into destination.
void InstallPlainSilently(const std::string& destination)
{
    InstallerSession run(ReadFixtureInstaller("plain"), "", "/S /D=" + destination);
    // A fatal failure in this void helper returns only from the helper. The calling test then goes
    // on with an installation that is not there.
    ASSERT_TRUE(run.Ended(ERROR_SUCCESS));
    ASSERT_EQ(ListTree(destination), kPlainTree);
}

}  // namespace

TEST(SilentUninstall, RemovesEverythingWithoutAWindowAndEndsWithZero)
{
    ScratchFolder folder;
    const std::string product = folder / "Product";
    InstallPlainSilently(product);
    const std::string log = folder / "uninstall.log";
    EXPECT_EQ(UninstallSilently(product, log), static_cast<DWORD>(ERROR_SUCCESS));
    const std::vector<std::string> lines = RunLogLines(log);
    EXPECT_TRUE(Logged(lines, "Role: uninstaller")) << AsText(lines);
    // Each record is undone under the same text the installer logged after "Recorded for the
    // uninstaller:".
    EXPECT_TRUE(Logged(lines, "Undoing FileCreated=" + product + "\\docs\\guide.txt")) << AsText(lines);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Exit code 0 (success)");
}

// A real installation whose log a user grew afterwards: the uninstaller refuses it before it
// undoes anything, says why in its log, and ends with 1603; the log as the installer wrote it is
// still uninstalled as before, and its recorded digests go with it.
TEST(SilentUninstall, ALogChangedAfterTheInstallationIsRefusedWithNothingChanged)
{
    ScratchFolder folder;
    const std::string product = folder / "Product";
    InstallPlainSilently(product);
    // Wine keeps no access lists, only the mode they come to: the folder lets Everyone in no more.
    HeapString access(ReadAccessText(product.c_str()));
    ASSERT_NE(access.Get(), nullptr);
    // ";;;WD)" is the end of an SDDL entry for Everyone. Its absence means the installed folder
    // grants Everyone nothing.
    EXPECT_EQ(std::string(access.Get()).find(";;;WD)"), std::string::npos) << access.Get();

    const std::string victim = folder / "victim.txt";
    // The victim file was not installed by Setup. The tampered log below names it as created, so
    // an uninstaller that trusted that log would delete it.
    ASSERT_TRUE(WriteWholeFile(victim, "the user's"));
    // The store's log changed (only an administrator could on Windows), and a forged log put
    // beside the uninstaller, which nothing reads.
    const std::string storeLog = StoreOfFolder(product) + "Uninstall.log";
    std::string log;
    ASSERT_TRUE(ReadWholeFile(storeLog, &log));
    // The store's log gets the extra FileCreated line, so its content no longer matches what Setup
    // recorded.
    ASSERT_TRUE(WriteWholeFile(storeLog, log + "FileCreated=" + victim + "\n"));
    ASSERT_TRUE(WriteWholeFile(product + "\\Uninstall.log", log + "FileCreated=" + victim + "\n"));
    const std::string runLog = folder / "refused.log";
    {
        // The temporary folder lives only in this block, so it is checked right after the refused
        // run.
        ScratchFolder temp;
        ChildProcess uninstaller;
        ASSERT_TRUE(uninstaller.Start("\"" + product + "\\Uninstall.exe\" /S /LOG=\"" + runLog + "\"",
                                      {"TMP=" + temp.Path(), "TEMP=" + temp.Path()}));
        DWORD exitCode = 99;
        ASSERT_TRUE(uninstaller.WaitForExit(30000, &exitCode));
        EXPECT_EQ(exitCode, static_cast<DWORD>(ERROR_INSTALL_FAILURE));
        // The refused uninstaller neither copied itself into the temporary folder nor removed
        // itself.
        EXPECT_EQ(ListFiles(temp.Path()), "") << "no self-removal, no temporary copy";
    }
    // Everything stays, including the forged Uninstall.log beside the uninstaller.
    EXPECT_EQ(ListTree(product), "Uninstall.exe Uninstall.log docs\\ docs\\guide.txt note.txt readme.txt");
    EXPECT_TRUE(PathExists(victim));
    const std::vector<std::string> lines = RunLogLines(runLog);
    EXPECT_TRUE(Logged(lines, "Message not shown (silent run): Error: Uninstall cannot continue. " + storeLog +
                                  " is not the file that Setup wrote when this program was "
                                  "installed. Someone may have changed it, so nothing "
                                  "has been removed. Ask your administrator to reinstall the program and then "
                                  "uninstall it."))
        << AsText(lines);
    // The victim's record was not undone, so the refusal came before any undo step.
    EXPECT_FALSE(Logged(lines, "Undoing FileCreated=" + victim)) << AsText(lines);

    // The store's log is restored byte for byte and the forged log is deleted. The same
    // installation then uninstalls normally.
    ASSERT_TRUE(WriteWholeFile(storeLog, log));
    ASSERT_TRUE(DeleteFileA((product + "\\Uninstall.log").c_str()));
    EXPECT_EQ(UninstallSilently(product, folder / "uninstall.log"), static_cast<DWORD>(ERROR_SUCCESS));
    // The victim is still there, because the restored log does not name it.
    EXPECT_TRUE(PathExists(victim));
    EXPECT_EQ(RecordValue("Quarrix Test", kRecordFolder), "") << "the record goes with the installation";
    // The store's removal is polled rather than checked once, since it is not required to be done
    // when the exit code is seen.
    EXPECT_TRUE(WaitUntil([&] { return !PathExists(StoreOf("Quarrix Test")); })) << "and so does the store";
}

// A destination that existed before is used with the owner and access list it has: Setup never
// replaces those of a folder it did not create. (Made here by the installing account, which Wine
// reports as its owner; one that others could change is refused, see paths_e2e_test.cpp.)
TEST(SilentInstall, AnExistingDestinationKeepsItsAccessList)
{
    ScratchFolder folder;
    const std::string product = folder / "Product";
    ASSERT_TRUE(CreateDirectoryA(product.c_str(), NULL));
    HeapString before(ReadAccessText(product.c_str()));
    ASSERT_NE(before.Get(), nullptr);
    // A folder made by the test carries an Everyone entry. That entry has to survive the
    // installation unchanged.
    ASSERT_NE(std::string(before.Get()).find(";;;WD)"), std::string::npos) << before.Get();
    const std::string log = folder / "setup.log";
    {
        InstallerSession run(ReadFixtureInstaller("plain"), "", "/S /LOG=\"" + log + "\" /D=" + product);
        ASSERT_TRUE(run.Ended(ERROR_SUCCESS));
    }
    EXPECT_EQ(ListTree(product), kPlainTree);
    HeapString after(ReadAccessText(product.c_str()));
    ASSERT_NE(after.Get(), nullptr);
    // The access text after the installation must be identical to the text before it.
    EXPECT_STREQ(after.Get(), before.Get());
    EXPECT_EQ(UninstallSilently(product, folder / "uninstall.log"), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST(SilentUninstall, KeepsAFolderThatHoldsAFileOfTheUserAndSaysSo)
{
    ScratchFolder folder;
    const std::string product = folder / "Product";
    InstallPlainSilently(product);
    ASSERT_TRUE(WriteWholeFile(product + "\\docs\\my notes.txt", "mine"));
    const std::string log = folder / "uninstall.log";
    EXPECT_EQ(UninstallSilently(product, log, FolderAfterUninstall::kStays), static_cast<DWORD>(ERROR_SUCCESS));
    // Only the folders holding the user's file stay. The tree is polled until the removal is
    // complete.
    EXPECT_TRUE(WaitUntil([&] { return ListTree(product) == "docs\\ docs\\my notes.txt"; })) << ListTree(product);
    const std::vector<std::string> lines = RunLogLines(log);
    EXPECT_TRUE(Logged(lines, "Message not shown (silent run): Quarrix Test Uninstall: The folder " + product +
                                  "\\docs holds other files. Delete them too? Not installed by Setup (1):     my notes.txt"))
        << AsText(lines);
    // A silent run answers the question to delete other files with No, so the user's file is never
    // deleted without asking.
    EXPECT_TRUE(Logged(lines, "Answered without asking: No")) << AsText(lines);
    EXPECT_TRUE(Logged(lines, "Message not shown (silent run): Quarrix Test Uninstall: Kept for your files:     " +
                                  product + "\\docs     " + product))
        << AsText(lines);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Exit code 0 (success)");
}

namespace {

// The split fixture on its media, started silently with a log and a destination: the first
// program ends at once, with 0 when it started the next one.
class SilentSplitRun : public testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body.
    void SetUp() override { ASSERT_NE(CopySplitFixture(m_media.Path()), ""); }

    // The set on media (by default the plain fixture's) installing into product, logging to log.
    void StartChain(const std::string& media, const std::string& product, const std::string& log)
    {
        ChildProcess firstStage;
        // The first stage only starts the next program and exits. Its exit code says whether the
        // chain started, not how it ended.
        ASSERT_TRUE(firstStage.Start("\"" + media + "\\SETUP.exe\" /S /LOG=\"" + log + "\" /D=" + product,
                                     {"TMP=" + m_temp.Path(), "TEMP=" + m_temp.Path()}));
        DWORD exitCode = 99;
        ASSERT_TRUE(firstStage.WaitForExit(30000, &exitCode));
        EXPECT_EQ(exitCode, static_cast<DWORD>(ERROR_SUCCESS)) << "the chain started";
    }
    void StartChain() { StartChain(m_media.Path(), m_product, m_log); }

    // Waits until the log holds line count times; false on time-out.
    bool WaitForLogged(const std::string& line, long count = 1) { return WaitForLogged(m_log, line, count); }
    bool WaitForLogged(const std::string& log, const std::string& line, long count)
    {
        // The count must match exactly. A log holding the line more often than expected also keeps
        // the wait from succeeding.
        return WaitUntil([&] {
            const std::vector<std::string> lines = RunLogLines(log);
            return std::count(lines.begin(), lines.end(), line) == count;
        });
    }

    // Members are initialised in declaration order, so m_folder exists before the initialisers of
    // m_log and m_product use it.
    ScratchFolder m_media, m_folder, m_temp;
    std::string m_log = m_folder / "chain.log";
    std::string m_product = m_folder / "Split Product";
};

}  // namespace

TEST_F(SilentSplitRun, PassesTheSwitchesAlongTheChainAndInstalls)
{
    StartChain();
    // Each of the three programs ends its part of the log with its exit code.
    ASSERT_TRUE(WaitForLogged("Exit code 0 (success)", 3)) << AsText(RunLogLines(m_log));
    // The joining stage and the installer leave nothing in the temporary folder once their parts
    // of the log are done.
    EXPECT_TRUE(WaitUntil([&] { return ListFiles(m_temp.Path()).empty(); })) << ListFiles(m_temp.Path());
    EXPECT_EQ(ListTree(m_product), kPlainTree);
    const std::vector<std::string> lines = RunLogLines(m_log);
    for (const char* role : {"Role: executable part of a split installation",
                             "Role: joining the parts of a split installation", "Role: installer"})
        EXPECT_TRUE(Logged(lines, role)) << role << "\nin\n" << AsText(lines);
    EXPECT_EQ(UninstallSilently(m_product, m_folder / "uninstall.log"), static_cast<DWORD>(ERROR_SUCCESS));
}

// The methods product split into parts of 8 KB, built with each method: the parts join, the
// joined installer passes its digest check and installs the files as built.
TEST_F(SilentSplitRun, EachMethodInstallsAndUninstalls)
{
    for (const MethodFixture& method : kMethodFixtures) {
        SCOPED_TRACE(method.name);
        // Each method gets its own media folder and product folder, so the sets and installations
        // do not mix.
        const std::string media = m_media / method.name;
        ASSERT_TRUE(CreateDirectoryA(media.c_str(), nullptr));
        const std::string set = CopySplitFixture(media, std::string("split-methods-") + method.name);
        // A SETUP.002 in the set means the 8 KB cut gave at least two parts.
        ASSERT_NE(set.find("SETUP.002"), std::string::npos) << set;
        const std::string product = m_folder / method.name;
        const std::string log = m_folder / (std::string(method.name) + ".log");
        StartChain(media, product, log);
        ASSERT_TRUE(WaitForLogged(log, "Exit code 0 (success)", 3)) << AsText(RunLogLines(log));
        EXPECT_TRUE(WaitUntil([&] { return ListFiles(m_temp.Path()).empty(); })) << ListFiles(m_temp.Path());
        EXPECT_EQ(MethodsInstallationDifferences(product), "");
        // The joined installer ran its digest check and did not skip it.
        EXPECT_FALSE(Logged(RunLogLines(log), "archive check skipped (/NCRC)"));
        EXPECT_EQ(UninstallSilently(product, m_folder / (std::string(method.name) + " uninstall.log")),
                  static_cast<DWORD>(ERROR_SUCCESS));
    }
}

TEST_F(SilentSplitRun, FailsWithoutAWindowWhenAPartIsMissing)
{
    // The second part is deleted, so the chain fails while joining, before any installer runs.
    ASSERT_TRUE(DeleteFileA((m_media / "SETUP.002").c_str()));
    StartChain();
    ASSERT_TRUE(WaitForLogged("Exit code 1603 (failed)")) << AsText(RunLogLines(m_log));
    const std::vector<std::string> lines = RunLogLines(m_log);
    EXPECT_TRUE(Logged(lines, "Missing part of the split installation: " + m_media / "SETUP.002")) << AsText(lines);
    EXPECT_TRUE(Logged(lines, "Message not shown (silent run): Error: A part of the split installation is missing."))
        << AsText(lines);
    EXPECT_TRUE(WaitUntil([&] { return ListFiles(m_temp.Path()).empty(); })) << ListFiles(m_temp.Path());
    // The product folder was never created.
    EXPECT_FALSE(PathExists(m_product));
}

TEST(SilentInstall, OfTheSampleChangesExactlyWhatAGuiInstallChanges)
{
    ASSERT_TRUE(SUCCEEDED(CoInitialize(NULL)));  // the links are read through the shell
    ScratchFolder folder;
    const std::string destination = folder / "Quarrix Notes";
    std::string byHand;
    {
        SampleLeftovers sample;
        InstallerSession run(ReadFixtureInstaller("sample"));
        ASSERT_TRUE(InstallToTheEnd(run, true, destination));
        byHand = DescribeSampleInstallation(sample, destination);
        RemoveTree(destination);
    }
    SampleLeftovers sample;
    InstallerSession run(ReadFixtureInstaller("sample"), "", "/S /D=" + destination);
    ASSERT_TRUE(run.Ended(ERROR_SUCCESS));
    EXPECT_EQ(run.TempLeftovers(), "");
    const std::string silent = DescribeSampleInstallation(sample, destination);
    // Both descriptions name the same paths, so any difference is a difference in what was
    // installed.
    EXPECT_EQ(silent, byHand);
    // The Read Me link must point at the installed readme.
    EXPECT_NE(silent.find("Read Me.lnk " + destination + "\\readme.txt | "), std::string::npos) << silent;

    // The values package managers look for.
    for (const std::string& value : std::vector<std::string>{"QuietUninstallString=REG_SZ:\"" + destination + "\\Uninstall.exe\" /S",
                                     "DisplayIcon=REG_SZ:\"" + destination + "\\Uninstall.exe\"",
                                     "EstimatedSize=REG_DWORD:200"})
        EXPECT_NE(silent.find("\n" + value + "\n"), std::string::npos) << value << "\nin\n" << silent;

    // Its QuietUninstallString takes everything away again.
    EXPECT_EQ(UninstallSilently(destination, folder / "uninstall.log"), static_cast<DWORD>(ERROR_SUCCESS));
    // After the uninstallation, every section is empty. The keys are gone, so both read "(none)".
    EXPECT_EQ(DescribeSampleInstallation(sample, destination),
              "[folder]\n[shortcuts]\n[desktop] (no link)\n[uninstall key]\n(none)[user key]\n(none)");
    // This balances the CoInitialize at the start of the test.
    CoUninitialize();
}

namespace {

// The tree fixture's product files as make_installers.py wrote them.
std::string TreeSource(const std::string& name)
{
    // The environment variable E2E_INSTALLERS names the folder whose src subfolder holds the
    // product files that make_installers.py used.
    return EnvironmentVariable("E2E_INSTALLERS") + "\\src\\" + name;
}

}  // namespace

// The tree stored ("tree") and as the smallest installers are built ("treesolid": LZMA, a solid
// block that leaves out the noise of data\archive.bin, entry archive.bin, and a compressed
// directory).
TEST(BuiltTree, OneFileNameInManyFoldersAndEmptyFoldersInstallByteForByteAndUninstall)
{
    for (const char* fixture : {"tree", "treesolid"}) {
        SCOPED_TRACE(fixture);
        if (std::string(fixture) == "treesolid") {
            const std::string installer = ReadFixtureInstaller(fixture);
            // The 32-bit little-endian field that starts 24 bytes before the end of the installer
            // must carry the kDirectoryCompressed flag.
            ASSERT_TRUE(archive::ReadLe32(reinterpret_cast<const unsigned char*>(&installer[installer.size() - 24])) &
                        archive::kDirectoryCompressed);
            CExeFileSystem reader;
            reader.Open(FixtureInstallerPath(fixture).c_str());
            // archive.bin is stored outside the solid block, while Product.exe is a member of it.
            EXPECT_EQ(archive::kMethodStored, reader.IsCompressed("archive.bin"));
            EXPECT_EQ(archive::kKindSolidMember, reader.IsCompressed("Product.exe"));
        }
        ScratchFolder folder;
        const std::string product = folder / "Product";
        InstallerSession run(ReadFixtureInstaller(fixture), "", "/S /D=" + product);
        ASSERT_TRUE(run.Ended(ERROR_SUCCESS));
        EXPECT_EQ(ListTree(product),
                  "Caf\xE9\\ Caf\xE9\\readme.txt Product.exe Uninstall.exe cache\\ "
                  "cache\\empty\\ data\\ data\\archive.bin lang\\ lang\\de\\ lang\\de\\res.dll lang\\fr\\ "
                  "lang\\fr\\extra\\ lang\\fr\\extra\\deep\\ lang\\fr\\extra\\deep\\readme.txt lang\\fr\\res.dll logs\\ "
                  "plugins\\ plugins\\x64\\ plugins\\x64\\System.dll plugins\\x86-ansi\\ plugins\\x86-ansi\\System.dll "
                  "plugins\\x86-unicode\\ plugins\\x86-unicode\\System.dll readme.txt");
        const std::vector<std::string> files = TreeEntries(TreeSource("tree"));
        // Both fixtures are compared against the same tree source, so its entry count is checked
        // before the file comparison relies on it.
        ASSERT_EQ(files.size(), 22u) << "9 files in 13 folders";
        // This installed readme comes from files\readme.txt, not from the tree source. Its pair is
        // therefore added by hand.
        std::vector<std::pair<std::string, std::string>> pairs = {{TreeSource("files\\readme.txt"), product + "\\Caf\xE9\\readme.txt"}};
        for (const std::string& file : files) {
            // Folders are left out. They were already checked by the tree listing above.
            if (file.back() != '\\')
                pairs.push_back({TreeSource("tree\\" + file), product + "\\" + file});
        }
        // Each installed file must equal its source byte for byte.
        for (const auto& [source, installed] : pairs) {
            std::string expected, got;
            ASSERT_TRUE(ReadWholeFile(source, &expected)) << source;
            EXPECT_TRUE(ReadWholeFile(installed, &got)) << installed;
            EXPECT_EQ(got, expected) << installed;
        }

        EXPECT_EQ(UninstallSilently(product, folder / "uninstall.log"), static_cast<DWORD>(ERROR_SUCCESS));
    }
}

TEST(BuiltTree, AnInstallerOfANewProjectInstallsSilentlyAndUninstalls)
{
    ScratchFolder folder;
    const std::string product = folder / "My Product";
    InstallerSession run(ReadFixtureInstaller("new"), "", "/S /D=" + product);
    ASSERT_TRUE(run.Ended(ERROR_SUCCESS));
    EXPECT_EQ(ListTree(product), "Uninstall.exe license.txt");
    std::string licence, written;
    ASSERT_TRUE(ReadWholeFile(TreeSource("new\\license.txt"), &licence));
    ASSERT_TRUE(ReadWholeFile(product + "\\license.txt", &written));
    EXPECT_EQ(written, licence);
    const std::string key = "Software/Microsoft/Windows/CurrentVersion/Uninstall/My Product";
    EXPECT_EQ(ReadRegistryValue(HKEY_LOCAL_MACHINE, key, "DisplayName").data, "My Product");
    char question[256] = "";
    // The default of "" makes a missing key read as an empty string, so the check below fails when
    // the store has no catalogue entry.
    GetPrivateProfileStringA("Strings", "DO_YOU_REALY_WANT_TO_QUIT", "", question, sizeof question,
                             (StoreOfFolder(product) + "Translations.ini").c_str());
    EXPECT_STRNE(question, "") << "the built-in English catalogue";

    EXPECT_EQ(UninstallSilently(product, folder / "uninstall.log"), static_cast<DWORD>(ERROR_SUCCESS));
    // The uninstallation removes the uninstall key it wrote.
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, key));
}

// A download damaged inside the solid block is caught by the archive's digest before anything
// is changed; /NCRC skips the check, and the damage is then found by the member's CRC.
TEST(SilentInstall, ADamagedDownloadEndsWith1603BeforeAnyChange)
{
    // The sample is built as LZMA, its product files in a solid block.
    std::string installer = ReadFixtureInstaller("sample");
    DWORD blockSize = 0;
    // FixtureEntryData returns the block's offset within the installer and sets blockSize to its
    // length.
    const DWORD blockStart = FixtureEntryData("sample", archive::kSolidBlockName, &blockSize);
    // Flipping one bit in the middle of the solid block damages it without touching the trailer or
    // the directory.
    installer[blockStart + blockSize / 2] ^= 0x10;

    ScratchFolder folder;
    const struct {
        const char* name;
        const char* switches;
        const char* logged;
    } cases[] = {
        {"checked", "", "Message not shown (silent run): Quarrix Notes Setup: The installer is damaged"},
        {"skipped", " /NCRC", "archive check skipped (/NCRC)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = folder / (std::string(c.name) + ".log");
        const std::string destination = folder / c.name;
        InstallerSession run(installer, "", "/S" + std::string(c.switches) + " /LOG=\"" + log + "\" /D=" + destination);
        ASSERT_TRUE(run.Ended(ERROR_INSTALL_FAILURE));
        EXPECT_FALSE(PathExists(destination)) << "nothing installed, nothing left";
        EXPECT_EQ(run.TempLeftovers(), "");
        const std::vector<std::string> lines = RunLogLines(log);
        bool found = false;
        // A substring search is used because the logged message goes on after the words checked
        // here.
        for (const std::string& line : lines)
            found |= line.find(c.logged) != std::string::npos;
        EXPECT_TRUE(found) << AsText(lines);
        // Only the /NCRC run reaches the [Files] step. There the member's CRC finds the damage,
        // while the checked run stops before any step.
        EXPECT_EQ(std::string(c.switches).empty(), !Logged(lines, "Step: [Files]")) << AsText(lines);
    }

    // Cut short, it has no mark, yet more than a program image: no split part, but damaged.
    const std::string log = folder / "cut.log";
    const std::string whole = ReadFixtureInstaller("sample");
    // Cutting 5000 bytes off the end removes the mark, but more than a program image is left.
    InstallerSession cut(whole.substr(0, whole.size() - 5000), "", "/S /LOG=\"" + log + "\" /D=" + (folder / "cut"));
    ASSERT_TRUE(cut.Ended(ERROR_INSTALL_FAILURE));
    EXPECT_FALSE(PathExists(folder / "cut"));
    EXPECT_EQ(cut.TempLeftovers(), "");
    const std::vector<std::string> lines = RunLogLines(log);
    EXPECT_TRUE(Logged(lines, "Role: installer cut short")) << AsText(lines);
    // A substring search is used here too, since the message line may go on after these words.
    EXPECT_NE(AsText(lines).find("Message not shown (silent run): Error: The installer is damaged"), std::string::npos)
        << AsText(lines);
}
