// [Global] InstallScope and when a run must start itself again with administrator rights.
#include "project/install_scope.h"

#include <gtest/gtest.h>

namespace {

TEST(InstallScope, ReadsTheWrittenValue)
{
    const struct {
        const char* value;
        bool known;
        InstallScope scope;
    } cases[] = {
        {nullptr, true, SCOPE_PER_MACHINE},   {"", true, SCOPE_PER_MACHINE},
        {"PerMachine", true, SCOPE_PER_MACHINE}, {"PerUser", true, SCOPE_PER_USER},
        {"peruser", false, SCOPE_PER_MACHINE}, {"PerUser ", false, SCOPE_PER_MACHINE},
        {"Ask", false, SCOPE_PER_MACHINE},     {"User", false, SCOPE_PER_MACHINE},
    };
    for (const auto& c : cases) {
        InstallScope scope = SCOPE_PER_USER;
        EXPECT_EQ(c.known, ParseInstallScope(c.value, &scope)) << (c.value ? c.value : "(null)");
        EXPECT_EQ(c.scope, scope) << (c.value ? c.value : "(null)");
    }
}

TEST(InstallScope, OnlyAPerMachineRunWithoutRightsStartsItselfAgain)
{
    const struct {
        InstallScope scope;
        bool elevated;
        bool relaunch;
    } cases[] = {
        {SCOPE_PER_MACHINE, false, true},
        {SCOPE_PER_MACHINE, true, false},
        {SCOPE_PER_USER, false, false},
        {SCOPE_PER_USER, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.relaunch, NeedsElevatedRelaunch(c.scope, c.elevated)) << c.scope << " " << c.elevated;
    }
}

TEST(InstallScope, ARefusedPromptIsACancelAnyOtherFailureAFailure)
{
    EXPECT_EQ(1602u, RelaunchFailureOutcome(1223));  // ERROR_CANCELLED
    EXPECT_EQ(1603u, RelaunchFailureOutcome(2));     // ERROR_FILE_NOT_FOUND
    EXPECT_EQ(1603u, RelaunchFailureOutcome(5));     // ERROR_ACCESS_DENIED
}

}  // namespace
