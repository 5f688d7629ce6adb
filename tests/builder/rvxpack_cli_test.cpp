// rvxpack run as a setup author runs it: build from a project file, then list, verify and
// extract; and every refusal, which must leave no output behind.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "archive/archive_format.h"
#include "archive/split_digests.h"
#include "builder/build_error.h"
#include "builder/file_time.h"
#include "builder/installer_reader.h"
#include "builder/pe_resources.h"
#include "builder/rvxpack_cli.h"
#include "builder/text_encoding.h"
#include "builder/project_inputs.h"
#include "builder/split_set.h"
#include "builder_test_util.h"
#include "support/rvxpack_run.h"
#include "common/sha256.h"

namespace {

using buildertest::Bytes;
namespace fs = std::filesystem;

using testing_support::CommandResult;
using testing_support::Contains;
using testing_support::Rvxpack;

const char* const kProject =
    "RVX40\r\n"
    "[Global]\r\nApplicationName = Demo\r\nDefaultDir = %PROGRAMFILES%%APPNAME%\r\n"
    "[Background]\r\nUseBackground = TRUE\r\nBitmap = art\\back.bmp\r\nMetafile = \r\n"
    "[Files]\r\n"
    "bin\\app.exe, %MAINDIR%app.exe\r\n"
    "docs/readme.txt, %MAINDIR%docs\\README.TXT\r\n"
    "docs\\readme.txt, %MAINDIR%copy\\readme.txt\r\n"  // the same source again is one entry
    "docs/notes.txt,%MAINDIR%%APPNAME%.txt\r\n"
    "docs/empty.txt, %MAINDIR%empty.txt\r\n";

// Fixture that lays out a scratch project whose files all have known sizes and times, then runs
// rvxpack against it through Build.
class RvxpackTest : public ::testing::Test {
protected:
    // SOURCE_DATE_EPOCH is cleared first; a value left in the environment would clamp every
    // entry's time and break the time checks. The stub is a 4000-byte fake program, and tests read
    // that size back as the program image. app.exe is random, so it does not compress. readme.txt
    // is 9000 repeated bytes, so it does.
    void SetUp() override {
        unsetenv("SOURCE_DATE_EPOCH");
        fs::create_directories(dir.Path("proj/bin"));
        fs::create_directories(dir.Path("proj/docs"));
        fs::create_directories(dir.Path("proj/art"));
        buildertest::WriteBytes(dir.Path("setup.exe"), buildertest::FakeProgram(4000));
        buildertest::WriteText(dir.Path("proj/product.rvx"), kProject);
        buildertest::WriteText(dir.Path("proj/Translations.ini"), "[Strings]\r\nERROR=Error\r\n");
        buildertest::WriteBytes(dir.Path("proj/bin/app.exe"), buildertest::RandomBytes(9000, 1));
        buildertest::WriteText(dir.Path("proj/docs/readme.txt"), std::string(9000, 'r'));
        buildertest::WriteText(dir.Path("proj/docs/notes.txt"), "notes");
        buildertest::WriteText(dir.Path("proj/docs/empty.txt"), "");
        buildertest::WriteBytes(dir.Path("proj/art/back.bmp"), Bytes(500, 0x42));
        // Every input, the stub and the project included, gets the same Unix time with a
        // sub-second part of 500. This lets tests tell times kept exactly from times cut to the
        // whole second.
        for (const char* file : {"setup.exe", "proj/product.rvx", "proj/Translations.ini", "proj/bin/app.exe",
                                 "proj/docs/readme.txt", "proj/docs/notes.txt", "proj/docs/empty.txt", "proj/art/back.bmp"})
            buildertest::SetUnixTime(dir.Path(file), 1700000000, 500);
    }

    // Runs build with the fixture's project, an output name inside the scratch folder and the fake
    // stub. The extra options come last, so a second --stub among them is the one that counts; the
    // refusal of an installer used as stub relies on this.
    CommandResult Build(std::vector<std::string> extra = {}, const std::string& output = "Setup.exe") {
        std::vector<std::string> args = {"build", dir.Path("proj/product.rvx"), "-o", dir.Path(output),
                                         "--stub", dir.Path("setup.exe")};
        args.insert(args.end(), extra.begin(), extra.end());
        return Rvxpack(args);
    }

    // Scratch folder; gtest makes a fresh fixture for each test, and so a fresh folder with the
    // layout from SetUp.
    buildertest::ScratchDir dir;
};

TEST_F(RvxpackTest, BuildListVerifyExtract) {
    // LZMA into one solid block, so the compressible sources share a single stream.
    CommandResult run = Build({"--method", "lzma", "--solid"});
    ASSERT_EQ(builder::kExitOk, run.code) << run.err;
    EXPECT_TRUE(Contains(run.out, "  README.TXT: 9000 bytes, in a solid block  -> %MAINDIR%docs\\README.TXT, "
                                  "%MAINDIR%copy\\readme.txt\n"))
        << run.out;
    // 9005 is the solid block's input: readme.txt's 9000 bytes plus notes.txt's 5. app.exe and the
    // empty file lie outside it.
    EXPECT_TRUE(Contains(run.out, "  <solid>: solid block, 9005 -> ")) << run.out;
    EXPECT_TRUE(Contains(run.out, "  default.rvx: ")) << run.out;
    // The summary gives the stub's 4000 bytes as the size of the setup program.
    EXPECT_TRUE(Contains(run.out, " bytes (setup program 4000 bytes; 9 entries)\n")) << run.out;

    // Parses the written installer back, independently of the build's own output, so its flags and
    // times can be checked per entry.
    const builder::InstallerInfo info = builder::ReadInstaller(dir.Path("Setup.exe"));
    std::vector<std::string> names;
    for (const auto& e : buildertest::FileEntries(info)) {
        names.push_back(e.name);
        // The [Files] sources are solid; the others are read at start, one by one. app.exe, random
        // bytes that do not deflate, and the empty file are stored on their own rather than in the
        // block.
        const bool readAtStart = e.name == "default.rvx" || e.name == "Translations.ini";
        // back.bmp is neither installed nor read at start, so it falls under what only the setup
        // program reads and keeps whole seconds only.
        const bool installed = !readAtStart && e.name != "back.bmp";
        const bool product = installed && e.name != "app.exe" && e.name != "empty.txt";
        EXPECT_EQ(product, (e.compressed & archive::kKindSolidMember) != 0) << e.name;
        // The project file and the catalogue travel in the directory's stream.
        EXPECT_EQ(readAtStart, (e.compressed & archive::kKindInDirectory) != 0) << e.name;
        // What is installed keeps its time exactly; what only the setup program reads, to the second.
        EXPECT_EQ(builder::UnixToFileTime(1700000000, installed ? 500 : 0), e.fileTime) << e.name;
    }
    // Seven names: the four distinct sources under their destination file names (README.TXT from
    // the first destination, Demo.txt from %APPNAME%), the background image, the stored project
    // and the catalogue. The order ignores case, which puts Demo.txt between default.rvx and
    // empty.txt.
    EXPECT_EQ((std::vector<std::string>{"app.exe", "back.bmp", "default.rvx", "Demo.txt", "empty.txt",
                                        "README.TXT", "Translations.ini"}),
              names);
    // The program image is exactly the stub; the archive follows it.
    EXPECT_EQ(4000u, info.programSize);

    run = Rvxpack({"list", dir.Path("Setup.exe")});
    ASSERT_EQ(builder::kExitOk, run.code) << run.err;
    // The directory holds 2 entries: default.rvx and Translations.ini, the two flagged
    // kKindInDirectory above.
    EXPECT_TRUE(Contains(run.out, "kind: installer\nprogram image: 4000 bytes\ndirectory: " +
                                      std::to_string(info.directorySize) + " bytes, lzma, holding 2 entries\n"))
        << run.out;
    // default.rvx is listed at the size of the project after WithoutSources, not at the size of
    // product.rvx on disk.
    EXPECT_TRUE(Contains(run.out, "\ndefault.rvx  " + std::to_string(builder::WithoutSources(kProject).size()) +
                                      " bytes  in the directory  "))
        << run.out;
    // Each file by its content's size, its solid block and where it is installed; the block
    // once, with its compressed size; no time where an entry has none.
    EXPECT_TRUE(Contains(run.out, "\nREADME.TXT  9000 bytes  solid member of <solid>  ")) << run.out;
    // The "Z" closes the entry's UTC time, which the listing prints before the destinations.
    EXPECT_TRUE(Contains(run.out, "Z  -> %MAINDIR%docs\\README.TXT, %MAINDIR%copy\\readme.txt\n")) << run.out;
    EXPECT_TRUE(Contains(run.out, "\nDemo.txt  5 bytes  solid member of <solid>  ")) << run.out;
    EXPECT_TRUE(Contains(run.out, "  -> %MAINDIR%%APPNAME%.txt\n")) << run.out;
    // The block's own line gives its method and the 9005 bytes of its two members.
    EXPECT_TRUE(Contains(run.out, " bytes  solid block, lzma, holding 2 files of 9005 bytes\n")) << run.out;
    // The sources' time of 1700000000 seconds, printed as an ISO UTC stamp.
    EXPECT_TRUE(Contains(run.out, "2023-11-14T22:13:20Z")) << run.out;
    // A zero Windows file time would print in the year 1601. Its absence shows that entries
    // without a time, such as the solid block, print none.
    EXPECT_FALSE(Contains(run.out, "1601")) << run.out;

    run = Rvxpack({"verify", dir.Path("Setup.exe")});
    EXPECT_EQ(builder::kExitOk, run.code) << run.err;
    EXPECT_EQ("OK\n", run.out);

    // Names are matched ignoring case: readme.txt selects README.TXT and DEFAULT.RVX selects
    // default.rvx. Only these two may be written.
    run = Rvxpack({"extract", dir.Path("Setup.exe"), "-C", dir.Path("out"), "readme.txt", "DEFAULT.RVX"});
    ASSERT_EQ(builder::kExitOk, run.code) << run.err;
    EXPECT_EQ(buildertest::ReadBytes(dir.Path("proj/docs/readme.txt")), buildertest::ReadBytes(dir.Path("out/README.TXT")));
    // The project as the setup program reads it: the builder's source paths are left out.
    const std::string stored = builder::WithoutSources(kProject);
    EXPECT_EQ(Bytes(stored.begin(), stored.end()), buildertest::ReadBytes(dir.Path("out/default.rvx")));
    // In the stored project each [Files] line starts with the comma: the source path is cut away
    // and the destination kept.
    EXPECT_NE(std::string::npos, stored.find("[Files]\r\n,%MAINDIR%app.exe\r\n,%MAINDIR%docs\\README.TXT\r\n"));
    EXPECT_FALSE(fs::exists(dir.Path("out/app.exe")));
    // README.TXT is installed, so it carries the source's sub-second time, and the extracted
    // file's time must equal the source's exactly.
    EXPECT_EQ(fs::last_write_time(dir.Path("proj/docs/readme.txt")), fs::last_write_time(dir.Path("out/README.TXT")));

    // Without names, extract writes every entry into a second folder.
    run = Rvxpack({"extract", dir.Path("Setup.exe"), "-C", dir.Path("all")});
    ASSERT_EQ(builder::kExitOk, run.code) << run.err;
    EXPECT_EQ(buildertest::ReadBytes(dir.Path("proj/bin/app.exe")), buildertest::ReadBytes(dir.Path("all/app.exe")));
    EXPECT_EQ(buildertest::ReadBytes(dir.Path("proj/docs/notes.txt")), buildertest::ReadBytes(dir.Path("all/Demo.txt")));
    // A zero-byte entry still becomes a file, just an empty one.
    EXPECT_TRUE(buildertest::ReadBytes(dir.Path("all/empty.txt")).empty());
}

TEST_F(RvxpackTest, TheLicenceFileIsPackedUnderItsFileNameAndAMissingOneRefused) {
    // 20000 bytes plus a line ending and END, much larger than the other sources.
    const std::string licence = std::string(20000, 'L') + "\r\nEND";
    buildertest::WriteText(dir.Path("proj/docs/licence.txt"), licence);
    std::string project = kProject;
    project.replace(project.find("[Background]"), 0, "ShowEULAPage = TRUE\r\nEULAFile = docs\\licence.txt\r\n");
    buildertest::WriteText(dir.Path("proj/product.rvx"), project);
    CommandResult run = Build();
    ASSERT_EQ(builder::kExitOk, run.code) << run.err;
    // The licence is packed under its own file name, licence.txt, and extracts unchanged.
    run = Rvxpack({"extract", dir.Path("Setup.exe"), "-C", dir.Path("out"), "licence.txt"});
    ASSERT_EQ(builder::kExitOk, run.code) << run.err;
    EXPECT_EQ(buildertest::ReadBytes(dir.Path("proj/docs/licence.txt")), buildertest::ReadBytes(dir.Path("out/licence.txt")));

    fs::remove(dir.Path("proj/docs/licence.txt"));
    // A fresh output name shows that the refused build leaves no file at all, rather than merely
    // leaving an earlier file alone.
    run = Build({}, "missing.exe");
    EXPECT_NE(builder::kExitOk, run.code);
    EXPECT_TRUE(Contains(run.err, "product.rvx:6: error: EULAFile: cannot read")) << run.err;
    EXPECT_FALSE(fs::exists(dir.Path("missing.exe")));
}

TEST_F(RvxpackTest, BuildsAreByteIdenticalAndStoreKeepsBytes) {
    ASSERT_EQ(builder::kExitOk, Build({}, "one.exe").code);
    ASSERT_EQ(builder::kExitOk, Build({}, "two.exe").code);
    // The two outputs differ only in name, so matching bytes show that the output name does not
    // enter the installer and that nothing varies between runs of the same inputs.
    EXPECT_EQ(buildertest::ReadBytes(dir.Path("one.exe")), buildertest::ReadBytes(dir.Path("two.exe")));

    ASSERT_EQ(builder::kExitOk, Build({"--store"}, "stored.exe").code);
    // Under --store, every named entry must carry the stored method in its method bits.
    for (const auto& e : buildertest::FileEntries(builder::ReadInstaller(dir.Path("stored.exe"))))
        EXPECT_EQ(archive::kMethodStored, e.compressed & archive::kMethodMask) << e.name;
    EXPECT_EQ(builder::kExitOk, Rvxpack({"verify", dir.Path("stored.exe")}).code);
}

TEST_F(RvxpackTest, SourceDateEpochClampsLaterTimes) {
    // 1600000000 is earlier than every input's time, so every entry takes it, with a sub-second
    // part of 0. The variable is cleared right after the build so no later build sees it.
    setenv("SOURCE_DATE_EPOCH", "1600000000", 1);
    const CommandResult run = Build();
    unsetenv("SOURCE_DATE_EPOCH");
    ASSERT_EQ(builder::kExitOk, run.code) << run.err;
    for (const auto& e : buildertest::FileEntries(builder::ReadInstaller(dir.Path("Setup.exe"))))
        EXPECT_EQ(builder::UnixToFileTime(1600000000, 0), e.fileTime) << e.name;

    setenv("SOURCE_DATE_EPOCH", "1800000000", 1);  // later than the files: their own times stay
    ASSERT_EQ(builder::kExitOk, Build().code);
    unsetenv("SOURCE_DATE_EPOCH");
    // Entry 0 is app.exe; it keeps its own time, sub-second part of 500 included.
    EXPECT_EQ(builder::UnixToFileTime(1700000000, 500),
              buildertest::FileEntries(builder::ReadInstaller(dir.Path("Setup.exe")))[0].fileTime);
}

TEST_F(RvxpackTest, CatalogOption) {
    // The catalogue given by --catalog lies outside the project, and the project's own is removed,
    // so only the option can supply it. It is still packed as Translations.ini.
    buildertest::WriteText(dir.Path("other.ini"), "[Strings]\r\nERROR=Fehler\r\n");
    fs::remove(dir.Path("proj/Translations.ini"));
    ASSERT_EQ(builder::kExitOk, Build({"--catalog", dir.Path("other.ini")}).code);
    ASSERT_EQ(builder::kExitOk, Rvxpack({"extract", dir.Path("Setup.exe"), "-C", dir.Path("x"), "Translations.ini"}).code);
    // Packed as UTF-16, which the setup program reads with Windows' INI functions.
    const std::string utf16 = builder::CatalogForSetup("[Strings]\r\nERROR=Fehler\r\n");
    EXPECT_EQ(Bytes(utf16.begin(), utf16.end()), buildertest::ReadBytes(dir.Path("x/Translations.ini")));
}

// Each case rewrites the project or adds options. The build must exit with kExitFailed, name its
// cause on stderr, and leave the scratch folder's top level exactly as it was.
TEST_F(RvxpackTest, RefusalsNameTheCauseAndLeaveNoOutput) {
    const std::string files = "RVX40\r\n[Global]\r\nApplicationName = Demo\r\n[Files]\r\n";
    Bytes installer;
    {
        ASSERT_EQ(builder::kExitOk, Build({}, "built.exe").code);
        installer = buildertest::ReadBytes(dir.Path("built.exe"));
        fs::remove(dir.Path("built.exe"));
    }
    buildertest::WriteBytes(dir.Path("installer.exe"), installer);
    struct Case {
        const char* what;
        std::string project;  // empty: the sound project
        std::vector<std::string> extra;
        // Text that stderr must contain for the case to pass.
        const char* message;
    } cases[] = {
        {"a missing source", files + "bin\\app.exe, %MAINDIR%a.exe\r\nbin\\gone.exe, %MAINDIR%b.exe\r\n", {},
         "product.rvx:6: error: cannot read the source"},
        {"two sources under one name", files + "bin\\app.exe, %MAINDIR%a.exe\r\ndocs\\notes.txt, %WINDOWS%A.EXE\r\n",
         {}, "product.rvx:6: error: the setup program would install the file of line 5"},
        {"a source named like the catalogue", files + "docs\\notes.txt, %MAINDIR%translations.ini\r\n", {},
         "the message catalogue"},
        {"no comma", files + "bin\\app.exe %MAINDIR%app.exe\r\n", {}, "no comma"},
        // A blank line is left out; the line after it keeps its number.
        {"a blank line", files + "\r\nbin\\gone.exe, %MAINDIR%app.exe\r\n", {}, "product.rvx:6: error: cannot read the source"},
        {"a placeholder that does not expand", files + "bin\\app.exe, %PROGRAMDIR%app.exe\r\n", {}, "cannot be expanded"},
        {"a file into a folder line", files + "bin\\app.exe, %MAINDIR%bin\\\r\n", {}, "is a file: a destination that ends"},
        {"an absolute Windows path", files + "C:\\build\\app.exe, %MAINDIR%app.exe\r\n", {},
         "C:\\build\\app.exe cannot be used on this system"},
        {"a missing background image", "RVX40\r\n[Global]\r\nApplicationName = Demo\r\n[Background]\r\nBitmap = art\\none.bmp\r\n", {},
         "([Background] Bitmap): cannot read"},
        {"no signature", "RVX4\r\n[Files]\r\n", {}, "does not begin with \"RVX40\""},
        {"no catalogue", "", {"--catalog", dir.Path("nothing.ini")}, "nothing.ini: cannot read"},
        {"an installer as stub", "", {"--stub", dir.Path("installer.exe")}, "already an installer"},
        {"a missing stub", "", {"--stub", dir.Path("nothing.exe")}, "cannot open"},
    };
    // An empty project field writes kProject back, undoing the project of the previous case.
    for (const Case& c : cases) {
        buildertest::WriteText(dir.Path("proj/product.rvx"), c.project.empty() ? kProject : c.project);
        const CommandResult run = Build(c.extra);
        // kExitFailed rather than kExitUsage: each command line is well formed, and the refusal
        // comes from its content.
        EXPECT_EQ(builder::kExitFailed, run.code) << c.what;
        EXPECT_TRUE(Contains(run.err, c.message)) << c.what << ": " << run.err;
        // Only installer.exe, proj and setup.exe may remain: no Setup.exe and no other file beside
        // them.
        EXPECT_EQ((std::vector<std::string>{"installer.exe", "proj", "setup.exe"}), dir.Files()) << c.what;
    }
}

// Each input is named as the output in turn: the stub, the project and a source. Each build must
// be refused, and the input's bytes must stay unchanged.
TEST_F(RvxpackTest, OutputNeverReplacesAnInput) {
    for (const char* input : {"setup.exe", "proj/product.rvx", "proj/bin/app.exe"}) {
        const Bytes before = buildertest::ReadBytes(dir.Path(input));
        const CommandResult run = Build({}, input);
        EXPECT_EQ(builder::kExitFailed, run.code) << input;
        EXPECT_TRUE(Contains(run.err, "the output would replace")) << run.err;
        EXPECT_EQ(before, buildertest::ReadBytes(dir.Path(input))) << input;
    }
}

TEST_F(RvxpackTest, VerifyAndExtractRefuseDamage) {
    // zlib without a solid block gives README.TXT a stream of its own, so damage inside it is
    // pinned to that entry.
    ASSERT_EQ(builder::kExitOk, Build({"--method", "zlib", "--no-solid"}).code);
    Bytes damaged = buildertest::ReadBytes(dir.Path("Setup.exe"));
    const auto info = builder::ReadInstaller(dir.Path("Setup.exe"));
    // Index 5 in the case-insensitive order app.exe, back.bmp, default.rvx, Demo.txt, empty.txt,
    // README.TXT. The assert guards that index.
    const auto& readme = buildertest::FileEntries(info)[5];
    ASSERT_EQ("README.TXT", readme.name);
    // One bit is flipped halfway through README.TXT's stored bytes, inside its compressed data.
    damaged[readme.dataOffset + readme.storedSize / 2] ^= 0x10;
    buildertest::WriteBytes(dir.Path("Damaged.exe"), damaged);

    // verify must name the damaged entry rather than just fail.
    CommandResult run = Rvxpack({"verify", dir.Path("Damaged.exe")});
    EXPECT_EQ(builder::kExitFailed, run.code);
    EXPECT_TRUE(Contains(run.err, "entry README.TXT")) << run.err;

    run = Rvxpack({"extract", dir.Path("Damaged.exe"), "-C", dir.Path("out"), "readme.txt"});
    EXPECT_EQ(builder::kExitFailed, run.code);
    // The folder must exist yet hold nothing: no partial README.TXT is left behind.
    EXPECT_TRUE(fs::is_empty(dir.Path("out")));  // no partial file

    // The undamaged installer, asked for a name that no entry has.
    run = Rvxpack({"extract", dir.Path("Setup.exe"), "-C", dir.Path("out"), "nothing.txt"});
    EXPECT_EQ(builder::kExitFailed, run.code);
    EXPECT_TRUE(Contains(run.err, "no entry nothing.txt")) << run.err;

    // setup.exe in lower case is the fake stub, a file apart from the built Setup.exe on a
    // case-sensitive file system. list reports it as plain, with only its image size, and verify
    // refuses it.
    run = Rvxpack({"list", dir.Path("setup.exe")});
    EXPECT_EQ(builder::kExitOk, run.code);
    EXPECT_EQ("kind: plain\nprogram image: 4000 bytes\n", run.out);
    run = Rvxpack({"verify", dir.Path("setup.exe")});
    EXPECT_EQ(builder::kExitFailed, run.code);
    EXPECT_TRUE(Contains(run.err, "not an installer")) << run.err;
}

TEST_F(RvxpackTest, SampleProductBuilds) {
    // QUARRIX_SAMPLE_DIR is a compile-time path to the sample project that ships beside the
    // builder.
    const std::string sample = QUARRIX_SAMPLE_DIR;
    CommandResult run = Rvxpack({"build", sample + "/product.rvx", "-o", dir.Path("Sample.exe"), "--stub",
                                 dir.Path("setup.exe")});
    ASSERT_EQ(builder::kExitOk, run.code) << run.err;
    EXPECT_EQ(builder::kExitOk, Rvxpack({"verify", dir.Path("Sample.exe")}).code);
    std::vector<std::string> names;
    for (const auto& e : buildertest::FileEntries(builder::ReadInstaller(dir.Path("Sample.exe"))))
        names.push_back(e.name);
    // The sample's packed names, in the same case-insensitive order as above, including catalogues
    // in several languages.
    EXPECT_EQ((std::vector<std::string>{"background.bmp", "changes.txt", "default.rvx", "Keyboard shortcuts.qnote",
                                        "license.txt", "logo.wmf", "readme.txt", "Translations.ar.ini", "Translations.de.ini",
                                        "Translations.ini", "Translations.ja.ini", "Translations.ru.ini", "Welcome.qnote"}),
              names);
}

// Each command line lacks an operand, names an unknown command or option, or gives too many files.
// Each must exit with kExitUsage and print usage to stderr, while --help alone succeeds.
TEST_F(RvxpackTest, UsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"build", dir.Path("proj/product.rvx")},
        {"build", "-o", dir.Path("x.exe")},
        {"build", dir.Path("proj/product.rvx"), "-o", dir.Path("x.exe"), "--bogus"},
        {"build", dir.Path("proj/product.rvx"), "-o"},
        {"list"},
        {"verify", "a", "b"},
        {"extract", dir.Path("Setup.exe")},
    };
    for (const auto& args : cases) {
        const CommandResult run = Rvxpack(args);
        EXPECT_EQ(builder::kExitUsage, run.code) << (args.empty() ? "(none)" : args[0]) << " " << run.err;
        EXPECT_TRUE(Contains(run.err, "usage:")) << run.err;
    }
    EXPECT_EQ(builder::kExitOk, Rvxpack({"--help"}).code);
}

}  // namespace

namespace {

// True when the buffer ends with kInstallerMark. A buffer shorter than the mark gives false, and
// nothing is read before its start.
bool EndsWithInstallerMark(const Bytes& bytes) {
    return bytes.size() >= archive::kMarkSize &&
           std::equal(bytes.end() - archive::kMarkSize, bytes.end(), archive::kInstallerMark);
}

// Fixture for split sets: a build with --split writes NAME.exe, the executable part, plus numbered
// parts that SplitPartPath names.
class SplitTest : public RvxpackTest {
protected:
    // The files of the set that Build wrote as name.exe, name.001, ...: as many parts as exist.
    std::vector<std::string> SetFiles(const std::string& name) {
        // Counting stops at the first missing number, so a gap hides every part after it. Tests
        // that remove a part keep the list they took beforehand.
        std::vector<std::string> files = {dir.Path(name + ".exe")};
        for (unsigned part = 1; fs::exists(builder::SplitPartPath(dir.Path(name), part)); ++part)
            files.push_back(builder::SplitPartPath(dir.Path(name), part));
        return files;
    }

    Bytes Whole() {
        // Builds the unsplit installer once per test and rereads it after that. EXPECT is used
        // because gtest's ASSERT cannot be used in a function that returns a value.
        if (!fs::exists(dir.Path("Whole.exe")))
            EXPECT_EQ(builder::kExitOk, Build({}, "Whole.exe").code);
        return buildertest::ReadBytes(dir.Path("Whole.exe"));
    }

    void RemoveSet(const std::string& name) {
        // Clears every file of a set, so the next case builds under the same name from nothing.
        for (const std::string& file : SetFiles(name))
            fs::remove(file);
    }

    // The files of a set read back as one installer: the program image of the executable part
    // (the stub's 4000 bytes), then the parts.
    static Bytes Joined(const std::vector<std::string>& files) {
        // Only the first 4000 bytes of the executable part count, which drops its digest block;
        // every later part counts whole. Files of 4000 + K, 3000 and 1200 bytes join to 8200
        // bytes.
        Bytes joined;
        for (std::size_t i = 0; i < files.size(); ++i) {
            const Bytes part = buildertest::ReadBytes(files[i]);
            joined.insert(joined.end(), part.begin(), i ? part.end() : part.begin() + 4000);
        }
        return joined;
    }
};

// The digest block the executable part of files must end with: the SHA-256 of each part, whom
// the installation is for, the part count and the mark of a block that holds the scope.
Bytes DigestBlock(const std::vector<std::string>& files,
                  archive::SplitScope scope = archive::SPLIT_SCOPE_PER_MACHINE) {
    // Digests are taken over parts 1 onward, never over the executable part. For three parts the
    // block is 96 bytes of digests, then scope and count as 4 bytes each, then kSplitScopeMark.
    Bytes block;
    for (std::size_t i = 1; i < files.size(); ++i) {
        const Bytes part = buildertest::ReadBytes(files[i]);
        unsigned char digest[SHA256_DIGEST_SIZE];
        Sha256(part.data(), part.size(), digest);
        block.insert(block.end(), digest, digest + sizeof digest);
    }
    // The count excludes the executable part: a set of NAME.exe and three parts stores 3.
    const std::uint32_t count = static_cast<std::uint32_t>(files.size() - 1);
    for (const std::uint32_t value : {static_cast<std::uint32_t>(scope), count}) {
        // Shifts of 0, 8, 16 and 24 write each value low byte first, a little-endian 32-bit
        // number.
        for (int shift = 0; shift < 32; shift += 8)
            block.push_back(static_cast<unsigned char>(value >> shift));
    }
    block.insert(block.end(), archive::kSplitScopeMark, archive::kSplitScopeMark + archive::kMarkSize);
    return block;
}

TEST_F(SplitTest, PartsAreTheInstallerCutAfterTheProgramImage) {
    const Bytes whole = Whole();
    const Bytes stub = buildertest::ReadBytes(dir.Path("setup.exe"));
    // rest is the archive that follows the stub inside the unsplit installer.
    const std::size_t rest = whole.size() - stub.size();
    // Over 5000 bytes, so the 4K and 1000 limits produce several parts.
    ASSERT_GT(rest, 5000u);
    struct Case {
        std::string size;
        std::size_t limit;
        std::size_t lastPart;  // 0: whatever remains
    } cases[] = {
        {"4K", 4096, 0},
        {"1000", 1000, 0},
        {std::to_string(rest), rest, rest},    // one part holds it all
        {"1G", std::size_t(1) << 30, rest},
        {std::to_string(rest - 1), rest - 1, 16},  // the last part holds the whole mark
        {std::to_string(rest - 15), rest - 15, 16},
        {std::to_string(rest - 16), rest - 16, 16},
    };
    // With a limit of rest, one part holds the whole archive. With rest - 1, a plain cut would
    // leave a single byte for the last part, yet the expected last part is 16 bytes: the cut
    // before it moves back until the last part holds the whole mark. rest - 15 and rest - 16
    // expect the same 16.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const CommandResult run = Build({"--split", c.size}, "Split.exe");
        ASSERT_EQ(builder::kExitOk, run.code) << run.err;
        const std::vector<std::string> files = SetFiles("Split");
        ASSERT_GE(files.size(), 2u);
        // The executable part must be exactly the stub followed by the digest block of the parts
        // written.
        Bytes executable = stub;
        const Bytes block = DigestBlock(files);
        executable.insert(executable.end(), block.begin(), block.end());
        EXPECT_EQ(executable, buildertest::ReadBytes(files[0]));
        for (std::size_t i = 0; i < files.size(); ++i) {
            const Bytes part = buildertest::ReadBytes(files[i]);
            if (i) {
                // Every numbered part stays within the limit and is never empty; the executable
                // part is exempt.
                EXPECT_LE(part.size(), c.limit) << files[i];
                EXPECT_FALSE(part.empty()) << files[i];
            }
            // The setup program takes the first part that ends with the mark for the last.
            EXPECT_EQ(i + 1 == files.size(), EndsWithInstallerMark(part)) << files[i];
        }
        // Splitting adds nothing but the digest block, so the parts rejoined give the unsplit
        // installer byte for byte.
        EXPECT_EQ(whole, Joined(files));
        if (c.lastPart)
            EXPECT_EQ(c.lastPart, fs::file_size(files.back()));
        EXPECT_TRUE(Contains(run.out, "split into the executable part and " + std::to_string(files.size() - 1) + " parts"))
            << run.out;

        // verify must accept the set when started from its first file or from its last.
        for (const std::string& file : {files.front(), files.back()}) {
            const CommandResult verify = Rvxpack({"verify", file});
            EXPECT_EQ(builder::kExitOk, verify.code) << file << ": " << verify.err;
        }
        const CommandResult list = Rvxpack({"list", files.back()});
        ASSERT_EQ(builder::kExitOk, list.code) << list.err;
        // list, started from the last part, reports digests checked and the executable part at its
        // full size, digest block included.
        EXPECT_TRUE(Contains(list.out, "kind: split installer\npart digests: SHA-256, checked\npart: " + files[0] +
                                           "  " + std::to_string(executable.size()) + " bytes\n"))
            << list.out;
        EXPECT_TRUE(Contains(list.out, "program image: 4000 bytes\ndirectory: ")) << list.out;
        EXPECT_TRUE(Contains(list.out, " bytes, lzma, holding 2 entries\n<sha256>  32 bytes  digest  00000000\n")) << list.out;
        // Each case starts without the Joined.exe of the previous one.
        fs::remove(dir.Path("Joined.exe"));
        const CommandResult join = Rvxpack({"join", files[0], "-o", dir.Path("Joined.exe")});
        ASSERT_EQ(builder::kExitOk, join.code) << join.err;
        EXPECT_EQ(whole, buildertest::ReadBytes(dir.Path("Joined.exe")));
        // Removes this case's set so the next case does not find its parts.
        RemoveSet("Split");
    }
}

// The executable part holds whom the installation is for, as the setup program reads
// [Global] InstallScope, so that it can ask for administrator rights before it joins.
TEST_F(SplitTest, TheDigestBlockHoldsTheProjectsScope) {
    // Each case adds one line to [Global]; with no InstallScope line the block must hold
    // per-machine.
    const struct {
        const char* line;
        archive::SplitScope scope;
    } cases[] = {
        {"", archive::SPLIT_SCOPE_PER_MACHINE},
        {"InstallScope = PerMachine\r\n", archive::SPLIT_SCOPE_PER_MACHINE},
        {"InstallScope = PerUser\r\nDefaultDir = %LOCALAPPDATA%Demo\r\n", archive::SPLIT_SCOPE_PER_USER},
        {"InstallScope = Ask\r\n", archive::SPLIT_SCOPE_ASK},
    };
    const std::string project = kProject;
    const std::string global = "[Global]\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string text = project;
        // Inserted right after the [Global] header, ahead of ApplicationName.
        text.insert(text.find(global) + global.size(), c.line);
        buildertest::WriteText(dir.Path("proj/product.rvx"), text);
        const CommandResult run = Build({"--split", "4K"}, "Scoped.exe");
        ASSERT_EQ(builder::kExitOk, run.code) << run.err;
        const std::vector<std::string> files = SetFiles("Scoped");
        const Bytes executable = buildertest::ReadBytes(files[0]);
        const Bytes block = DigestBlock(files, c.scope);
        ASSERT_GT(executable.size(), block.size());
        // The block computed from the parts must be the executable part's tail.
        EXPECT_EQ(block, Bytes(executable.end() - static_cast<std::ptrdiff_t>(block.size()), executable.end()));
        archive::SplitLayout layout;
        // The trailer is the last kSplitTrailerSize bytes. Read with the part's size, it must
        // report digests and fill a layout that gives the image size and where the scope lies.
        const Bytes trailer(executable.end() - static_cast<std::ptrdiff_t>(archive::kSplitTrailerSize), executable.end());
        ASSERT_EQ(archive::SPLIT_DIGESTS,
                  archive::ReadSplitTrailer(trailer.data(), static_cast<std::uint32_t>(executable.size()), &layout));
        EXPECT_EQ(4000u, layout.imageSize);
        EXPECT_EQ(c.scope, archive::ReadSplitScope(executable.data() + layout.scopeOffset));
        RemoveSet("Scoped");
    }
}

TEST_F(SplitTest, NoPartButTheLastEndsWithTheMarkEvenWhenTheContentDoes) {
    // A stored entry that is itself an installer ends with the mark; a cut right behind it
    // would end the set there for the setup program.
    Bytes nested = buildertest::RandomBytes(3000, 3);
    nested.insert(nested.end(), archive::kInstallerMark, archive::kInstallerMark + archive::kMarkSize);
    buildertest::WriteBytes(dir.Path("proj/bin/a.bin"), nested);
    // a.bin is added as one more [Files] line.
    buildertest::WriteText(dir.Path("proj/product.rvx"), std::string(kProject) + "bin\\a.bin, %MAINDIR%a.bin\r\n");
    // --store keeps a.bin's bytes, and its trailing mark, unchanged inside the archive.
    ASSERT_EQ(builder::kExitOk, Build({"--store"}, "Whole.exe").code);
    const auto entries = buildertest::FileEntries(builder::ReadInstaller(dir.Path("Whole.exe")));
    // a.bin sorts first, so its data comes right after the archive's digest.
    ASSERT_EQ("a.bin", entries[0].name);
    ASSERT_EQ(nested.size(), entries[0].storedSize);

    // The first part would hold the archive's digest (32 bytes, sorting first) and a.bin.
    const std::size_t cut = 32 + nested.size();
    // With the limit at cut, part 1 would otherwise end exactly with a.bin's mark.
    ASSERT_EQ(builder::kExitOk, Build({"--store", "--split", std::to_string(cut)}, "Split.exe").code);
    const std::vector<std::string> files = SetFiles("Split");
    // Part 1 is one byte short of the limit: the cut moved back so the part stops before the
    // mark's last byte.
    EXPECT_EQ(cut - 1, fs::file_size(files[1]));
    for (std::size_t i = 1; i < files.size(); ++i)
        EXPECT_EQ(i + 1 == files.size(), EndsWithInstallerMark(buildertest::ReadBytes(files[i]))) << files[i];
    EXPECT_EQ(buildertest::ReadBytes(dir.Path("Whole.exe")), Joined(files));
    // The set, though cut one byte early, verifies from its first part.
    EXPECT_EQ(builder::kExitOk, Rvxpack({"verify", files[1]}).code);
}

TEST_F(SplitTest, MoreThan999PartsAreRefusedAndNothingIsWritten) {
    // 20000 random bytes at 16 bytes a part need far more than 999 parts; 16 is the smallest size
    // SizeArguments accepts.
    buildertest::WriteBytes(dir.Path("proj/bin/app.exe"), buildertest::RandomBytes(20000, 1));
    const CommandResult run = Build({"--split", "16"}, "Split.exe");
    EXPECT_EQ(builder::kExitFailed, run.code);
    EXPECT_TRUE(Contains(run.err, "more than 999 parts")) << run.err;
    // Nothing is written: no executable part and no numbered part beside the inputs.
    EXPECT_EQ((std::vector<std::string>{"proj", "setup.exe"}), dir.Files());
}

TEST_F(SplitTest, AnExecutablePartNamedLikeAPartIsRefused) {
    // Split.001 is the name that part 1 of a set named Split would take.
    const CommandResult run = Build({"--split", "4K"}, "Split.001");
    EXPECT_EQ(builder::kExitFailed, run.code);
    EXPECT_TRUE(Contains(run.err, "a part's name")) << run.err;
    EXPECT_EQ((std::vector<std::string>{"proj", "setup.exe"}), dir.Files());
}

TEST_F(SplitTest, ABuildRemovesTheLeftoverPartsOfALongerSet) {
    ASSERT_EQ(builder::kExitOk, Build({"--split", "1000"}, "Split.exe").code);
    // SetFiles counts the executable part too, so the parts are numbered 1 to size - 1.
    const std::size_t longer = SetFiles("Split").size();
    ASSERT_EQ(builder::kExitOk, Build({"--split", "4K"}, "Split.exe").code);
    const std::size_t shorter = SetFiles("Split").size();
    ASSERT_LT(shorter, longer);
    // Part number shorter lies one past the new set's last part, and longer - 1 was the old set's
    // last part; both must be gone.
    EXPECT_FALSE(fs::exists(builder::SplitPartPath(dir.Path("Split"), static_cast<unsigned>(shorter))));
    EXPECT_FALSE(fs::exists(builder::SplitPartPath(dir.Path("Split"), static_cast<unsigned>(longer - 1))));
    // The shorter set, with no old parts left behind it, verifies.
    EXPECT_EQ(builder::kExitOk, Rvxpack({"verify", dir.Path("Split.exe")}).code);
}

TEST_F(SplitTest, VerifyNamesMissingAndForeignParts) {
    // Whole.exe gives the entry offsets below, since a sound set joins to exactly its bytes.
    const Bytes whole = Whole();
    ASSERT_EQ(builder::kExitOk, Build({"--split", "3000"}, "Split.exe").code);
    const std::vector<std::string> files = SetFiles("Split");
    // Parts of 3000 bytes give at least three parts, so part 2 has parts on both sides.
    ASSERT_GE(files.size(), 4u);
    std::vector<Bytes> sound;
    for (const std::string& file : files)
        sound.push_back(buildertest::ReadBytes(file));
    // restore writes every file's saved bytes back between checks.
    auto restore = [&] {
        for (std::size_t i = 0; i < files.size(); ++i)
            buildertest::WriteBytes(files[i], sound[i]);
    };
    auto verify = [&](const std::string& file) { return Rvxpack({"verify", file}); };

    // With part 2 removed, verify started from the executable part must name it as missing.
    fs::remove(files[2]);
    CommandResult run = verify(files[0]);
    EXPECT_EQ(builder::kExitFailed, run.code);
    EXPECT_TRUE(Contains(run.err, files[2] + ": missing")) << run.err;
    restore();

    // A damaged part is named by its digest.
    Bytes damaged = sound[2];
    // One byte flipped halfway through part 2; verify started from part 1 finds it by part 2's
    // digest.
    damaged[damaged.size() / 2] ^= 0x20;
    buildertest::WriteBytes(files[2], damaged);
    run = verify(files[1]);
    EXPECT_EQ(builder::kExitFailed, run.code);
    EXPECT_TRUE(Contains(run.err, files[2] + ": not part 2 of the set of " + files[0])) << run.err;

    // In a set built without digests the entry whose bytes it holds is named with the parts it
    // lies in.
    const std::size_t image = 4000;
    // Cut to the bare stub, the executable part holds no digest block, so damage shows only when
    // the archive itself is read.
    buildertest::WriteBytes(files[0], Bytes(sound[0].begin(), sound[0].begin() + image));
    // The flipped byte's offset in the joined installer: the 4000-byte image, all of part 1, then
    // half of part 2.
    const std::uint64_t offset = image + sound[1].size() + damaged.size() / 2;
    const builder::InstallerInfo info = builder::ReadInstaller(dir.Path("Whole.exe"));
    const builder::ArchiveEntryInfo* hit = nullptr;
    // Finds the entry whose stored bytes hold that offset; Whole.exe has the same layout as the
    // joined set.
    for (const auto& e : info.entries) {
        if (offset >= e.dataOffset && offset < e.dataOffset + e.storedSize)
            hit = &e;
    }
    ASSERT_NE(nullptr, hit);
    // Maps an offset to the file that holds it; the ends grow from the image's end by each part's
    // size. With 3000-byte parts, offset 8500 passes ends 4000 and 7000 and stops below 10000, in
    // part 2.
    auto partAt = [&](std::uint64_t at) {
        std::size_t part = 0;
        for (std::uint64_t end = image; at >= end; end += sound[part].size())
            ++part;
        return files[part];
    };
    const std::string first = partAt(hit->dataOffset), last = partAt(hit->dataOffset + hit->storedSize - 1);
    run = verify(files[1]);
    EXPECT_EQ(builder::kExitFailed, run.code);
    // The message names the entry and, when it spans parts, the first and the last of them.
    EXPECT_TRUE(Contains(run.err, "entry " + hit->name + " (in " + first + (first == last ? "" : " to " + last) + ")"))
        << run.err;
    restore();

    // A 5000-byte program as executable part. Started from part 3, verify reports the size that
    // the parts expect, 4000.
    buildertest::WriteBytes(files[0], buildertest::FakeProgram(5000));
    run = verify(files[3]);
    EXPECT_EQ(builder::kExitFailed, run.code);
    EXPECT_TRUE(Contains(run.err, files[0] + ": 5000 bytes, but the parts expect an executable part of 4000 bytes"))
        << run.err;
    restore();

    // The last part of a set cut differently: it holds the whole archive again. It is refused
    // by its digest; without digests, by the archive it ends.
    ASSERT_EQ(builder::kExitOk, Build({"--split", "1G"}, "Other.exe").code);
    // Other.exe was cut at 1G, so its only part holds a whole archive; it goes in as this set's
    // last part.
    buildertest::WriteBytes(files.back(), buildertest::ReadBytes(dir.Path("Other.001")));
    run = verify(files[0]);
    EXPECT_EQ(builder::kExitFailed, run.code);
    // With digests the swapped part is named by its number. After the executable part is cut to
    // the bare stub, it is still refused, through the archive it ends.
    EXPECT_TRUE(Contains(run.err, files.back() + ": not part " + std::to_string(files.size() - 1))) << run.err;
    buildertest::WriteBytes(files[0], Bytes(sound[0].begin(), sound[0].begin() + 4000));
    run = verify(files[0]);
    EXPECT_EQ(builder::kExitFailed, run.code);
    EXPECT_TRUE(Contains(run.err, files.back())) << run.err;
    restore();

    // A leftover part behind the last is no part of the set.
    const std::string leftover = builder::SplitPartPath(dir.Path("Split"), static_cast<unsigned>(files.size()));
    buildertest::WriteBytes(leftover, sound[1]);
    run = verify(leftover);
    EXPECT_EQ(builder::kExitFailed, run.code);
    EXPECT_TRUE(Contains(run.err, "not part of the set, which ends with " + files.back())) << run.err;
    fs::remove(leftover);

    // Once everything is restored and the leftover removed, verify from a middle part succeeds.
    EXPECT_EQ(builder::kExitOk, verify(files[2]).code);
}

TEST_F(SplitTest, EveryCommandChecksThePartsAgainstTheDigestsOfTheExecutablePart) {
    // Whole and Split are both built before app.exe changes, so the set as built still joins to
    // whole.
    const Bytes whole = Whole();
    ASSERT_EQ(builder::kExitOk, Build({"--split", "3000"}, "Split.exe").code);
    const std::vector<std::string> files = SetFiles("Split");
    ASSERT_GE(files.size(), 3u);
    const Bytes executable = buildertest::ReadBytes(files[0]), first = buildertest::ReadBytes(files[1]);
    // Another project's tail, which ends with the installer mark as a last part does.
    buildertest::WriteBytes(dir.Path("proj/bin/app.exe"), buildertest::RandomBytes(9000, 2));
    ASSERT_EQ(builder::kExitOk, Build({"--split", "3000"}, "Other.exe").code);
    const Bytes foreign = buildertest::ReadBytes(SetFiles("Other").back());
    // The stub followed directly by a trailer from WriteSplitTrailer, with no part digests in
    // front of it; the broken-block case expects "does not fit".
    const Bytes brokenBlock = [&] {
        Bytes bytes(executable.begin(), executable.begin() + 4000);
        unsigned char trailer[archive::kSplitTrailerSize];
        archive::WriteSplitTrailer(999, trailer);
        bytes.insert(bytes.end(), trailer, trailer + sizeof trailer);
        return bytes;
    }();
    // The bare stub: the same parts read as a set built without digests.
    const Bytes stub(executable.begin(), executable.begin() + 4000);

    struct Case {
        const char* what;
        // References: the cases alias the buffers above, which outlive the loop.
        const Bytes& executablePart;
        const Bytes& firstPart;
        std::string fault;  // empty: every command accepts the set
    } cases[] = {
        {"the set as built", executable, first, ""},
        {"another project's tail as .001", executable, foreign, files[1] + ": not part 1 of the set of " + files[0]},
        {"a broken digest block", brokenBlock, first, files[0] + ": the digest block of the parts does not fit"},
        {"a set built without digests", stub, first, ""},
    };
    const std::string joined = dir.Path("Joined.exe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case rewrites the executable part and part 1 only; the other parts stay as built.
        buildertest::WriteBytes(files[0], c.executablePart);
        buildertest::WriteBytes(files[1], c.firstPart);
        // Removed first, so a refused join shows as no file at all.
        fs::remove(joined);
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"list", files[1]}, {"verify", files[0]}, {"join", files[0], "-o", joined}}) {
            const CommandResult run = Rvxpack(args);
            if (c.fault.empty()) {
                EXPECT_EQ(builder::kExitOk, run.code) << args[0] << ": " << run.err;
            } else {
                EXPECT_EQ(builder::kExitFailed, run.code) << args[0];
                EXPECT_TRUE(Contains(run.err, c.fault)) << args[0] << ": " << run.err;
            }
        }
        // An accepted set joins to the unsplit installer; a refused one leaves no output.
        if (c.fault.empty())
            EXPECT_EQ(whole, buildertest::ReadBytes(joined));
        else
            EXPECT_FALSE(fs::exists(joined));
    }
    buildertest::WriteBytes(files[0], stub);
    // Without a digest block, list says the set has no part digests.
    EXPECT_TRUE(Contains(Rvxpack({"list", files[0]}).out, "part digests: none (a set built without them)"));
}

TEST_F(SplitTest, JoinRefusesBrokenSetsAndNeverReplacesAPart) {
    ASSERT_EQ(builder::kExitOk, Build({"--split", "3000"}, "Split.exe").code);
    const std::vector<std::string> files = SetFiles("Split");
    const Bytes first = buildertest::ReadBytes(files[1]);

    // Naming a part as join's output is refused, and the part's bytes stay as they were.
    CommandResult run = Rvxpack({"join", files[0], "-o", files[1]});
    EXPECT_EQ(builder::kExitFailed, run.code);
    EXPECT_TRUE(Contains(run.err, "the output would replace")) << run.err;
    EXPECT_EQ(first, buildertest::ReadBytes(files[1]));

    Bytes damaged = first;
    // One flipped bit in part 1 fails its digest, so join writes nothing.
    damaged[10] ^= 1;
    buildertest::WriteBytes(files[1], damaged);
    run = Rvxpack({"join", files[0], "-o", dir.Path("Joined.exe")});
    EXPECT_EQ(builder::kExitFailed, run.code);
    EXPECT_FALSE(fs::exists(dir.Path("Joined.exe")));

    // The plain stub is no file of a split set.
    run = Rvxpack({"join", dir.Path("setup.exe"), "-o", dir.Path("Joined.exe")});
    EXPECT_EQ(builder::kExitFailed, run.code);
    EXPECT_TRUE(Contains(run.err, "not a file of a split installer")) << run.err;
    EXPECT_FALSE(fs::exists(dir.Path("Joined.exe")));
}

TEST_F(SplitTest, SizeArguments) {
    struct Case {
        const char* text;
        std::uint64_t bytes;  // 0: refused
    } cases[] = {
        {"65536", 65536},
        {"64K", 65536},
        {"64k", 65536},
        {"1M", 1048576},
        {"2G", std::uint64_t(2) << 30},
        {"16", 16},
        {"15", 0},
        {"", 0},
        {"K", 0},
        {"12KB", 0},
        {"-5", 0},
        {"1.5M", 0},
        {"99999999999999999999", 0},
        {"17179869184G", 0},
    };
    // Suffixes multiply by powers of 1024: 64K and 64k give 65536, and 2G gives 2147483648. 16 is
    // the smallest size; 15 is refused. A size needs digits, at most one letter, no sign and no
    // fraction. It must also fit 64 bits: 99999999999999999999 exceeds 2^64 - 1, and 17179869184G
    // is 2^34 times 2^30, exactly 2^64.
    for (const Case& c : cases) {
        if (c.bytes) {
            EXPECT_EQ(c.bytes, builder::ParseSplitSize(c.text)) << c.text;
            continue;
        }
        // Refused text makes ParseSplitSize throw BuildError and makes the command exit with
        // kExitUsage, naming --split.
        EXPECT_THROW(builder::ParseSplitSize(c.text), builder::BuildError) << c.text;
        const CommandResult run = Build({"--split", c.text}, "Split.exe");
        EXPECT_EQ(builder::kExitUsage, run.code) << c.text;
        EXPECT_TRUE(Contains(run.err, "--split")) << run.err;
    }
    // join with no -o is a usage error.
    const CommandResult run = Rvxpack({"join", dir.Path("setup.exe")});
    EXPECT_EQ(builder::kExitUsage, run.code);
}

}  // namespace

namespace {

TEST(RvxpackHelp, EveryCommandExplainsItself) {
    const struct {
        std::vector<std::string> args;
        int code;
        const char* out;
    } cases[] = {
        {{"--help"}, builder::kExitOk, "rvxpack COMMAND --help tells more"},
        {{"-h"}, builder::kExitOk, "  rvxpack new DIR\n"},
        {{"build", "--help"}, builder::kExitOk, "  --stub FILE "},
        {{"build", "project.rvx", "-h"}, builder::kExitOk, "  --codepage N "},
        {{"check", "--help"}, builder::kExitOk, "usage: rvxpack check PROJECT.rvx"},
        {{"new", "--help"}, builder::kExitOk, "license.txt"},
        {{"extract", "--help"}, builder::kExitOk, "an entry named by a path"},
    };
    for (const auto& c : cases) {
        // Each help request must exit as given and print its fragment on stdout. "build
        // project.rvx -h" shows that -h still works after an operand.
        const CommandResult run = Rvxpack(c.args);
        EXPECT_EQ(c.code, run.code) << c.args[0];
        EXPECT_TRUE(Contains(run.out, c.out)) << run.out;
    }
}

TEST_F(RvxpackTest, TheOutputNeedsItsFolderAndIsExecutable) {
    // A missing output folder is refused with a message that names the folder; rvxpack does not
    // create it.
    CommandResult run = Build({}, "missing/Setup.exe");
    EXPECT_EQ(builder::kExitFailed, run.code);
    EXPECT_TRUE(Contains(run.err, "the folder " + dir.Path("missing") + " does not exist; create it first")) << run.err;

    ASSERT_EQ(builder::kExitOk, Build().code);
    const fs::perms perms = fs::status(dir.Path("Setup.exe")).permissions();
    // The built file is executable by its owner, and its execute bit must go with its read bit.
    EXPECT_NE(fs::perms::none, perms & fs::perms::owner_exec);
    EXPECT_EQ((perms & fs::perms::owner_read) != fs::perms::none, (perms & fs::perms::owner_exec) != fs::perms::none);
}

TEST_F(RvxpackTest, WithoutStubTheMessageNamesWhereItLookedAndTheOption) {
    const CommandResult run =
        Rvxpack({"build", dir.Path("proj/product.rvx"), "-o", dir.Path("Setup.exe")});
    EXPECT_EQ(builder::kExitFailed, run.code);
    // The message names the option and the places that were searched, one of them
    // share/quarrix-setup/setup.exe.
    EXPECT_TRUE(Contains(run.err, "no setup program found; give it with --stub FILE (looked for")) << run.err;
    EXPECT_TRUE(Contains(run.err, "share/quarrix-setup/setup.exe")) << run.err;
}

// The setup program taken without --stub: in the first place that holds one, the image for LZMA
// installers where the archive holds no zlib data, else setup.exe.
TEST(SetupProgramChoice, TheLzmaImageWhereNothingIsZlibElseSetupExe) {
    using archive::MethodBit;
    // An LZMA archive uses the stored and LZMA methods; zlibDirectory adds zlib, and stored holds
    // only the stored method.
    const std::uint32_t lzma = MethodBit(archive::kMethodStored) | MethodBit(archive::kMethodLzma);
    const std::uint32_t zlibDirectory = lzma | MethodBit(archive::kMethodZlib);
    const std::uint32_t stored = MethodBit(archive::kMethodStored);
    struct Case {
        const char* what;
        std::vector<std::string> files;  // below the scratch folder; rvxpack lies in tree/native/builder
        std::uint32_t methods;
        const char* chosen;
    } cases[] = {
        {"beside rvxpack, LZMA", {"tree/native/builder/setup.exe", "tree/native/builder/setup-lzma.exe"}, lzma,
         "tree/native/builder/setup-lzma.exe"},
        {"beside rvxpack, stored", {"tree/native/builder/setup.exe", "tree/native/builder/setup-lzma.exe"}, stored,
         "tree/native/builder/setup-lzma.exe"},
        {"beside rvxpack, a zlib directory", {"tree/native/builder/setup.exe", "tree/native/builder/setup-lzma.exe"},
         zlibDirectory, "tree/native/builder/setup.exe"},
        {"the build tree, LZMA", {"tree/win/setup.exe", "tree/win/setup-lzma.exe"}, lzma, "tree/win/setup-lzma.exe"},
        {"the build tree, zlib", {"tree/win/setup.exe", "tree/win/setup-lzma.exe"}, zlibDirectory, "tree/win/setup.exe"},
        {"no LZMA image: setup.exe reads LZMA too", {"tree/native/setup.exe"}, lzma, "tree/native/setup.exe"},
        {"an installation", {"tree/native/share/quarrix-setup/setup-lzma.exe", "tree/native/share/quarrix-setup/setup.exe"},
         lzma, "tree/native/share/quarrix-setup/setup-lzma.exe"},
        {"the first place that holds one decides", {"tree/native/builder/setup.exe", "tree/win/setup-lzma.exe"}, lzma,
         "tree/native/builder/setup.exe"},
        {"the LZMA image alone cannot serve zlib", {"tree/win/setup-lzma.exe"}, zlibDirectory, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own scratch folder holding fake programs at the listed paths.
        buildertest::ScratchDir dir;
        for (const std::string& file : c.files) {
            fs::create_directories(fs::path(dir.Path(file)).parent_path());
            buildertest::WriteBytes(dir.Path(file), buildertest::FakeProgram(100));
        }
        // The builder folder is passed as rvxpack's location, so it must exist even when a case
        // puts nothing there.
        fs::create_directories(dir.Path("tree/native/builder"));
        // With no expected program, DefaultSetupProgram must throw, naming the option and
        // tree/win/setup.exe among the places it tried.
        if (!c.chosen) {
            try {
                builder::DefaultSetupProgram(c.methods, dir.Path("tree/native/builder"));
                ADD_FAILURE() << "no setup program that reads zlib, yet one was chosen";
            } catch (const builder::BuildError& e) {
                EXPECT_TRUE(Contains(e.what(), "no setup program found; give it with --stub FILE")) << e.what();
                EXPECT_TRUE(Contains(e.what(), dir.Path("tree/win/setup.exe"))) << e.what();
            }
            continue;
        }
        // The expected path, as found from the builder folder, for the given method set.
        EXPECT_EQ(dir.Path(c.chosen), builder::DefaultSetupProgram(c.methods, dir.Path("tree/native/builder")));
    }
}

// A small program image with a block of the string table that holds text where the mark of the
// methods lies, and another string before it: the block named block (the mark's, by default).
Bytes MarkedImage(const std::string& text, std::uint16_t block = archive::kMethodsStringId / 16 + 1) {
    // Each of the 16 strings is its length in UTF-16 units followed by its characters, each a low
    // byte then a zero. "lzma" gives 4,0 then l,0,z,0,m,0,a,0: ten bytes. An empty string is just
    // 0,0.
    Bytes strings;
    for (unsigned i = 0; i < 16; ++i) {
        // The slot kMethodsStringId % 16 holds text, slot 2 holds "Other", and every other slot is
        // empty.
        const std::string string = i == archive::kMethodsStringId % 16 ? text : i == 2 ? "Other" : "";
        strings.push_back(static_cast<unsigned char>(string.size()));
        strings.push_back(0);
        for (char c : string) {
            strings.push_back(static_cast<unsigned char>(c));
            strings.push_back(0);
        }
    }
    // Puts the block into the small image as a string resource numbered block, replacing the
    // image's resources with that one block.
    return builder::ReplaceResources(buildertest::SmallProgramImage(), {{{builder::kResourceString, block, 0x409}, strings}});
}

// A setup program's mark of the methods it reads; a program without one reads all of them.
TEST(SetupProgramChoice, TheMarkSaysWhatAProgramReads) {
    using archive::MethodBit;
    // Neither image carries a mark, so each is taken to read every method.
    EXPECT_EQ(archive::kAllMethods, builder::MethodsRead(buildertest::SmallProgramImage()));
    EXPECT_EQ(archive::kAllMethods, builder::MethodsRead(buildertest::FakeProgram(4000)));
    // The mark's words name methods: "stored lzma" sets both bits, and "lzma" alone sets one.
    EXPECT_EQ(MethodBit(archive::kMethodStored) | MethodBit(archive::kMethodLzma),
              builder::MethodsRead(MarkedImage("stored lzma")));
    EXPECT_EQ(MethodBit(archive::kMethodLzma), builder::MethodsRead(MarkedImage("lzma")));
    // The block without the string, or the string in another block, is no mark.
    EXPECT_EQ(archive::kAllMethods, builder::MethodsRead(MarkedImage("")));
    EXPECT_EQ(archive::kAllMethods, builder::MethodsRead(MarkedImage("stored lzma", archive::kMethodsStringId / 16)));
}

// With --stub, a setup program that reads no zlib data takes only an archive without any, and
// says which program it took; [Branding] keeps its mark.
TEST_F(RvxpackTest, AStubThatReadsNoZlibIsRefusedForZlibData) {
    // The stub whose mark says it reads stored and LZMA data only.
    buildertest::WriteBytes(dir.Path("lzma.exe"), MarkedImage("stored lzma"));
    struct Case {
        const char* what;
        std::vector<std::string> options;
        const char* refusal;
    } cases[] = {
        {"LZMA, solid", {"--method", "lzma", "--solid"}, nullptr},
        {"LZMA, entries", {"--method", "lzma", "--no-solid"}, nullptr},
        {"stored", {"--store"}, nullptr},
        {"the default: zlib, solid", {}, "lzma.exe: this setup program does not read zlib data, which the archive "
                                         "holds (its entries); give one that does with --stub, or let rvxpack "
                                         "choose without it"},
        {"zlib entries", {"--method", "zlib", "--no-solid"}, "does not read zlib data, which the archive holds (its entries)"},
        {"a split set", {"--method", "zlib", "--split", "4K"}, "does not read zlib data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"build", dir.Path("proj/product.rvx"), "-o", dir.Path("Out.exe"), "--stub",
                                         dir.Path("lzma.exe")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CommandResult run = Rvxpack(args);
        // A refused build must leave neither the installer nor part 1 of a split set.
        if (c.refusal) {
            EXPECT_EQ(builder::kExitFailed, run.code);
            EXPECT_TRUE(Contains(run.err, c.refusal)) << run.err;
            EXPECT_FALSE(fs::exists(dir.Path("Out.exe")));
            EXPECT_FALSE(fs::exists(dir.Path("Out.001")));
            continue;
        }
        ASSERT_EQ(builder::kExitOk, run.code) << run.err;
        // An accepted build names the program it took, verifies, and is removed before the next
        // case.
        EXPECT_TRUE(Contains(run.out, "\nsetup program: " + dir.Path("lzma.exe") + "\n")) << run.out;
        EXPECT_EQ("OK\n", Rvxpack({"verify", dir.Path("Out.exe")}).out);
        fs::remove(dir.Path("Out.exe"));
    }

    // Branded, the image keeps its mark beside the project's version texts.
    buildertest::WriteText(dir.Path("proj/product.rvx"), std::string(kProject) + "[Branding]\r\nProductName = Demo Pro\r\n");
    // The project gains [Branding], which rewrites the image's version texts.
    CommandResult run = Rvxpack({"build", dir.Path("proj/product.rvx"), "-o", dir.Path("Branded.exe"), "--stub",
                                 dir.Path("lzma.exe"), "--method", "lzma"});
    ASSERT_EQ(builder::kExitOk, run.code) << run.err;
    const Bytes installer = buildertest::ReadBytes(dir.Path("Branded.exe"));
    const builder::InstallerInfo info = builder::ReadInstaller(dir.Path("Branded.exe"));
    // The program image is the installer's first programSize bytes, where branding was applied.
    const Bytes image(installer.begin(), installer.begin() + info.programSize);
    EXPECT_EQ(5u, builder::MethodsRead(image));
    bool versioned = false;
    // Looks for a resource of the version type among the branded image's resources.
    for (const auto& [key, data] : builder::ReadResources(image))
        versioned = versioned || key.type == builder::ResourceId(builder::kResourceVersion);
    EXPECT_TRUE(versioned);
    // The same branded project without --method lzma falls back to zlib and is refused.
    run = Rvxpack({"build", dir.Path("proj/product.rvx"), "-o", dir.Path("Branded.exe"), "--stub", dir.Path("lzma.exe")});
    EXPECT_EQ(builder::kExitFailed, run.code);
    EXPECT_TRUE(Contains(run.err, "does not read zlib data")) << run.err;
}

TEST_F(RvxpackTest, ANewProjectBuildsCleanAndIsNeverWrittenOverAnother) {
    // new creates the folder and writes three files into it.
    CommandResult run = Rvxpack({"new", dir.Path("fresh/product")});
    ASSERT_EQ(builder::kExitOk, run.code) << run.err;
    EXPECT_EQ((std::vector<std::string>{"Translations.ini", "license.txt", "product.rvx"}),
              [&] {
                  std::vector<std::string> names;
                  for (const auto& entry : fs::directory_iterator(dir.Path("fresh/product")))
                      names.push_back(entry.path().filename().string());
                  std::sort(names.begin(), names.end());
                  return names;
              }());
    // check prints its count of errors and warnings on stderr.
    run = Rvxpack({"check", dir.Path("fresh/product/product.rvx")});
    EXPECT_EQ(builder::kExitOk, run.code);
    EXPECT_TRUE(Contains(run.err, "0 errors, 0 warnings")) << run.err;

    // Without its catalogue the project takes the built-in one, which new wrote.
    const Bytes written = buildertest::ReadBytes(dir.Path("fresh/product/Translations.ini"));
    // With its catalogue removed, the project still builds, taking the built-in one; build also
    // prints its counts on stderr.
    fs::remove(dir.Path("fresh/product/Translations.ini"));
    run = Rvxpack({"build", dir.Path("fresh/product/product.rvx"), "-o", dir.Path("New.exe"), "--stub", dir.Path("setup.exe")});
    ASSERT_EQ(builder::kExitOk, run.code) << run.err;
    EXPECT_TRUE(Contains(run.err, "0 errors, 0 warnings")) << run.err;
    run = Rvxpack({"extract", dir.Path("New.exe"), "-C", dir.Path("out"), "Translations.ini"});
    ASSERT_EQ(builder::kExitOk, run.code) << run.err;
    // The packed catalogue equals what new wrote after CatalogForSetup, so new's file and the
    // built-in catalogue agree.
    const std::string utf16 = builder::CatalogForSetup(std::string(written.begin(), written.end()));
    EXPECT_EQ(Bytes(utf16.begin(), utf16.end()), buildertest::ReadBytes(dir.Path("out/Translations.ini")));

    const Bytes project = buildertest::ReadBytes(dir.Path("fresh/product/product.rvx"));
    // A second new in the same folder is refused because product.rvx exists. The project stays
    // unchanged, and Translations.ini, removed above, is not written back.
    run = Rvxpack({"new", dir.Path("fresh/product")});
    EXPECT_EQ(builder::kExitFailed, run.code);
    EXPECT_TRUE(Contains(run.err, "product.rvx: exists already")) << run.err;
    EXPECT_EQ(project, buildertest::ReadBytes(dir.Path("fresh/product/product.rvx")));
    EXPECT_FALSE(fs::exists(dir.Path("fresh/product/Translations.ini"))) << "nothing written once one file exists";
}

}  // namespace

#ifdef QUARRIX_SAMPLE_DIR
namespace {

// Collapses each run of whitespace into one space and drops leading whitespace; a single trailing
// space remains. "  a \n\tb " becomes "a b ".
std::string Squeezed(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::string DocText(const char* name) {
    // The path is taken relative to the folder above the sample project. A file that cannot be
    // read yields an empty string.
    std::ifstream file(std::string(QUARRIX_SAMPLE_DIR) + "/../" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

// What rvxpack COMMAND --help says is what the docs say: its usage is the one the README and
// docs/builder.md give, and each option it names is described there or in docs/compression.md.
TEST(RvxpackHelp, EveryCommandsHelpMatchesTheDocs) {
    const std::string builderDoc = DocText("docs/builder.md");
    const std::string readme = DocText("README.md");
    // Options may be described in any of the three documents, so they are searched together.
    const std::string described = builderDoc + DocText("docs/compression.md") + readme;
    // Only the builder document is asserted; an empty README fails the usage lookup below instead.
    ASSERT_FALSE(builderDoc.empty());
    for (const char* command : {"new", "build", "check", "list", "verify", "join", "extract"}) {
        SCOPED_TRACE(command);
        const CommandResult run = Rvxpack({command, "--help"});
        ASSERT_EQ(builder::kExitOk, run.code);
        // The usage line is the help's first line.
        const std::string usage = run.out.substr(0, run.out.find('\n'));
        ASSERT_EQ(0u, usage.find("usage: rvxpack ")) << run.out;
        // substr(7) drops "usage: ", keeping "rvxpack ...", which both documents must contain once
        // whitespace is squeezed.
        const std::string line = Squeezed(usage.substr(7));
        EXPECT_NE(std::string::npos, Squeezed(builderDoc).find(line)) << line;
        EXPECT_NE(std::string::npos, Squeezed(readme).find(line)) << line;
        // Each "--" starts an option that runs to the next space, ], |, newline or comma, so
        // "--stub FILE" yields "--stub". A bare "--" and --help are skipped. If no end follows,
        // the option runs to the end of the text and at becomes npos, which ends the loop.
        for (std::size_t at = 0; (at = run.out.find("--", at)) != std::string::npos;) {
            const std::size_t end = run.out.find_first_of(" ]|\n,", at);
            const std::string option = run.out.substr(at, end - at);
            at = end;
            if (option.size() > 2 && option != "--help")
                EXPECT_NE(std::string::npos, described.find("`" + option)) << option;
        }
    }
}
#endif
