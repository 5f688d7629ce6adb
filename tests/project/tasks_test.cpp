// Optional tasks: their declarations, the marks on action lines and the choice applied to the
// project's text.
#include "project/tasks.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

// Each declaration line goes through SplitTaskLine, which fills TaskDeclaration with name, textKey
// and checked. The cases fix its rules. Blanks around the three comma-separated fields are
// trimmed. Only "TRUE" in capitals makes a task start checked, so "true" gives false. A name
// holding a space or braces is refused. A line with two fields or an empty key is also refused.
TEST(Tasks, DeclarationsNameATaskATextAndWhetherItStartsChecked)
{
    const struct {
        const char* line;
        bool split;
        const char* name;
        const char* key;
        bool checked;
    } cases[] = {
        {"desktopicon, TASK_DESKTOP_ICON, TRUE", true, "desktopicon", "TASK_DESKTOP_ICON", true},
        {"assoc ,TASK_ASSOC , FALSE  ", true, "assoc", "TASK_ASSOC", false},
        {"assoc, TASK_ASSOC, true", true, "assoc", "TASK_ASSOC", false},
        {"add-path_2, T, TRUE", true, "add-path_2", "T", true},
        {"desktop icon, T, TRUE", false},
        {"{x}, T, TRUE", false},
        {"x, T", false},
        {"x, , TRUE", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // SplitTaskLine takes a writable char*, so each literal is copied into a string first.
        // That string stays alive until task's fields have been compared.
        std::string line = c.line;
        TaskDeclaration task = {};
        ASSERT_EQ(c.split, SplitTaskLine(&line[0], &task));
        // For a refused line only the false return is checked; task's fields are not examined.
        if (!c.split)
            continue;
        EXPECT_STREQ(c.name, task.name);
        EXPECT_STREQ(c.key, task.textKey);
        EXPECT_EQ(c.checked, task.checked);
    }
}

TEST(Tasks, AMarkIsATaskNameInBracesAtTheStartOfTheLine)
{
    // TaskMark returns the offset where the line's text after the mark begins, or 0 when there is
    // no mark. The offset counts the closing brace and every blank after it. For "{desktop}\t  x"
    // that is 9 for "{desktop}" plus 3 for the tab and two spaces, giving 12. A mark must open the
    // line, name something, hold no blank or line end, and close.
    const struct {
        const char* line;
        size_t mark;
        const char* name;
    } cases[] = {
        {"{desktop} %COMMONDESKTOP%a.lnk", 10, "desktop"},
        {"{desktop}\t  x", 12, "desktop"},
        {"{d}x", 3, "d"},
        {" {desktop} x", 0, nullptr},
        {"{} x", 0, nullptr},
        {"{desk top} x", 0, nullptr},
        {"{desktop x", 0, nullptr},
        {"{desktop\n} x", 0, nullptr},
        {"x {desktop}", 0, nullptr},
    };
    for (const auto& c : cases) {
        const char* name = nullptr;
        size_t length = 0;
        EXPECT_EQ(c.mark, TaskMark(c.line, &name, &length)) << c.line;
        // name and length describe a span that is not terminated, so the name is built from its
        // length.
        if (c.name)
            EXPECT_EQ(std::string(c.name), std::string(name, length)) << c.line;
    }
}

// TaskListHolds takes the name with its length. It trims blanks around the comma-separated entries
// and compares ignoring case. An entry must match whole, so "assocx" does not hold "assoc". Empty
// entries match nothing.
TEST(Tasks, ListsNameTasksWithoutRegardToCase)
{
    EXPECT_TRUE(TaskListHolds("desktop,assoc", "assoc", 5));
    EXPECT_TRUE(TaskListHolds(" Desktop , ASSOC ", "assoc", 5));
    EXPECT_TRUE(TaskListHolds("assoc", "ASSOC", 5));
    EXPECT_FALSE(TaskListHolds("assocx,desk", "assoc", 5));
    EXPECT_FALSE(TaskListHolds("", "assoc", 5));
    EXPECT_FALSE(TaskListHolds(",,", "assoc", 5));
}

// ApplyTaskChoice keeps a line marked with a declared, chosen task and strips its mark and the
// blanks after it. It drops a line marked with a declared task that was not chosen, together with
// its line end. Mark names are compared ignoring case, so "{DESKTOP}" follows desktop. A mark
// naming an undeclared task, like "{other}", stays as plain text.
TEST(Tasks, TheChoiceKeepsChosenLinesWithoutTheirMarkAndDropsTheOthers)
{
    const std::string text = "RVX40\r\n[Tasks]\r\ndesktop, T_D, TRUE\r\nassoc, T_A, FALSE\r\n[Files]\r\n"
                             "a, %MAINDIR%a\r\n{desktop} b, %MAINDIR%b\r\n{assoc}c, %MAINDIR%c\r\n"
                             "{other} d, %MAINDIR%d\r\n{DESKTOP} e, %MAINDIR%e";
    const struct {
        const char* chosen;
        const char* result;
    } cases[] = {
        {"desktop", "RVX40\r\n[Tasks]\r\ndesktop, T_D, TRUE\r\nassoc, T_A, FALSE\r\n[Files]\r\n"
                    "a, %MAINDIR%a\r\nb, %MAINDIR%b\r\n{other} d, %MAINDIR%d\r\ne, %MAINDIR%e"},
        {"assoc", "RVX40\r\n[Tasks]\r\ndesktop, T_D, TRUE\r\nassoc, T_A, FALSE\r\n[Files]\r\n"
                  "a, %MAINDIR%a\r\nc, %MAINDIR%c\r\n{other} d, %MAINDIR%d\r\n"},
        {"", "RVX40\r\n[Tasks]\r\ndesktop, T_D, TRUE\r\nassoc, T_A, FALSE\r\n[Files]\r\n"
             "a, %MAINDIR%a\r\n{other} d, %MAINDIR%d\r\n"},
    };
    for (const auto& c : cases) {
        std::string buffer = text;
        // The choice is applied in place and the new length is returned. Dropping the last line,
        // "e", leaves the text ending in the "d" line's "\r\n".
        const size_t size = ApplyTaskChoice(&buffer[0], buffer.size(), "desktop,assoc", c.chosen);
        EXPECT_EQ(std::string(c.result), buffer.substr(0, size)) << c.chosen;
        // The shortened text is terminated at the returned size, so it also reads as a C string.
        EXPECT_EQ('\0', buffer.c_str()[size]);
    }
    // Without declared tasks nothing is a mark: an older project reads as it always did.
    std::string buffer = text;
    EXPECT_EQ(text.size(), ApplyTaskChoice(&buffer[0], buffer.size(), "", ""));
    EXPECT_EQ(text, buffer);
}

TEST(Tasks, TheRecordedChoiceNamesEachDeclaredTaskChosenOrNot)
{
    const struct {
        const char* recorded;
        const char* name;
        bool named;
        bool chosen;
    } cases[] = {
        {"desktop,!assoc", "desktop", true, true},
        {"desktop,!assoc", "assoc", true, false},
        {"desktop,!assoc", "ASSOC", true, false},
        {" !Desktop , assoc", "desktop", true, false},
        {"desktop,!assoc", "path", false, false},
        {"!desktopx", "desktop", false, false},
        {"", "desktop", false, false},
        {"!,desktop", "desktop", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.recorded) + " / " + c.name);
        // chosen starts opposite to the expected value, so an output left unwritten fails the
        // check.
        bool chosen = !c.chosen;
        EXPECT_EQ(c.named, RecordedTaskChoice(c.recorded, c.name, strlen(c.name), &chosen));
        if (c.named)
            EXPECT_EQ(c.chosen, chosen);
    }
}
