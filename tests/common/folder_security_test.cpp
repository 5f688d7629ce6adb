// The access lists as Wine keeps them: written when a folder is created, read back as SDDL.
#include "common/folder_security.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <stdlib.h>

#include <string>

#include "common/path_helpers.h"
#include "common/trust_rules.h"
#include "common/win_owners.h"
#include "support/test_files.h"

using testing_support::PathExists;
using testing_support::ScratchFolder;

namespace {

std::string AccessText(const std::string& path)
{
    HeapString text(ReadAccessText(path.c_str()));
    return text.Get() ? text.Get() : "(unreadable)";
}

// Wine keeps no access list of its own: it turns the one given into the Unix mode and reads the
// mode back as owner (the user), SYSTEM and, where others may read, Everyone. So what it can
// show is the list's effect: Everyone, whom a folder made without a list lets in, is gone.
const char kEveryone[] = ";;;WD)";

// Every folder of the path that CreateFolderPath makes carries the protected list; a folder
// made without one lets everyone read.
TEST(FolderSecurity, CreatedFoldersCarryTheProtectedAccessList)
{
    ScratchFolder scratch;
    const std::string plain = scratch / "plain";
    ASSERT_TRUE(CreateDirectoryA(plain.c_str(), nullptr));
    EXPECT_NE(AccessText(plain).find(kEveryone), std::string::npos) << AccessText(plain);

    const std::string outer = scratch / "Vendor";
    const std::string inner = outer + "\\Product";
    ASSERT_EQ(CreateFolderPath((inner + "\\").c_str(), nullptr), 1);
    for (const std::string& folder : {outer, inner}) {
        SCOPED_TRACE(folder);
        const std::string text = AccessText(folder);
        EXPECT_EQ(text.find(kEveryone), std::string::npos) << text;
        EXPECT_NE(text.find("D:"), std::string::npos) << text;
    }
}

// Wine makes the run's own account the owner of every folder, and that account counts as the
// administrator it is; a folder that lets everyone change it (QUARRIX_OPEN_FOLDER, whose Unix mode
// lets others write) is not trusted, nor is one that is missing.
TEST(FolderSecurity, AFolderEveryoneMayChangeIsNotTrusted)
{
    ScratchFolder scratch;
    const std::string plain = scratch / "plain";
    ASSERT_TRUE(CreateDirectoryA(plain.c_str(), nullptr));
    EXPECT_TRUE(OnlyAdministratorsCanChangeFolder(plain.c_str())) << AccessText(plain);
    const char* open = getenv("QUARRIX_OPEN_FOLDER");
    ASSERT_TRUE(open) << "the test run names the folder";
    EXPECT_FALSE(OnlyAdministratorsCanChangeFolder(open)) << AccessText(open);
    EXPECT_FALSE(OnlyAdministratorsCanChangeFolder((scratch / "missing").c_str()));
}

// The run's own temporary folder: administrators only, a new name each time, gone at the end.
TEST(FolderSecurity, PrivateTempFolder)
{
    ScratchFolder scratch;
    const std::string parent = scratch.Path() + "\\";
    std::string first, second;
    {
        PrivateTempFolder folder, other;
        ASSERT_TRUE(folder.Create(parent.c_str()));
        ASSERT_TRUE(other.Create(parent.c_str()));
        first = folder.Path();
        second = other.Path();
        EXPECT_NE(first, second);
        ASSERT_EQ(first.back(), '\\');
        EXPECT_EQ(first.compare(0, parent.size(), parent), 0) << first;
        const std::string text = AccessText(first);
        EXPECT_EQ(text.find(kEveryone), std::string::npos) << text;
        // Held open: nobody can move it away and put another folder under its name.
        const std::string held = first.substr(0, first.size() - 1);
        EXPECT_FALSE(MoveFileA(held.c_str(), (scratch / "moved").c_str()));
        EXPECT_TRUE(PathExists(held));
    }
    EXPECT_FALSE(PathExists(first));
    EXPECT_FALSE(PathExists(second));
}

}  // namespace
