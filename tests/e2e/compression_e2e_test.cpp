// Each compression method, per entry and in a solid block, end to end with the installers the
// builder made of the methods product (make_installers.py): installed silently and uninstalled,
// damaged data caught and rolled back, and the solid block's members read in any order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/exe_file_system.h"
#include "e2e/installer_session.h"
#include "support/test_files.h"

using namespace testing_support;

namespace {

std::string MethodsFixture(const MethodFixture& method)
{
    return std::string("methods-") + method.name;
}

std::string Source(const std::string& name)
{
    return EnvironmentVariable("E2E_INSTALLERS") + "\\src\\methods\\" + name;
}

}  // namespace

TEST(Methods, EachInstallsAndUninstalls)
{
    for (const MethodFixture& method : kMethodFixtures) {
        SCOPED_TRACE(method.name);
        CExeFileSystem archive;
        archive.Open(FixtureInstallerPath(MethodsFixture(method)).c_str());
        EXPECT_EQ(archive.IsCompressed("alpha.txt"), method.fileKind);
        EXPECT_EQ(archive.Exists(archive::kSolidBlockName) ? archive.IsCompressed(archive::kSolidBlockName) : 0,
                  method.blockKind);

        ScratchFolder folder;
        const std::string product = folder / "Product";
        const std::string log = folder / "setup.log";
        InstallerSession run(ReadFixtureInstaller(MethodsFixture(method)), "",
                             "/S /LOG=\"" + log + "\" /D=" + product);
        ASSERT_TRUE(run.Ended(ERROR_SUCCESS)) << AsText(RunLogLines(log));
        EXPECT_EQ(run.TempLeftovers(), "");
        EXPECT_EQ(MethodsInstallationDifferences(product), "");
        EXPECT_FALSE(Logged(RunLogLines(log), "archive check skipped (/NCRC)")) << "the digest was checked";

        EXPECT_EQ(UninstallSilently(product, folder / "uninstall.log"), static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_TRUE(WaitUntil([&] { return !PathExists(product); })) << ListTree(product);
    }
}

// One byte changed in the data of a file that compresses (or in the solid block's second half):
// the archive's digest catches it before any change; with /NCRC the installation gets as far as
// the damaged file, says the installation file is damaged and rolls back what it installed.
TEST(Methods, DamagedDataIsCaughtAndRolledBack)
{
    const struct {
        const char* name;
        const char* switches;
        const char* message;
        bool filesStep;  // the installation started on [Files]
    } cases[] = {
        {"checked", "", "The installer is damaged. Download it again.", false},
        {"skipped", " /NCRC", "Setup Error: The installation file is damaged.", true},
    };
    for (const MethodFixture& method : kMethodFixtures) {
        std::string installer = ReadFixtureInstaller(MethodsFixture(method));
        DWORD size = 0;
        const DWORD start =
            FixtureEntryData(MethodsFixture(method), method.blockKind ? archive::kSolidBlockName : "manual.txt", &size);
        ASSERT_GT(size, 100u);
        installer[start + (method.blockKind ? size * 3 / 4 : size / 2)] ^= 0x10;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(method.name) + " " + c.name);
            ScratchFolder folder;
            const std::string product = folder / "Product";
            const std::string log = folder / "setup.log";
            InstallerSession run(installer, "", "/S" + std::string(c.switches) + " /LOG=\"" + log + "\" /D=" + product);
            ASSERT_TRUE(run.Ended(ERROR_INSTALL_FAILURE));
            EXPECT_FALSE(PathExists(product)) << ListTree(product);
            EXPECT_EQ(run.TempLeftovers(), "");
            const std::vector<std::string> lines = RunLogLines(log);
            EXPECT_NE(AsText(lines).find("Message not shown (silent run): "), std::string::npos) << AsText(lines);
            EXPECT_NE(AsText(lines).find(c.message), std::string::npos) << AsText(lines);
            EXPECT_EQ(Logged(lines, "Recorded for the uninstaller: FileCreated=" + product + "\\zeta.txt"), c.filesStep)
                << AsText(lines);
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), "Exit code 1603 (failed)");
        }
    }
}

namespace {

int CancelAtOnce(unsigned int, unsigned int, const char*)
{
    return 0;
}

}  // namespace

// The installation reads a solid block in one pass; any other order, and a member after a
// cancelled one, starts the block over and still gives each member as built.
TEST(Methods, SolidMembersExtractInAnyOrder)
{
    const char* const order[] = {"alpha.txt", "zeta.txt", "manual.txt", "manual.txt", "empty.txt",
                                 "noise.bin", "alpha.txt", "zeta.txt"};
    for (const MethodFixture& method : kMethodFixtures) {
        if (!method.blockKind)
            continue;
        SCOPED_TRACE(method.name);
        CExeFileSystem archive;
        archive.Open(FixtureInstallerPath(MethodsFixture(method)).c_str());
        ScratchFolder folder;
        for (const char* name : order) {
            const std::string destination = folder / name;
            ASSERT_EQ(archive.ExtractFile(name, destination.c_str(), 1, nullptr, 0), 1) << name;
            std::string built, extracted;
            ASSERT_TRUE(ReadWholeFile(Source(name), &built));
            ASSERT_TRUE(ReadWholeFile(destination, &extracted));
            EXPECT_EQ(extracted, built) << name;
            if (std::string(name) == "manual.txt") {
                // Cancelled in the middle of the block: nothing written, and the member before
                // it comes out whole after.
                EXPECT_EQ(archive.ExtractFile("alpha.txt", (folder / "cancelled").c_str(), 1, CancelAtOnce, 0), 0);
                EXPECT_FALSE(PathExists(folder / "cancelled"));
            }
        }
    }
}
