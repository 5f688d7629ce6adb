// The command line, run as a user runs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "builder/builder_cli.h"
#include "builder/installer_reader.h"
#include "builder_test_util.h"

namespace {

using buildertest::Bytes;

// What one run of the builder gives: its exit code and what it wrote to out and err.
struct CommandResult {
    int code;
    std::string out;
    std::string err;
};

// Runs the command line inside the process, with the arguments as they follow the program's name,
// and captures both streams.
CommandResult RunCommand(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int code = builder::RunBuilder(args, out, err);
    return {code, out.str(), err.str()};
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// k, K, M and G multiply by 1024, 1024² and 1024³: 1440k = 1440 × 1024 = 1474560, 2G = 2147483648.
// Twenty nines exceed 2^64 − 1, and 17179869184G is 2^34 × 2^30 = 2^64, one past the largest
// value, so both give nothing, as do a sign, a fraction, a bare suffix and an empty text.
TEST(ParseSize, Table) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> size;
    } cases[] = {
        {"65536", 65536},      {"1440k", 1474560}, {"1440K", 1474560}, {"100M", 104857600},
        {"2G", 2147483648u},   {"", std::nullopt}, {"k", std::nullopt}, {"12x", std::nullopt},
        {"-5", std::nullopt},  {"1.5M", std::nullopt},
        {"99999999999999999999", std::nullopt}, {"17179869184G", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.size, builder::ParseSize(c.text)) << c.text;
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        buildertest::WriteBytes(dir.Path("setup.exe"), buildertest::FakeProgram(4000));
        buildertest::WriteText(dir.Path("default.rvx"),
                               "RVX40\r\n[Global]\r\nApplicationName = Demo\r\n[Files]\r\n"
                               "C:\\p\\app.exe, %MAINDIR%app.exe\r\nC:\\p\\doc.txt, %MAINDIR%doc\\doc.txt\r\n");
        buildertest::WriteText(dir.Path("Translations.ini"), "[Strings]\r\nERROR=Error\r\n");
        // app.exe is random and does not shrink, which is why list shows it stored; doc.txt is
        // 9000 equal bytes.
        buildertest::WriteBytes(dir.Path("app.exe"), buildertest::RandomBytes(9000, 1));
        buildertest::WriteText(dir.Path("doc.txt"), std::string(9000, 'd'));
    }

    // The project and the catalogue are passed as inputs of the build, so each archive holds them
    // beside the extra inputs.
    std::vector<std::string> BuildArgs(const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"build", "-p", dir.Path("setup.exe"), "-o", dir.Path("Setup.exe"),
                                         dir.Path("default.rvx"), dir.Path("Translations.ini")};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    buildertest::ScratchDir dir;
};

TEST_F(CliTest, BuildListVerifyExtract) {
    // app.exe, doc.txt under the entry name --entry gives it, default.rvx and Translations.ini
    // make the 4 entries.
    CommandResult run = RunCommand(BuildArgs({dir.Path("app.exe"), "--entry", "doc.txt", dir.Path("doc.txt")}));
    ASSERT_EQ(builder::kExitOk, run.code) << run.err;
    EXPECT_TRUE(Contains(run.out, "4 entries")) << run.out;

    run = RunCommand({"list", dir.Path("Setup.exe")});
    ASSERT_EQ(builder::kExitOk, run.code) << run.err;
    EXPECT_TRUE(Contains(run.out, "program image: 4000 bytes")) << run.out;
    EXPECT_TRUE(Contains(run.out, "app.exe\t9000\tstored")) << run.out;
    EXPECT_TRUE(Contains(run.out, "doc.txt\t")) << run.out;

    run = RunCommand({"verify", dir.Path("Setup.exe")});
    EXPECT_EQ(builder::kExitOk, run.code) << run.err;

    // Asked for as DOC.TXT, the entry doc.txt is still found, so the name matches regardless of
    // case here, and it lands as out/doc.txt.
    run = RunCommand({"extract", dir.Path("Setup.exe"), dir.Path("out"), "DOC.TXT"});
    ASSERT_EQ(builder::kExitOk, run.code) << run.err;
    EXPECT_EQ(buildertest::ReadBytes(dir.Path("doc.txt")), buildertest::ReadBytes(dir.Path("out/doc.txt")));

    // With no names given, every entry is extracted and each must equal its input byte for byte.
    run = RunCommand({"extract", dir.Path("Setup.exe"), dir.Path("all")});
    ASSERT_EQ(builder::kExitOk, run.code) << run.err;
    for (const char* name : {"app.exe", "doc.txt", "default.rvx", "Translations.ini"})
        EXPECT_EQ(buildertest::ReadBytes(dir.Path(name)), buildertest::ReadBytes(dir.Path(std::string("all/") + name)));
}

TEST_F(CliTest, ProjectProblemsStopTheBuild) {
    // doc.txt is missing, and default.rvx names it.
    CommandResult run = RunCommand(BuildArgs({dir.Path("app.exe")}));
    EXPECT_EQ(builder::kExitFailed, run.code);
    EXPECT_TRUE(Contains(run.err, "error: [Files] line 2")) << run.err;
    EXPECT_TRUE(Contains(run.err, "the archive holds no file doc.txt")) << run.err;
    // The sorted listing holds the inputs only (upper case sorts first): the failed build leaves
    // no Setup.exe behind.
    EXPECT_EQ((std::vector<std::string>{"Translations.ini", "app.exe", "default.rvx", "doc.txt", "setup.exe"}),
              dir.Files());

    // Without the project among the inputs the build fails, naming default.rvx.
    run = RunCommand({"build", "-p", dir.Path("setup.exe"), "-o", dir.Path("Setup.exe"), dir.Path("app.exe")});
    EXPECT_EQ(builder::kExitFailed, run.code);
    EXPECT_TRUE(Contains(run.err, "no default.rvx")) << run.err;

    // --no-project-check lets the same inputs build.
    run = RunCommand({"build", "-p", dir.Path("setup.exe"), "-o", dir.Path("Raw.exe"), "--no-project-check",
                      dir.Path("app.exe")});
    EXPECT_EQ(builder::kExitOk, run.code) << run.err;
}

TEST_F(CliTest, FolderInputAndSplit) {
    const std::string product = dir.Path("product");
    std::filesystem::create_directories(product + "/doc");
    std::filesystem::copy_file(dir.Path("app.exe"), product + "/app.exe");
    std::filesystem::copy_file(dir.Path("doc.txt"), product + "/doc/doc.txt");

    // Pieces are 5k (5120 bytes) each except the first, which is 6k, so Setup.exe must be exactly
    // 6 × 1024 = 6144 bytes.
    CommandResult run = RunCommand(BuildArgs({product, "--split", "5k", "--first-size", "6k"}));
    ASSERT_EQ(builder::kExitOk, run.code) << run.err;
    EXPECT_EQ(builder::FileKind::Plain, builder::KindOf(dir.Path("Setup.exe")));
    EXPECT_EQ(6144u, buildertest::ReadBytes(dir.Path("Setup.exe")).size());

    Bytes joined = buildertest::ReadBytes(dir.Path("Setup.exe"));
    // Appends Setup.001, Setup.002 and on, in order, until a number has no file, joining the
    // pieces back into one installer to verify.
    for (int part = 1; std::filesystem::exists(dir.Path("Setup.00" + std::to_string(part))); ++part) {
        const Bytes piece = buildertest::ReadBytes(dir.Path("Setup.00" + std::to_string(part)));
        joined.insert(joined.end(), piece.begin(), piece.end());
    }
    buildertest::WriteBytes(dir.Path("joined.exe"), joined);
    run = RunCommand({"verify", dir.Path("joined.exe")});
    EXPECT_EQ(builder::kExitOk, run.code) << run.err;
    // The joined file holds the same 4 entries as an unsplit build.
    EXPECT_EQ(4u, builder::ReadInstaller(dir.Path("joined.exe")).entries.size());
    // Nothing but the pieces and the inputs is left behind.
    for (const std::string& name : dir.Files())
        EXPECT_FALSE(Contains(name, "Setup.exe.")) << name;
}

// Each line must end with the usage exit code and a usage text: no command, an unknown one, build
// without -p and -o, an unknown option, --level 10, a first piece of 1k beside a 4000-byte program
// image, a split size of 0, -p without its value, list without a file, and the split line shown.
TEST_F(CliTest, UsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"build", dir.Path("default.rvx")},
        {"build", "-p", dir.Path("setup.exe"), "-o", dir.Path("x.exe"), "--bogus"},
        {"build", "-p", dir.Path("setup.exe"), "-o", dir.Path("x.exe"), "--level", "10"},
        {"build", "-p", dir.Path("setup.exe"), "-o", dir.Path("x.exe"), "--first-size", "1k"},
        {"build", "-p", dir.Path("setup.exe"), "-o", dir.Path("x.exe"), "--split", "0"},
        {"build", "-p"},
        {"list"},
        {"split", dir.Path("Setup.exe"), "-o", dir.Path("part.exe")},
    };
    for (const auto& args : cases) {
        const CommandResult run = RunCommand(args);
        EXPECT_EQ(builder::kExitUsage, run.code) << (args.empty() ? "(none)" : args[0]) << " " << run.err;
        EXPECT_TRUE(Contains(run.err, "usage:")) << run.err;
    }
    // --help alone is no usage error.
    EXPECT_EQ(builder::kExitOk, RunCommand({"--help"}).code);
}

}  // namespace
