// What real products ask of the project file, end to end: the installed size in the uninstall
// entry, and PATH entries added for the user and taken out again exactly, others kept.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e/installer_session.h"
#include "support/installed_items.h"
#include "support/test_files.h"

using namespace testing_support;

namespace {

const char kUninstallKey[] = "Software/Microsoft/Windows/CurrentVersion/Uninstall/Quarrix Real";
const char kEnvironmentKey[] = "System/CurrentControlSet/Control/Session Manager/Environment";

RegistryValue MachinePath()
{
    return ReadRegistryValue(HKEY_LOCAL_MACHINE, kEnvironmentKey, "PATH");
}

void SetMachinePath(DWORD type, const std::string& text)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager\\Environment",
                                           0, KEY_SET_VALUE, &key));
    // The length counts the terminating NUL, which string data written with RegSetValueExA is
    // expected to include. The return value is not checked, so a failed write shows up only in the
    // PATH checks that follow.
    RegSetValueExA(key, "PATH", 0, type, reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
}

// The machine's PATH given back as it was when a test began.
class MachinePathKept {
public:
    // Writes back both the type and the text. Tests declare this object first, so it is destroyed
    // after the session and scratch folder, after everything else in the test has run.
    ~MachinePathKept() { SetMachinePath(earlier.type, earlier.data); }
    // Read once, when the object is constructed. Taking it before the installer runs is what lets
    // the destructor restore the state from before the test.
    const RegistryValue earlier = MachinePath();
};

}  // namespace

TEST(ProductFeatures, PathEntriesAreAddedAndTakenOutExactlyAndTheSizeIsInTheUninstallEntry)
{
    MachinePathKept path;
    // The test depends on the expandable type surviving both the install and the uninstall. A
    // machine whose PATH is plain REG_SZ would prove nothing about that, so the test stops here.
    ASSERT_EQ(static_cast<DWORD>(REG_EXPAND_SZ), path.earlier.type) << "Windows' own PATH names %SystemRoot%";
    ScratchFolder folder;
    // /S runs silently and /LOG= names the log file. Every later assertion reads that log to
    // explain a failure.
    InstallerSession run(ReadFixtureInstaller("real"), "", "/S /LOG=" + (folder / "install.log"));
    ASSERT_TRUE(run.Ended(ERROR_SUCCESS)) << AsText(RunLogLines(folder / "install.log"));
    const std::string product = run.Destination();

    const RegistryValue added = MachinePath();
    EXPECT_EQ(static_cast<DWORD>(REG_EXPAND_SZ), added.type);
    // The fixture puts the destination, with a trailing backslash, in front and its bin folder at
    // the end. For example, a destination of C:\P and an earlier PATH of A;B gives
    // C:\P\;A;B;C:\P\bin.
    EXPECT_EQ(product + "\\;" + path.earlier.data + ";" + product + "\\bin", added.data);
    // The helper gives DWORD data as decimal text. The next line checks the value really is a
    // DWORD and not the string "3".
    EXPECT_EQ("3", ReadRegistryValue(HKEY_LOCAL_MACHINE, kUninstallKey, "EstimatedSize").data);
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), ReadRegistryValue(HKEY_LOCAL_MACHINE, kUninstallKey, "EstimatedSize").type);

    // Another program adds its own entry after the installation.
    SetMachinePath(REG_EXPAND_SZ, added.data + ";C:\\Later");

    // The uninstaller must take out exactly its two entries even though the value changed since.
    // For example, C:\P\;A;B;C:\P\bin;C:\Later becomes A;B;C:\Later, keeping the other program's
    // entry.
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), UninstallSilently(product, folder / "uninstall.log"));
    const RegistryValue removed = MachinePath();
    EXPECT_EQ(static_cast<DWORD>(REG_EXPAND_SZ), removed.type);
    EXPECT_EQ(path.earlier.data + ";C:\\Later", removed.data);
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
}

TEST(ProductFeatures, AFailedInstallationTakesItsPathEntriesOutAgain)
{
    MachinePathKept path;
    InstallerParts parts = ReadInstaller(FixtureInstallerPath("real"));
    // A last line that fails once the entries are in.
    ASSERT_TRUE(parts.Replace("default.rvx", "Machine, PATH, Prepend, %MAINDIR%\r\n",
                              "Machine, PATH, Prepend, %MAINDIR%\r\n[Execute]\r\n%MAINDIR%missing.exe\r\n"));
    ScratchFolder folder;
    InstallerSession run(parts.Build(), "", "/S /LOG=" + (folder / "install.log"));
    ASSERT_TRUE(run.Ended(ERROR_INSTALL_FAILURE));
    const std::vector<std::string> log = RunLogLines(folder / "install.log");
    // The count is checked against the log of this run only; AsText shows the whole log if it
    // differs.
    EXPECT_EQ(2u, CountLogged(log, "Environment variable changed: HKEY_LOCAL_MACHINE/" + std::string(kEnvironmentKey) + "/PATH"))
        << AsText(log);
    const RegistryValue after = MachinePath();
    // Both type and data must match the state from before the install. This means the rollback
    // restored the value rather than merely removing the entries it added.
    EXPECT_EQ(path.earlier.type, after.type);
    EXPECT_EQ(path.earlier.data, after.data);
    // A failed install must also leave no destination folder, no temporary files and no uninstall
    // entry.
    EXPECT_FALSE(run.DestinationExists());
    EXPECT_EQ("", run.TempLeftovers());
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
}

namespace {

const char kClasses[] = "Software/Classes/";

// Reads the default (unnamed) value under HKLM Software/Classes. Because the name is simply
// appended, subkeys such as Quarrix.Real.Document/DefaultIcon can be passed too. A missing key or
// value gives empty text, which the task cases rely on.
std::string TypeOf(const char* extension)
{
    return ReadRegistryValue(HKEY_LOCAL_MACHINE, std::string(kClasses) + extension, "").data;
}

}  // namespace

TEST(ProductFeatures, AFileTypeOpensThroughItsCommandAndAnotherProductsTypeOfTheExtensionStays)
{
    ScratchFolder folder;
    // Another product has the extension already.
    InstallerSession other(ReadFixtureInstaller("otherfiletype"), "", "/S");
    ASSERT_TRUE(other.Ended(ERROR_SUCCESS));
    EXPECT_EQ("Other.Document", TypeOf(".qxr"));

    InstallerSession run(ReadFixtureInstaller("filetype"), "", "/S /LOG=" + (folder / "install.log"));
    ASSERT_TRUE(run.Ended(ERROR_SUCCESS)) << AsText(RunLogLines(folder / "install.log"));
    const std::string product = run.Destination();
    EXPECT_EQ("Quarrix.Real.Document", TypeOf(".qxr"));
    EXPECT_EQ("Quarrix Real Types document", TypeOf("Quarrix.Real.Document"));
    // The icon is the first icon of readme.txt in the destination, written as path,index.
    EXPECT_EQ(product + "\\readme.txt,0", TypeOf("Quarrix.Real.Document/DefaultIcon"));

    // Opened as Explorer opens it: the shell runs the type's command with the document.
    const std::string document = folder / "letter.qxr";
    ASSERT_TRUE(WriteWholeFile(document, "a document of the type"));
    const INT_PTR opened = reinterpret_cast<INT_PTR>(
        ShellExecuteA(nullptr, "open", document.c_str(), nullptr, folder.Path().c_str(), SW_HIDE));
    // ShellExecuteA reports success with a value greater than 32.
    EXPECT_GT(opened, 32);
    std::string copy;
    // The shell starts the command asynchronously, so this polls. Checking for non-empty text also
    // avoids reading the copy before it has been written.
    EXPECT_TRUE(WaitUntil([&] { return ReadWholeFile(product + "\\opened.txt", &copy) && !copy.empty(); }));
    EXPECT_EQ("a document of the type", copy);
    // Deletion is retried until it succeeds, since the launched command may still hold the file
    // open.
    EXPECT_TRUE(WaitUntil([&] { return DeleteFileA((product + "\\opened.txt").c_str()) != 0; }));

    // Uninstalled, the type is gone and the extension is the other product's again.
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), UninstallSilently(product, folder / "uninstall.log"));
    // Uninstalling ours gives the extension's default value back as it was before our install, and
    // the other product's type is left untouched.
    EXPECT_EQ("Other.Document", TypeOf(".qxr"));
    EXPECT_EQ("Other Types document", TypeOf("Other.Document"));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, std::string(kClasses) + "Quarrix.Real.Document"));
    const std::vector<std::string> log = RunLogLines(folder / "uninstall.log");
    EXPECT_TRUE(Logged(log, "Undoing RegValueAdded=HKEY_LOCAL_MACHINE/Software/Classes/Quarrix.Real.Document/"))
        << AsText(log);

    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), UninstallSilently(other.Destination(), folder / "other.log"));
    // REG_NONE is the type reported when the value is absent. After both products are gone the
    // extension has no default value at all.
    EXPECT_EQ(static_cast<DWORD>(REG_NONE), ReadRegistryValue(HKEY_LOCAL_MACHINE, std::string(kClasses) + ".qxr", "").type);
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, std::string(kClasses) + "Other.Document"));
}

// The other order: another product takes the extension over after ours. Uninstalling ours
// leaves the extension the other product's, and the type ours handed over goes with the other.
TEST(ProductFeatures, AFileTypeTakenOverSinceStaysTheOtherProductsWhenOursIsUninstalled)
{
    ScratchFolder folder;
    InstallerSession run(ReadFixtureInstaller("filetype"), "", "/S");
    ASSERT_TRUE(run.Ended(ERROR_SUCCESS));
    EXPECT_EQ("Quarrix.Real.Document", TypeOf(".qxr"));
    InstallerSession other(ReadFixtureInstaller("otherfiletype"), "", "/S");
    ASSERT_TRUE(other.Ended(ERROR_SUCCESS));
    EXPECT_EQ("Other.Document", TypeOf(".qxr"));

    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), UninstallSilently(run.Destination(), folder / "uninstall.log"));
    EXPECT_EQ("Other.Document", TypeOf(".qxr"));
    EXPECT_EQ("Other Types document", TypeOf("Other.Document"));
    // The other product's open command must be intact, still passing the document to notepad.exe
    // as "%1".
    EXPECT_NE(std::string::npos, TypeOf("Other.Document/shell/open/command").find("notepad.exe\" \"%1\""));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, std::string(kClasses) + "Quarrix.Real.Document"));
    const std::vector<std::string> log = RunLogLines(folder / "uninstall.log");
    // The extension's value, which the uninstaller would have taken away, is left to the other.
    const auto undoing = std::find(log.begin(), log.end(), "Undoing RegValueAdded=HKEY_LOCAL_MACHINE/Software/Classes/.qxr/");
    ASSERT_NE(log.end(), undoing) << AsText(log);
    // Makes sure a next line exists before undoing[1] reads it.
    ASSERT_NE(log.end(), undoing + 1);
    // rfind with position 0 is a starts-with check. It confirms the line right after the undo
    // entry reports that the value was left as the other program wrote it.
    EXPECT_EQ(0u, undoing[1].rfind("Left as another program wrote it last", 0)) << AsText(log);

    // The other product's uninstaller gives back what was there before ours: nothing.
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), UninstallSilently(other.Destination(), folder / "other.log"));
    EXPECT_EQ(static_cast<DWORD>(REG_NONE), ReadRegistryValue(HKEY_LOCAL_MACHINE, std::string(kClasses) + ".qxr", "").type);
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, std::string(kClasses) + "Other.Document"));
}

TEST(ProductFeatures, SilentRunsChooseTasksWithTheSwitchOrTakeTheirDefaults)
{
    // Each case gives the command line and which of the two tasks should then be in effect.
    const struct {
        const char* arguments;
        bool notes;
        bool assoc;
    } cases[] = {
        {"/S", true, false},
        {"/S /TASKS=assoc", false, true},
        {"/S /tasks=ASSOC,notes", true, true},
        {"/S /TASKS=", false, false},
    };
    // Plain /S takes the defaults (notes on, assoc off). The task names match regardless of case,
    // and an empty /TASKS= chooses none.
    for (const auto& c : cases) {
        // Labels each failure with the arguments of the case it came from.
        SCOPED_TRACE(c.arguments);
        // Each case gets its own scratch folder and a complete install and uninstall, so no case
        // sees another's state.
        ScratchFolder folder;
        InstallerSession run(ReadFixtureInstaller("tasks"), "", std::string(c.arguments) + " /LOG=" + (folder / "install.log"));
        ASSERT_TRUE(run.Ended(ERROR_SUCCESS)) << AsText(RunLogLines(folder / "install.log"));
        const std::string product = run.Destination();
        EXPECT_TRUE(PathExists(product + "\\readme.txt"));
        EXPECT_EQ(c.notes, PathExists(product + "\\note.txt"));
        EXPECT_EQ(c.assoc ? "Quarrix.Tasks.Document" : "", TypeOf(".qxt"));
        // Only the assoc task sets this variable, to the destination with a trailing backslash.
        EXPECT_EQ(c.assoc ? product + "\\" : "", ReadRegistryValue(HKEY_LOCAL_MACHINE, kEnvironmentKey, "QUARRIX_TASKS_TEST").data);
        EXPECT_EQ(c.notes, PathExists(product + "\\Notes.lnk"));
        EXPECT_EQ(c.assoc ? "yes" : "", ReadRegistryValue(HKEY_LOCAL_MACHINE, "Software/Quarrix Tasks", "Associated").data);

        // The uninstaller undoes what the chosen tasks did.
        EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), UninstallSilently(product, folder / "uninstall.log"));
        // Uninstalling removes what the chosen tasks created, and the checks also pass for cases
        // that created nothing.
        EXPECT_EQ(static_cast<DWORD>(REG_NONE), ReadRegistryValue(HKEY_LOCAL_MACHINE, std::string(kClasses) + ".qxt", "").type);
        EXPECT_EQ(static_cast<DWORD>(REG_NONE),
                  ReadRegistryValue(HKEY_LOCAL_MACHINE, kEnvironmentKey, "QUARRIX_TASKS_TEST").type);
        EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "Software/Quarrix Tasks"));
    }
}

TEST(ProductFeatures, AnUpgradeWithoutTheSwitchRepeatsTheEarlierChoiceAndNewTasksTakeTheirDefaults)
{
    // Per-product record where the installer keeps the tasks chosen last time.
    const char kRecord[] = "Software/Quarrix Setup/Installations/Quarrix Tasks";
    const char kProductKey[] = "Software/Quarrix Tasks";
    ScratchFolder folder;
    InstallerSession first(ReadFixtureInstaller("tasks"), "", "/S /TASKS=assoc /LOG=" + (folder / "first.log"));
    ASSERT_TRUE(first.Ended(ERROR_SUCCESS)) << AsText(RunLogLines(folder / "first.log"));
    const std::string product = first.Destination();
    // Tasks that were not chosen are recorded with a leading ! so that a later run can tell them
    // apart from tasks it has never seen.
    EXPECT_EQ("!notes,assoc", ReadRegistryValue(HKEY_LOCAL_MACHINE, kRecord, "Tasks").data);

    // The next version declares a task more, chosen by default.
    InstallerParts parts = ReadInstaller(FixtureInstallerPath("tasks"));
    // The added task defaults to TRUE. The next replacement makes a registry line conditional on
    // it through the {extra} prefix.
    ASSERT_TRUE(parts.Replace("default.rvx", "[Tasks]\r\n", "[Tasks]\r\nextra, TASK_NOTES, TRUE\r\n"));
    ASSERT_TRUE(parts.Replace("default.rvx", "[SysRegString]\r\n",
                              "[SysRegString]\r\n{extra} HKEY_LOCAL_MACHINE/Software/Quarrix Tasks/Extra=yes\r\n"));
    InstallerSession upgrade(parts.Build(), "", "/S /LOG=" + (folder / "upgrade.log"));
    ASSERT_TRUE(upgrade.Ended(ERROR_SUCCESS)) << AsText(RunLogLines(folder / "upgrade.log"));
    const std::vector<std::string> log = RunLogLines(folder / "upgrade.log");
    // With no switch, the recorded choices are repeated (notes off, assoc on) and only the task
    // new to the record takes its default.
    EXPECT_TRUE(Logged(log, "Tasks chosen: extra,assoc,")) << AsText(log);
    EXPECT_FALSE(PathExists(product + "\\note.txt"));
    EXPECT_FALSE(PathExists(product + "\\Notes.lnk"));
    EXPECT_EQ("Quarrix.Tasks.Document", TypeOf(".qxt"));
    EXPECT_EQ("yes", ReadRegistryValue(HKEY_LOCAL_MACHINE, kProductKey, "Associated").data);
    EXPECT_EQ("yes", ReadRegistryValue(HKEY_LOCAL_MACHINE, kProductKey, "Extra").data);
    // The record lists the tasks in declaration order, so extra, inserted first in [Tasks], comes
    // first.
    EXPECT_EQ("extra,!notes,assoc", ReadRegistryValue(HKEY_LOCAL_MACHINE, kRecord, "Tasks").data);

    // /TASKS= replaces the recorded choice; what the earlier run's tasks did and this one's do
    // not is taken away.
    InstallerSession chosen(parts.Build(), "", "/S /TASKS=notes /LOG=" + (folder / "chosen.log"));
    ASSERT_TRUE(chosen.Ended(ERROR_SUCCESS)) << AsText(RunLogLines(folder / "chosen.log"));
    EXPECT_TRUE(PathExists(product + "\\note.txt"));
    EXPECT_TRUE(PathExists(product + "\\Notes.lnk"));
    EXPECT_EQ("", TypeOf(".qxt"));
    EXPECT_EQ(static_cast<DWORD>(REG_NONE), ReadRegistryValue(HKEY_LOCAL_MACHINE, kProductKey, "Extra").type);
    // The record now marks extra and assoc as unchosen, so a later run without the switch would
    // keep only notes.
    EXPECT_EQ("!extra,notes,!assoc", ReadRegistryValue(HKEY_LOCAL_MACHINE, kRecord, "Tasks").data);

    // The uninstaller undoes whatever the runs did.
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), UninstallSilently(product, folder / "uninstall.log"));
    // After all three runs, the uninstaller removes the product key, the record and the
    // environment variable together.
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kProductKey));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kRecord));
    EXPECT_EQ(static_cast<DWORD>(REG_NONE), ReadRegistryValue(HKEY_LOCAL_MACHINE, kEnvironmentKey, "QUARRIX_TASKS_TEST").type);
}
