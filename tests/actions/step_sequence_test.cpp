// The steps in the order the installation runs them, against one product: everything they
// make is undone by the roll-back, also when a bad line in any section stops the run there.
#include <windows.h>

#include <gtest/gtest.h>

#include "actions/install_steps.h"
#include "actions/step_environment.h"
#include "common/registry_helpers.h"
#include "support/message_boxes.h"
#include "support/test_dll.h"
#include "support/test_files.h"

using namespace step_testing;
using namespace testing_support;

namespace {

const char kProductKey[] = "Software/Quarrix Sequence Test";
const char kUninstallKey[] = "Software/Microsoft/Windows/CurrentVersion/Uninstall/Quarrix Steps Test";
const char kProgramsFolder[] = "%PROGRAMS%Quarrix Steps Test";
const char kDesktopLink[] = "%DESKTOP%Quarrix Sequence Test.lnk";

// The product's sections; each {bad ...} mark takes the bad line of a run, or nothing.
const char kProduct[] =
    "[Shortcuts]\r\n"
    "%PROGRAMS%Quarrix Steps Test\\Uninstall.lnk,%MAINDIR%Uninstall.exe,,%MAINDIR%,,,0\r\n"
    "%DESKTOP%Quarrix Sequence Test.lnk,%MAINDIR%readme.txt,,%MAINDIR%,Read me,,0\r\n"
    "{bad Shortcuts}"
    "[INIFiles]\r\n"
    "%MAINDIR%settings.ini,General,Language,English\r\n"
    "%MAINDIR%settings.ini,General,Version,1.2\r\n"
    "{bad INIFiles}"
    "[SysRegUninstall]\r\n"
    "HKEY_LOCAL_MACHINE/Software/Microsoft/Windows/CurrentVersion/Uninstall/%APPNAME%\r\n"
    "HKEY_CURRENT_USER/Software/Quarrix Sequence Test\r\n"
    "[SysRegInt]\r\n"
    "HKEY_CURRENT_USER/Software/Quarrix Sequence Test/FirstRun=1\r\n"
    "{bad SysRegInt}"
    "[SysRegString]\r\n"
    "HKEY_LOCAL_MACHINE/Software/Microsoft/Windows/CurrentVersion/Uninstall/%APPNAME%/DisplayName=%APPNAME%\r\n"
    "HKEY_LOCAL_MACHINE/Software/Microsoft/Windows/CurrentVersion/Uninstall/%APPNAME%/UninstallString="
    "\"%MAINDIR%Uninstall.exe\"\r\n"
    "HKEY_CURRENT_USER/Software/Quarrix Sequence Test/InstallDir=%MAINDIR%\r\n"
    "{bad SysRegString}"
    "[RegisterDlls]\r\n"
    "%MAINDIR%..\\dlls\\test_com_server.dll\r\n"
    "{bad RegisterDlls}"
    "[Execute]\r\n"
    "\"%MAINDIR%..\\tools\\run probe.exe\" \"%MAINDIR%..\\notes.txt\" 1 ran\r\n"
    "{bad Execute}";

std::string ProductWithBadLine(const std::string& section, const std::string& line)
{
    std::string text = kProduct;
    for (size_t open; (open = text.find("{bad ")) != std::string::npos;) {
        size_t close = text.find('}', open);
        bool chosen = text.compare(open + 5, close - open - 5, section) == 0;
        text.replace(open, close - open + 1, chosen ? line + "\r\n" : "");
    }
    return text;
}

// Runs the steps in the installation's order up to the first that fails; the index of that
// step, or -1 when all succeeded.
int RunSteps()
{
    int (*const steps[])() = {
        CreateShortcuts,
        WriteIniEntries,
        RecordRegistryUninstallKeys,
        [] { return WriteRegistryValues(0); },
        [] { return WriteRegistryValues(1); },
        RegisterDllFiles,
        RunPrograms,
    };
    for (int i = 0; i < static_cast<int>(sizeof steps / sizeof steps[0]); ++i) {
        if (!steps[i]())
            return i;
    }
    return -1;
}

// What the product leaves on the machine, one line per thing, for comparisons.
std::string Leftovers(const StepEnvironment& environment)
{
    std::string found;
    const std::string paths[] = {environment.MainDir(), Expanded(kProgramsFolder), Expanded(kDesktopLink)};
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

void RemoveLeftovers()
{
    RemoveTree(Expanded(kProgramsFolder));
    DeleteFileA(Expanded(kDesktopLink).c_str());
    DeleteKeyTree(HKEY_CURRENT_USER, kProductKey);
    DeleteKeyTree(HKEY_LOCAL_MACHINE, kUninstallKey);
}

TEST(StepSequence, ABadLineInAnySectionStopsThereAndTheRollBackLeavesNothing)
{
    struct Case {
        const char* section;
        const char* badLine;
        int failingStep;   // index in RunSteps' order; -1: none fails
    } cases[] = {
        {"", "", -1},
        {"Shortcuts", "%MAINDIR%bad.lnk,%MAINDIR%x.exe", 0},
        {"INIFiles", "%MAINDIR%settings.ini,General,Theme", 1},
        {"SysRegInt", "HKCU/Software/Quarrix Sequence Test/Count=1", 3},
        {"SysRegString", "HKEY_CURRENT_USER/Software/Quarrix Sequence Test/Empty=", 4},
        {"RegisterDlls", "%MAINDIR%..\\dlls\\missing.dll", 5},
        {"Execute", "\"%MAINDIR%no such program.exe\"", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        RemoveLeftovers();
        StepEnvironment environment(ProductWithBadLine(c.section, c.badLine));
        ASSERT_TRUE(CreateDirectoryA((environment.Scratch() / "dlls").c_str(), NULL));
        ASSERT_TRUE(CreateDirectoryA((environment.Scratch() / "tools").c_str(), NULL));
        ASSERT_FALSE(CopyTestDll(kComServerDll, environment.Scratch() / "dlls").empty());
        ASSERT_TRUE(CopyFileA(RUN_PROBE_EXE, (environment.Scratch() / "tools\\run probe.exe").c_str(), FALSE));
        DllCallRecorder recorder(environment.Scratch() / "calls.txt");
        const std::string dll = environment.Scratch() / "dlls\\test_com_server.dll";

        MessageBoxAnswerer answerer;
        EXPECT_EQ(c.failingStep, RunSteps());
        EXPECT_EQ(c.failingStep < 0 ? 0u : 1u, answerer.Seen().size()) << Describe(answerer.Seen());
        EXPECT_NE("", Leftovers(environment)) << "the steps before the failure made something";

        EXPECT_EQ(1, environment.Undo());
        EXPECT_EQ("", Leftovers(environment));
        std::vector<std::string> calls;
        if (c.failingStep < 0 || c.failingStep >= 5)
            calls = {"DllRegisterServer|" + dll, "DllUnregisterServer|" + dll};
        EXPECT_EQ(calls, recorder.Calls());
        EXPECT_EQ(c.failingStep < 0 || c.failingStep == 6 ? "1" : "0",
                  std::to_string(PathExists(environment.Scratch() / "notes.txt")))
            << "the program runs last";
        EXPECT_LE(answerer.Seen().size(), 1u) << "the roll-back asks nothing: " << Describe(answerer.Seen());
    }
    RemoveLeftovers();
}

}  // namespace
