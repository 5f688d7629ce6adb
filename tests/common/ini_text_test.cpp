// An INI file's text as the system reads it: values exactly as they stand, sections and files
// that hold nothing.
#include "common/ini_text.h"

#include <gtest/gtest.h>

#include <string>

// Each row gives the text, the section and key looked up, and what FindIniEntry must report. The
// two found flags are checked apart, so a missing key inside a found section reads differently
// from a missing section. In "the first section and key of a name", K=2 and the second [S] are
// never reached.
TEST(FindIniEntry, FindsTheValueAsItStandsInTheFile)
{
    // A 5000-byte value shows that the entry is not cut to a fixed buffer, since the expected
    // value is the same string.
    const std::string longValue(5000, 'x');
    const struct {
        const char* what;
        std::string text;
        const char* section;
        const char* key;
        bool sectionFound;
        bool keyFound;
        std::string value;
    } cases[] = {
        {"quotes are kept", "[Main]\r\nTitle=\"Old Title\"\r\n", "Main", "Title", true, true, "\"Old Title\""},
        {"no length limit", "[Main]\nLong=" + longValue + "\n", "Main", "Long", true, true, longValue},
        {"names without case and blanks", " [ main ] \n  TITLE  =  a b  \n", "Main", "title", true, true, "a b"},
        {"the first section and key of a name", "[S]\nK=1\nK=2\n[S]\nK=3\n", "S", "K", true, true, "1"},
        {"a later section of the name is not looked into", "[S]\nA=1\n[T]\nK=2\n[S]\nK=3\n", "S", "K", true, false, ""},
        {"a key of another section", "[A]\nK=1\n[B]\nJ=2\n", "B", "K", true, false, ""},
        {"no such section", "[A]\nK=1\n", "B", "K", false, false, ""},
        {"a key without \"=\"", "[A]\nK\n", "A", "K", true, true, ""},
        {"an empty value", "[A]\nK=\n", "A", "K", true, true, ""},
        {"\"=\" in the value", "[A]\nK=a=b\n", "A", "K", true, true, "a=b"},
        {"\"=\" in the section", "[a=b]\nK=1\n", "a=b", "K", true, true, "1"},
        {"the last line without its line feed", "[A]\nK=end", "A", "K", true, true, "end"},
        {"entries before any section belong to none", "K=0\n[A]\nK=1\n", "A", "K", true, true, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The text is passed as a pointer and a length, not as a NUL-terminated string, so the end
        // of the buffer alone must close "the last line without its line feed".
        const IniEntry entry = FindIniEntry(c.text.data(), c.text.size(), c.section, c.key);
        EXPECT_EQ(c.sectionFound, entry.sectionFound);
        EXPECT_EQ(c.keyFound, entry.keyFound);
        // The value is compared only when the key is found, so nothing depends on what value holds
        // otherwise.
        if (entry.keyFound)
            EXPECT_EQ(c.value, std::string(entry.value, entry.valueLength));
    }
}

// Blank and whitespace-only lines leave a section empty, but a ";" comment line counts as content.
// The header lookup ignores case ("a" finds "[A]"), and B's key does not count for A. Empty text
// has no sections.
TEST(GetIniSectionState, TellsAnEmptySectionFromOneThatHoldsSomething)
{
    const struct {
        std::string text;
        const char* section;
        IniSectionState state;
    } cases[] = {
        {"[A]\n\n[B]\nK=1\n", "A", INI_SECTION_EMPTY},
        {"[A]\r\n", "a", INI_SECTION_EMPTY},
        {"[A]\n  \t\n", "A", INI_SECTION_EMPTY},
        {"[A]\n;a comment\n", "A", INI_SECTION_HOLDS},
        {"[B]\n[A]\nK=1\n", "A", INI_SECTION_HOLDS},
        {"[B]\nK=1\n", "A", INI_SECTION_MISSING},
        {"", "A", INI_SECTION_MISSING},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.state, GetIniSectionState(c.text.data(), c.text.size(), c.section));
    }
}

// A lone ";" is enough to make text non-blank, which agrees with a comment line counting as
// content above. IsUtf16IniText takes a length, so the NUL inside the four-byte text is counted.
TEST(IniTextIsBlank, OnlyBlanksAndLineEnds)
{
    EXPECT_TRUE(IniTextIsBlank("", 0));
    EXPECT_TRUE(IniTextIsBlank(" \r\n\t\n", 5));
    EXPECT_FALSE(IniTextIsBlank("\n[A]\n", 5));
    EXPECT_FALSE(IniTextIsBlank(";\n", 2));
    EXPECT_TRUE(IsUtf16IniText("\xFF\xFE[\0", 4));
    EXPECT_FALSE(IsUtf16IniText("[A]", 3));
}
