// Split installations: where the cuts fall, how the parts are named, and that the parts join
// back into the installer the way the setup program joins them.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "archive/archive_format.h"
#include "builder/build_error.h"
#include "builder/installer_reader.h"
#include "builder/installer_split.h"
#include "builder/installer_writer.h"
#include "builder_test_util.h"

namespace {

using buildertest::Bytes;

// Each case cuts an installer of total bytes, whose program image takes program bytes, into a
// first piece of up to first bytes and further parts of up to part bytes. The case names tie the
// mark to 16 bytes: with 1010 bytes the plain cuts 400, 700 and 1000 would leave 10 bytes, so the
// last cut falls back to 1010 - 16 = 994.
TEST(PlanSplit, CutTable) {
    struct Case {
        const char* what;
        std::uint64_t total, program, first, part;
        std::set<std::uint64_t> marks;  // cuts at which the piece before would end with a mark
        // The offsets where each further part starts; empty when the installer fits in the first
        // piece, as with 1000 bytes and a first piece of 1000.
        std::vector<std::uint64_t> cuts;
    } cases[] = {
        {"fits the first piece", 1000, 400, 1000, 300, {}, {}},
        {"even parts", 1000, 400, 400, 300, {}, {400, 700}},
        {"first piece larger", 1000, 400, 600, 300, {}, {600, 900}},
        {"last part keeps the whole mark", 1010, 400, 400, 300, {}, {400, 700, 994}},
        {"last part exactly 16 bytes", 1016, 400, 400, 300, {}, {400, 700, 1000}},
        {"cut moves before a mark", 1000, 400, 400, 300, {700, 699}, {400, 698, 984}},
        {"executable part shrinks to the program", 1000, 400, 500, 300, {500}, {499, 799}},
    };
    for (const Case& c : cases) {
        // Tells whether the piece ending at cut would end with a mark. Such a cut moves one byte
        // earlier, so marks {700, 699} turn the cut at 700 into 698, and a first piece may end at
        // 499, still past the 400-byte program.
        auto endsWithMark = [&](std::uint64_t cut) { return c.marks.count(cut) != 0; };
        EXPECT_EQ(c.cuts, builder::PlanSplit(c.total, c.program, c.first, c.part, endsWithMark)) << c.what;
    }
}

// Each case must throw BuildError: a 399-byte first piece cannot hold a 400-byte program, 31-byte
// parts are refused, 1000 further parts are one too many, and when every cut ends with a mark no
// cut is left to take.
TEST(PlanSplit, Refusals) {
    auto none = [](std::uint64_t) { return false; };
    auto always = [](std::uint64_t) { return true; };
    struct Case {
        const char* what;
        std::uint64_t total, program, first, part;
        bool marks;
    } cases[] = {
        {"executable part smaller than the program", 1000, 400, 399, 300, false},
        {"parts too small to keep a mark", 1000, 400, 400, 31, false},
        {"1000 further parts", 400 + 1000 * 100, 400, 400, 100, false},
        {"every cut ends with a mark", 1000, 400, 400, 300, true},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(builder::PlanSplit(c.total, c.program, c.first, c.part, c.marks ? always : none),
                     builder::BuildError)
            << c.what;
    }
    // 999 further parts are the most the joining asks for.
    EXPECT_EQ(999u, builder::PlanSplit(400 + 999 * 100, 400, 400, 100, none).size());
}

// A part's name replaces the file name's last extension with the part number in three digits. A
// dot in a folder name is no extension, and a name without an extension gets the number appended.
TEST(PartPath, Table) {
    struct Case {
        const char* executable;
        std::size_t n;
        const char* part;
    } cases[] = {
        {"/media/SETUP.EXE", 1, "/media/SETUP.001"},
        {"/media/SETUP.EXE", 12, "/media/SETUP.012"},
        {"/media/SETUP.EXE", 999, "/media/SETUP.999"},
        {"/media/my.setup.exe", 2, "/media/my.setup.002"},
        {"/media.d/setup", 3, "/media.d/setup.003"},
        {"setup", 1, "setup.001"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.part, builder::PartPath(c.executable, c.n)) << c.executable << " " << c.n;
}

// A 5000-byte program and 20000 bytes of data give an installer of well over 20000 bytes, so 6000
// + 7000 + 7000 leaves a fourth piece for the rest.
TEST(SplitInstaller, PartsJoinBackAndOnlyTheLastEndsWithTheMark) {
    buildertest::ScratchDir dir;
    buildertest::WriteBytes(dir.Path("setup.exe"), buildertest::FakeProgram(5000));
    buildertest::WriteBytes(dir.Path("data.bin"), buildertest::RandomBytes(20000, 5));
    builder::WriteInstaller(dir.Path("setup.exe"), {{"data.bin", dir.Path("data.bin")}}, {}, dir.Path("full.exe"));
    const Bytes full = buildertest::ReadBytes(dir.Path("full.exe"));

    const std::vector<std::string> pieces =
        builder::SplitInstaller(dir.Path("full.exe"), dir.Path("Product.exe"), 6000, 7000);
    ASSERT_EQ(4u, pieces.size());  // 6000 + 7000 + 7000 + the rest
    EXPECT_EQ(dir.Path("Product.exe"), pieces[0]);
    // The first piece keeps the given executable name, and each further part is named by PartPath:
    // the third one here is .003.
    EXPECT_EQ(dir.Path("Product.003"), pieces[3]);

    Bytes joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Bytes piece = buildertest::ReadBytes(pieces[i]);
        const bool last = i + 1 == pieces.size();
        // Only the last piece carries the installer mark at its end, so every earlier piece reads
        // as a plain file.
        EXPECT_EQ(last ? builder::FileKind::Installer : builder::FileKind::Plain, builder::KindOf(pieces[i])) << i;
        joined.insert(joined.end(), piece.begin(), piece.end());
    }
    // The pieces, concatenated in order, give the installer back byte for byte.
    EXPECT_EQ(full, joined);
    EXPECT_EQ(6000u, buildertest::ReadBytes(pieces[0]).size());
}

// Both sizes are 1 MiB, more than the whole installer, so the single piece is a copy of it under
// the executable's name.
TEST(SplitInstaller, SmallInstallerIsNotSplit) {
    buildertest::ScratchDir dir;
    buildertest::WriteBytes(dir.Path("setup.exe"), buildertest::FakeProgram(500));
    builder::WriteInstaller(dir.Path("setup.exe"), {}, {}, dir.Path("full.exe"));
    const auto pieces = builder::SplitInstaller(dir.Path("full.exe"), dir.Path("one.exe"), 1 << 20, 1 << 20);
    ASSERT_EQ(1u, pieces.size());
    EXPECT_EQ(buildertest::ReadBytes(dir.Path("full.exe")), buildertest::ReadBytes(dir.Path("one.exe")));
}

}  // namespace
