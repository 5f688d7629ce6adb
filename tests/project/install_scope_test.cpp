// [Global] InstallScope and when a run must start itself again with administrator rights.
#include "project/install_scope.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Only the exact, case-sensitive spellings are known, and spaces are not trimmed. A null or empty
// value counts as known and means per-machine. An unknown value returns false and still yields
// per-machine.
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
        {"Ask", true, SCOPE_ASK},              {"User", false, SCOPE_PER_MACHINE},
        {"ask", false, SCOPE_PER_MACHINE},     {" Ask", false, SCOPE_PER_MACHINE},
    };
    for (const auto& c : cases) {
        // Starts at SCOPE_PER_USER so that the unknown cases prove ParseInstallScope writes
        // per-machine rather than leaving the output as it was.
        InstallScope scope = SCOPE_PER_USER;
        EXPECT_EQ(c.known, ParseInstallScope(c.value, &scope)) << (c.value ? c.value : "(null)");
        EXPECT_EQ(c.scope, scope) << (c.value ? c.value : "(null)");
    }
}

// Per-machine relaunches only when the run has no rights; a per-user run never relaunches,
// elevated or not.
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
        // c.scope prints as its integer value in the failure message.
        EXPECT_EQ(c.relaunch, NeedsElevatedRelaunch(c.scope, c.elevated)) << c.scope << " " << c.elevated;
    }
}

// The switches decide only when the project says Ask. /ALLUSERS wins when both are given,
// /CURRENTUSER gives per-user even when silent, and a silent run with neither falls to
// per-machine. With no switch and no /S the result stays SCOPE_ASK. A written PerMachine or
// PerUser ignores every switch.
TEST(InstallScope, SwitchesChooseOnlyForAnAskProject)
{
    const struct {
        InstallScope written;
        bool allUsers;
        bool currentUser;
        bool silent;
        InstallScope run;
    } cases[] = {
        {SCOPE_ASK, false, false, false, SCOPE_ASK},  // the choice page
        {SCOPE_ASK, false, false, true, SCOPE_PER_MACHINE},
        {SCOPE_ASK, true, false, false, SCOPE_PER_MACHINE},
        {SCOPE_ASK, false, true, false, SCOPE_PER_USER},
        {SCOPE_ASK, false, true, true, SCOPE_PER_USER},
        {SCOPE_ASK, true, true, true, SCOPE_PER_MACHINE},
        {SCOPE_PER_MACHINE, false, true, true, SCOPE_PER_MACHINE},
        {SCOPE_PER_MACHINE, false, true, false, SCOPE_PER_MACHINE},
        {SCOPE_PER_USER, true, false, false, SCOPE_PER_USER},
        {SCOPE_PER_USER, true, false, true, SCOPE_PER_USER},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.run, ChooseInstallScope(c.written, c.allUsers, c.currentUser, c.silent))
            << c.written << " /ALLUSERS " << c.allUsers << " /CURRENTUSER " << c.currentUser << " /S " << c.silent;
    }
}

// Without a DefaultDir the proposal follows the chosen scope. With one, it is kept, except for an
// Ask project run per-user whose folder uses %PROGRAMFILES%, %PROGRAMFILESX86%, %SYSTEM% or
// %WINDOWS%; that folder falls back to the per-user one. %COMMONAPPDATA% is not among them, and in
// "C:\%%PROGRAMFILES%%" the "%%" pairs are escaped percents, so no placeholder is found there.
TEST(InstallScope, TheProposedFolderFollowsTheWrittenAndTheChosenScope)
{
    const char* const none = nullptr;
    const struct {
        InstallScope written;
        InstallScope chosen;
        const char* defaultDir;
        const char* proposed;
    } cases[] = {
        {SCOPE_PER_MACHINE, SCOPE_PER_MACHINE, none, "%PROGRAMFILES%%APPNAME%"},
        {SCOPE_PER_MACHINE, SCOPE_PER_MACHINE, "%PROGRAMFILES%%APPNAME%", "%PROGRAMFILES%%APPNAME%"},
        {SCOPE_PER_USER, SCOPE_PER_USER, none, "%LOCALAPPDATA%Programs\\%APPNAME%"},
        {SCOPE_PER_USER, SCOPE_PER_USER, "%PROGRAMFILES%%APPNAME%", "%PROGRAMFILES%%APPNAME%"},  // check's error
        {SCOPE_ASK, SCOPE_PER_MACHINE, none, "%PROGRAMFILES%%APPNAME%"},
        {SCOPE_ASK, SCOPE_PER_USER, none, "%LOCALAPPDATA%Programs\\%APPNAME%"},
        {SCOPE_ASK, SCOPE_PER_MACHINE, "D:\\Apps\\%APPNAME%", "D:\\Apps\\%APPNAME%"},
        {SCOPE_ASK, SCOPE_PER_USER, "D:\\Apps\\%APPNAME%", "D:\\Apps\\%APPNAME%"},
        {SCOPE_ASK, SCOPE_PER_USER, "%PROGRAMFILES%%APPNAME%", "%LOCALAPPDATA%Programs\\%APPNAME%"},
        {SCOPE_ASK, SCOPE_PER_USER, "%SYSTEM%x", "%LOCALAPPDATA%Programs\\%APPNAME%"},
        {SCOPE_ASK, SCOPE_PER_USER, "%WINDOWS%x", "%LOCALAPPDATA%Programs\\%APPNAME%"},
        {SCOPE_ASK, SCOPE_PER_USER, "%PROGRAMFILESX86%%APPNAME%", "%LOCALAPPDATA%Programs\\%APPNAME%"},
        {SCOPE_ASK, SCOPE_PER_USER, "%COMMONAPPDATA%%APPNAME%", "%COMMONAPPDATA%%APPNAME%"},  // made the user's
        {SCOPE_ASK, SCOPE_PER_USER, "%SOURCEDIR%Product", "%SOURCEDIR%Product"},
        {SCOPE_ASK, SCOPE_PER_USER, "C:\\%%PROGRAMFILES%%", "C:\\%%PROGRAMFILES%%"},  // no placeholder but %%
        {SCOPE_ASK, SCOPE_PER_USER, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.proposed, ProposedDefaultDir(c.written, c.chosen, c.defaultDir))
            << c.written << " " << c.chosen << " " << (c.defaultDir ? c.defaultDir : "(none)");
    }
}

// COMMONPROGRAMS, COMMONDESKTOP and COMMONAPPDATA map to the user's own folder. The machine-only
// folders map to themselves and are flagged. Every other id is left alone and not flagged.
TEST(InstallScope, APersonalInstallationWritesAllUsersPlacesIntoTheUsersOwn)
{
    const struct {
        PlaceholderId id;
        PlaceholderId personal;
        bool machineOnly;
    } cases[] = {
        {PLACEHOLDER_COMMONPROGRAMS, PLACEHOLDER_PROGRAMS, false},
        {PLACEHOLDER_COMMONDESKTOP, PLACEHOLDER_DESKTOP, false},
        {PLACEHOLDER_COMMONAPPDATA, PLACEHOLDER_LOCALAPPDATA, false},
        {PLACEHOLDER_PROGRAMFILES, PLACEHOLDER_PROGRAMFILES, true},
        {PLACEHOLDER_WINDOWS, PLACEHOLDER_WINDOWS, true},
        {PLACEHOLDER_SYSTEM, PLACEHOLDER_SYSTEM, true},
        {PLACEHOLDER_PROGRAMFILESX86, PLACEHOLDER_PROGRAMFILESX86, true},
        {PLACEHOLDER_SYSTEMX86, PLACEHOLDER_SYSTEMX86, true},
        {PLACEHOLDER_PROGRAMS, PLACEHOLDER_PROGRAMS, false},
        {PLACEHOLDER_MAINDIR, PLACEHOLDER_MAINDIR, false},
        {PLACEHOLDER_APPNAME, PLACEHOLDER_APPNAME, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.personal, PersonalPlaceholder(c.id)) << PlaceholderName(c.id);
        EXPECT_EQ(c.machineOnly, IsMachineOnlyFolder(c.id)) << PlaceholderName(c.id);
    }

    // Only a leading root spelled exactly HKEY_LOCAL_MACHINE, followed by "/" or the end, becomes
    // HKEY_CURRENT_USER. Other roots, a longer root name and a lower-case spelling are kept.
    const struct {
        const char* line;
        const char* written;
    } lines[] = {
        {"HKEY_LOCAL_MACHINE/Software/Vendor/Product/Path=C:\\x", "HKEY_CURRENT_USER/Software/Vendor/Product/Path=C:\\x"},
        {"HKEY_LOCAL_MACHINE/Software/Microsoft/Windows/CurrentVersion/Uninstall/P",
         "HKEY_CURRENT_USER/Software/Microsoft/Windows/CurrentVersion/Uninstall/P"},
        {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"},
        {"HKEY_LOCAL_MACHINE/", "HKEY_CURRENT_USER/"},
        {"HKEY_CURRENT_USER/Software/P/a=1", "HKEY_CURRENT_USER/Software/P/a=1"},
        {"HKEY_CLASSES_ROOT/.qnote/=Quarrix.Note", "HKEY_CLASSES_ROOT/.qnote/=Quarrix.Note"},
        {"HKEY_LOCAL_MACHINEX/Software/P/a=1", "HKEY_LOCAL_MACHINEX/Software/P/a=1"},  // an unknown root stays
        {"hkey_local_machine/Software/P/a=1", "hkey_local_machine/Software/P/a=1"},    // written exactly
        {"", ""},
    };
    for (const auto& c : lines) {
        std::string line = c.line;
        // The edit is made in place. HKEY_CURRENT_USER is 17 characters and HKEY_LOCAL_MACHINE is
        // 18, so the text shrinks by one and fits the string's own buffer. For the empty line,
        // &line[0] is the terminator.
        MoveMachineRootToUser(&line[0]);
        // c_str is compared up to its first null, because the string's stored length still counts
        // the original line's characters.
        EXPECT_STREQ(c.written, line.c_str()) << c.line;
    }
}

// The refused elevation prompt, 1223, maps to the cancel outcome 1602, and each other failure code
// shown maps to 1603.
TEST(InstallScope, ARefusedPromptIsACancelAnyOtherFailureAFailure)
{
    EXPECT_EQ(1602u, RelaunchFailureOutcome(1223));  // ERROR_CANCELLED
    EXPECT_EQ(1603u, RelaunchFailureOutcome(2));     // ERROR_FILE_NOT_FOUND
    EXPECT_EQ(1603u, RelaunchFailureOutcome(5));     // ERROR_ACCESS_DENIED
}

}  // namespace
