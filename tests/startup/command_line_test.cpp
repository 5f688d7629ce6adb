/*
 * These tests cover how the installer reads and rebuilds its command line. ArgumentsOffset skips
 * the program name. FindSwitchArgument reads the program's own "-" switches, and ParseUserSwitches
 * fills UserSwitches from the user's "/" switches. BuildChainCommandLine writes a line for the
 * next program, and BuildElevatedCopyArguments writes one for an elevated copy. Each built line is
 * parsed again to show that the kept switches and the program's own argument come back unchanged.
 * Two rules run through them: "/D=" takes the rest of the line, and a program switch takes
 * everything up to "/D=".
 */
#include "startup/command_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// ArgumentsOffset returns the byte offset where the arguments start. The name ends at the first
// blank outside quotes. A quote switches quoting on or off anywhere in the name, so the name can
// run on past a closing quote, and an unclosed quote takes the whole line. Every control character
// counts as a blank; bytes above ASCII never do. The blanks after the name are skipped.
TEST(ArgumentsOffset, SkipsTheProgramNameAndTheBlanksAfterIt)
{
    struct Case {
        const char* commandLine;
        const char* arguments;
    } cases[] = {
        {"\"C:\\Program Files\\setup.exe\" /S", "/S"},
        {"setup.exe /S /D=C:\\My App", "/S /D=C:\\My App"},
        {"setup.exe", ""},
        {"\"C:\\My Files\\setup.exe\"", ""},
        {"\"C:\\My Files\\setup.exe\"   ", ""},
        {"", ""},
        {"setup.exe \t  /S  ", "/S  "},                // the blanks after the arguments are theirs
        {"setup.exe\t/S", "/S"},
        {"setup.exe\r\n/S", "/S"},                     // every control character is a blank
        {"C:\\a\"b c\"d\\setup.exe /S", "/S"},         // quotes inside the name
        {"\"C:\\a b\\setup.exe\"/S x", "x"},           // the name runs on after its quotes
        {"\"C:\\a b\\setup.exe /S", ""},               // a quote never closed
        {" setup.exe /S", "setup.exe /S"},             // a leading blank: an empty name
        {"C:\\Jos\xE9\\setup.exe /S", "/S"},           // Latin-1 letters belong to the name
        {"C:\\\x83\x5C\x83\x74\\setup.exe /S", "/S"},  // and so do double-byte characters
        {"setup.exe \xC4pfel", "\xC4pfel"},            // and may start the arguments
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.commandLine + ArgumentsOffset(c.commandLine), c.arguments) << c.commandLine;
}

// FindSwitchArgument matches the switch with its exact case, at any position. It returns
// everything after the single blank that follows it, so a second blank stays in the value. A
// switch at the very end gives "", and a null line gives null.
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

// /S is set only by "/S" or "/s" standing as a whole word; "/SILENT", "/Sx" and "x/S" do not
// count. "/D=" must start a word and takes the rest of the line, trailing blanks trimmed, so
// "/D=C:\a /S" leaves silent false. lengthBeforeDestination covers the line up to "/D=" with
// trailing blanks trimmed: "  /S  " gives "  /S". A /LOG= value ends at a blank, or spans blanks
// inside quotes, which are removed; an unclosed quote takes the rest.
TEST(ParseUserSwitches, ReadsSilentLogAndDestination)
{
    struct Case {
        const char* commandLine;
        bool silent;
        const char* logFile;      // null: no /LOG=
        const char* destination;  // null: no /D=
        const char* beforeDestination;
    } cases[] = {
        {"", false, nullptr, nullptr, ""},
        {"/S", true, nullptr, nullptr, "/S"},
        {"/s", true, nullptr, nullptr, "/s"},
        {"  /S  ", true, nullptr, nullptr, "  /S"},
        {"/SILENT /Sx x/S a/S", false, nullptr, nullptr, "/SILENT /Sx x/S a/S"},
        {"/S /D=C:\\Program Files\\My App", true, nullptr, "C:\\Program Files\\My App", "/S"},
        {"/d=C:\\x  ", false, nullptr, "C:\\x", ""},
        {"/D=", false, nullptr, "", ""},
        {"/D=C:\\a /S", false, nullptr, "C:\\a /S", ""},
        {"x/D=C:\\a", false, nullptr, nullptr, "x/D=C:\\a"},
        {"/LOG=C:\\setup.log /S", true, "C:\\setup.log", nullptr, "/LOG=C:\\setup.log /S"},
        {"/log=\"C:\\my logs\\a.log\" /S", true, "C:\\my logs\\a.log", nullptr,
         "/log=\"C:\\my logs\\a.log\" /S"},
        {"/LOG=\"C:\\a /S b.log\"", false, "C:\\a /S b.log", nullptr, "/LOG=\"C:\\a /S b.log\""},
        {"/LOG=\"C:\\unclosed /S", false, "C:\\unclosed /S", nullptr, "/LOG=\"C:\\unclosed /S"},
        {"/LOG= /S", true, "", nullptr, "/LOG= /S"},
        {"/S /LOG=a.log /D=D:\\", true, "a.log", "D:\\", "/S /LOG=a.log"},
        // The program's own switches come after the user's; their arguments are not searched.
        {"/S -joinsplitparts C:\\My /S folder\\setup", true, nullptr, nullptr,
         "/S -joinsplitparts C:\\My /S folder\\setup"},
        {"-originalsourcedirlocation C:\\x /LOG=y /S /D=C:\\dest", false, nullptr, "C:\\dest",
         "-originalsourcedirlocation C:\\x /LOG=y /S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        UserSwitches switches;
        ASSERT_TRUE(ParseUserSwitches(c.commandLine, &switches));
        EXPECT_EQ(switches.silent, c.silent);
        EXPECT_EQ(switches.hasLogFile, c.logFile != nullptr);
        if (c.logFile)
            EXPECT_STREQ(switches.logFile, c.logFile);
        EXPECT_EQ(switches.hasDestination, c.destination != nullptr);
        if (c.destination)
            EXPECT_STREQ(switches.destination, c.destination);
        EXPECT_EQ(std::string(c.commandLine, switches.lengthBeforeDestination), c.beforeDestination);
    }
}

// /NCRC sets skipArchiveCheck only as a whole word of its own. Inside a /D= value or a quoted
// /LOG= value it is not read.
TEST(ParseUserSwitches, NcrcSkipsTheArchiveCheck)
{
    const struct {
        const char* commandLine;
        bool skip;
    } cases[] = {
        {"/NCRC", true},
        {"/S /ncrc /D=C:\\x", true},
        {"/NCRCX /xNCRC", false},
        {"/D=C:\\a /NCRC", false},  // part of the destination
        {"/LOG=\"C:\\a /NCRC b.log\"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        UserSwitches switches;
        ASSERT_TRUE(ParseUserSwitches(c.commandLine, &switches));
        EXPECT_EQ(switches.skipArchiveCheck, c.skip);
    }
}

// /ALLUSERS and /CURRENTUSER each set their own flag, and both can be set at once. Parsing does
// not choose between them; the flags report what was written.
TEST(ParseUserSwitches, AllUsersAndCurrentUserChooseTheScope)
{
    const struct {
        const char* commandLine;
        bool allUsers;
        bool currentUser;
    } cases[] = {
        {"/ALLUSERS", true, false},
        {"/S /currentuser /LOG=a.log", false, true},
        {"/AllUsers /CurrentUser", true, true},
        {"/ALLUSERSX /xCURRENTUSER /ALLUSER", false, false},
        {"/D=C:\\a /ALLUSERS", false, false},  // part of the destination
        {"/LOG=\"C:\\a /CURRENTUSER b.log\"", false, false},
        {"-originalsourcedirlocation D:\\ /ALLUSERS", false, false},  // the program's own argument
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        UserSwitches switches;
        ASSERT_TRUE(ParseUserSwitches(c.commandLine, &switches));
        EXPECT_EQ(switches.allUsers, c.allUsers);
        EXPECT_EQ(switches.currentUser, c.currentUser);
    }
}

// /TASKS= takes the names up to the next blank. An empty value still sets hasTasks, and tasks
// reads "" both then and when the switch is absent.
TEST(ParseUserSwitches, TasksAreTheNamesUpToTheNextBlank)
{
    const struct {
        const char* commandLine;
        bool hasTasks;
        const char* tasks;
    } cases[] = {
        {"/S /TASKS=desktop,assoc /LOG=a.log", true, "desktop,assoc"},
        {"/tasks=", true, ""},
        {"/TASKS= /S", true, ""},
        {"/S", false, ""},
        {"/D=C:\\a /TASKS=x", false, ""},  // part of the destination
        {"/TASKSX=a", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        UserSwitches switches;
        ASSERT_TRUE(ParseUserSwitches(c.commandLine, &switches));
        EXPECT_EQ(c.hasTasks, switches.hasTasks);
        EXPECT_STREQ(c.tasks, switches.tasks);
    }
}

// /LANG= takes any word, such as a tag or a number, up to the next blank. An empty value sets
// hasLanguage, and "/LANGUAGE=" is not the switch.
TEST(ParseUserSwitches, TheLanguageIsTheWordAfterLang)
{
    const struct {
        const char* commandLine;
        bool hasLanguage;
        const char* language;
    } cases[] = {
        {"/S /LANG=ja /LOG=a.log", true, "ja"},
        {"/lang=pt-BR", true, "pt-BR"},
        {"/LANG=1041 /S", true, "1041"},
        {"/LANG= /S", true, ""},
        {"/S", false, ""},
        {"/D=C:\\a /LANG=de", false, ""},  // part of the destination
        {"/LANGUAGE=de", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        UserSwitches switches;
        ASSERT_TRUE(ParseUserSwitches(c.commandLine, &switches));
        EXPECT_EQ(c.hasLanguage, switches.hasLanguage);
        EXPECT_STREQ(c.language, switches.language);
    }
}

// FindSwitchArgument takes the rest of its line. Searching only the part before
// lengthBeforeDestination keeps " /D=C:\Target Folder" out of the program's argument.
TEST(ParseUserSwitches, TheProgramsOwnSwitchesStopBeforeTheDestination)
{
    UserSwitches switches;
    const std::string line = "/S -originalsourcedirlocation D:\\My Setup /D=C:\\Target Folder";
    ASSERT_TRUE(ParseUserSwitches(line.c_str(), &switches));
    const std::string own = line.substr(0, switches.lengthBeforeDestination);
    EXPECT_EQ(std::string(FindSwitchArgument(own.c_str(), kOriginalSourceDirSwitch)), "D:\\My Setup");
    EXPECT_STREQ(switches.destination, "C:\\Target Folder");
}

// kSwitchValueSize counts the terminator, so a value of kSwitchValueSize - 1 characters fits and
// one more makes ParseUserSwitches return false.
TEST(ParseUserSwitches, RefusesValuesThatDoNotFit)
{
    const std::string longest(kSwitchValueSize - 1, 'a');
    struct Case {
        std::string commandLine;
        bool fits;
    } cases[] = {
        {"/D=" + longest, true},
        {"/D=" + longest + "b", false},
        {"/LOG=" + longest + " /S", true},
        {"/LOG=" + longest + "b /S", false},
    };
    for (const Case& c : cases) {
        UserSwitches switches;
        EXPECT_EQ(ParseUserSwitches(c.commandLine.c_str(), &switches), c.fits) << c.commandLine.size();
        // Whether or not it fit, the stored value is kSwitchValueSize - 1 characters long, so a
        // refused value is held cut off rather than emptied.
        EXPECT_EQ(std::strlen(switches.hasDestination ? switches.destination : switches.logFile),
                  kSwitchValueSize - 1);
    }
    UserSwitches none;
    // A null command line parses successfully and sets no switch.
    EXPECT_TRUE(ParseUserSwitches(nullptr, &none));
    EXPECT_FALSE(none.silent || none.hasLogFile || none.hasDestination);
}

// BuildChainCommandLine quotes the program path, then writes the user's switches in capitals with
// /S first and a /LOG= value always quoted. The program's own switch and its argument follow, and
// "/D=" comes last because both it and the own switch take the rest of the line. An empty "/D=" is
// passed on as written.
TEST(BuildChainCommandLine, PassesTheUsersSwitchesAroundTheProgramsOwn)
{
    struct Case {
        const char* userLine;
        const char* expected;
    } cases[] = {
        {"", "\"C:\\Temp\\EXE1.tmp\" -joinsplitparts D:\\My Setup\\setup"},
        {"/s", "\"C:\\Temp\\EXE1.tmp\" /S -joinsplitparts D:\\My Setup\\setup"},
        {"/LOG=C:\\a.log /S /D=C:\\Program Files\\App",
         "\"C:\\Temp\\EXE1.tmp\" /S /LOG=\"C:\\a.log\" -joinsplitparts D:\\My Setup\\setup /D=C:\\Program Files\\App"},
        {"/ncrc /S", "\"C:\\Temp\\EXE1.tmp\" /S /NCRC -joinsplitparts D:\\My Setup\\setup"},
        {"/D=", "\"C:\\Temp\\EXE1.tmp\" -joinsplitparts D:\\My Setup\\setup /D="},
        {"/currentuser /S", "\"C:\\Temp\\EXE1.tmp\" /S /CURRENTUSER -joinsplitparts D:\\My Setup\\setup"},
        {"/ALLUSERS", "\"C:\\Temp\\EXE1.tmp\" /ALLUSERS -joinsplitparts D:\\My Setup\\setup"},
        {"/TASKS=a,b /S", "\"C:\\Temp\\EXE1.tmp\" /S /TASKS=a,b -joinsplitparts D:\\My Setup\\setup"},
        {"/LANG=ja /S", "\"C:\\Temp\\EXE1.tmp\" /S /LANG=ja -joinsplitparts D:\\My Setup\\setup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userLine);
        UserSwitches user;
        ASSERT_TRUE(ParseUserSwitches(c.userLine, &user));
        char line[300];
        ASSERT_TRUE(BuildChainCommandLine(line, sizeof line, "C:\\Temp\\EXE1.tmp", kJoinSplitPartsSwitch,
                                          "D:\\My Setup\\setup", user));
        EXPECT_STREQ(line, c.expected);

        // What the next program reads back: the same switches, and its own argument whole.
        UserSwitches passed;
        // The built line is read back as the next program will read it; every parsed field must
        // match the user's.
        ASSERT_TRUE(ParseUserSwitches(line, &passed));
        EXPECT_EQ(passed.silent, user.silent);
        EXPECT_EQ(passed.skipArchiveCheck, user.skipArchiveCheck);
        EXPECT_EQ(passed.allUsers, user.allUsers);
        EXPECT_EQ(passed.currentUser, user.currentUser);
        EXPECT_EQ(passed.hasTasks, user.hasTasks);
        EXPECT_STREQ(passed.tasks, user.tasks);
        EXPECT_EQ(passed.hasLanguage, user.hasLanguage);
        EXPECT_STREQ(passed.language, user.language);
        EXPECT_EQ(passed.hasLogFile, user.hasLogFile);
        EXPECT_STREQ(passed.logFile, user.logFile);
        EXPECT_EQ(passed.hasDestination, user.hasDestination);
        EXPECT_STREQ(passed.destination, user.destination);
        // The own switch's argument is searched only before "/D=". Its value, which contains a
        // blank, comes back whole.
        const std::string own(line, passed.lengthBeforeDestination);
        EXPECT_STREQ(FindSwitchArgument(own.c_str(), kJoinSplitPartsSwitch), "D:\\My Setup\\setup");
    }
}

// An elevated chain hands the starter's pipe on before the program's own switch, which still
// takes the rest of the line; the pipe's handle ends at its blank.
TEST(BuildChainCommandLine, HandsTheStartersPipeOnBeforeTheProgramsOwnSwitch)
{
    // "-starterpipe 1234" goes before the program's own switch, so the own switch still takes the
    // rest of the line up to "/D=".
    const struct {
        const char* userLine;
        const char* expected;
    } cases[] = {
        {"", "\"C:\\Temp\\EXE1.tmp\" -starterpipe 1234 -joinsplitparts D:\\My Setup\\setup"},
        {"/S /ALLUSERS /D=C:\\Program Files\\App",
         "\"C:\\Temp\\EXE1.tmp\" /S /ALLUSERS -starterpipe 1234 -joinsplitparts D:\\My Setup\\setup "
         "/D=C:\\Program Files\\App"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userLine);
        UserSwitches user;
        ASSERT_TRUE(ParseUserSwitches(c.userLine, &user));
        char line[300];
        ASSERT_TRUE(BuildChainCommandLine(line, sizeof line, "C:\\Temp\\EXE1.tmp", kJoinSplitPartsSwitch,
                                          "D:\\My Setup\\setup", user, "1234"));
        EXPECT_STREQ(line, c.expected);
        UserSwitches passed;
        ASSERT_TRUE(ParseUserSwitches(line, &passed));
        EXPECT_EQ(passed.allUsers, user.allUsers);
        EXPECT_STREQ(passed.destination, user.destination);
        const std::string own(line, passed.lengthBeforeDestination);
        EXPECT_STREQ(FindSwitchArgument(own.c_str(), kJoinSplitPartsSwitch), "D:\\My Setup\\setup");
        // FindSwitchArgument gives the pipe's handle together with the rest of the line, so only
        // "1234" and the blank after it are compared.
        EXPECT_EQ(0, strncmp(FindSwitchArgument(own.c_str(), kStarterPipeSwitch), "1234 ", 5));
    }
}

TEST(BuildChainCommandLine, RefusesALineThatDoesNotFit)
{
    UserSwitches user;
    ASSERT_TRUE(ParseUserSwitches("/S /D=C:\\x", &user));
    const std::string expected = "\"p\" /S -originalsourcedirlocation D:\\ /D=C:\\x";
    // The buffer is prefilled with '#', so a write that left it unterminated or partly filled
    // would show.
    std::vector<char> line(expected.size() + 1, '#');
    EXPECT_TRUE(BuildChainCommandLine(line.data(), line.size(), "p", kOriginalSourceDirSwitch, "D:\\", user));
    EXPECT_EQ(std::string(line.data()), expected);
    // With one byte too few the build fails and leaves an empty string, not a partial line.
    EXPECT_FALSE(BuildChainCommandLine(line.data(), line.size() - 1, "p", kOriginalSourceDirSwitch, "D:\\", user));
    EXPECT_STREQ(line.data(), "");
}

// BuildElevatedCopyArguments writes no program path. It keeps /S, /ALLUSERS, /CURRENTUSER, /LANG=
// and "/D=", and drops /NCRC, /LOG= and the program's own switches. It adds "-starterpipe" with
// the handle before "/D=", which stays last.
TEST(BuildElevatedCopyArguments, PassesOnlyTheAllowedSwitchesAndTheStartersPipe)
{
    struct Case {
        const char* userLine;
        const char* expected;
    } cases[] = {
        {"", "-starterpipe 412"},
        {"/s /NCRC", "/S -starterpipe 412"},
        {"/LOG=\"C:\\My Logs\\a.log\" /S /D=C:\\Program Files\\App", "/S -starterpipe 412 /D=C:\\Program Files\\App"},
        {"/currentuser -originalsourcedirlocation C:\\Users\\u\\Downloads",
         "/CURRENTUSER -starterpipe 412"},
        {"/ALLUSERS /S -joinsplitparts C:\\x /D=C:\\App", "/S /ALLUSERS -starterpipe 412 /D=C:\\App"},
        {"/LANG=pt-BR /S", "/S /LANG=pt-BR -starterpipe 412"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userLine);
        UserSwitches user;
        ASSERT_TRUE(ParseUserSwitches(c.userLine, &user));
        char line[300];
        ASSERT_TRUE(BuildElevatedCopyArguments(line, sizeof line, "412", user));
        EXPECT_STREQ(line, c.expected);

        // What the copy reads back: the kept switches, and the pipe's handle.
        UserSwitches passed;
        ASSERT_TRUE(ParseUserSwitches(line, &passed));
        EXPECT_EQ(passed.silent, user.silent);
        // The elevated copy never receives /NCRC or /LOG=, whatever the user gave.
        EXPECT_FALSE(passed.skipArchiveCheck);
        EXPECT_FALSE(passed.hasLogFile);
        EXPECT_EQ(passed.allUsers, user.allUsers);
        EXPECT_EQ(passed.currentUser, user.currentUser);
        EXPECT_STREQ(passed.language, user.language);
        EXPECT_STREQ(passed.destination, user.destination);
        const std::string own(line, passed.lengthBeforeDestination);
        EXPECT_STREQ(FindSwitchArgument(own.c_str(), kStarterPipeSwitch), "412");
        EXPECT_EQ(FindSwitchArgument(own.c_str(), kOriginalSourceDirSwitch), nullptr);
        EXPECT_EQ(FindSwitchArgument(own.c_str(), kJoinSplitPartsSwitch), nullptr);
    }
}

TEST(BuildElevatedCopyArguments, RefusesArgumentsThatDoNotFit)
{
    UserSwitches user;
    ASSERT_TRUE(ParseUserSwitches("/S /D=C:\\x", &user));
    const std::string expected = "/S -starterpipe 7 /D=C:\\x";
    std::vector<char> line(expected.size() + 1, '#');
    EXPECT_TRUE(BuildElevatedCopyArguments(line.data(), line.size(), "7", user));
    EXPECT_EQ(std::string(line.data()), expected);
    // With one byte too few it fails and leaves an empty string, by the same rule as
    // BuildChainCommandLine.
    EXPECT_FALSE(BuildElevatedCopyArguments(line.data(), line.size() - 1, "7", user));
    EXPECT_STREQ(line.data(), "");
}

// KeepStarterSwitches clears skipArchiveCheck and the log, emptying logFile. Every other parsed
// switch stays as it was.
TEST(KeepStarterSwitches, DropsTheLogAndTheSkippedCheck)
{
    UserSwitches user;
    ASSERT_TRUE(ParseUserSwitches("/S /NCRC /ALLUSERS /CURRENTUSER /LOG=C:\\a.log /D=C:\\App", &user));
    KeepStarterSwitches(&user);
    EXPECT_TRUE(user.silent && user.allUsers && user.currentUser && user.hasDestination);
    EXPECT_FALSE(user.skipArchiveCheck || user.hasLogFile);
    EXPECT_STREQ(user.logFile, "");
    EXPECT_STREQ(user.destination, "C:\\App");
}
