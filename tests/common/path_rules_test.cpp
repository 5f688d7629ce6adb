// The one rule for what an installation records: full paths, normalised; registry paths below
// a known root, without empty levels.
#include "common/path_rules.h"

#include <gtest/gtest.h>

#include <string>

// Only a drive letter with a colon and a slash of either kind, or a server and a share that are
// both named, make a full path. Device and long-path prefixes, a digit for the drive, a leading
// space and null are all refused.
TEST(IsFullFolderPath, WantsADriveOrAShare)
{
    const struct {
        const char* path;
        bool full;
    } cases[] = {
        {"C:\\", true},
        {"c:\\Program Files\\App", true},
        {"Z:\\a", true},
        {"C:/App", true},
        {"\\\\server\\share", true},
        {"\\\\server\\share\\App", true},
        {"//server/share/App", true},
        {"", false},
        {"App", false},
        {"App\\Sub", false},
        {"..\\App", false},
        {"C:", false},
        {"C:App", false},  // relative to drive C's current folder
        {"\\App", false},  // the current drive's root
        {"\\\\", false},
        {"\\\\s", false},
        {"\\\\server", false},
        {"\\\\server\\", false},
        {"\\\\\\share", false},
        {"\\\\.\\share\\App", false},
        {"\\\\?\\C:\\App", false},
        {"1:\\App", false},
        {" C:\\App", false},
        {nullptr, false},
    };
    // A null path is printed as "(null)" because streaming a null char* is undefined.
    for (const auto& c : cases)
        EXPECT_EQ(IsFullFolderPath(c.path), c.full) << (c.path ? c.path : "(null)");
}

// Each ".." takes off one level and stops at the drive or the share: "C:\\a\\b\\..\\..\\c" gives
// "C:\\c", and "C:\\App\\.." falls back to the root. Trailing dots and spaces are cut from each
// level ("App." gives "App"), "/" becomes "\\", and doubled separators collapse. A level of three
// dots, one of only blanks and dots, and wildcard, pipe, quote or stream characters are refused.
TEST(NormalizeInstallPath, RecordsWhatTheSystemReadsAndRefusesTheRest)
{
    const struct {
        const char* path;
        PathVerdict verdict;
        // Only rows with PATH_REVERSIBLE read normal; all others pass nullptr.
        const char* normal;  // when reversible
    } cases[] = {
        {"C:\\Program Files\\App", PATH_REVERSIBLE, "C:\\Program Files\\App"},
        {"C:\\Program Files\\App\\..\\Shared\\b.txt", PATH_REVERSIBLE, "C:\\Program Files\\Shared\\b.txt"},
        {"C:\\App\\.\\b.txt", PATH_REVERSIBLE, "C:\\App\\b.txt"},
        {"C:\\App\\\\docs\\\\b.txt", PATH_REVERSIBLE, "C:\\App\\docs\\b.txt"},
        {"C:\\App\\", PATH_REVERSIBLE, "C:\\App"},
        {"C:\\App\\docs\\", PATH_REVERSIBLE, "C:\\App\\docs"},
        {"C:/App/docs/b.txt", PATH_REVERSIBLE, "C:\\App\\docs\\b.txt"},
        {"c:\\a", PATH_REVERSIBLE, "c:\\a"},
        {"C:\\App.\\odd.\\name. ", PATH_REVERSIBLE, "C:\\App\\odd\\name"},
        {"C:\\.app\\..b", PATH_REVERSIBLE, "C:\\.app\\..b"},
        {"C:\\..\\..\\App", PATH_REVERSIBLE, "C:\\App"},  // ".." stops at the drive, as the system's does
        {"C:\\a\\b\\..\\..\\c", PATH_REVERSIBLE, "C:\\c"},
        {"C:\\Caf\xe9 Tools\\b.txt", PATH_REVERSIBLE, "C:\\Caf\xe9 Tools\\b.txt"},
        {"\\\\server\\share\\App\\..\\Other", PATH_REVERSIBLE, "\\\\server\\share\\Other"},
        {"//server/share/App/", PATH_REVERSIBLE, "\\\\server\\share\\App"},
        {"\\\\server\\share\\..\\App", PATH_REVERSIBLE, "\\\\server\\share\\App"},
        // Roots: nothing below them to create or remove.
        {"C:\\", PATH_ROOT, nullptr},
        {"C:/", PATH_ROOT, nullptr},
        {"C:\\\\", PATH_ROOT, nullptr},
        {"C:\\.", PATH_ROOT, nullptr},
        {"C:\\..", PATH_ROOT, nullptr},
        {"C:\\App\\..", PATH_ROOT, nullptr},
        {"\\\\server\\share", PATH_ROOT, nullptr},
        {"\\\\server\\share\\", PATH_ROOT, nullptr},
        {"\\\\server\\share\\App\\..\\", PATH_ROOT, nullptr},
        // Relative: they depend on the current folder.
        {"", PATH_RELATIVE, nullptr},
        {"b.txt", PATH_RELATIVE, nullptr},
        {"App\\b.txt", PATH_RELATIVE, nullptr},
        {"..\\b.txt", PATH_RELATIVE, nullptr},
        {"\\App\\b.txt", PATH_RELATIVE, nullptr},
        {"C:App", PATH_RELATIVE, nullptr},
        {"\\\\server", PATH_RELATIVE, nullptr},
        {"\\\\server\\", PATH_RELATIVE, nullptr},
        {"\\\\.\\share\\App", PATH_RELATIVE, nullptr},
        {"\\\\?\\C:\\App", PATH_RELATIVE, nullptr},
        // Levels no folder or file is named by.
        {"C:\\...", PATH_BAD_LEVEL, nullptr},
        {"C:\\App\\ .\\b.txt", PATH_BAD_LEVEL, nullptr},
        {"C:\\App\\ ", PATH_BAD_LEVEL, nullptr},
        {"C:\\App\\*", PATH_BAD_LEVEL, nullptr},
        {"C:\\App\\a?b", PATH_BAD_LEVEL, nullptr},
        {"C:\\App\\b.txt:stream", PATH_BAD_LEVEL, nullptr},
        {"C:\\App\\a|b", PATH_BAD_LEVEL, nullptr},
        {"C:\\App\\\"b\"", PATH_BAD_LEVEL, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The path is copied into a writable buffer because NormalizeInstallPath rewrites it in
        // place.
        std::string path = c.path;
        EXPECT_EQ(NormalizeInstallPath(&path[0]), c.verdict);
        if (c.verdict == PATH_REVERSIBLE) {
            // The comparison goes through c_str() because a shorter result ends at a NUL inside
            // the buffer while the string's size stays the same.
            EXPECT_EQ(path.c_str(), std::string(c.normal));
            // Normalising a result again must give the same verdict and text, so a recorded path
            // keeps one form.
            std::string again = path.c_str();
            EXPECT_EQ(NormalizeInstallPath(&again[0]), PATH_REVERSIBLE) << "a recorded path stays as it is";
            EXPECT_EQ(again.c_str(), std::string(c.normal));
        }
    }
}

// The root must be spelled in full and in upper case, and "/" must follow it; a backslash there
// gives KEY_NO_SLASH. The expected root indexes follow kRegistryRootNames, and HKEY_USERS is not
// among them. After the root, backslashes become "/" and empty levels drop, while a trailing space
// and ".." stay part of a name.
TEST(NormalizeRegistryPath, JoinsLevelsByOneSlashBelowAKnownRoot)
{
    const struct {
        const char* path;
        KeyVerdict verdict;
        int root;
        const char* keyPath;  // when reversible
    } cases[] = {
        {"HKEY_CLASSES_ROOT/.qnote", KEY_REVERSIBLE, 0, ".qnote"},
        {"HKEY_CURRENT_USER/Software/Vendor/Product", KEY_REVERSIBLE, 1, "Software/Vendor/Product"},
        {"HKEY_CURRENT_USER/Software/Vendor/Product/", KEY_REVERSIBLE, 1, "Software/Vendor/Product"},
        {"HKEY_LOCAL_MACHINE//Software//Vendor", KEY_REVERSIBLE, 2, "Software/Vendor"},
        {"HKEY_LOCAL_MACHINE/Software\\Vendor\\", KEY_REVERSIBLE, 2, "Software/Vendor"},
        {"HKEY_CURRENT_CONFIG/Software", KEY_REVERSIBLE, 3, "Software"},
        {"HKEY_CURRENT_USER/Software/My Product ", KEY_REVERSIBLE, 1, "Software/My Product "},
        {"HKEY_CURRENT_USER/Software/..", KEY_REVERSIBLE, 1, "Software/.."},  // a name in the registry
        {"HKEY_CURRENT_USER", KEY_NO_SLASH, 0, nullptr},
        {"HKEY_CURRENT_USER\\Software", KEY_NO_SLASH, 0, nullptr},
        {"HKEY_USERS/.DEFAULT/Software", KEY_UNKNOWN_ROOT, 0, nullptr},
        {"hkey_current_user/Software", KEY_UNKNOWN_ROOT, 0, nullptr},
        {"HKCU/Software", KEY_UNKNOWN_ROOT, 0, nullptr},
        {"HKEY_CURRENT/Software", KEY_UNKNOWN_ROOT, 0, nullptr},
        {"/Software", KEY_UNKNOWN_ROOT, 0, nullptr},
        {"HKEY_CURRENT_USER/", KEY_WHOLE_ROOT, 0, nullptr},
        {"HKEY_LOCAL_MACHINE//", KEY_WHOLE_ROOT, 0, nullptr},
        {"HKEY_LOCAL_MACHINE/\\/", KEY_WHOLE_ROOT, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string path = c.path;
        // root and keyPath start at -1 and nullptr, so a reversible verdict that never set them
        // fails the checks below.
        int root = -1;
        char* keyPath = nullptr;
        EXPECT_EQ(NormalizeRegistryPath(&path[0], &root, &keyPath), c.verdict);
        if (c.verdict == KEY_REVERSIBLE) {
            EXPECT_EQ(root, c.root);
            // This ASSERT ends the whole test on a null keyPath before it is read, which also
            // skips the rows that follow.
            ASSERT_NE(keyPath, nullptr);
            EXPECT_EQ(std::string(keyPath), c.keyPath);
            // The rewritten buffer must read as the root name, one "/", then the key path:
            // "HKEY_LOCAL_MACHINE//Software//Vendor" becomes "HKEY_LOCAL_MACHINE/Software/Vendor".
            EXPECT_EQ(path.c_str(), std::string(kRegistryRootNames[c.root]) + "/" + c.keyPath);
        }
    }
}
