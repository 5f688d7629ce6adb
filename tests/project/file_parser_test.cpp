// The project file's reading rules, one table per lookup, plus a comparison against a plain
// rescanning reader on generated files to show the index changes no result.
#include "project/file_parser.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// LoadText returns 1 on success. The size is passed explicitly, yet an embedded NUL still ends the
// text, as TextEndsAtTheFirstNul shows.
bool LoadString(CFileParser& parser, const std::string& text)
{
    return parser.LoadText(text.data(), static_cast<unsigned int>(text.size())) == 1;
}

// Only an exact, case-sensitive "RVX40" at the very start loads, optionally after one UTF-8 mark.
// The rest of that line is ignored, and the signature alone with no line end also loads. A second
// mark, a leading space, "RVX4" or "RVX41" fail.
TEST(FileParserLoad, AcceptsOnlyTextsStartingWithTheSignature)
{
    struct Case {
        std::string text;
        bool loads;
    } cases[] = {
        {"RVX40", true},
        {"RVX40\r\n[Global]\r\n", true},
        {"RVX40 trailing text on the first line\n", true},
        {"rvx40\n", false},
        {"\xEF\xBB\xBFRVX40\n", true},  // UTF-8 with its mark, as the builder writes text beyond ASCII
        {"\xEF\xBB\xBF\xEF\xBB\xBFRVX40\n", false},
        {"", false},
        {"RVX4", false},
        {"RVX41\n", false},
        {" RVX40\n", false},
    };
    for (const Case& c : cases) {
        CFileParser parser;
        EXPECT_EQ(c.loads, LoadString(parser, c.text)) << c.text;
    }
}

// A failed load drops the earlier text. Afterwards GetValue returns 0 and writes nothing, not even
// the default, the line count is 0, and GetSectionHeaderLine gives -1.
TEST(FileParserLoad, FailedLoadLeavesTheParserEmpty)
{
    CFileParser parser;
    ASSERT_TRUE(LoadString(parser, "RVX40\n[Global]\nApplicationName = App\n[Files]\na, b\n"));
    EXPECT_EQ(1, parser.GetLineCount("Files"));
    EXPECT_FALSE(LoadString(parser, "rvx40\n[Files]\na, b\n"));

    char buffer[8] = "keep";
    EXPECT_EQ(0u, parser.GetValue("Global", "ApplicationName", "default", buffer, sizeof(buffer)));
    EXPECT_STREQ("keep", buffer);
    EXPECT_EQ(0, parser.GetLineCount("Files"));
    EXPECT_EQ(0u, parser.GetLine("Files", 0, nullptr, 0));
    EXPECT_EQ(-1, parser.GetSectionHeaderLine("Files"));
}

// The 25 counts the line's 24 characters plus the NUL. Once the file is deleted, Load fails and
// clears the parser, and a null path fails too.
TEST(FileParserLoad, ReadsFilesAndRejectsMissingOnes)
{
    std::string path = testing::TempDir() + "file_parser_test.rvx";
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    fputs("RVX40\r\n[Files]\r\nC:\\a.txt, %MAINDIR%a.txt\r\n", file);
    fclose(file);

    CFileParser parser;
    EXPECT_EQ(1, parser.Load(path.c_str()));
    char line[64];
    EXPECT_EQ(25u, parser.GetLine("Files", 0, line, sizeof(line)));
    EXPECT_STREQ("C:\\a.txt, %MAINDIR%a.txt", line);
    remove(path.c_str());

    EXPECT_EQ(0, parser.Load(path.c_str()));
    EXPECT_EQ(0, parser.GetLineCount("Files"));
    EXPECT_EQ(0, parser.Load(nullptr));
}

// expectedCount is what GetValue returns: the value's length plus one, 0 for a key present with no
// value, or the default's length plus one when the key is missing.
struct ValueCase {
    const char* body;  // follows "RVX40\n"
    const char* section;
    const char* key;
    const char* defaultValue;
    const char* expected;
    unsigned int expectedCount;
};

// Each case is read twice. First into a buffer pre-filled with 'X', to check the NUL-terminated
// text. Then with a null buffer of size 0, which must return the same count.
TEST(FileParserGetValue, ReadsValuesAsTheSetupProgramDoes)
{
    // The value begins after the first "=" and every following space or "=", so "Key = = x" gives
    // "x". Trailing spaces stay and a lone "\r" ends the value. A key followed by a space but no
    // "=" on its line is present and empty, while a key followed directly by a line end gives the
    // default.
    const ValueCase cases[] = {
        {"[G]\nKey = Value\n", "G", "Key", "d", "Value", 6},
        {"[G]\r\nKey = Value\r\n", "G", "Key", "d", "Value", 6},
        {"[G]\nKey = Value  \n", "G", "Key", "d", "Value  ", 8},
        {"[G]\nKey=Value\n", "G", "Key", "d", "Value", 6},
        {"[G]\nKey =Value\n", "G", "Key", "d", "Value", 6},
        {"[G]\nKey==x\n", "G", "Key", "d", "x", 2},
        {"[G]\nKey = = x\n", "G", "Key", "d", "x", 2},
        {"[G]\nKey = a = b\n", "G", "Key", "d", "a = b", 6},
        {"[G]\nKey = Value", "G", "Key", "d", "Value", 6},
        {"[G]\nKey = a\rb\n", "G", "Key", "d", "a", 2},
        // Present without a value: empty and 0, never the default.
        {"[G]\nMetafile = \n", "G", "Metafile", "d", "", 0},
        {"[G]\nMetafile =\r\n", "G", "Metafile", "d", "", 0},
        {"[G]\nMetafile   \nX = 1\n", "G", "Metafile", "d", "", 0},
        {"[G]\nMetafile value\n", "G", "Metafile", "d", "", 0},
        {"[G]\nKey = ", "G", "Key", "d", "", 0},
        // Missing: the default.
        {"[G]\nOther = 1\n", "G", "Metafile", "d", "d", 2},
        {"[G]\nKey = 1\n", "H", "Key", "dflt", "dflt", 5},
        {"[G]\nKey = 1\n", "G", "Key2", "", "", 1},
        // A prefix of a longer key does not match; the later exact key does.
        {"[G]\nDirName = a\nDir = b\n", "G", "Dir", "d", "b", 2},
        {"[G]\nDirName = a\n", "G", "Dir", "d", "d", 2},
        {"[G]\nKey\nOther = 5\n", "G", "Key", "d", "d", 2},
        {"[G]\nMetafile\n", "G", "Metafile", "d", "d", 2},
        // Exact bytes only: indentation, tabs and case hide a key.
        {"[G]\n Key = v\n", "G", "Key", "d", "d", 2},
        {"[G]\nKey\t= v\n", "G", "Key", "d", "d", 2},
        {"[G]\nkey = v\n", "G", "Key", "d", "d", 2},
        {"[g]\nKey = v\n", "G", "Key", "d", "d", 2},
        {"[ G ]\nKey = v\n", "G", "Key", "d", "d", 2},
        // The key region ends at the first "[" after the header line, wherever it stands.
        {"[G]\nA = x[y\nB = 2\n", "G", "B", "d", "d", 2},
        {"[G]\nA = x[y\nB = 2\n", "G", "A", "d", "x[y", 4},
        {"[G]\nA = 1\n[H]\nB = 2\n", "G", "B", "d", "d", 2},
        {"[G]\nA = 1\n[H]\nB = 2\n", "H", "B", "d", "2", 2},
        // The header is the first "[G]" anywhere, even inside an earlier value.
        {"[H]\nNote = see [G]\nKey = early\n[G]\nKey = late\n", "G", "Key", "d", "early", 6},
        {"[H]\nNote = see [G]\n[G]\nKey = late\n", "G", "Key", "d", "d", 2},
        // No line feed after the header: the default.
        {"[G]", "G", "Key", "d", "d", 2},
        {"Key = 1\n[G]", "G", "Key", "d", "d", 2},
        // Keys before the header do not count.
        {"Key = 1\n[G]\nOther = 2\n", "G", "Key", "d", "d", 2},
        // Sections are matched exactly; a name with "]" is found too.
        {"[a]b]\nK = v\n", "a]b", "K", "d", "v", 2},
        {"[]\nK = v\n", "", "K", "d", "v", 2},
        // A null default counts as empty.
        {"[G]\n", "G", "Key", nullptr, "", 1},
    };
    for (const ValueCase& c : cases) {
        CFileParser parser;
        ASSERT_TRUE(LoadString(parser, std::string("RVX40\n") + c.body)) << c.body;
        char buffer[64];
        memset(buffer, 'X', sizeof(buffer));
        EXPECT_EQ(c.expectedCount, parser.GetValue(c.section, c.key, c.defaultValue, buffer, sizeof(buffer)))
            << c.body << " / " << c.key;
        EXPECT_STREQ(c.expected, buffer) << c.body << " / " << c.key;
        EXPECT_EQ(c.expectedCount, parser.GetValue(c.section, c.key, c.defaultValue, nullptr, 0))
            << c.body << " / " << c.key;
    }
}

// With a buffer, the return is what was written, including the NUL: size 3 gives "Va" and 3. Size
// 0 writes nothing and returns the full size, 6 for "Value". A missing key copies the default
// "Hello" by the same rule, and an empty value returns 0 either way.
TEST(FileParserGetValue, CutsToTheBufferAndReportsItsSize)
{
    CFileParser parser;
    ASSERT_TRUE(LoadString(parser, "RVX40\n[G]\nKey = Value\nEmpty = \n"));
    struct Case {
        const char* key;
        unsigned int bufferSize;
        unsigned int expectedCount;
        const char* expected;  // null: buffer untouched
    } cases[] = {
        {"Key", 6, 6, "Value"},
        {"Key", 3, 3, "Va"},
        {"Key", 1, 1, ""},
        {"Key", 0, 6, nullptr},
        {"Missing", 6, 6, "Hello"},
        {"Missing", 3, 3, "He"},
        {"Missing", 0, 6, nullptr},
        {"Empty", 6, 0, ""},
        {"Empty", 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        char buffer[16] = "untouched";
        EXPECT_EQ(c.expectedCount, parser.GetValue("G", c.key, "Hello", buffer, c.bufferSize))
            << c.key << " " << c.bufferSize;
        EXPECT_STREQ(c.expected != nullptr ? c.expected : "untouched", buffer) << c.key << " " << c.bufferSize;
    }
}

// A null section or key, or a parser that never loaded, returns 0 and leaves the buffer unchanged
// instead of writing the default.
TEST(FileParserGetValue, NullArgumentsAndEmptyParserWriteNothing)
{
    char buffer[16] = "untouched";
    CFileParser empty;
    EXPECT_EQ(0u, empty.GetValue("G", "Key", "d", buffer, sizeof(buffer)));
    EXPECT_STREQ("untouched", buffer);

    CFileParser parser;
    ASSERT_TRUE(LoadString(parser, "RVX40\n[G]\nKey = Value\n"));
    EXPECT_EQ(0u, parser.GetValue(nullptr, "Key", "d", buffer, sizeof(buffer)));
    EXPECT_EQ(0u, parser.GetValue("G", nullptr, "d", buffer, sizeof(buffer)));
    EXPECT_STREQ("untouched", buffer);
}

// The table fixes the edges. "1.5" and "1 2" give 1, "-" and ".5" give 0, and trailing spaces are
// ignored. "12a", "0x10", an empty value and a missing key give the default 99. Eleven digits
// clamp to INT_MAX or INT_MIN.
TEST(FileParserGetIntValue, ConvertsOnlyNumericTexts)
{
    struct Case {
        const char* line;
        int expected;
    } cases[] = {
        {"N = 12", 12},       {"N = -4", -4},       {"N = +3", 3},
        {"N = 1.5", 1},       {"N = -", 0},         {"N = 7  ", 7},
        {"N = 1 2", 1},       {"N = .5", 0},        {"N = 12a", 99},
        {"N = 0x10", 99},     {"N = ", 99},         {"Other = 5", 99},
        {"N = 99999999999", INT_MAX},               {"N = -99999999999", INT_MIN},
    };
    for (const Case& c : cases) {
        CFileParser parser;
        ASSERT_TRUE(LoadString(parser, std::string("RVX40\n[G]\n") + c.line + "\n"));
        EXPECT_EQ(c.expected, parser.GetIntValue("G", "N", 99)) << c.line;
    }
    CFileParser empty;
    EXPECT_EQ(99, empty.GetIntValue("G", "N", 99));
}

// lines holds the expected lines in order. An empty vector means the section has no lines or is
// never found.
struct ListCase {
    const char* body;  // follows "RVX40\n"
    const char* section;
    std::vector<std::string> lines;
};

// The list starts at the line after the first "[Files]" anywhere, even mid-line or inside a value,
// and runs to a line starting with "[" or to the end. A "[" later in a line does not stop it.
// Blank, comment-like and indented lines are kept, "a\rtail" contributes only "a", the name is
// case-sensitive, and a second [Files] is never read.
TEST(FileParserLines, ReturnsEveryLineOfAListSection)
{
    const ListCase cases[] = {
        {"[Files]\na\nb\n", "Files", {"a", "b"}},
        {"[Files]\r\na\r\nb\r\n", "Files", {"a", "b"}},
        {"[Files]\na\nlast", "Files", {"a", "last"}},
        {"[Files]\na\n\nb\n[Next]\nc\n", "Files", {"a", "", "b"}},
        {"[Files]\r\n\r\n", "Files", {""}},
        {"[Files]\n;comment\n#too\n", "Files", {";comment", "#too"}},
        {"[Files]\n  spaced  \n", "Files", {"  spaced  "}},
        {"[Files]\nx[y]\n[z\n", "Files", {"x[y]"}},
        {"[Files]\na\rtail\nb\n", "Files", {"a", "b"}},
        {"[Files]", "Files", {}},
        {"[Files]\n", "Files", {}},
        {"[Files]\n[Other]\na\n", "Files", {}},
        {"[Files]\na\n", "files", {}},
        {"[Global]\nNote = see [Files] here\na\n[Files]\nz\n", "Files", {"a"}},
        {"X[Files]Y\nfirst\n", "Files", {"first"}},
        {"[Files]\nkept\n[Files]\nignored\n", "Files", {"kept"}},
        {"[Files]\na\nb\n[Files]\nc\n", "Files", {"a", "b"}},
    };
    for (const ListCase& c : cases) {
        CFileParser parser;
        ASSERT_TRUE(LoadString(parser, std::string("RVX40\n") + c.body)) << c.body;
        ASSERT_EQ(static_cast<int>(c.lines.size()), parser.GetLineCount(c.section)) << c.body;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            // A null buffer of size 0 returns the size needed, the length plus one, which then
            // sizes the buffer exactly.
            unsigned int size = parser.GetLine(c.section, static_cast<int>(i), nullptr, 0);
            ASSERT_EQ(c.lines[i].size() + 1, size) << c.body << " line " << i;
            std::vector<char> line(size);
            EXPECT_EQ(size, parser.GetLine(c.section, static_cast<int>(i), line.data(), size));
            EXPECT_EQ(c.lines[i], std::string(line.data())) << c.body << " line " << i;
        }
        int count = static_cast<int>(c.lines.size());
        // An index equal to the count, or a negative index, returns 0.
        EXPECT_EQ(0u, parser.GetLine(c.section, count, nullptr, 0)) << c.body;
        EXPECT_EQ(0u, parser.GetLine(c.section, -1, nullptr, 0)) << c.body;
    }
}

namespace {

// Uses the same two-call pattern: the size from a null buffer, then the text into a vector of
// exactly that size.
std::vector<std::string> LinesOf(const CFileParser& parser, const char* section)
{
    std::vector<std::string> lines;
    for (int i = 0; i < parser.GetLineCount(section); ++i) {
        std::vector<char> line(parser.GetLine(section, i, nullptr, 0));
        parser.GetLine(section, i, line.data(), static_cast<unsigned int>(line.size()));
        lines.push_back(line.data());
    }
    return lines;
}

}  // namespace

// ChooseTasks filters lines marked "{task}" against the original text each time, not against the
// previous choice. So choosing "a," after "d," brings z back and drops y. Unmarked lines always
// stay, and a kept line loses its marker and the following space: "{d} y" becomes "y".
TEST(FileParserLines, EachChoiceOfTasksStartsFromTheTextAsLoaded)
{
    CFileParser parser;
    ASSERT_TRUE(LoadString(parser, "RVX40\n[Tasks]\nd, T_D, TRUE\na, T_A, FALSE\n[Files]\nx\n{d} y\n{a} z\n"));
    ASSERT_EQ(1, parser.ChooseTasks("d,a,", "d,"));
    EXPECT_EQ((std::vector<std::string>{"x", "y"}), LinesOf(parser, "Files"));
    ASSERT_EQ(1, parser.ChooseTasks("d,a,", "a,"));
    EXPECT_EQ((std::vector<std::string>{"x", "z"}), LinesOf(parser, "Files"));
    ASSERT_EQ(1, parser.ChooseTasks("d,a,", "d,a,"));
    EXPECT_EQ((std::vector<std::string>{"x", "y", "z"}), LinesOf(parser, "Files"));
    ASSERT_EQ(1, parser.ChooseTasks("d,a,", ""));
    EXPECT_EQ((std::vector<std::string>{"x"}), LinesOf(parser, "Files"));
    // A new load forgets the earlier text.
    ASSERT_TRUE(LoadString(parser, "RVX40\n[Files]\n{d} w\n"));
    // The choice applies only to the newly loaded text, so "{d} w" with no task chosen leaves
    // [Files] empty.
    ASSERT_EQ(1, parser.ChooseTasks("d,", ""));
    EXPECT_EQ(0, parser.GetLineCount("Files"));
}

// "abc" needs 4 bytes, so size 3 gives "ab" and returns 3. A real buffer of size 0 returns 0,
// whereas a null buffer of size 0 returns the size needed.
TEST(FileParserLines, CutsToTheBuffer)
{
    CFileParser parser;
    ASSERT_TRUE(LoadString(parser, "RVX40\n[Files]\nabc\n"));
    struct Case {
        unsigned int bufferSize;
        unsigned int expectedCount;
        const char* expected;
    } cases[] = {
        {8, 4, "abc"}, {4, 4, "abc"}, {3, 3, "ab"}, {1, 1, ""}, {0, 0, "untouched"},
    };
    for (const Case& c : cases) {
        char buffer[16] = "untouched";
        EXPECT_EQ(c.expectedCount, parser.GetLine("Files", 0, buffer, c.bufferSize)) << c.bufferSize;
        EXPECT_STREQ(c.expected, buffer) << c.bufferSize;
    }
    // A null section name counts as not found.
    EXPECT_EQ(0, parser.GetLineCount(nullptr));
    EXPECT_EQ(0u, parser.GetLine(nullptr, 0, nullptr, 0));
}

TEST(FileParserLines, TextEndsAtTheFirstNul)
{
    const char text[] = "RVX40\n[Files]\na\0b\nc\n[G]\nK = v\n";
    CFileParser parser;
    // The size covers the bytes after the embedded NUL, but the parser stops at it. So [Files]
    // holds only "a", and [G], which lies behind the NUL, is not found.
    ASSERT_EQ(1, parser.LoadText(text, sizeof(text) - 1));
    EXPECT_EQ(1, parser.GetLineCount("Files"));
    char line[8];
    EXPECT_EQ(2u, parser.GetLine("Files", 0, line, sizeof(line)));
    EXPECT_STREQ("a", line);
    EXPECT_EQ(-1, parser.GetSectionHeaderLine("G"));
}

TEST(FileParserPositions, NameTheLinesThatLookupsRead)
{
    CFileParser parser;
    ASSERT_TRUE(LoadString(parser,
                           "RVX40\n"                          // 0
                           "[Global]\n"                       // 1
                           "Note = read [Files] first\n"      // 2
                           "ApplicationName = App\n"          // 3
                           "[Files]\n"                        // 4
                           "a, b\n"));                        // 5
    EXPECT_EQ(1, parser.GetSectionHeaderLine("Global"));
    EXPECT_EQ(2, parser.GetSectionHeaderLine("Files"));
    EXPECT_EQ(-1, parser.GetSectionHeaderLine("Execute"));
    EXPECT_EQ(2, parser.GetValueLine("Global", "Note"));
    EXPECT_EQ(-1, parser.GetValueLine("Global", "ApplicationName"));  // hidden by the "["
    EXPECT_EQ(-1, parser.GetValueLine("Global", nullptr));
}

// The reading rules written the plain way: every lookup rescans the text with C string searches.
class RescanningReader {
public:
    // Only the pointer is kept, so the string must outlive the reader; here it is the round's
    // local text.
    explicit RescanningReader(const std::string& text) : m_text(text.c_str()) {}

    std::string Value(const std::string& section, const std::string& key, const std::string& dflt,
                      unsigned int* count) const
    {
        // Takes the first "[section]" anywhere. The key region runs from that line's line feed to
        // the next "[" or the text's end, and within it the first "\nkey" followed by a space or
        // "=" is used.
        const char* header = strstr(m_text, ("[" + section + "]").c_str());
        const char* lineFeed = header ? strchr(header, '\n') : nullptr;
        if (lineFeed != nullptr) {
            const char* regionEnd = strchr(lineFeed, '[');
            if (regionEnd == nullptr) {
                regionEnd = m_text + strlen(m_text);
            }
            std::string pattern = "\n" + key;
            const char* from = lineFeed;
            while (const char* match = strstr(from, pattern.c_str())) {
                // A match at or beyond the region's end stops the search and falls back to the
                // default.
                if (match >= regionEnd) {
                    break;
                }
                const char* after = match + pattern.size();
                if (*after != ' ' && *after != '=') {
                    from = after;
                    continue;
                }
                const char* lineEnd = strpbrk(after, "\r\n");
                if (lineEnd == nullptr) {
                    lineEnd = m_text + strlen(m_text);
                }
                const char* equals = strchr(after, '=');
                // An "=" only beyond this line means the key has no value here: present, empty,
                // count 0.
                if (equals == nullptr || equals >= lineEnd) {
                    *count = 0;
                    return "";
                }
                const char* v = equals;
                // Skipping every space and "=" is what makes "Key = = x" yield "x". If nothing
                // remains on the line, the value also counts as empty.
                while (*v == ' ' || *v == '=') {
                    ++v;
                }
                if (*v == '\0' || *v == '\r' || *v == '\n' || v >= lineEnd) {
                    *count = 0;
                    return "";
                }
                *count = static_cast<unsigned int>(lineEnd - v + 1);
                return std::string(v, lineEnd);
            }
        }
        *count = static_cast<unsigned int>(dflt.size() + 1);
        return dflt;
    }

    std::vector<std::string> Lines(const std::string& section) const
    {
        std::vector<std::string> lines;
        const char* p = strstr(m_text, ("[" + section + "]").c_str());
        // Each step moves past the next line feed. It stops when a line starts with "[" or the
        // text ends, and each kept line ends at its first "\r" or "\n".
        while (p != nullptr && (p = strchr(p, '\n')) != nullptr) {
            ++p;
            if (*p == '[' || *p == '\0') {
                break;
            }
            lines.emplace_back(p, strcspn(p, "\r\n"));
        }
        return lines;
    }

private:
    const char* m_text;
};

// Runs 3000 rounds of up to 39 random pieces, chosen to mix line ends, brackets, "=", and keys
// that prefix one another. Every line list and value is checked against the rescanning reader, and
// the fixed seed 1234 makes each run generate the same texts, so a failure reproduces.
TEST(FileParserIndex, GivesTheSameResultsAsRescanning)
{
    const char* const pieces[] = {"\n", "\r\n", "\r", "[", "]", "=", " ", " = ", "A", "AB", "B",
                                  "x", "[S]", "[T]", "\n[S]\n", "\nA = 1", "\nAB=2", "\nB ="};
    const char* const sections[] = {"S", "T", "U"};
    const char* const keys[] = {"A", "AB", "B", "x"};
    std::mt19937 random(1234);
    for (int round = 0; round < 3000; ++round) {
        std::string text = "RVX40";
        int pieceCount = static_cast<int>(random() % 40);
        for (int i = 0; i < pieceCount; ++i) {
            text += pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))];
        }
        CFileParser parser;
        ASSERT_TRUE(LoadString(parser, text));
        RescanningReader reference(text);
        for (const char* section : sections) {
            std::vector<std::string> lines = reference.Lines(section);
            ASSERT_EQ(static_cast<int>(lines.size()), parser.GetLineCount(section)) << text;
            for (size_t i = 0; i < lines.size(); ++i) {
                char buffer[256];
                // The 256-byte buffers exceed any generated text: at most 39 pieces of 6 bytes
                // plus the 5-byte signature is 239 bytes, so nothing is ever cut.
                ASSERT_EQ(lines[i].size() + 1, parser.GetLine(section, static_cast<int>(i), buffer, sizeof(buffer)));
                ASSERT_EQ(lines[i], buffer) << text;
            }
            for (const char* key : keys) {
                unsigned int expectedCount = 0;
                std::string expected = reference.Value(section, key, "dflt", &expectedCount);
                char buffer[256];
                ASSERT_EQ(expectedCount, parser.GetValue(section, key, "dflt", buffer, sizeof(buffer)))
                    << text << " [" << section << "] " << key;
                ASSERT_EQ(expected, buffer) << text << " [" << section << "] " << key;
            }
        }
    }
}

}  // namespace
