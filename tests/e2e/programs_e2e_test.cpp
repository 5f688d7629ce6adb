// Programs to run, the Finish page's Launch box, a value with blanks in an INI file and a
// licence from a file of the archive, end to end in GUI and silent runs.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/installer_session.h"
#include "e2e/wizard_layout.h"
#include "support/installed_items.h"
#include "support/recorded_installation.h"

using namespace testing_support;

namespace {

const int kRuntimeControl = 1234;

// About 20 KB of licence, ten times the longest catalogue text, lines ended with LF only.
std::string LongLicence()
{
    std::string text;
    for (int clause = 1; text.size() < 20000; ++clause)
        text += "Clause " + std::to_string(clause) + ". You may use the test product as the clause says.\n";
    return text + "END OF THE LICENCE";
}

// The plain fixture with the probe, the licence file and sections that use them. The probe
// notes into notes; a planted ping.exe beside the installer would note "planted" there.
InstallerParts ProgramsProduct(const std::string& outside)
{
    InstallerParts parts = ReadInstaller(FixtureInstallerPath("plain"));
    EXPECT_TRUE(parts.AddFile("run probe.exe", RUN_PROBE_EXE));
    archive_test::TestEntry licence;
    licence.name = "licence.txt";
    licence.compressed = false;
    licence.content = LongLicence();
    parts.entries.push_back(licence);
    EXPECT_TRUE(parts.Replace("default.rvx", "[Global]\r\n",
                              "[Global]\r\nShowEULAPage = TRUE\r\nEULAFile = files\\licence.txt\r\n"));
    EXPECT_TRUE(parts.Replace("default.rvx", "[Files]\r\n", "[Files]\r\nbin\\run probe.exe, %MAINDIR%bin\\run probe.exe\r\n"));
    const std::string probeLine = "\"%MAINDIR%bin\\run probe.exe\" \"" + outside + "\\notes.txt\" 0 ";
    parts.Find("default.rvx")->content +=
        "[INIFiles]\r\n"
        "%MAINDIR%settings.ini,Paths,Plugins,%APPNAME% plug-ins in %MAINDIR%plug ins   \r\n"
        "[Execute]\r\n" +
        probeLine + "during\r\n"
        "<nowait> " + probeLine + "nowait\r\n"
        "<skipifsilent> " + probeLine + "interactive\r\n"
        "<nowait> ping \"" + outside + "\\notes.txt\" 0 planted\r\n"
        "<afterfinish> cmd /c dir /b \"%MAINDIR%Uninstall.exe\" > \"" + outside + "\\after.txt\"\r\n"
        "<launch> " + probeLine + "launched\r\n";
    return parts;
}

// The labels the probe noted, sorted, once count of them are there (a program not waited for
// notes a moment later).
std::vector<std::string> Labels(const std::string& notes, size_t count)
{
    std::vector<std::string> labels;
    WaitUntil([&] {
        std::string text;
        ReadWholeFile(notes, &text);
        labels.clear();
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            labels.push_back(text.substr(text.rfind(' ', end) + 1, end - text.rfind(' ', end) - 1));
        return labels.size() >= count;
    });
    std::sort(labels.begin(), labels.end());
    return labels;
}

std::vector<std::pair<std::string, std::string>> PlantedPing()
{
    std::string probe;
    EXPECT_TRUE(ReadWholeFile(RUN_PROBE_EXE, &probe));
    return {{"ping.exe", probe}};
}

// The run-time child of the wizard of the class, or null.
HWND RuntimeControl(HWND wizard, const char* className)
{
    for (HWND child = GetWindow(wizard, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char name[32] = "";
        GetClassNameA(child, name, sizeof name);
        if (GetDlgCtrlID(child) == kRuntimeControl && lstrcmpiA(name, className) == 0 && IsWindowVisible(child))
            return child;
    }
    return NULL;
}

// Waits for the probes not waited for to end: the uninstaller cannot delete a running program.
bool ProbesEnded(const std::string& main)
{
    return WaitUntil([&] {
        HANDLE file = CreateFileA((main + "bin\\run probe.exe").c_str(), GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, NULL);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        CloseHandle(file);
        return true;
    });
}

void ExpectInstalledAndAfterFinish(const std::string& main, const std::string& outside)
{
    EXPECT_EQ("Quarrix Test plug-ins in " + main + "plug ins", ReadIniValue(main + "settings.ini", "Paths", "Plugins"))
        << "the value is written whole";
    std::string after;
    EXPECT_TRUE(WaitUntil([&] { return ReadWholeFile(outside + "\\after.txt", &after) && !after.empty(); }));
    EXPECT_EQ("Uninstall.exe", after.substr(0, after.find_first_of("\r\n")))
        << "the afterfinish line ran once Uninstall.exe was written";
}

// Finish starts the product as the Launch box says; Esc and the close box (Alt+F4) close the
// wizard, finishing the installation without starting anything.
TEST(Programs, TheWizardShowsTheLicenceFileAndTheLaunchBoxDecidesWhetherTheProductStarts)
{
    enum Ending { FINISH_CHECKED, FINISH_UNCHECKED, ESCAPE, CLOSE_BOX };
    const struct {
        const char* name;
        Ending ending;
    } endings[] = {{"Finish, Launch checked", FINISH_CHECKED},
                   {"Finish, Launch unchecked", FINISH_UNCHECKED},
                   {"Esc, Launch checked", ESCAPE},
                   {"close box, Launch checked", CLOSE_BOX}};
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        const bool launch = ending.ending == FINISH_CHECKED;
        ScratchFolder outside;
        InstallerSession run(ProgramsProduct(outside.Path()).Build(), "", "", PlantedPing());
        HWND wizard = run.WaitForWizard(kWelcome);
        ASSERT_TRUE(Press(wizard, "Next >", kLicence));
        HWND box = RuntimeControl(wizard, "Edit");
        ASSERT_NE(HWND(NULL), box);
        std::string shown = LongLicence();
        for (size_t at = 0; (at = shown.find('\n', at)) != std::string::npos; at += 2)
            shown.insert(at, "\r");
        EXPECT_EQ(shown, ControlText(box)) << "the whole licence, line ends as the box needs them";
        ASSERT_TRUE(Press(wizard, "I Agree", kDestination));
        ASSERT_TRUE(Press(wizard, "Next >", kReady));
        ASSERT_TRUE(Press(wizard, "Install", kInstalling));
        ASSERT_TRUE(WaitUntil([&] { return FinishShown(wizard); }));

        HWND launchBox = RuntimeControl(wizard, "Button");
        ASSERT_NE(HWND(NULL), launchBox);
        EXPECT_EQ("Launch Quarrix Test", ControlText(launchBox));
        EXPECT_EQ(BST_CHECKED, SendMessageA(launchBox, BM_GETCHECK, 0, 0));
        if (ending.ending == FINISH_UNCHECKED) {
            PostMessageA(launchBox, BM_CLICK, 0, 0);
            ASSERT_TRUE(WaitUntil([&] { return SendMessageA(launchBox, BM_GETCHECK, 0, 0) == BST_UNCHECKED; }));
        }
        if (ending.ending == ESCAPE)
            ASSERT_TRUE(PressKey(wizard, VK_ESCAPE));
        else if (ending.ending == CLOSE_BOX)
            PostMessageA(wizard, WM_SYSCOMMAND, SC_CLOSE, 0);
        else
            ASSERT_TRUE(PressButton(wizard, kFinish));
        ASSERT_TRUE(run.Ended());

        const std::string main = run.Destination() + "\\";
        ExpectInstalledAndAfterFinish(main, outside.Path());
        std::vector<std::string> labels = {"during", "interactive", "nowait"};
        if (launch)
            labels = {"during", "interactive", "launched", "nowait"};
        EXPECT_EQ(labels, Labels(outside / "notes.txt", labels.size()));
        EXPECT_TRUE(ProbesEnded(main));
        EXPECT_TRUE(UninstallWithItsUninstaller(run.Destination()));
    }
}

TEST(Programs, ASilentRunLeavesOutInteractiveAndLaunchLinesAndRunsTheAfterFinishLine)
{
    ScratchFolder outside;
    InstallerSession run(ProgramsProduct(outside.Path()).Build(), "", "/S", PlantedPing());
    ASSERT_TRUE(run.Ended(ERROR_SUCCESS, 60000)) << "nothing in a silent run waits for a person";
    const std::string main = run.Destination() + "\\";
    ExpectInstalledAndAfterFinish(main, outside.Path());
    EXPECT_EQ((std::vector<std::string>{"during", "nowait"}), Labels(outside / "notes.txt", 2));
    EXPECT_TRUE(ProbesEnded(main));
    EXPECT_TRUE(UninstallWithItsUninstaller(run.Destination()));
}


// The plain fixture with a prerequisite shipped inside it: [Files] puts the probe into
// %SETUPTEMP%, the run's private temporary folder, and [Execute] starts it from there (noting
// into notes, then ending with probeEnd), followed by the lines after.
InstallerParts PrerequisiteProduct(const std::string& outside, const std::string& probeEnd, const std::string& after = "")
{
    InstallerParts parts = ReadInstaller(FixtureInstallerPath("plain"));
    EXPECT_TRUE(parts.AddFile("run probe.exe", RUN_PROBE_EXE));
    EXPECT_TRUE(parts.Replace("default.rvx", "[Files]\r\n",
                              "[Files]\r\nbin\\run probe.exe, %SETUPTEMP%redist\\run probe.exe\r\n"));
    parts.Find("default.rvx")->content += "[Execute]\r\n\"%SETUPTEMP%redist\\run probe.exe\" \"" + outside +
                                          "\\notes.txt\" " + probeEnd + " prerequisite\r\n" + after;
    return parts;
}

// The probe's command line, as it noted it: the program path first.
std::string NotedCommandLine(const std::string& notes)
{
    std::string text;
    ReadWholeFile(notes, &text);
    return text.substr(0, text.find('\n'));
}

// A prerequisite runs from the run's private temporary folder with the installation's rights (an
// elevated run, as Wine gives every program, refuses a program in %TEMP%), and nothing of it is
// recorded or left: not after a success, and not after a failure that rolls back (a cancel:
// tests/e2e/install_sequence_e2e_test.cpp).
TEST(Programs, APrerequisiteRunsFromThePrivateFolderAndLeavesNothingThere)
{
    const struct {
        const char* name;
        const char* after;  // [Execute] lines after the prerequisite's
        DWORD exitCode;
    } cases[] = {
        {"installed", "", ERROR_SUCCESS},
        {"failed after it", "\"%MAINDIR%missing.exe\"\r\n", ERROR_INSTALL_FAILURE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder outside;
        const std::string log = outside / "setup.log";
        InstallerSession run(PrerequisiteProduct(outside.Path(), "0", c.after).Build(), "",
                             "/S /LOG=\"" + log + "\"");
        ASSERT_TRUE(run.Ended(c.exitCode, 60000));
        EXPECT_EQ(std::vector<std::string>{"prerequisite"}, Labels(outside / "notes.txt", 1));
        const std::string program = NotedCommandLine(outside / "notes.txt");
        EXPECT_EQ(0, _strnicmp(program.c_str(), ("\"" + run.TempFolder() + "\\QSP").c_str(), run.TempFolder().size() + 5))
            << "in the run's private folder in the temporary folder: " << program;
        EXPECT_NE(std::string::npos, program.find(".tmp\\Files\\redist\\run probe.exe\" ")) << program;
        const std::vector<std::string> lines = RunLogLines(log);
        EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("Not run with administrator rights") != std::string::npos;
        })) << AsText(lines);
        EXPECT_TRUE(WaitUntil([&] { return run.TempLeftovers().empty(); })) << run.TempLeftovers();
        if (c.exitCode != ERROR_SUCCESS) {
            EXPECT_FALSE(run.DestinationExists());
            continue;
        }
        EXPECT_EQ("Uninstall.exe docs\\ docs\\guide.txt note.txt readme.txt", ListTree(run.Destination()))
            << "nothing of the prerequisite in the installation";
        std::string uninstallLog;
        EXPECT_TRUE(ReadWholeFile(StoreOfFolder(run.Destination()) + "\\Uninstall.log", &uninstallLog));
        EXPECT_EQ(std::string::npos, uninstallLog.find("run probe")) << "not recorded:\n" << uninstallLog;
        EXPECT_EQ(std::string::npos, uninstallLog.find(run.TempFolder())) << "not recorded:\n" << uninstallLog;
        EXPECT_TRUE(UninstallWithItsUninstaller(run.Destination()));
    }
}


}  // namespace
