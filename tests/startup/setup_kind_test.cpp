/*
 * Checks that GetSetupFileKind classifies a file by the archive mark in its last
 * archive::kMarkSize bytes. A file is Installer or Uninstaller when one mark ends it, Plain when
 * none does, and Unreadable when it is shorter than a mark, empty or missing. A second test keeps
 * a write handle open while the file is classified.
 */
#include "startup/setup_kind.h"

#include <gtest/gtest.h>

#include "archive/archive_format.h"
#include "support/test_files.h"

using testing_support::ScratchFolder;
using testing_support::WriteWholeFile;

namespace {

std::string Mark(const unsigned char* mark)
{
    // The explicit length keeps any zero bytes inside the mark instead of ending the string there.
    return std::string(reinterpret_cast<const char*>(mark), archive::kMarkSize);
}

}  // namespace

TEST(GetSetupFileKind, ReadsTheMarkAtTheVeryEnd)
{
    ScratchFolder folder;
    std::string image(5000, 'M');
    std::string changed = Mark(archive::kInstallerMark);
    // Flipping the low bit of one byte keeps the length but spoils the content, so the file must
    // read as Plain.
    changed[7] ^= 0x01;

    struct Case {
        const char* name;
        std::string content;
        SetupFileKind expected;
    } cases[] = {
        {"installer", image + Mark(archive::kInstallerMark), Installer},
        {"uninstaller", image + Mark(archive::kUninstallerMark), Uninstaller},
        {"only_a_mark", Mark(archive::kUninstallerMark), Uninstaller},
        {"plain", image, Plain},
        {"one_byte_changed", image + changed, Plain},
        {"mark_not_at_end", image + Mark(archive::kInstallerMark) + "x", Plain},
        {"fifteen_bytes", Mark(archive::kInstallerMark).substr(1), Unreadable},
        {"empty", "", Unreadable},
    };
    for (const Case& c : cases) {
        std::string path = folder / c.name;
        ASSERT_TRUE(WriteWholeFile(path, c.content));
        EXPECT_EQ(GetSetupFileKind(path.c_str()), c.expected) << c.name;
    }
    EXPECT_EQ(GetSetupFileKind((folder / "missing").c_str()), Unreadable);
}

TEST(GetSetupFileKind, ReadsAFileThatIsOpenForWriting)
{
    ScratchFolder folder;
    std::string path = folder / "busy.exe";
    ASSERT_TRUE(WriteWholeFile(path, "image" + Mark(archive::kInstallerMark)));
    // This handle holds write access, so GetSetupFileKind's own open succeeds only if it also
    // shares writing.
    HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetSetupFileKind(path.c_str()), Installer);
    CloseHandle(writer);
}
