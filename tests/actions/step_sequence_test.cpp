// The steps in the order the installation runs them, against the test product: everything they
// make is undone by the roll-back, also when a bad line in any section stops the run there.
#include <windows.h>

#include <gtest/gtest.h>

#include "actions/install_steps.h"
#include "actions/step_environment.h"
#include "support/message_boxes.h"
#include "support/test_dll.h"
#include "support/test_files.h"
#include "support/test_product.h"

using namespace step_testing;
using namespace testing_support;

namespace {

// Runs the steps in the installation's order up to the first that fails; the index of that
// step in kBadLines' order (RecordRegistryUninstallKeys, which has no bad line, left out), or
// -1 when all succeeded.
int RunSteps()
{
    int (*const steps[])() = {
        CreateShortcuts,
        WriteIniEntries,
        []() -> int { return RecordRegistryUninstallKeys() && WriteRegistryValues(0); },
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

TEST(StepSequence, ABadLineInAnySectionStopsThereAndTheRollBackLeavesNothing)
{
    const TestProductPaths paths = {"%MAINDIR%..\\dlls\\test_com_server.dll", "%MAINDIR%..\\tools\\run probe.exe",
                                    "%MAINDIR%..\\notes.txt"};
    const int kRegisterStep = 4;
    for (int failing = -1; failing < 6; ++failing) {
        const BadLine bad = failing < 0 ? BadLine{"", ""} : kBadLines[failing];
        SCOPED_TRACE(bad.section);
        RemoveTestProductLeftovers();
        StepEnvironment environment(TestProductSections(paths, bad.section, bad.line));
        ASSERT_TRUE(CreateDirectoryA((environment.Scratch() / "dlls").c_str(), NULL));
        ASSERT_TRUE(CreateDirectoryA((environment.Scratch() / "tools").c_str(), NULL));
        ASSERT_FALSE(CopyTestDll(kComServerDll, environment.Scratch() / "dlls").empty());
        ASSERT_TRUE(CopyFileA(RUN_PROBE_EXE, (environment.Scratch() / "tools\\run probe.exe").c_str(), FALSE));
        DllCallRecorder recorder(environment.Scratch() / "calls.txt");
        const std::string dll = environment.Scratch() / "dlls\\test_com_server.dll";

        MessageBoxAnswerer answerer;
        EXPECT_EQ(failing, RunSteps());
        EXPECT_EQ(failing < 0 ? 0u : 1u, answerer.Seen().size()) << Describe(answerer.Seen());
        EXPECT_NE("", TestProductLeftovers(environment.MainDir())) << "the steps before the failure made something";

        EXPECT_EQ(1, environment.Undo());
        EXPECT_EQ("", TestProductLeftovers(environment.MainDir()));
        std::vector<std::string> calls;
        if (failing < 0 || failing >= kRegisterStep)
            calls = {"DllRegisterServer|" + dll, "DllUnregisterServer|" + dll};
        EXPECT_EQ(calls, recorder.Calls());
        EXPECT_EQ(failing < 0 || failing == 5, PathExists(environment.Scratch() / "notes.txt"))
            << "the program runs last";
        EXPECT_LE(answerer.Seen().size(), 1u) << "the roll-back asks nothing: " << Describe(answerer.Seen());
    }
    RemoveTestProductLeftovers();
}

}  // namespace
