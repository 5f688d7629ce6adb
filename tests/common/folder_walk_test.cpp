// The walk down a path's folders, over tables of what each level is.
#include "common/folder_walk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// From the cases, the first flag marks a folder that could be replaced and the second marks one
// whose contents others may delete.
const LevelFacts kFolder = {LEVEL_FOLDER, false, false};
const LevelFacts kLink = {LEVEL_LINK, false, false};
const LevelFacts kFile = {LEVEL_NOT_A_FOLDER, false, false};
const LevelFacts kReplaceable = {LEVEL_FOLDER, true, false};
const LevelFacts kLetsOthersDelete = {LEVEL_FOLDER, false, true};

// A machine as a table: every level not named is missing. Records the levels asked about.
class TableProbe : public ILevelProbe {
public:
    explicit TableProbe(std::map<std::string, LevelFacts> levels) : m_levels(std::move(levels)) {}

    // The table is keyed by the exact first length characters of the path, so each level the walk
    // passes is a prefix of it; root marks the first level asked.
    LevelFacts ProbeLevel(const char* path, size_t length, bool root) override
    {
        const std::string level(path, length);
        asked.push_back(level + (root ? " (root)" : ""));
        auto found = m_levels.find(level);
        // A level not in the table is missing, which is what ends a walk that otherwise finds
        // nothing wrong.
        return found == m_levels.end() ? LevelFacts{LEVEL_MISSING, false, false} : found->second;
    }

    std::vector<std::string> asked;

private:
    std::map<std::string, LevelFacts> m_levels;
};

// Joined with " | " so a whole walk compares as one string.
std::string Joined(const std::vector<std::string>& parts)
{
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : " | ") + part;
    return text;
}

TEST(FolderWalk, AsksEveryLevelFromTheRootDownAndStopsAtTheFirstMissingOne)
{
    // Product is missing, so bin is never asked about and the verdict is still clear. A drive root
    // keeps its backslash ("C:\\"), while a UNC root is server and share without one.
    TableProbe probe({{"C:\\", kFolder}, {"C:\\Program Files", kFolder}, {"C:\\Program Files\\Vendor", kFolder}});
    EXPECT_EQ(WalkFolders("C:\\Program Files\\Vendor\\Product\\bin", true, &probe, nullptr), WALK_CLEAR);
    EXPECT_EQ(Joined(probe.asked),
              "C:\\ (root) | C:\\Program Files | C:\\Program Files\\Vendor | C:\\Program Files\\Vendor\\Product");

    TableProbe unc({{"\\\\server\\share", kFolder}, {"\\\\server\\share\\Apps", kFolder}});
    EXPECT_EQ(WalkFolders("\\\\server\\share\\Apps\\", true, &unc, nullptr), WALK_CLEAR);
    EXPECT_EQ(Joined(unc.asked), "\\\\server\\share (root) | \\\\server\\share\\Apps");

    TableProbe root({{"D:\\", kFolder}});
    EXPECT_EQ(WalkFolders("D:\\", true, &root, nullptr), WALK_CLEAR);
    EXPECT_EQ(Joined(root.asked), "D:\\ (root)");

    TableProbe none({});
    // A relative path, or one starting with a single backslash, has no root, so the walk refuses
    // it before asking anything.
    EXPECT_EQ(WalkFolders("Program Files\\Vendor", true, &none, nullptr), WALK_NOT_FULL_PATH);
    EXPECT_EQ(WalkFolders("\\Vendor", true, &none, nullptr), WALK_NOT_FULL_PATH);
    EXPECT_TRUE(none.asked.empty());
}

// The level that stops the walk, named by its length in the path.
TEST(FolderWalk, NamesTheLevelThatIsALinkOrCouldBeReplaced)
{
    const std::map<std::string, LevelFacts> machine = {
        {"C:\\", kFolder},
        {"C:\\Users", kFolder},
        {"C:\\Users\\bob", kReplaceable},
        {"C:\\Users\\bob\\MyApps", kReplaceable},
        {"C:\\Data", kFolder},
        {"C:\\Data\\linked", kLink},
        {"C:\\Data\\file", kFile},
        {"C:\\Shared", kLetsOthersDelete},
        {"C:\\Shared\\Tools", kFolder},
        {"C:\\Program Files", kFolder},
        {"C:\\Program Files\\Vendor", kLink},
    };
    // The part is the prefix named through partLength. A replaceable level counts only when judge
    // is true, while a link or a file stops the walk either way. When C:\\Users\\bob is
    // replaceable, the walk stops there, and MyApps below it is never asked about. A folder whose
    // contents others may delete makes its existing child untrusted, not itself. C:\\Shared\\App
    // is still clear, because App is missing.
    const struct {
        const char* path;
        bool judge;
        WalkVerdict verdict;
        const char* part;
    } cases[] = {
        {"C:\\Users\\bob\\MyApps\\App", true, WALK_UNTRUSTED, "C:\\Users\\bob"},
        {"C:\\Users\\bob\\MyApps\\App", false, WALK_CLEAR, ""},
        {"C:\\Data\\linked\\deeper\\App", true, WALK_LINK, "C:\\Data\\linked"},
        // A link is refused whether or not trust is judged.
        {"C:\\Data\\linked\\deeper\\App", false, WALK_LINK, "C:\\Data\\linked"},
        {"C:\\Program Files\\Vendor\\Product", true, WALK_LINK, "C:\\Program Files\\Vendor"},
        {"C:\\Program Files\\Vendor", false, WALK_LINK, "C:\\Program Files\\Vendor"},
        {"C:\\Data\\file\\App", false, WALK_NOT_A_FOLDER, "C:\\Data\\file"},
        // Whoever may delete what C:\Shared holds may replace Tools, though Tools itself is safe.
        {"C:\\Shared\\Tools\\App", true, WALK_UNTRUSTED, "C:\\Shared\\Tools"},
        {"C:\\Shared\\App", true, WALK_CLEAR, ""},
        {"C:\\Shared\\Tools\\App", false, WALK_CLEAR, ""},
    };
    for (const auto& c : cases) {
        // A fresh probe for each case, so asked holds only that case's walk.
        TableProbe probe(machine);
        size_t partLength = 0;
        EXPECT_EQ(WalkFolders(c.path, c.judge, &probe, &partLength), c.verdict) << c.path;
        // For a clear verdict the expected part is empty, so whatever partLength holds is not
        // compared.
        EXPECT_EQ(std::string(c.path, c.verdict == WALK_CLEAR ? 0 : partLength), c.part) << c.path;
        // Nothing below the level that stopped the walk is looked at.
        EXPECT_EQ(probe.asked.back().substr(0, strlen(c.part)), c.part) << c.path;
    }
}

}  // namespace
