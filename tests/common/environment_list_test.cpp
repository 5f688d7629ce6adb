// Entries of list-valued environment variables: added once, taken out exactly, the others left
// as they are.
#include "common/environment_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Matching is per whole ';'-separated entry, ignoring case and one final backslash on either side.
// Variables such as %SystemRoot% are compared as text, not expanded. An entry that itself contains
// ';' never matches, and an empty entry is found between ";;".
TEST(EnvironmentList, AnEntryIsFoundWithoutRegardToCaseOrAFinalBackslash)
{
    const struct {
        const char* list;
        const char* entry;
        bool holds;
    } cases[] = {
        {"C:\\Windows;C:\\Tools", "C:\\Tools", true},   {"C:\\Windows;C:\\Tools", "c:\\tools\\", true},
        {"C:\\Windows;C:\\Tools\\", "C:\\Tools", true}, {"C:\\Windows;C:\\Tools", "C:\\Tool", false},
        {"C:\\Windows;C:\\Tools", "C:\\Windows;C:\\Tools", false}, {"", "C:\\Tools", false},
        {"%SystemRoot%\\bin;;x", "%SYSTEMROOT%\\BIN", true}, {"a;;b", "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.holds, ListHoldsEntry(c.list, c.entry)) << c.list << " / " << c.entry;
}

// A stray separator at the end where the entry joins is reused rather than doubled: "C:\\Windows;"
// gives "C:\\Windows;C:\\App". Empty entries inside the list, such as ";;", are kept.
TEST(EnvironmentList, AddedAtTheEndOrTheStartWithOneSeparator)
{
    const struct {
        const char* list;
        bool prepend;
        const char* result;
    } cases[] = {
        {"", false, "C:\\App"},
        {"", true, "C:\\App"},
        {"C:\\Windows", false, "C:\\Windows;C:\\App"},
        {"C:\\Windows", true, "C:\\App;C:\\Windows"},
        {"C:\\Windows;", false, "C:\\Windows;C:\\App"},
        {";C:\\Windows", true, "C:\\App;C:\\Windows"},
        {"%SystemRoot%;;x", false, "%SystemRoot%;;x;C:\\App"},
    };
    for (const auto& c : cases) {
        // Sized for list, entry, one separator and the terminator: for "C:\\Windows" that is 10 +
        // 6 + 2 = 18, which is exactly "C:\\Windows;C:\\App" plus its null.
        std::vector<char> out(strlen(c.list) + strlen("C:\\App") + 2);
        AddListEntry(c.list, "C:\\App", c.prepend, out.data());
        EXPECT_EQ(std::string(c.result), out.data()) << c.list << " " << c.prepend;
    }
}

// The list is edited in place and the result says whether anything went. Only the first match is
// removed, so a duplicate keeps one copy, and one neighbouring separator goes with it:
// "a;;C:\\App;;b" becomes "a;;;b". "C:\\Apps" is a different entry.
TEST(EnvironmentList, RemovalTakesOutTheOneEntryAndItsSeparator)
{
    const struct {
        const char* list;
        const char* result;  // null: nothing taken out
    } cases[] = {
        {"C:\\App", ""},
        {"C:\\Windows;C:\\App", "C:\\Windows"},
        {"C:\\App;C:\\Windows", "C:\\Windows"},
        {"C:\\Windows;c:\\app\\;C:\\Later", "C:\\Windows;C:\\Later"},
        {"a;;C:\\App;;b", "a;;;b"},
        {"C:\\App;C:\\App", "C:\\App"},
        {"C:\\Windows;C:\\Apps", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        std::string list = c.list;
        EXPECT_EQ(c.result != nullptr, RemoveListEntry(list.data(), "C:\\App")) << c.list;
        // When nothing is removed the text must be left untouched, so the expected value falls
        // back to the input.
        EXPECT_EQ(std::string(c.result ? c.result : c.list), list.c_str()) << c.list;
    }
}
