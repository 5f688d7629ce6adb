// The walk of the paths the run writes and deletes, on Wine's file system. (That the folders on
// the way are held, so that Windows refuses to rename or delete them meanwhile, Wine does not
// show: it lets a held folder go either way.)
#include "common/path_walk.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <stdlib.h>

#include <string>

#include "support/test_files.h"

using testing_support::ScratchFolder;

namespace {

// QUARRIX_OPEN_FOLDER lets every user write (Wine: Everyone may write and delete): a walk that
// judges trust refuses it and names it, one that does not passes.
TEST(PathWalk, AFolderEveryoneMayChangeIsRefusedWhereTrustIsJudged)
{
    const char* open = getenv("QUARRIX_OPEN_FOLDER");
    ASSERT_TRUE(open) << "the test run names the folder";
    const std::string file = std::string(open) + "\\App\\new.txt";
    char part[MAX_PATH] = "";
    EXPECT_EQ(WalkForWriting(file.c_str(), true, part), WALK_UNTRUSTED);
    EXPECT_EQ(std::string(part), open);
    EXPECT_EQ(WalkForWriting(file.c_str(), false, part), WALK_CLEAR);
    ReleaseHeldFolders();
}

// A file where a folder of the path should be stops the walk there; a folder path may end in "\".
TEST(PathWalk, AFileOnTheWayIsNoFolder)
{
    ScratchFolder scratch;
    ASSERT_TRUE(testing_support::WriteWholeFile(scratch / "file", "x"));
    char part[MAX_PATH] = "";
    EXPECT_EQ(WalkForWriting((scratch / "file\\below\\new.txt").c_str(), false, part), WALK_NOT_A_FOLDER);
    EXPECT_EQ(std::string(part), scratch / "file");
    EXPECT_EQ(WalkForWriting((scratch.Path() + "\\").c_str(), false, part), WALK_CLEAR);
    EXPECT_EQ(WalkForWriting((scratch / "file").c_str(), false, part), WALK_CLEAR) << "a file to write";
    ReleaseHeldFolders();
}

}  // namespace
