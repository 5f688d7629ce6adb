// Destinations that are a drive root or a folder Windows and its users share.
#include "common/destination_rules.h"

#include <gtest/gtest.h>

namespace {

// The verdicts show what is compared: case is ignored, '/' counts as '\\', "." and ".." are
// resolved and doubled or final separators do not matter. So "D:\\.." is a root and "C:\\Program
// Files\\Vendor\\.." is Program Files itself. Only the listed folders and the users folder with
// its direct children are refused; anything deeper, or on another drive, is the caller's own
// folder.
TEST(DestinationRules, RefusesRootsSystemFoldersAndProfiles)
{
    // The null sits between real entries, and "Program Files" and "ProgramData" after it still
    // match, so a null entry is passed over rather than ending the list.
    const char* const system[] = {"C:\\Windows\\", "C:\\Windows\\System32", nullptr, "C:\\Program Files\\",
                                  "C:\\Program Files (x86)", "C:\\ProgramData"};
    const char* const users = "C:\\Users\\";
    const struct {
        const char* path;
        DestinationVerdict verdict;
    } cases[] = {
        {"C:\\", DESTINATION_ROOT},
        {"c:/", DESTINATION_ROOT},
        {"D:\\..", DESTINATION_ROOT},
        {"\\\\server\\share\\", DESTINATION_ROOT},
        {"C:\\Windows", DESTINATION_SYSTEM_FOLDER},
        {"c:\\WINDOWS\\", DESTINATION_SYSTEM_FOLDER},
        {"C:\\Windows\\system32\\.", DESTINATION_SYSTEM_FOLDER},
        {"C:\\Program Files\\Vendor\\..", DESTINATION_SYSTEM_FOLDER},
        {"C:\\Program Files (x86)", DESTINATION_SYSTEM_FOLDER},
        {"C:\\ProgramData\\\\", DESTINATION_SYSTEM_FOLDER},
        {"C:\\Users", DESTINATION_SYSTEM_FOLDER},
        {"C:\\Users\\bob", DESTINATION_SYSTEM_FOLDER},
        {"C:\\Users\\Public\\", DESTINATION_SYSTEM_FOLDER},
        {"C:\\users\\Default", DESTINATION_SYSTEM_FOLDER},
        // Folders of their own below them, and elsewhere.
        {"C:\\Users\\bob\\MyApps", DESTINATION_OWN_FOLDER},
        {"C:\\Users\\Public\\App", DESTINATION_OWN_FOLDER},
        {"C:\\Program Files\\Vendor", DESTINATION_OWN_FOLDER},
        {"C:\\Windows\\App", DESTINATION_OWN_FOLDER},
        {"C:\\ProgramData\\Vendor\\App", DESTINATION_OWN_FOLDER},
        {"D:\\Windows", DESTINATION_OWN_FOLDER},
        {"C:\\Tools", DESTINATION_OWN_FOLDER},
        {"App", DESTINATION_NOT_FULL_PATH},
        {"", DESTINATION_NOT_FULL_PATH},
        {"C:\\a*b", DESTINATION_NOT_FULL_PATH},
    };
    // The count comes from the array, 6 here with the null entry included.
    for (const auto& c : cases)
        EXPECT_EQ(JudgeDestination(c.path, system, sizeof system / sizeof system[0], users), c.verdict) << c.path;
    // Without a users folder only the system folders count.
    EXPECT_EQ(JudgeDestination("C:\\Users\\bob", system, 6, nullptr), DESTINATION_OWN_FOLDER);
    EXPECT_EQ(JudgeDestination("C:\\Windows", nullptr, 0, nullptr), DESTINATION_OWN_FOLDER);
    EXPECT_EQ(JudgeDestination("C:\\", nullptr, 0, nullptr), DESTINATION_ROOT);
}

}  // namespace
