// The programs that a test program starts, and every program they start in turn, run in one job
// with it (Windows puts a child into its parent's job): the test can wait for all of them to end,
// whoever their parent was and however long ago it ended, and end them, without mistaking
// another program that was given the number of one that ended. An uninstaller's self-removal
// batch, say, runs on after the uninstaller and removes folders that the next test may be
// creating; and under Wine every one of them holds the test's output open, which ctest waits for.
// The job ends whatever still runs in it when the test program ends, however it ends.
#pragma once

#include <windows.h>

#include <string>

namespace testing_support {

// The job of this test program, made and joined on the first call: every program started after
// that belongs to it. Null where the test program cannot join one.
HANDLE StartedProgramsJob();

// Waits until no program that this test program started (nor any that those started) runs;
// false on time-out.
bool WaitForStartedProgramsToEnd(DWORD timeoutMs);

// The programs of the job that still run, as "name (number)" joined by blanks; "" when none.
std::string StartedProgramsRunning();

// Ends every program that this test program started, and those that they start meanwhile; false
// when some still ran after a few rounds of that.
bool EndStartedPrograms();

}  // namespace testing_support
