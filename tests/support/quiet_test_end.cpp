// Linked into every test program that runs under Wine: each test ends only once every program it
// started, and every program those started, has ended, so that the next test never meets the
// last one's work in the background (a self-removal batch removing the folders it creates).
// Whatever still runs after a generous while fails the test and is ended.
#include <gtest/gtest.h>

#include "support/started_programs.h"

namespace {

// Room for a self-removal batch that waits for its program's file to be let go, under load.
const DWORD kQuietTimeoutMs = 120000;

class QuietTestEnd : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override
    {
        if (testing_support::WaitForStartedProgramsToEnd(kQuietTimeoutMs))
            return;
        const std::string running = testing_support::StartedProgramsRunning();
        const bool ended = testing_support::EndStartedPrograms();
        // Listeners see a test's end before the result printer does, so this counts for the test.
        ADD_FAILURE() << "the test left programs running " << kQuietTimeoutMs / 1000 << " s after its end: "
                      << running << (ended ? " (ended now)" : " (and they could not be ended)");
    }
};

// The job is joined before the first test starts a program.
const bool kQuietTestEndRegistered = [] {
    testing_support::StartedProgramsJob();
    testing::UnitTest::GetInstance()->listeners().Append(new QuietTestEnd);
    return true;
}();

}  // namespace
