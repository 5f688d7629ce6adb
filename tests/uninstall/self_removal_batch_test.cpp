// The self-removal batch's text: its lines in order, quoted paths with "%" doubled, the limit.
#include "uninstall/self_removal_batch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Batch(const char* program, const char* batch, unsigned int tries)
{
    char text[4096];
    EXPECT_EQ(1, FormatSelfRemovalBatch(text, sizeof text, program, batch, tries));
    return text;
}

}  // namespace

TEST(SelfRemovalBatch, DeletesTheProgramThenItsFolderThenItself)
{
    EXPECT_EQ("set tries=0\r\n"
              ":Repeat\r\n"
              "del \"C:\\Program Files\\App\\Uninstall.exe\"\r\n"
              "if not exist \"C:\\Program Files\\App\\Uninstall.exe\" goto Removed\r\n"
              "set /a tries+=1\r\n"
              "ping -n 2 127.0.0.1 >nul\r\n"
              "if %tries% LSS 60 goto Repeat\r\n"
              ":Removed\r\n"
              "rmdir \"C:\\Program Files\\App\"\r\n"
              "del \"C:\\Temp\\DUS1F.bat\"\r\n",
              Batch("C:\\Program Files\\App\\Uninstall.exe", "C:\\Temp\\DUS1F.bat", 60));
}

TEST(SelfRemovalBatch, DoublesEveryPercentOfThePaths)
{
    const std::string text = Batch("C:\\50%PATH% off\\%1%%\\a%.exe", "C:\\T%\\DUS2.bat", 3);
    EXPECT_NE(std::string::npos, text.find("del \"C:\\50%%PATH%% off\\%%1%%%%\\a%%.exe\"\r\n"));
    EXPECT_NE(std::string::npos, text.find("rmdir \"C:\\50%%PATH%% off\\%%1%%%%\"\r\n"));
    EXPECT_NE(std::string::npos, text.find("del \"C:\\T%%\\DUS2.bat\"\r\n"));
    EXPECT_NE(std::string::npos, text.find("if %tries% LSS 3 goto Repeat\r\n"));
}

TEST(SelfRemovalBatch, AProgramInADriveRootLeavesNoFolderToName)
{
    const std::string text = Batch("C:\\setup.exe", "C:\\T\\DUS3.bat", 1);
    EXPECT_NE(std::string::npos, text.find("rmdir \"C:\"\r\n"));
    EXPECT_NE(std::string::npos, text.find("if %tries% LSS 1 goto Repeat\r\n"));
}

TEST(SelfRemovalBatch, ATextThatDoesNotFitIsRefused)
{
    const char* program = "C:\\App\\Uninstall.exe";
    const char* batch = "C:\\Temp\\DUS1F.bat";
    char text[4096];
    ASSERT_EQ(1, FormatSelfRemovalBatch(text, sizeof text, program, batch, 60));
    const size_t needed = std::string(text).size() + 1;
    EXPECT_EQ(1, FormatSelfRemovalBatch(text, needed, program, batch, 60));
    text[0] = 'x';
    EXPECT_EQ(0, FormatSelfRemovalBatch(text, needed - 1, program, batch, 60));
    EXPECT_STREQ("", text);
    EXPECT_EQ(0, FormatSelfRemovalBatch(text, 0, program, batch, 60));
}

TEST(SelfRemovalBatch, FoldersAfterTheProgramsAreRemovedInTheirOrderEachIfEmpty)
{
    char text[4096];
    const char folders[] = "C:\\Program Files\\100% Vendor\\Suite\0C:\\Program Files\\100% Vendor\0";
    ASSERT_EQ(1, FormatSelfRemovalBatch(text, sizeof text, "C:\\Program Files\\100% Vendor\\Suite\\App\\Uninstall.exe",
                                        "C:\\Temp\\DUS4.bat", 60, folders));
    const std::string batch = text;
    EXPECT_NE(std::string::npos,
              batch.find(":Removed\r\n"
                         "rmdir \"C:\\Program Files\\100%% Vendor\\Suite\\App\"\r\n"
                         "rmdir \"C:\\Program Files\\100%% Vendor\\Suite\"\r\n"
                         "rmdir \"C:\\Program Files\\100%% Vendor\"\r\n"
                         "del \"C:\\Temp\\DUS4.bat\"\r\n"))
        << batch;

    const char none[] = "\0";
    ASSERT_EQ(1, FormatSelfRemovalBatch(text, sizeof text, "C:\\App\\Uninstall.exe", "C:\\T\\DUS5.bat", 60, none));
    EXPECT_EQ(Batch("C:\\App\\Uninstall.exe", "C:\\T\\DUS5.bat", 60), std::string(text));
}
