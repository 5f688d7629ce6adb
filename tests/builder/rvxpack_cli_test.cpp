// rvxpack run as a setup author runs it: build from a project file, then list, verify and
// extract; and every refusal, which must leave no output behind.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <sstream>

#include "builder/file_time.h"
#include "builder/installer_reader.h"
#include "builder/rvxpack_cli.h"
#include "builder_test_util.h"

namespace {

using buildertest::Bytes;
namespace fs = std::filesystem;

struct CommandResult {
    int code;
    std::string out;
    std::string err;
};

CommandResult Rvxpack(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int code = builder::RunRvxpack(args, out, err);
    return {code, out.str(), err.str()};
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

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

class RvxpackTest : public ::testing::Test {
protected:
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
        for (const char* file : {"setup.exe", "proj/product.rvx", "proj/Translations.ini", "proj/bin/app.exe",
                                 "proj/docs/readme.txt", "proj/docs/notes.txt", "proj/docs/empty.txt", "proj/art/back.bmp"})
            buildertest::SetUnixTime(dir.Path(file), 1700000000, 500);
    }

    CommandResult Build(std::vector<std::string> extra = {}, const std::string& output = "Setup.exe") {
        std::vector<std::string> args = {"build", dir.Path("proj/product.rvx"), "-o", dir.Path(output),
                                         "--stub", dir.Path("setup.exe")};
        args.insert(args.end(), extra.begin(), extra.end());
        return Rvxpack(args);
    }

    buildertest::ScratchDir dir;
};

TEST_F(RvxpackTest, BuildListVerifyExtract) {
    CommandResult run = Build();
    ASSERT_EQ(builder::kExitOk, run.code) << run.err;

    const builder::InstallerInfo info = builder::ReadInstaller(dir.Path("Setup.exe"));
    std::vector<std::string> names;
    for (const auto& e : info.entries) {
        names.push_back(e.name);
        EXPECT_NE(0u, e.compressed) << e.name;
        EXPECT_EQ(builder::UnixToFileTime(1700000000, 500), e.fileTime) << e.name;
    }
    EXPECT_EQ((std::vector<std::string>{"app.exe", "back.bmp", "default.rvx", "Demo.txt", "empty.txt",
                                        "README.TXT", "Translations.ini"}),
              names);
    EXPECT_EQ(4000u, info.programSize);

    run = Rvxpack({"list", dir.Path("Setup.exe")});
    ASSERT_EQ(builder::kExitOk, run.code) << run.err;
    EXPECT_TRUE(Contains(run.out, "kind: installer\nprogram image: 4000 bytes\n")) << run.out;
    EXPECT_TRUE(Contains(run.out, "compressed")) << run.out;
    EXPECT_TRUE(Contains(run.out, "2023-11-14T22:13:20Z")) << run.out;

    run = Rvxpack({"verify", dir.Path("Setup.exe")});
    EXPECT_EQ(builder::kExitOk, run.code) << run.err;
    EXPECT_EQ("OK\n", run.out);

    run = Rvxpack({"extract", dir.Path("Setup.exe"), "-C", dir.Path("out"), "readme.txt", "DEFAULT.RVX"});
    ASSERT_EQ(builder::kExitOk, run.code) << run.err;
    EXPECT_EQ(buildertest::ReadBytes(dir.Path("proj/docs/readme.txt")), buildertest::ReadBytes(dir.Path("out/README.TXT")));
    EXPECT_EQ(buildertest::ReadBytes(dir.Path("proj/product.rvx")), buildertest::ReadBytes(dir.Path("out/default.rvx")));
    EXPECT_FALSE(fs::exists(dir.Path("out/app.exe")));
    EXPECT_EQ(fs::last_write_time(dir.Path("proj/docs/readme.txt")), fs::last_write_time(dir.Path("out/README.TXT")));

    run = Rvxpack({"extract", dir.Path("Setup.exe"), "-C", dir.Path("all")});
    ASSERT_EQ(builder::kExitOk, run.code) << run.err;
    EXPECT_EQ(buildertest::ReadBytes(dir.Path("proj/bin/app.exe")), buildertest::ReadBytes(dir.Path("all/app.exe")));
    EXPECT_EQ(buildertest::ReadBytes(dir.Path("proj/docs/notes.txt")), buildertest::ReadBytes(dir.Path("all/Demo.txt")));
    EXPECT_TRUE(buildertest::ReadBytes(dir.Path("all/empty.txt")).empty());
}

TEST_F(RvxpackTest, BuildsAreByteIdenticalAndStoreKeepsBytes) {
    ASSERT_EQ(builder::kExitOk, Build({}, "one.exe").code);
    ASSERT_EQ(builder::kExitOk, Build({}, "two.exe").code);
    EXPECT_EQ(buildertest::ReadBytes(dir.Path("one.exe")), buildertest::ReadBytes(dir.Path("two.exe")));

    ASSERT_EQ(builder::kExitOk, Build({"--store"}, "stored.exe").code);
    for (const auto& e : builder::ReadInstaller(dir.Path("stored.exe")).entries)
        EXPECT_EQ(0u, e.compressed) << e.name;
    EXPECT_EQ(builder::kExitOk, Rvxpack({"verify", dir.Path("stored.exe")}).code);
}

TEST_F(RvxpackTest, SourceDateEpochClampsLaterTimes) {
    setenv("SOURCE_DATE_EPOCH", "1600000000", 1);
    const CommandResult run = Build();
    unsetenv("SOURCE_DATE_EPOCH");
    ASSERT_EQ(builder::kExitOk, run.code) << run.err;
    for (const auto& e : builder::ReadInstaller(dir.Path("Setup.exe")).entries)
        EXPECT_EQ(builder::UnixToFileTime(1600000000, 0), e.fileTime) << e.name;

    setenv("SOURCE_DATE_EPOCH", "1800000000", 1);  // later than the files: their own times stay
    ASSERT_EQ(builder::kExitOk, Build().code);
    unsetenv("SOURCE_DATE_EPOCH");
    EXPECT_EQ(builder::UnixToFileTime(1700000000, 500), builder::ReadInstaller(dir.Path("Setup.exe")).entries[0].fileTime);
}

TEST_F(RvxpackTest, CatalogOption) {
    buildertest::WriteText(dir.Path("other.ini"), "[Strings]\r\nERROR=Fehler\r\n");
    fs::remove(dir.Path("proj/Translations.ini"));
    ASSERT_EQ(builder::kExitOk, Build({"--catalog", dir.Path("other.ini")}).code);
    ASSERT_EQ(builder::kExitOk, Rvxpack({"extract", dir.Path("Setup.exe"), "-C", dir.Path("x"), "Translations.ini"}).code);
    EXPECT_EQ(buildertest::ReadBytes(dir.Path("other.ini")), buildertest::ReadBytes(dir.Path("x/Translations.ini")));
}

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
        const char* message;
    } cases[] = {
        {"a missing source", files + "bin\\app.exe, %MAINDIR%a.exe\r\nbin\\gone.exe, %MAINDIR%b.exe\r\n", {},
         "line 6 ([Files] 'bin\\gone.exe, %MAINDIR%b.exe'): cannot read"},
        {"two sources under one name", files + "bin\\app.exe, %MAINDIR%a.exe\r\ndocs\\notes.txt, %WINDOWS%A.EXE\r\n",
         {}, "would be entry A.EXE, which already holds"},
        {"a source named like the catalogue", files + "docs\\notes.txt, %MAINDIR%translations.ini\r\n", {},
         "the message catalogue"},
        {"no comma", files + "bin\\app.exe %MAINDIR%app.exe\r\n", {}, "no comma"},
        {"a blank line", files + "\r\nbin\\app.exe, %MAINDIR%app.exe\r\n", {}, "line 5"},
        {"a placeholder that does not expand", files + "bin\\app.exe, %PROGRAMDIR%app.exe\r\n", {}, "cannot expand"},
        {"a folder as destination", files + "bin\\app.exe, %MAINDIR%bin\\\r\n", {}, "names no file"},
        {"an absolute Windows path", files + "C:\\build\\app.exe, %MAINDIR%app.exe\r\n", {},
         "C:\\build\\app.exe cannot be used on this system"},
        {"a missing background image", "RVX40\r\n[Background]\r\nBitmap = art\\none.bmp\r\n", {},
         "([Background] Bitmap): cannot read"},
        {"no signature", "RVX4\r\n[Files]\r\n", {}, "must begin with RVX40"},
        {"no catalogue", "", {"--catalog", dir.Path("nothing.ini")}, "no message catalogue"},
        {"an installer as stub", "", {"--stub", dir.Path("installer.exe")}, "already an installer"},
        {"a missing stub", "", {"--stub", dir.Path("nothing.exe")}, "cannot open"},
    };
    for (const Case& c : cases) {
        buildertest::WriteText(dir.Path("proj/product.rvx"), c.project.empty() ? kProject : c.project);
        const CommandResult run = Build(c.extra);
        EXPECT_EQ(builder::kExitFailed, run.code) << c.what;
        EXPECT_TRUE(Contains(run.err, c.message)) << c.what << ": " << run.err;
        EXPECT_EQ((std::vector<std::string>{"installer.exe", "proj", "setup.exe"}), dir.Files()) << c.what;
    }
}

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
    ASSERT_EQ(builder::kExitOk, Build().code);
    Bytes damaged = buildertest::ReadBytes(dir.Path("Setup.exe"));
    const auto info = builder::ReadInstaller(dir.Path("Setup.exe"));
    const auto& readme = info.entries[5];
    ASSERT_EQ("README.TXT", readme.name);
    damaged[readme.dataOffset + readme.storedSize / 2] ^= 0x10;
    buildertest::WriteBytes(dir.Path("Damaged.exe"), damaged);

    CommandResult run = Rvxpack({"verify", dir.Path("Damaged.exe")});
    EXPECT_EQ(builder::kExitFailed, run.code);
    EXPECT_TRUE(Contains(run.err, "entry README.TXT")) << run.err;

    run = Rvxpack({"extract", dir.Path("Damaged.exe"), "-C", dir.Path("out"), "readme.txt"});
    EXPECT_EQ(builder::kExitFailed, run.code);
    EXPECT_TRUE(fs::is_empty(dir.Path("out")));  // no partial file

    run = Rvxpack({"extract", dir.Path("Setup.exe"), "-C", dir.Path("out"), "nothing.txt"});
    EXPECT_EQ(builder::kExitFailed, run.code);
    EXPECT_TRUE(Contains(run.err, "no entry nothing.txt")) << run.err;

    run = Rvxpack({"list", dir.Path("setup.exe")});
    EXPECT_EQ(builder::kExitOk, run.code);
    EXPECT_EQ("kind: plain\nprogram image: 4000 bytes\n", run.out);
    run = Rvxpack({"verify", dir.Path("setup.exe")});
    EXPECT_EQ(builder::kExitFailed, run.code);
    EXPECT_TRUE(Contains(run.err, "not an installer")) << run.err;
}

TEST_F(RvxpackTest, SampleProductBuilds) {
    const std::string sample = QUARRIX_SAMPLE_DIR;
    CommandResult run = Rvxpack({"build", sample + "/product.rvx", "-o", dir.Path("Sample.exe"), "--stub",
                                 dir.Path("setup.exe")});
    ASSERT_EQ(builder::kExitOk, run.code) << run.err;
    EXPECT_EQ(builder::kExitOk, Rvxpack({"verify", dir.Path("Sample.exe")}).code);
    std::vector<std::string> names;
    for (const auto& e : builder::ReadInstaller(dir.Path("Sample.exe")).entries)
        names.push_back(e.name);
    EXPECT_EQ((std::vector<std::string>{"background.bmp", "changes.txt", "default.rvx", "Keyboard shortcuts.qnote",
                                        "license.txt", "logo.wmf", "readme.txt", "Translations.ini", "Welcome.qnote"}),
              names);
}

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
