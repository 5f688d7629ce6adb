// [INIFiles]: values read back with GetPrivateProfileStringA, the records, the errors as the
// user sees them, and the roll-back.
#include <windows.h>

#include <gtest/gtest.h>

#include "actions/install_steps.h"
#include "actions/step_environment.h"
#include "common/win_owners.h"
#include "support/test_files.h"
#include "support/message_boxes.h"

using namespace step_testing;
using namespace testing_support;

namespace {

TEST(IniFiles, EntriesAreWrittenWholeToTheEndOfTheLineAndOnlyNewFilesAreRecorded)
{
    StepEnvironment environment(
        "[INIFiles]\r\n"
        "%MAINDIR%conf\\new.ini,Main,Title,Hello World\r\n"
        "%MAINDIR%conf\\new.ini, Main, Folder, %MAINDIR%DATA\r\n"
        "%MAINDIR%conf\\new.ini,Other,Key,a,b\r\n"
        "%MAINDIR%conf\\new.ini,Other,Padded,  spaced  value \t \r\n"
        "%MAINDIR%conf\\new.ini,Other,Quoted,\"%MAINDIR%DATA\"\r\n"
        "%MAINDIR%..\\existing.ini,Main,Added,yes\r\n"
        "%MAINDIR%..\\existing.ini,Main,Title,new\r\n"
        "[SysRegUninstall]\r\n");
    const std::string main = environment.MainDir();
    const std::string conf = main + "conf";
    const std::string created = conf + "\\new.ini";
    const std::string existing = main + "..\\existing.ini";
    // Recorded as the system reads it: without the ".." level.
    const std::string parent = main.substr(0, main.find_last_of('\\', main.size() - 2) + 1);
    const std::string earlierText = "[Main]\r\nKept=1\r\nTitle=\"Old Title\"\r\n";
    ASSERT_TRUE(WriteWholeFile(existing, earlierText));

    MessageBoxAnswerer answerer;
    ASSERT_EQ(1, WriteIniEntries());
    EXPECT_EQ("", Describe(answerer.Seen()));

    // The installation folder holds a space, which stays in a value built from it. Quotes are
    // written as they stand; the system's reader takes them off again.
    struct Expected {
        std::string file;
        const char* section;
        const char* key;
        std::string value;
    } expected[] = {
        {created, "Main", "Title", "Hello World"},
        {created, "Main", "Folder", main + "DATA"},
        {created, "Other", "Key", "a,b"},
        {created, "Other", "Padded", "spaced  value"},
        {created, "Other", "Quoted", main + "DATA"},
        {existing, "Main", "Added", "yes"},
        {existing, "Main", "Kept", "1"},
    };
    for (const Expected& e : expected)
        EXPECT_EQ(e.value, ReadIniValue(e.file, e.section, e.key)) << e.key;

    // A new file, each section it adds and each entry before it is written, and the text
    // written; a value that was there with its text exactly as the file held it.
    std::vector<std::string> records = {
        "DirectoryCreated=" + main.substr(0, main.size() - 1),
        "DirectoryCreated=" + conf,
        "IniFileCreated=" + created,
        "IniSectionAdded=" + created + ",Main",
        "IniFileEntryAdded=" + created + ",Main,Title",
        "IniValueWritten=" + created + ",Main,Title=Hello World",
        "IniFileEntryAdded=" + created + ",Main,Folder",
        "IniValueWritten=" + created + ",Main,Folder=" + main + "DATA",
        "IniSectionAdded=" + created + ",Other",
        "IniFileEntryAdded=" + created + ",Other,Key",
        "IniValueWritten=" + created + ",Other,Key=a,b",
        "IniFileEntryAdded=" + created + ",Other,Padded",
        "IniValueWritten=" + created + ",Other,Padded=spaced  value",
        "IniFileEntryAdded=" + created + ",Other,Quoted",
        "IniValueWritten=" + created + ",Other,Quoted=\"" + main + "DATA\"",
        "FileKept=" + parent + "existing.ini|",  // the kept copy's name is the system's
        "IniFileEntryAdded=" + parent + "existing.ini,Main,Added",
        "IniValueWritten=" + parent + "existing.ini,Main,Added=yes",
        "IniValueReplaced=" + parent + "existing.ini,Main,Title=\"Old Title\"",
        "IniValueWritten=" + parent + "existing.ini,Main,Title=new",
    };
    std::vector<std::string> logged = environment.LogRecords();
    ASSERT_EQ(records.size(), logged.size());
    const size_t kept = records.size() - 5;
    const std::string copy = parent + "~qx";
    EXPECT_EQ(copy, logged[kept].substr(records[kept].size(), copy.size()));
    logged[kept].resize(records[kept].size());
    EXPECT_EQ(records, logged);

    EXPECT_EQ(1, environment.Undo());
    EXPECT_FALSE(PathExists(main));
    EXPECT_EQ("<missing>", ReadIniValue(existing, "Main", "Added"));
    EXPECT_EQ("1", ReadIniValue(existing, "Main", "Kept")) << "a file that was there stays";
    std::string content;
    EXPECT_TRUE(ReadWholeFile(existing, &content));
    EXPECT_EQ(earlierText, content) << "the copy kept of it is back, byte for byte";
    EXPECT_EQ("", Describe(answerer.Seen()));
}

TEST(IniFiles, EachErrorShowsItsMessageUnderTheCataloguesCaptionAndKeepsEarlierEntriesRecorded)
{
    const char* const kBadLine =
        "Failed to create/modidify INI files: Unable to realize RVX file placeholders.\nInstallation will be aborted.";
    struct Case {
        const char* line;
        const char* message;  // "{main}" stands for the installation folder
    } cases[] = {
        {"%MAINDIR%a.ini,Main,Title", kBadLine},
        {"%MAINDIR%a.ini,Main,Title,", kBadLine},
        {"%MAINDIR%a.ini,Main,Title,   ", kBadLine},
        {"%MAINDIR%a.ini,Main,Title,%NOSUCH%", kBadLine},
        {"%MAINDIR%a file\\a.ini,Main,Title,x", "No INI folder [{main}a file\\]"},
        {"%MAINDIR%a folder,Main,Title,x", "No INI file [{main}a folder]"},
        {"%MAINDIR%locked.ini,Main,Title,x", "No INI entry in [{main}locked.ini]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        StepEnvironment environment(std::string("[INIFiles]\r\n%MAINDIR%first.ini,Main,First,1\r\n") + c.line +
                                    "\r\n");
        const std::string main = environment.MainDir();
        // A file where a folder should be; a folder where the INI file should be.
        ASSERT_TRUE(CreateDirectoryA(main.c_str(), NULL));
        ASSERT_TRUE(WriteWholeFile(main + "a file", "x"));
        ASSERT_TRUE(CreateDirectoryA((main + "a folder").c_str(), NULL));
        // A file that another program holds open without sharing cannot be written.
        FileHandle locked(CreateFileA((main + "locked.ini").c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL));
        ASSERT_TRUE(locked.IsOpen());

        MessageBoxAnswerer answerer;
        EXPECT_EQ(0, WriteIniEntries());
        locked.Reset();
        EXPECT_TRUE(ShowedStepError(answerer.Seen(), Fill(c.message, "{main}", main)));

        std::vector<std::string> records = {"IniFileCreated=" + main + "first.ini",
                                            "IniSectionAdded=" + main + "first.ini,Main",
                                            "IniFileEntryAdded=" + main + "first.ini,Main,First",
                                            "IniValueWritten=" + main + "first.ini,Main,First=1"};
        EXPECT_EQ(records, environment.LogRecords());
        EXPECT_EQ(1, environment.Undo());
        EXPECT_FALSE(PathExists(main + "first.ini"));
    }
}

}  // namespace
