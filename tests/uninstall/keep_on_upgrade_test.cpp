// The files an upgrade keeps although it no longer installs them.
#include "uninstall/keep_on_upgrade.h"

#include <gtest/gtest.h>

TEST(MatchesKeepPattern, MatchesFullPathsWithWildcards)
{
    // From the cases: comparison ignores case, "*" runs across backslashes, and "?" takes exactly
    // one character. The whole path must match, so "C:\App\data\*" does not take the folder
    // itself. An empty path matches "*", while an empty pattern matches none of the paths given.
    const struct {
        const char* path;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"C:\\App\\notes.db", "C:\\App\\notes.db", true},
        {"C:\\APP\\Notes.DB", "c:\\app\\notes.db", true},
        {"C:\\App\\notes.db", "C:\\App\\*.db", true},
        {"C:\\App\\data\\a\\b.db", "C:\\App\\data\\*", true},
        {"C:\\App\\data", "C:\\App\\data\\*", false},
        {"C:\\App\\notes.dbx", "C:\\App\\*.db", false},
        {"C:\\App\\n1.db", "C:\\App\\n?.db", true},
        {"C:\\App\\n12.db", "C:\\App\\n?.db", false},
        {"C:\\App\\a.db.db", "C:\\App\\*.db", true},
        {"C:\\App\\readme.txt", "C:\\App\\*.db", false},
        {"C:\\App\\x", "*", true},
        {"", "*", true},
        {"C:\\App\\x", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " ~ " + c.pattern);
        EXPECT_EQ(c.matches, MatchesKeepPattern(c.path, c.pattern));
    }
}
