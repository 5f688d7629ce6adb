// [RegisterDlls] and [Execute]: the test DLLs' recorded calls, the programs' notes, the errors
// as the user sees them, and the roll-back.
#include <windows.h>

#include <gtest/gtest.h>

#include "actions/install_steps.h"
#include "common/folder_security.h"
#include "common/run_log.h"
#include "project/placeholders.h"
#include "actions/step_environment.h"
#include "support/started_programs.h"
#include "support/test_dll.h"
#include "support/test_files.h"
#include "support/ui_driver.h"
#include "support/message_boxes.h"

using namespace step_testing;
using namespace testing_support;

namespace {

// The current folder for the lifetime of the object.
class CurrentFolder {
public:
    // The previous folder is saved before the change, so the destructor can restore it when the
    // test ends.
    explicit CurrentFolder(const std::string& folder)
    {
        GetCurrentDirectoryA(MAX_PATH, m_previous);
        SetCurrentDirectoryA(folder.c_str());
    }
    ~CurrentFolder() { SetCurrentDirectoryA(m_previous); }

private:
    char m_previous[MAX_PATH];
};

TEST(RegisterDlls, EachDllIsRegisteredRecordedAndUnregisteredAtUndo)
{
    // The two DLL lines are registered in file order, and the empty [Execute] section follows
    // them.
    StepEnvironment environment(
        "[RegisterDlls]\r\n"
        "%MAINDIR%test_com_server.dll\r\n"
        "%MAINDIR%libs\\test_dependent.dll\r\n"
        "[Execute]\r\n");
    // MainDir ends in a separator, so file and folder names are appended to it directly.
    const std::string main = environment.MainDir();
    ASSERT_TRUE(CreateDirectoryA(main.c_str(), NULL));
    ASSERT_TRUE(CreateDirectoryA((main + "libs").c_str(), NULL));
    ASSERT_FALSE(CopyTestDll(kComServerDll, main).empty());
    ASSERT_FALSE(CopyTestDll(kDependentDll, main + "libs").empty());
    ASSERT_FALSE(CopyTestDll(kSiblingDll, main + "libs").empty());
    // The folder Setup runs from holds a DLL of the name the dependent one imports; the loader
    // must take the one beside the dependent DLL.
    const std::string downloads = environment.Scratch() / "Downloads";
    ASSERT_TRUE(CreateDirectoryA(downloads.c_str(), NULL));
    ASSERT_FALSE(CopyTestDll(kSiblingDll, downloads).empty());
    // Setup's current folder is set to the folder holding the decoy sibling DLL, so a search that
    // looked there would load the wrong copy.
    CurrentFolder current(downloads);
    // The recorder gathers the calls the test DLLs report into calls.txt. Calls() lists them in
    // the order they happened.
    DllCallRecorder recorder(environment.Scratch() / "calls.txt");

    MessageBoxAnswerer answerer;
    // RegisterDllFiles returns 1 when every line was registered. The answerer shows that no
    // message box appeared.
    ASSERT_EQ(1, RegisterDllFiles());
    EXPECT_EQ("", Describe(answerer.Seen()));

    const std::string server = main + "test_com_server.dll";
    const std::string dependent = main + "libs\\test_dependent.dll";
    const std::string sibling = main + "libs\\test_sibling.dll";
    // Each call names the export and the DLL. The dependent DLL's entry adds the path of the
    // sibling it loaded, which shows that the libs copy was taken, not the decoy.
    std::vector<std::string> calls = {
        "DllRegisterServer|" + server,
        "DllRegisterServer|" + dependent + "|" + sibling,
    };
    EXPECT_EQ(calls, recorder.Calls());
    // Each successful registration leaves one log record, in order, for the roll-back to use.
    std::vector<std::string> records = {"DllRegistered=" + server, "DllRegistered=" + dependent};
    EXPECT_EQ(records, environment.LogRecords());

    // Undo unregisters in reverse order, so the dependent DLL goes before the server.
    EXPECT_EQ(1, environment.Undo());
    calls.push_back("DllUnregisterServer|" + dependent + "|" + sibling);
    calls.push_back("DllUnregisterServer|" + server);
    EXPECT_EQ(calls, recorder.Calls());
}

TEST(RegisterDlls, EachErrorShowsItsMessageAndOnlyACalledRegistrationIsRecorded)
{
    const char* const kNotRegistered =
        "Failed to register dll file: The following dll file could not be registered.\n{dll}\n"
        "Installation will be aborted.";
    struct Case {
        // Each row's line is followed by a never.dll line, and no call or record for it is
        // expected, so the step must stop at the first error.
        const char* line;
        const char* failingExport;  // made to fail, or null
        bool withFalse;
        const char* message;        // "{dll}" stands for the expanded line
        bool called;                // DllRegisterServer was called: recorded, and undone
    } cases[] = {
        {"%MAINDIR%missing.dll", nullptr, false,
         "Failed to register dll file: The following dll file could not be loaded.\n{dll}\n"
         "Installation will be aborted.",
         false},
        {"%MAINDIR%test_sibling.dll", nullptr, false, kNotRegistered, false},
        {"%MAINDIR%test_com_server.dll", "DllRegisterServer", false, kNotRegistered, true},
        {"%MAINDIR%test_com_server.dll", "DllRegisterServer", true, kNotRegistered, true},
        {"%MAINDIR%%DLL%",  nullptr, false,
         "Failed to register dll file: Unable to realize RVX file placeholders.\nInstallation will be aborted.",
         false},
    };
    // Each row gets a fresh environment, so calls and records from one row cannot leak into the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        StepEnvironment environment(std::string("[RegisterDlls]\r\n") + c.line + "\r\n%MAINDIR%never.dll\r\n");
        const std::string main = environment.MainDir();
        ASSERT_TRUE(CreateDirectoryA(main.c_str(), NULL));
        ASSERT_FALSE(CopyTestDll(kComServerDll, main).empty());
        ASSERT_FALSE(CopyTestDll(kSiblingDll, main).empty());
        DllCallRecorder recorder(environment.Scratch() / "calls.txt");
        if (c.failingExport)
            recorder.FailExport(c.failingExport, c.withFalse);

        MessageBoxAnswerer answerer;
        EXPECT_EQ(0, RegisterDllFiles());
        // The expected message uses the line with its placeholders expanded. The placeholder-error
        // message has no {dll}, so Fill leaves it as it is.
        const std::string dll = Expanded(c.line);
        EXPECT_TRUE(ShowedStepError(answerer.Seen(), Fill(c.message, "{dll}", dll)));

        std::vector<std::string> calls;
        std::vector<std::string> records;
        // A registration counts as called once DllRegisterServer ran, even if it then failed. It
        // is recorded so that the roll-back unregisters it.
        if (c.called) {
            calls.push_back("DllRegisterServer|" + dll);
            records.push_back("DllRegistered=" + dll);
        }
        EXPECT_EQ(calls, recorder.Calls());
        EXPECT_EQ(records, environment.LogRecords());
        // The roll-back takes away what a failed registration may have written.
        recorder.FailExport(nullptr);
        // Undo reports success even when nothing was recorded, and then only recorded DLLs are
        // unregistered.
        EXPECT_EQ(1, environment.Undo());
        if (c.called)
            calls.push_back("DllUnregisterServer|" + dll);
        EXPECT_EQ(calls, recorder.Calls());
    }
}

// The probe notes each command line it was started with, after a pause.
std::vector<std::string> ProbeNotes(const std::string& file)
{
    // The read's result is ignored, so a missing notes file simply yields no lines.
    std::string text;
    std::vector<std::string> lines;
    ReadWholeFile(file, &text);
    size_t start = 0;
    // Only lines ended by "\n" are kept, so a note still being written is not counted yet.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

TEST(RunPrograms, EachProgramRunsToItsEndBeforeTheNextWhateverItsExitCode)
{
    // Each probe line gives the notes file, an exit code (3, then 0) and a label. Because the
    // probe pauses before noting, the order of the notes shows that the second did not start
    // before the first ended.
    StepEnvironment environment(
        "[Execute]\r\n"
        "\"%MAINDIR%run probe.exe\" \"%MAINDIR%notes.txt\" 3 first\r\n"
        "\"%MAINDIR%run probe.exe\" \"%MAINDIR%notes.txt\" 0 second %MAINDIR%\r\n");
    const std::string main = environment.MainDir();
    ASSERT_TRUE(CreateDirectoryA(main.c_str(), NULL));
    ASSERT_TRUE(CopyFileA(RUN_PROBE_EXE, (main + "run probe.exe").c_str(), FALSE));

    MessageBoxAnswerer answerer;
    ASSERT_EQ(1, RunPrograms());
    EXPECT_EQ("", Describe(answerer.Seen()));

    // A note is the command line the probe received: its own path quoted, and %MAINDIR% expanded
    // in the arguments too.
    const std::string probe = "\"" + main + "run probe.exe\" \"" + main + "notes.txt\" ";
    std::vector<std::string> notes = {probe + "3 first", probe + "0 second " + main};
    EXPECT_EQ(notes, ProbeNotes(main + "notes.txt"));
    // Running a program leaves no log record, so Undo has nothing to take back for it.
    EXPECT_TRUE(environment.LogRecords().empty()) << "programs that ran are not undone";
}

TEST(RunPrograms, EachErrorShowsItsMessageAndStopsTheStep)
{
    struct Case {
        const char* line;
        // A missing program shows "Not run" with the expanded line. A lone "%" cannot be expanded
        // and gives the placeholder error instead.
        const char* message;  // "{line}" stands for the expanded line
    } cases[] = {
        {"\"%MAINDIR%no such program.exe\" %MAINDIR%", "Not run [{line}]"},
        {"\"%MAINDIR%run probe.exe\" 100%", "Failed to execute file: Unable to realize RVX file placeholders.\n"
                                           "Installation will be aborted."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The failing line sits between two good ones, so the notes show where the step stopped.
        StepEnvironment environment(std::string("[Execute]\r\n"
                                                "\"%MAINDIR%run probe.exe\" \"%MAINDIR%notes.txt\" 0 before\r\n") +
                                    c.line + "\r\n\"%MAINDIR%run probe.exe\" \"%MAINDIR%notes.txt\" 0 after\r\n");
        const std::string main = environment.MainDir();
        ASSERT_TRUE(CreateDirectoryA(main.c_str(), NULL));
        ASSERT_TRUE(CopyFileA(RUN_PROBE_EXE, (main + "run probe.exe").c_str(), FALSE));

        MessageBoxAnswerer answerer;
        EXPECT_EQ(0, RunPrograms());
        EXPECT_TRUE(ShowedStepError(answerer.Seen(), Fill(c.message, "{line}", Expanded(c.line))));
        std::vector<std::string> notes = ProbeNotes(main + "notes.txt");
        ASSERT_EQ(1u, notes.size()) << "the program before ran, the one after did not";
        EXPECT_NE(std::string::npos, notes[0].find(" before"));
    }
}

// The notes of the programs started, each reduced to its last argument, after every one that
// was started has written its line.
std::vector<std::string> Labels(const std::string& notes, size_t expected)
{
    std::vector<std::string> labels;
    // Notes are read only once at least the expected number are complete, or when the wait gives
    // up. A missing note then shows up as a failed comparison rather than a hang.
    WaitUntil(10000, [&] { return ProbeNotes(notes).size() >= expected; });
    for (const std::string& line : ProbeNotes(notes))
        labels.push_back(line.substr(line.rfind(' ') + 1));
    return labels;
}

TEST(RunPrograms, OptionsChooseWhenALineRunsAndWhetherItIsWaitedFor)
{
    // The held line writes to held.txt and the launched line to launched.txt, so their timing can
    // be checked apart from the other notes.
    StepEnvironment environment(
        "[Execute]\r\n"
        "<nowait> \"%MAINDIR%run probe.exe\" \"%MAINDIR%held.txt\" hold held\r\n"
        "\"%MAINDIR%run probe.exe\" \"%MAINDIR%notes.txt\" 0 always\r\n"
        "<skipifsilent> \"%MAINDIR%run probe.exe\" \"%MAINDIR%notes.txt\" 0 interactive\r\n"
        "<afterfinish> \"%MAINDIR%run probe.exe\" \"%MAINDIR%notes.txt\" 0 after\r\n"
        "<afterfinish skipifsilent> \"%MAINDIR%run probe.exe\" \"%MAINDIR%notes.txt\" 0 after-interactive\r\n"
        "<launch> \"%MAINDIR%run probe.exe\" \"%MAINDIR%launched.txt\" 0 launched\r\n");
    const std::string main = environment.MainDir();
    ASSERT_TRUE(CreateDirectoryA(main.c_str(), NULL));
    ASSERT_TRUE(CopyFileA(RUN_PROBE_EXE, (main + "run probe.exe").c_str(), FALSE));
    EXPECT_TRUE(HasLaunchLine());
    MessageBoxAnswerer answerer;

    // The interactive round expects the skipifsilent lines to run, and the silent round expects
    // them to be skipped. Afterfinish lines run only in the second call.
    const struct {
        bool silent;
        std::vector<std::string> during;  // after RunPrograms
        std::vector<std::string> after;   // after RunProgramsAfterFinish as well
    } runs[] = {
        {false, {"always", "interactive"}, {"always", "interactive", "after", "after-interactive"}},
        {true, {"always"}, {"always", "after"}},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.silent ? "silent" : "interactive");
        // notes.txt is removed so each round counts only its own notes.
        DeleteFileA((main + "notes.txt").c_str());
        // g_silentRun is set only around each step call, so it is false again for the final launch
        // call.
        g_silentRun = run.silent;
        // The held program is still running when the step returns: it was not waited for.
        EXPECT_EQ(1, RunPrograms());
        g_silentRun = false;
        EXPECT_EQ(run.during, Labels(main + "notes.txt", run.during.size()));
        // The held probe's note is present although RunPrograms had already returned, which shows
        // it was started without being waited for.
        EXPECT_EQ(std::vector<std::string>{"held"}, Labels(main + "held.txt", 1));
        // The .go file beside held.txt is created before the after-finish lines run.
        ASSERT_TRUE(WriteWholeFile(main + "held.txt.go", ""));
        g_silentRun = run.silent;
        EXPECT_EQ(1, RunProgramsAfterFinish(false));
        g_silentRun = false;
        EXPECT_EQ(run.after, Labels(main + "notes.txt", run.after.size()));
        DeleteFileA((main + "held.txt").c_str());
        DeleteFileA((main + "held.txt.go").c_str());
    }
    // The launch line also carries the afterfinish bit, yet it ran in neither round, because each
    // round passed false.
    EXPECT_FALSE(PathExists(main + "launched.txt")) << "launched only when the box is checked";
    DeleteFileA((main + "notes.txt").c_str());
    // Passing true runs the launch line, and it repeats the afterfinish lines, both of which run
    // again since g_silentRun is now false.
    EXPECT_EQ(1, RunProgramsAfterFinish(true));
    EXPECT_EQ(std::vector<std::string>{"launched"}, Labels(main + "launched.txt", 1));
    EXPECT_EQ((std::vector<std::string>{"after", "after-interactive"}), Labels(main + "notes.txt", 2));
    EXPECT_EQ("", Describe(answerer.Seen()));
}

TEST(RunPrograms, AProgramIsStartedByItsFullPathInItsOwnFolderNeverBySearch)
{
    // The installation folder holds a blank: "C:\...\Main Dir\tools\post.exe" unquoted must not
    // start "C:\...\Main.exe", and a bare name is never taken from the current folder.
    StepEnvironment environment(
        "[Execute]\r\n"
        "%MAINDIR%tools\\post.exe \"%MAINDIR%notes.txt\" 0 unquoted\r\n"
        "cmd /c cd > \"%MAINDIR%cmd folder.txt\"\r\n"
        "ping -n 1 127.0.0.1\r\n");
    const std::string main = environment.MainDir();
    // The test only means something if the installation folder holds a blank.
    ASSERT_NE(std::string::npos, main.find(' '));
    ASSERT_TRUE(CreateDirectoryA(main.c_str(), NULL));
    ASSERT_TRUE(CreateDirectoryA((main + "tools").c_str(), NULL));
    ASSERT_TRUE(CopyFileA(RUN_PROBE_EXE, (main + "tools\\post.exe").c_str(), FALSE));
    // This planted probe is the file that a command line cut at the first blank would name.
    const std::string planted = main.substr(0, main.find(' ')) + ".exe";
    ASSERT_TRUE(CopyFileA(RUN_PROBE_EXE, planted.c_str(), FALSE));
    const std::string downloads = environment.Scratch() / "Downloads";
    ASSERT_TRUE(CreateDirectoryA(downloads.c_str(), NULL));
    // Probes named after system programs sit in the current folder, to catch any search of it.
    for (const char* name : {"\\ping.exe", "\\cmd.exe"})
        ASSERT_TRUE(CopyFileA(RUN_PROBE_EXE, (downloads + name).c_str(), FALSE));
    CurrentFolder current(downloads);

    MessageBoxAnswerer answerer;
    ASSERT_EQ(1, RunPrograms());
    EXPECT_EQ("", Describe(answerer.Seen()));
    // Only the real program wrote its note, with its path quoted as the first word.
    std::vector<std::string> notes = {"\"" + main + "tools\\post.exe\" \"" + main + "notes.txt\" 0 unquoted"};
    EXPECT_EQ(notes, ProbeNotes(main + "notes.txt"));
    DeleteFileA(planted.c_str());
    // The system's cmd ran in its own folder; the planted probes would have written "-n" or "/c".
    std::string folder;
    ASSERT_TRUE(ReadWholeFile(main + "cmd folder.txt", &folder));
    char system[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    EXPECT_EQ(0, lstrcmpiA(system, folder.substr(0, folder.find_last_not_of("\r\n") + 1).c_str())) << folder;
    // A planted probe would have taken its first argument as its notes file, creating "-n" or "/c"
    // in the downloads folder.
    EXPECT_FALSE(PathExists(downloads + "\\-n"));
    EXPECT_FALSE(PathExists(downloads + "\\/c"));
}

TEST(RunPrograms, AnElevatedRunStartsNoProgramFromAFolderThatItsUserCanChange)
{
    // Wine gives every test administrator rights.
    ASSERT_TRUE(IsRunElevated());
    char temp[MAX_PATH];
    ASSERT_NE(0u, GetTempPathA(MAX_PATH, temp));
    const char* const lines[] = {
        "\"%SOURCEDIR%setup helper.exe\" \"%MAINDIR%notes.txt\" 0 source",
        "\"%TEMP%quarrix helper.exe\" \"%MAINDIR%notes.txt\" 0 temp",
        "<afterfinish> \"%SOURCEDIR%setup helper.exe\" \"%MAINDIR%notes.txt\" 0 after",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        StepEnvironment environment(std::string("[Execute]\r\n") + line + "\r\n");
        const std::string downloads = environment.Scratch() / "Downloads";
        ASSERT_TRUE(CreateDirectoryA(downloads.c_str(), NULL));
        // %SOURCEDIR% now points into the scratch folder, and %TEMP% is the real temporary folder.
        // An elevated run must refuse programs from both.
        SetSourceDir(downloads.c_str());
        ASSERT_TRUE(CreateDirectoryA(environment.MainDir().c_str(), NULL));
        ASSERT_TRUE(CopyFileA(RUN_PROBE_EXE, (downloads + "\\setup helper.exe").c_str(), FALSE));
        const std::string inTemp = std::string(temp) + "quarrix helper.exe";
        ASSERT_TRUE(CopyFileA(RUN_PROBE_EXE, inTemp.c_str(), FALSE));

        MessageBoxAnswerer answerer;
        // Refused while the installation can still be rolled back, even the line for later.
        EXPECT_EQ(0, RunPrograms());
        // The message shows the line without its options: 14 characters skip "<afterfinish> " (13
        // for the tag and 1 for its blank).
        EXPECT_TRUE(ShowedStepError(answerer.Seen(), Fill("Not run [{line}]", "{line}", Expanded(line + (line[0] == '<' ? 14 : 0)))))
            << Describe(answerer.Seen());
        // A program that was started all the same has written its notes once it has ended.
        EXPECT_TRUE(WaitForStartedProgramsToEnd(30000)) << StartedProgramsRunning();
        EXPECT_TRUE(ProbeNotes(environment.MainDir() + "notes.txt").empty()) << "no program ran";
        // The helper in the shared temporary folder is removed so the next row, and other tests,
        // do not find it.
        DeleteFileA(inTemp.c_str());
    }
}

TEST(RunPrograms, ARelativeProgramPathOrABadOptionIsRefusedDuringTheInstallation)
{
    // A relative program is shown with its program quoted, as the step rebuilds the line. A bad
    // option or an open quote shows the line as written, expanded.
    const struct {
        const char* line;
        const char* shown;  // null: the expanded line
    } cases[] = {
        {"tools\\post.exe /x", "\"tools\\post.exe\" /x"},
        {"<afterfinish> tools\\post.exe", "\"tools\\post.exe\""},  // refused while it can be rolled back
        {"<later> %MAINDIR%post.exe", nullptr},
        {"\"%MAINDIR%post.exe /x", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        StepEnvironment environment(std::string("[Execute]\r\n") + c.line + "\r\n");
        MessageBoxAnswerer answerer;
        EXPECT_EQ(0, RunPrograms());
        const std::string shown = c.shown ? c.shown : Expanded(c.line);
        EXPECT_TRUE(ShowedStepError(answerer.Seen(), Fill("Not run [{line}]", "{line}", shown)))
            << Describe(answerer.Seen());
    }
}

}  // namespace
