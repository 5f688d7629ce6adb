// The digest block that closes a split set's executable part, shared by the setup program and
// the builder.
#include <gtest/gtest.h>

#include <cstring>

#include "archive/split_digests.h"

namespace {

TEST(SplitDigests, TheTrailerGivesTheImageAndThePartCountOnlyWhenTheyFit) {
    // Each digest takes 32 bytes and the trailer 20, so the image ends count * 32 + 20 bytes
    // before the content end: one part leaves 4000 - 52, three leave 4000 - 116, and two parts in
    // 84 bytes leave an empty image.
    struct Case {
        const char* what;
        bool marked;
        std::uint32_t count;
        std::uint32_t contentEnd;
        archive::SplitBlock expected;
        std::uint32_t imageSize;  // when digests are found; else the content end
    } cases[] = {
        {"one part", true, 1, 4000, archive::SPLIT_DIGESTS, 4000 - 52},
        {"three parts", true, 3, 4000, archive::SPLIT_DIGESTS, 4000 - 116},
        {"999 parts", true, 999, 40000, archive::SPLIT_DIGESTS, 40000 - 999 * 32 - 20},
        {"a block and no image", true, 2, 84, archive::SPLIT_DIGESTS, 0},
        {"more digests than the file holds", true, 3, 115, archive::SPLIT_BLOCK_BROKEN, 115},
        {"no part", true, 0, 4000, archive::SPLIT_BLOCK_BROKEN, 4000},
        {"a part past .999", true, 1000, 100000, archive::SPLIT_BLOCK_BROKEN, 100000},
        {"a count that wraps the size", true, 0x08000001u, 100000, archive::SPLIT_BLOCK_BROKEN, 100000},
        {"no mark: a set built without digests", false, 1, 4000, archive::SPLIT_NO_DIGESTS, 4000},
    };
    // 0x08000001 parts times 32 is 0x100000020, which wraps to 32 in 32-bit arithmetic and would
    // seem to fit 100000 bytes; it must be refused like counts of 0 and of 1000 or more.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unsigned char trailer[archive::kSplitTrailerSize];
        archive::WriteSplitTrailer(c.count, trailer);
        // Flipping the last trailer byte spoils the mark, so the block reads as absent rather than
        // broken.
        if (!c.marked)
            trailer[archive::kSplitTrailerSize - 1] ^= 0xFF;
        // The layout starts with values no case expects, so a field the reader fails to set shows
        // up as a mismatch.
        archive::SplitLayout layout = {123, 456};
        EXPECT_EQ(c.expected, archive::ReadSplitTrailer(trailer, c.contentEnd, &layout));
        EXPECT_EQ(c.imageSize, layout.imageSize);
        // The part count is 0 whenever no digests are found.
        EXPECT_EQ(c.expected == archive::SPLIT_DIGESTS ? c.count : 0u, layout.partCount);
    }
    archive::SplitLayout layout;
    // A null trailer stands for a file too short to hold one: no digests, and the whole content
    // end is the image.
    EXPECT_EQ(archive::SPLIT_NO_DIGESTS, archive::ReadSplitTrailer(nullptr, 10, &layout)) << "a file too short";
    EXPECT_EQ(10u, layout.imageSize);
}

TEST(SplitDigests, TheBlockKeepsTheExecutablePartWithoutARoleMark) {
    unsigned char trailer[archive::kSplitTrailerSize];
    archive::WriteSplitTrailer(7, trailer);
    // Four bytes of count, little-endian, then the mark; the test pins every byte.
    const unsigned char expected[archive::kSplitTrailerSize] = {7, 0, 0, 0, 0xDB, 0x72, 0xBC, 0x80, 0x3B, 0x25,
                                                                0x62, 0xBB, 0xD2, 0x81, 0x4E, 0xBD, 0x5A, 0x11, 0xD1, 0x6E};
    EXPECT_EQ(0, std::memcmp(expected, trailer, sizeof trailer));
    const unsigned char* mark = trailer + archive::kSplitTrailerMark;
    // The mark differs from both role marks, so the executable part is not taken for an installer
    // or an uninstaller.
    EXPECT_NE(0, std::memcmp(mark, archive::kInstallerMark, archive::kMarkSize));
    EXPECT_NE(0, std::memcmp(mark, archive::kUninstallerMark, archive::kMarkSize));
    // 7 digests of 32 bytes plus the 20-byte trailer: 244.
    EXPECT_EQ(7u * 32 + 20, archive::SplitDigestBlockSize(7));
}

// A set built with the scope: the block is four bytes longer, the scope lies between the last
// digest and the count, and a value the program does not know is no scope at all.
TEST(SplitDigests, AScopedBlockGivesTheScopeBeforeTheCount) {
    // With the 4-byte scope the block is count * 32 + 24 bytes: one part leaves 4000 - 56, three
    // leave 4000 - 120, two parts fill exactly 88 bytes, and 87 bytes cannot hold them.
    const struct {
        const char* what;
        std::uint32_t count;
        std::uint32_t contentEnd;
        std::uint32_t written;
        archive::SplitBlock expected;
        std::uint32_t imageSize;
        archive::SplitScope scope;
    } cases[] = {
        {"per machine", 1, 4000, archive::SPLIT_SCOPE_PER_MACHINE, archive::SPLIT_DIGESTS, 4000 - 56,
         archive::SPLIT_SCOPE_PER_MACHINE},
        {"per user", 3, 4000, archive::SPLIT_SCOPE_PER_USER, archive::SPLIT_DIGESTS, 4000 - 120,
         archive::SPLIT_SCOPE_PER_USER},
        {"ask", 2, 88, archive::SPLIT_SCOPE_ASK, archive::SPLIT_DIGESTS, 0, archive::SPLIT_SCOPE_ASK},
        {"an unknown value", 1, 4000, 9, archive::SPLIT_DIGESTS, 4000 - 56, archive::SPLIT_SCOPE_UNKNOWN},
        {"one byte short of the scope", 2, 87, archive::SPLIT_SCOPE_ASK, archive::SPLIT_BLOCK_BROKEN, 87,
         archive::SPLIT_SCOPE_UNKNOWN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The scope precedes the trailer in one buffer; the reader is handed the trailer part,
        // ReadSplitScope the buffer's start.
        unsigned char trailer[archive::kSplitScopeSize + archive::kSplitTrailerSize];
        archive::WriteScopedSplitTrailer(c.count, static_cast<archive::SplitScope>(c.written), trailer);
        // A non-zero scope offset shows whether the reader sets it, to 0 when the block is broken.
        archive::SplitLayout layout = {123, 456, 789};
        EXPECT_EQ(c.expected, archive::ReadSplitTrailer(trailer + archive::kSplitScopeSize, c.contentEnd, &layout));
        EXPECT_EQ(c.imageSize, layout.imageSize);
        if (c.expected != archive::SPLIT_DIGESTS) {
            EXPECT_EQ(0u, layout.scopeOffset);
            continue;
        }
        EXPECT_EQ(c.count, layout.partCount);
        // For one part in 4000 bytes the scope sits at 4000 - 24 = 3976, which is also the image
        // end 3944 plus 32.
        EXPECT_EQ(c.contentEnd - archive::kSplitScopeSize - archive::kSplitTrailerSize, layout.scopeOffset);
        EXPECT_EQ(layout.imageSize + c.count * 32, layout.scopeOffset) << "right after the last digest";
        EXPECT_EQ(c.scope, archive::ReadSplitScope(trailer));
    }
    // An older block holds no scope.
    unsigned char older[archive::kSplitTrailerSize];
    archive::WriteSplitTrailer(1, older);
    archive::SplitLayout layout = {123, 456, 789};
    ASSERT_EQ(archive::SPLIT_DIGESTS, archive::ReadSplitTrailer(older, 4000, &layout));
    // A block written without a scope keeps the 52-byte layout and reports scope offset 0.
    EXPECT_EQ(0u, layout.scopeOffset);
    EXPECT_EQ(4000u - 52, layout.imageSize);
}

}  // namespace
