// [Shortcuts]: the links read back through the shell, the records, the errors as the user sees
// them, and the roll-back.
#include <windows.h>

#include <gtest/gtest.h>

#include "actions/install_steps.h"
#include "actions/step_environment.h"
#include "support/message_boxes.h"
#include "support/test_files.h"

using namespace step_testing;
using namespace testing_support;

namespace {

TEST(Shortcuts, LinksCarryEveryFieldAndTheirFoldersAreRecordedOnce)
{
    // Each line has seven fields: link, target, arguments, working folder, description, icon file
    // and icon index. Blanks at the start of a field are dropped but trailing ones stay ("Runs the
    // app "), and quotes in the arguments are kept. The index is read from its leading digits, so
    // "2 extra" gives 2 and "x" gives 0.
    StepEnvironment environment(
        "[Shortcuts]\r\n"
        "%DESKTOP%Quarrix Steps Test.lnk,%MAINDIR%app.exe,,,,,0\r\n"
        "%PROGRAMS%Quarrix Steps Test\\App.lnk,%MAINDIR%app.exe,  -x \"a b\",%MAINDIR%,Runs the app ,"
        "%MAINDIR%app.exe,2 extra\r\n"
        "%PROGRAMS%Quarrix Steps Test\\Uninstall.lnk, %MAINDIR%Uninstall.exe,,%MAINDIR%,,,x\r\n"
        "[INIFiles]\r\n");
    const std::string main = environment.MainDir();
    // The paths that %DESKTOP% and %PROGRAMS% stand for on this machine, the same ones the step
    // builds the links from.
    const std::string desktopLink = Expanded("%DESKTOP%Quarrix Steps Test.lnk");
    const std::string folder = Expanded("%PROGRAMS%Quarrix Steps Test");
    // They live outside the scratch folder: gone before and after, whatever the roll-back did.
    struct Leftovers {
        std::string link, folder;
        void Remove() const
        {
            DeleteFileA(link.c_str());
            RemoveTree(folder);
        }
        ~Leftovers() { Remove(); }
    } leftovers{desktopLink, folder};
    // Removing them first makes the program folder new, so the step records it as created.
    leftovers.Remove();

    MessageBoxAnswerer answerer;
    ASSERT_EQ(1, CreateShortcuts());
    EXPECT_EQ("", Describe(answerer.Seen()));

    struct Expected {
        std::string path;
        ShellLinkFields link;
    } expected[] = {
        // A target that does not exist still gets its shortcut.
        {desktopLink, {true, main + "app.exe", "", "", "", "", 0}},
        {folder + "\\App.lnk", {true, main + "app.exe", "-x \"a b\"", main, "Runs the app ", main + "app.exe", 2}},
        {folder + "\\Uninstall.lnk", {true, main + "Uninstall.exe", "", main, "", "", 0}},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.path);
        ShellLinkFields link = ReadShellLink(e.path);
        ASSERT_TRUE(link.loaded);
        EXPECT_EQ(e.link.target, link.target);
        EXPECT_EQ(e.link.arguments, link.arguments);
        EXPECT_EQ(e.link.workingFolder, link.workingFolder);
        EXPECT_EQ(e.link.description, link.description);
        EXPECT_EQ(e.link.iconFile, link.iconFile);
        EXPECT_EQ(e.link.iconIndex, link.iconIndex);
    }
    // The program folder is recorded once, before its first link, although two links go into it;
    // the desktop folder already exists and is not recorded.
    std::vector<std::string> records = {
        "FileCreated=" + desktopLink,
        "DirectoryCreated=" + folder,
        "FileCreated=" + folder + "\\App.lnk",
        "FileCreated=" + folder + "\\Uninstall.lnk",
    };
    EXPECT_EQ(records, environment.LogRecords());

    // The roll-back removes both links and the folder it made.
    EXPECT_EQ(1, environment.Undo());
    EXPECT_FALSE(PathExists(desktopLink));
    EXPECT_FALSE(PathExists(folder));
    EXPECT_EQ("", Describe(answerer.Seen()));
}

TEST(Shortcuts, EachErrorShowsItsMessageUnderTheCataloguesCaptionAndKeepsEarlierLinksRecorded)
{
    // A line with fewer than seven fields, or with an empty or all-blank icon index, fails with
    // this fixed text. The "No shortcut" messages come from the test catalogue, with the folder,
    // or the link and its target, in brackets.
    const char* const kBadLine = "Failed to create shortcuts due to errors in RVX file.\nInstallation will be aborted.";
    struct Case {
        const char* line;
        const char* message;  // "{main}" stands for the installation folder
    } cases[] = {
        {"%MAINDIR%six.lnk,%MAINDIR%t.exe,,,,", kBadLine},
        {"%MAINDIR%empty index.lnk,%MAINDIR%t.exe,,,,,", kBadLine},
        {"%MAINDIR%spaces.lnk,%MAINDIR%t.exe,,,,,   ", kBadLine},
        {"%MAINDIR%x.lnk,%MAINDIR%t.exe,,,Made by %MAKER%,,0",
         "Failed to create shortcuts: Unable to realize RVX file placeholders.\nInstallation will be aborted."},
        {"%MAINDIR%a file\\x.lnk,%MAINDIR%t.exe,,,,,0", "No shortcut folder [{main}a file\\]"},
        {"%MAINDIR%a folder.lnk,%MAINDIR%t.exe,,,,,0", "No shortcut [{main}a folder.lnk] to [{main}t.exe]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        StepEnvironment environment(std::string("[Shortcuts]\r\n%MAINDIR%first.lnk,%MAINDIR%t.exe,,,,,0\r\n") +
                                    c.line + "\r\n");
        const std::string main = environment.MainDir();
        // A file where a folder should be; a folder where the shortcut file should be.
        CreateDirectoryA(main.c_str(), NULL);
        ASSERT_TRUE(WriteWholeFile(main + "a file", "x"));
        // A folder named like the link occupies its path, so saving the link there fails.
        ASSERT_TRUE(CreateDirectoryA((main + "a folder.lnk").c_str(), NULL));

        MessageBoxAnswerer answerer;
        EXPECT_EQ(0, CreateShortcuts());
        EXPECT_TRUE(ShowedStepError(answerer.Seen(), Fill(c.message, "{main}", main)));

        // Only the first link is recorded, whichever way the bad line failed, and the roll-back
        // still removes it.
        EXPECT_EQ(std::vector<std::string>{"FileCreated=" + main + "first.lnk"}, environment.LogRecords());
        EXPECT_EQ(1, environment.Undo());
        EXPECT_FALSE(PathExists(main + "first.lnk"));
    }
}

}  // namespace
