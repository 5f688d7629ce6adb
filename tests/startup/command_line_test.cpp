#include "startup/command_line.h"

#include <gtest/gtest.h>

#include <string>

TEST(FindSwitchArgument, TakesEverythingAfterOneBlank)
{
    struct Case {
        const char* commandLine;
        const char* expected;  // null: switch absent
    } cases[] = {
        {"-originalsourcedirlocation D:\\My Setup", "D:\\My Setup"},
        {"x -originalsourcedirlocation  two blanks", " two blanks"},
        {"-originalsourcedirlocation", ""},
        {"-ORIGINALSOURCEDIRLOCATION D:\\", nullptr},
        {"", nullptr},
        {"-joinsplitparts C:\\a", nullptr},
    };
    for (const Case& c : cases) {
        const char* found = FindSwitchArgument(c.commandLine, kOriginalSourceDirSwitch);
        if (!c.expected)
            EXPECT_EQ(found, nullptr) << c.commandLine;
        else
            EXPECT_EQ(std::string(found ? found : "<null>"), c.expected) << c.commandLine;
    }
    EXPECT_EQ(FindSwitchArgument(nullptr, kJoinSplitPartsSwitch), nullptr);
}
