// The installation's identity and the one form of its folder, as pure rules: the AppId a project
// gets without naming one, which names the setup program can use, how versions compare, and the
// folder text every run records and looks up.
#include "uninstall/installation_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string Default(const char* name)
{
    char appId[kAppIdSize];
    if (!DefaultAppId(name, appId))
        return "<none>";
    return appId;
}

// NormalizeFolderText rewrites the text in place, so the literal is first copied into a writable
// 1024-byte buffer. A refused path becomes "<refused>".
std::string Normal(const char* path)
{
    char text[1024];
    std::strcpy(text, path);
    if (!NormalizeFolderText(text))
        return "<refused>";
    return text;
}

}  // namespace

TEST(DefaultAppId, DropsATrailingVersionAndWhatWindowsWouldDrop)
{
    const struct {
        const char* name;
        const char* appId;
    } cases[] = {
        {"Pyrite", "Pyrite"},
        {"Pyrite 1.0", "Pyrite"},
        {"Pyrite 1.1", "Pyrite"},
        {"Pyrite 10.0.19041.1", "Pyrite"},
        {"Acme Tool v2.1", "Acme Tool"},
        {"Acme Tool V3", "Acme Tool"},
        {"Acme Tool 2b", "Acme Tool"},
        {"Acme Tool 3rc", "Acme Tool"},
        {"Acme Inc.", "Acme Inc"},
        {"Acme Inc. ", "Acme Inc"},
        {"Pyrite 1.0.", "Pyrite"},
        {"  Spaced", "Spaced"},
        // Not a version: no blank before it, or words after it, or only a "v".
        {"Windows95", "Windows95"},
        {"Pyrite 2 Professional", "Pyrite 2 Professional"},
        {"Pyrite v", "Pyrite v"},
        {"Route 66 Maps", "Route 66 Maps"},
        {"Pyrite 1.", "Pyrite"},
        // A name that is a version only stays whole.
        {"2024", "2024"},
        {"1.0", "1.0"},
        // Characters a key or folder name cannot hold.
        {"A/B: C*D?", "A_B_ C_D_"},
        {"Quote \"Me\" <now> | later\\", "Quote _Me_ _now_ _ later_"},
        {"", "<none>"},
        {"...", "<none>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.appId, Default(c.name)) << c.name;
}

TEST(DefaultAppId, CutsALongNameToFit)
{
    // 300 'x's exceed the limit, so the id is cut to kAppIdSize - 1 characters, leaving one byte
    // of the buffer for the terminator.
    const std::string name(300, 'x');
    const std::string appId = Default(name.c_str());
    EXPECT_EQ(kAppIdSize - 1, appId.size());
    EXPECT_TRUE(IsValidAppId(appId.c_str()));
    // The cut never leaves a blank or dot at the end.
    const std::string dotted = std::string(kAppIdSize - 2, 'x') + ". tail";
    // The name is kAppIdSize - 2 'x's followed by ". tail". The cut to kAppIdSize - 1 characters
    // ends on the dot, which is then removed, leaving kAppIdSize - 2 'x's.
    EXPECT_EQ(std::string(kAppIdSize - 2, 'x'), Default(dotted.c_str()));
}

TEST(IsValidAppId, AcceptsWhatNamesAKeyAndAFolderUnchanged)
{
    const struct {
        const char* appId;
        bool valid;
    } cases[] = {
        {"Pyrite", true},
        {"Acme.Pyrite.2", true},
        {"{8A1B2C3D-0000-4000-8000-000000000001}", true},
        {"Acme Inc", true},
        {"Acme Inc.", false},
        {"Acme ", false},
        {" Acme", false},
        {"", false},
        {".", false},
        {"..", false},
        {"A\\B", false},
        {"A/B", false},
        {"A:B", false},
        {"A*", false},
        {"A?", false},
        {"\"A\"", false},
        {"<A>", false},
        {"A|B", false},
        {"A\tB", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.valid, IsValidAppId(c.appId)) << c.appId;
    EXPECT_FALSE(IsValidAppId(std::string(kAppIdSize, 'x').c_str()));
    EXPECT_TRUE(IsValidAppId(std::string(kAppIdSize - 1, 'x').c_str()));
}

TEST(NameRules, TrailingVersionsAndNamesWindowsChanges)
{
    // A name that is only a version has no trailing version to drop, which matches DefaultAppId
    // keeping "1.0" whole. WindowsChangesName is true for a trailing dot or blank and false for an
    // empty name.
    EXPECT_TRUE(HasTrailingVersion("Pyrite 1.0"));
    EXPECT_TRUE(HasTrailingVersion("Pyrite v2"));
    EXPECT_FALSE(HasTrailingVersion("Pyrite"));
    EXPECT_FALSE(HasTrailingVersion("1.0"));
    EXPECT_FALSE(HasTrailingVersion("Route 66 Maps"));
    EXPECT_TRUE(WindowsChangesName("Acme Inc."));
    EXPECT_TRUE(WindowsChangesName("Acme "));
    EXPECT_FALSE(WindowsChangesName("Acme Inc"));
    EXPECT_FALSE(WindowsChangesName(""));
}

TEST(Versions, ValidOnesAndTheirOrder)
{
    // Valid versions have one to four dot-separated parts made only of digits. A part of nine
    // digits passes and one of ten does not.
    for (const char* valid : {"1", "1.2", "1.2.3", "10.0.19041.1", "0", "999999999"})
        EXPECT_TRUE(IsValidVersion(valid)) << valid;
    for (const char* invalid : {"", "1.", ".1", "1..2", "1.2.3.4.5", "v1", "1.0 beta", "1,2", "1234567890", " 1"})
        EXPECT_FALSE(IsValidVersion(invalid)) << invalid;

    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"1.0", "1.1", -1}, {"1.1", "1.0", 1},   {"1.2", "1.2.0", 0}, {"1.2.0.0", "1.2", 0},
        {"1.10", "1.9", 1}, {"2", "10", -1},    {"1.2.3", "1.2.4", -1}, {"3.0", "2.99.99", 1},
        {"0", "0.0.0.1", -1},
    };
    for (const auto& c : cases) {
        const int order = CompareVersions(c.a, c.b);
        // Only the sign of CompareVersions is checked, so any negative or positive magnitude
        // passes.
        EXPECT_EQ(c.order, order < 0 ? -1 : order > 0 ? 1 : 0) << c.a << " vs " << c.b;
    }
}

TEST(NormalizeFolderText, OneFormForEveryWayOfTypingAFolder)
{
    // From the cases: "/" becomes "\", and the trailing dots and blanks of a level go. "." levels
    // vanish, and ".." removes the level before it but never the drive. Doubled and trailing
    // separators collapse, except in "C:\". A "\\?\" or "\\?\UNC\" prefix gives the plain or
    // "\\server" form. Relative, root-relative and drive-relative paths are refused, as is a level
    // holding ":" or "*" or made of three dots.
    const struct {
        const char* typed;
        const char* normal;
    } cases[] = {
        {"C:\\QA\\fwd", "C:\\QA\\fwd"},
        {"C:/QA/fwd", "C:\\QA\\fwd"},
        {"C:\\QA\\x.", "C:\\QA\\x"},
        {"C:\\QA\\x. . ", "C:\\QA\\x"},
        {"C:\\QA\\.\\dot", "C:\\QA\\dot"},
        {"C:\\QA\\sub\\..\\up", "C:\\QA\\up"},
        {"C:\\QA\\", "C:\\QA"},
        {"C:\\QA\\\\double", "C:\\QA\\double"},
        {"C:\\Program Files\\Acme Inc.", "C:\\Program Files\\Acme Inc"},
        {"C:\\Program Files\\Acme Inc.\\", "C:\\Program Files\\Acme Inc"},
        {"\\\\?\\C:\\QA\\long", "C:\\QA\\long"},
        {"\\\\?\\UNC\\server\\share\\App", "\\\\server\\share\\App"},
        {"\\\\server\\share\\App\\", "\\\\server\\share\\App"},
        {"C:\\..\\QA", "C:\\QA"},
        {"C:\\", "C:\\"},
        // Refused: no full path, or a level no file name can be.
        {"QA\\relative", "<refused>"},
        {"\\QA", "<refused>"},
        {"C:QA", "<refused>"},
        {"C:\\Tools\\a:b", "<refused>"},
        {"C:\\Tools\\a*b", "<refused>"},
        {"C:\\Tools\\...\\b", "<refused>"},
        {"\\\\?\\C:\\Tools\\a:b", "<refused>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.normal, Normal(c.typed)) << c.typed;
}

TEST(SameFolderText, IgnoresCaseOnly)
{
    // Case is the only difference ignored: a longer or shorter path is another folder, not a
    // prefix match.
    EXPECT_TRUE(SameFolderText("C:\\Apps\\Pyrite", "c:\\APPS\\pyrite"));
    EXPECT_FALSE(SameFolderText("C:\\Apps\\Pyrite", "C:\\Apps\\Pyrite2"));
    EXPECT_FALSE(SameFolderText("C:\\Apps\\Pyrite", "C:\\Apps"));
}
