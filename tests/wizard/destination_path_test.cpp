// What Browse puts into the destination field.
// Built natively and under Wine.
#include "wizard/destination_path.h"

#include <gtest/gtest.h>

#include <string>


TEST(JoinBrowsedFolder, CarriesTheLastLevelOfTheCurrentDestinationBelowTheChosenFolder)
{
    const struct {
        const char* chosen;
        const char* current;
        const char* joined;
    } cases[] = {
        {"D:\\Apps", "C:\\Program Files\\Product", "D:\\Apps\\Product"},
        {"D:\\", "C:\\Program Files\\Product", "D:\\Product"},       // a root ends in "\"
        {"D:\\Apps", "C:\\Program Files\\Product\\", "D:\\Apps\\"},  // nothing after the last "\"
        {"D:\\", "C:\\Program Files\\Product\\", "D:\\"},
        {"D:\\Apps", "Product", "D:\\Apps"},                          // no "\" at all
        {"D:\\Apps", "", "D:\\Apps"},
        {"\\\\server\\share", "C:\\Product", "\\\\server\\share\\Product"},
        {"D:\\Apps", "C:/Program Files/Product", "D:\\Apps"},         // only "\" separates
        {"D:\\Apps", "C:\\a,b\\My Product 2", "D:\\Apps\\My Product 2"},
    };
    for (const auto& c : cases) {
        char result[260];
        EXPECT_TRUE(JoinBrowsedFolder(c.chosen, c.current, result, sizeof result)) << c.chosen << " + " << c.current;
        EXPECT_STREQ(result, c.joined) << c.chosen << " + " << c.current;
    }
}

TEST(JoinBrowsedFolder, NeverCutsAPathIntoAnotherFolder)
{
    const std::string chosen = "D:\\" + std::string(240, 'a');       // 243 characters
    const std::string product = "\\" + std::string(15, 'p');         // 16: 259 together
    char result[260];

    EXPECT_TRUE(JoinBrowsedFolder(chosen.c_str(), ("C:" + product).c_str(), result, sizeof result));
    EXPECT_EQ(std::string(result), chosen + product);
    EXPECT_EQ(std::string(result).size(), 259u);

    // One character more would need 261 bytes: the chosen folder alone, as the user chose it.
    EXPECT_FALSE(JoinBrowsedFolder(chosen.c_str(), ("C:" + product + "q").c_str(), result, sizeof result));
    EXPECT_EQ(std::string(result), chosen);

    // A chosen folder that does not fit by itself gives nothing.
    char small[8];
    EXPECT_FALSE(JoinBrowsedFolder("D:\\Applications", "C:\\Product", small, sizeof small));
    EXPECT_STREQ(small, "");
    EXPECT_FALSE(JoinBrowsedFolder("D:\\Apps", "C:\\Product", small, 0));
}

// "表", whose second byte reads as "\\" in code page 932; in UTF-8, the program's text, no byte does.
const std::string kTable = "\xE8\xA1\xA8";

TEST(Utf8Names, NoByteOfACharacterIsASeparatorForBrowse)
{
    char result[260];
    // The product folder's name ends in such a character: it is carried over whole.
    ASSERT_TRUE(JoinBrowsedFolder("D:\\Apps", ("C:\\Program Files\\Pro" + kTable).c_str(), result,
                                  sizeof result));
    EXPECT_EQ(std::string(result), "D:\\Apps\\Pro" + kTable);
    // A chosen folder ending in such a character has no backslash of its own at the end.
    ASSERT_TRUE(JoinBrowsedFolder(("D:\\" + kTable).c_str(), "C:\\Product", result, sizeof result));
    EXPECT_EQ(std::string(result), "D:\\" + kTable + "\\Product");
}

TEST(FormatDiskSize, KilobytesRoundedUpThenTenthsOfMegabytesAndGigabytes)
{
    const struct {
        unsigned long long bytes;
        const char* shown;
    } cases[] = {
        {0, "0 KB"},
        {1, "1 KB"},
        {1024, "1 KB"},
        {1025, "2 KB"},
        {1023ull * 1024, "1023 KB"},
        {1024ull * 1024 - 1, "1024 KB"},
        {1024ull * 1024, "1.0 MB"},
        {1024ull * 1024 * 3 / 2, "1.5 MB"},
        {1024ull * 1024 * 1024 - 1, "1023.9 MB"},
        {1024ull * 1024 * 1024, "1.0 GB"},
        {1024ull * 1024 * 1024 * 250 + 1024ull * 1024 * 700, "250.6 GB"},
        // The tenths beyond 32 bits.
        {(1ull << 60) + (1ull << 30) * 7 / 10 + 1, "1073741824.7 GB"},
    };
    for (const auto& c : cases) {
        char shown[16];
        FormatDiskSize(c.bytes, shown, sizeof shown);
        EXPECT_STREQ(shown, c.shown) << c.bytes;
    }
    char small[4];
    FormatDiskSize(1024ull * 1024 * 5, small, sizeof small);
    EXPECT_STREQ(small, "5.0");
}

TEST(DriveRootOf, TheDriveOrShareOfAFullPath)
{
    const struct {
        const char* path;
        const char* root;  // null: none
    } cases[] = {
        {"C:\\Program Files\\Product", "C:\\"},
        {"Q:\\", "Q:\\"},
        {"\\\\server\\share\\Product", "\\\\server\\share\\"},
        {"\\\\server\\share", "\\\\server\\share\\"},
        {"\\\\server\\share\\", "\\\\server\\share\\"},
        {"\\\\server", nullptr},
        {"\\\\server\\", nullptr},
        {"\\\\\\share", nullptr},
        {"C:Product", nullptr},
        {"Product", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        char root[260] = "unchanged";
        EXPECT_EQ(c.root != nullptr, DriveRootOf(c.path, root, sizeof root));
        if (c.root)
            EXPECT_STREQ(c.root, root);
    }
    char small[3];
    EXPECT_FALSE(DriveRootOf("C:\\Product", small, sizeof small)) << "no room for the NUL";
}

// The system's errors for a drive's root, as the destination page tells them.
TEST(DriveStateOfError, MissingNotReadyOrLeftToTheLaterChecks)
{
    const struct {
        unsigned long error;
        DriveState state;
    } cases[] = {
        {2, DRIVE_MISSING},     {3, DRIVE_MISSING},      {15, DRIVE_MISSING},   {53, DRIVE_MISSING},
        {55, DRIVE_MISSING},    {67, DRIVE_MISSING},     {1203, DRIVE_MISSING}, {21, DRIVE_NOT_READY},
        {1112, DRIVE_NOT_READY}, {1785, DRIVE_NOT_READY}, {5, DRIVE_AVAILABLE},  {0, DRIVE_AVAILABLE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.state, DriveStateOfError(c.error)) << c.error;
}
