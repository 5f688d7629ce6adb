// The job of the test programs: a program started by a program that the test started, which
// outlives its parent as a self-removal batch outlives its uninstaller, is waited for and ended;
// and a test program that dies leaves none of its programs running (each would hold ctest's
// output open). The probe's "hold" keeps it running until the test lets it go.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/started_programs.h"
#include "support/test_files.h"
#include "support/ui_driver.h"

using namespace testing_support;

namespace {

// The probe started through cmd, which ends at once and leaves the probe without its parent;
// true once the probe has noted its start.
bool StartHeldProbeAlone(const std::string& notes)
{
    ChildProcess shell;
    if (!shell.Start("cmd.exe /c start \"\" /b \"" RUN_PROBE_EXE "\" \"" + notes + "\" hold"))
        return false;
    DWORD exitCode = 1;
    return shell.WaitForExit(30000, &exitCode) && WaitUntil(30000, [&] { return PathExists(notes); });
}

bool ProbeRuns()
{
    return StartedProgramsRunning().find("run_probe.exe") != std::string::npos;
}

}  // namespace

TEST(StartedPrograms, AProgramWhoseParentEndedIsWaitedForUntilItEnds)
{
    ScratchFolder folder;
    const std::string notes = folder / "notes.txt";
    ASSERT_TRUE(StartHeldProbeAlone(notes));
    EXPECT_TRUE(ProbeRuns()) << StartedProgramsRunning();
    EXPECT_FALSE(WaitForStartedProgramsToEnd(500)) << "the probe holds";
    ASSERT_TRUE(WriteWholeFile(notes + ".go", ""));
    EXPECT_TRUE(WaitForStartedProgramsToEnd(30000)) << StartedProgramsRunning();
    EXPECT_EQ(StartedProgramsRunning(), "");
}

TEST(StartedPrograms, AProgramWhoseParentEndedIsEnded)
{
    ScratchFolder folder;
    ASSERT_TRUE(StartHeldProbeAlone(folder / "notes.txt"));
    ASSERT_TRUE(ProbeRuns()) << StartedProgramsRunning();
    EXPECT_TRUE(EndStartedPrograms());
    EXPECT_EQ(StartedProgramsRunning(), "");
}

// Run only by the next test, in a test program of its own: it leaves a held probe and dies at
// once, as a test program that crashes or is killed at its time-out does.
TEST(StartedPrograms, DISABLED_DiesLeavingAHeldProbe)
{
    const std::string notes = EnvironmentVariable("HELD_PROBE_NOTES");
    ASSERT_FALSE(notes.empty());
    ASSERT_TRUE(StartHeldProbeAlone(notes));
    TerminateProcess(GetCurrentProcess(), 3);
}

TEST(StartedPrograms, WhatADyingTestProgramStartedEndsWithIt)
{
    ScratchFolder folder;
    const std::string notes = folder / "notes.txt";
    char self[MAX_PATH];
    ASSERT_NE(0u, GetModuleFileNameA(NULL, self, MAX_PATH));
    ChildProcess dying;
    ASSERT_TRUE(dying.Start(std::string("\"") + self +
                                "\" --gtest_also_run_disabled_tests --gtest_filter=StartedPrograms.DISABLED_DiesLeavingAHeldProbe",
                            {"HELD_PROBE_NOTES=" + notes}));
    DWORD exitCode = 0;
    ASSERT_TRUE(dying.WaitForExit(60000, &exitCode));
    EXPECT_EQ(exitCode, 3u);
    EXPECT_TRUE(PathExists(notes)) << "the probe started";
    // The probe belongs to this test program's job as well: it has ended without being let go.
    EXPECT_TRUE(WaitForStartedProgramsToEnd(10000)) << StartedProgramsRunning();
}
