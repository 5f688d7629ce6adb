// What a standard user could put in an elevated installer's way, under Wine: a swapped or
// damaged part of a split set is refused by name before anything of it runs, while a signed
// executable part and a set built without digests still install; and the running installer's
// own file cannot be swapped under its name to become the Uninstall.exe it writes.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/split_digests.h"
#include "e2e/installer_session.h"
#include "support/test_files.h"
#include "support/ui_driver.h"

using namespace testing_support;

namespace {

const char kPlainTree[] = "Uninstall.exe docs\\ docs\\guide.txt note.txt readme.txt";
const DWORD kChainTimeoutMs = 60000;

std::string FixtureFile(const std::string& relative)
{
    return EnvironmentVariable("E2E_INSTALLERS") + "\\" + relative;
}

std::string Content(const std::string& path)
{
    std::string content;
    return ReadWholeFile(path, &content) ? content : "(missing)";
}

std::string AsText(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The plain fixture's split set on a folder that stands for the media, run silently with a
// log and a destination, as a deployment would run it.
class SplitSetOnMedia : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0u, CopySplitFixture(m_media.Path()).find("SETUP.001 SETUP.002 ")); }

    std::string Part(const char* name) const { return m_media / name; }

    // Starts the first stage and waits until the log holds the line.
    ::testing::AssertionResult RunUntilLogged(const std::string& line)
    {
        ChildProcess firstStage;
        if (!firstStage.Start("\"" + Part("SETUP.exe") + "\" /S /LOG=\"" + m_log + "\" /D=" + m_product,
                              {"TMP=" + m_temp.Path(), "TEMP=" + m_temp.Path()}))
            return ::testing::AssertionFailure() << "not started";
        DWORD exitCode = 99;
        if (!firstStage.WaitForExit(30000, &exitCode) || exitCode != 0)
            return ::testing::AssertionFailure() << "the first stage did not start the joining";
        if (!WaitUntil(kChainTimeoutMs, [&] {
                const std::vector<std::string> lines = RunLogLines(m_log);
                return std::find(lines.begin(), lines.end(), line) != lines.end();
            }))
            return ::testing::AssertionFailure() << "no line " << line << " in\n" << AsText(RunLogLines(m_log));
        return ::testing::AssertionSuccess();
    }

    bool Logged(const std::string& line) const
    {
        const std::vector<std::string> lines = RunLogLines(m_log);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // The joining refused the part by name, and nothing of the set ran or stayed.
    void ExpectRefused(const std::string& part)
    {
        ASSERT_TRUE(RunUntilLogged("Exit code 1603 (failed)"));
        EXPECT_TRUE(Logged("Message not shown (silent run): Error: " + part +
                           " is not a part of this installation, or it is damaged."))
            << AsText(RunLogLines(m_log));
        EXPECT_FALSE(Logged("Role: installer")) << "no joined installer was started";
        EXPECT_TRUE(WaitUntil(kChainTimeoutMs, [&] { return ListFiles(m_temp.Path()).empty(); }))
            << ListFiles(m_temp.Path());
        EXPECT_FALSE(PathExists(m_product));
    }

    void ExpectInstalled()
    {
        ASSERT_TRUE(RunUntilLogged("Role: installer"));
        ASSERT_TRUE(WaitUntil(kChainTimeoutMs, [&] {
            const std::vector<std::string> lines = RunLogLines(m_log);
            return std::count(lines.begin(), lines.end(), "Exit code 0 (success)") == 3;
        })) << AsText(RunLogLines(m_log));
        EXPECT_EQ(kPlainTree, ListTree(m_product));
        EXPECT_TRUE(WaitUntil(kChainTimeoutMs, [&] { return ListFiles(m_temp.Path()).empty(); }))
            << ListFiles(m_temp.Path());
    }

    ScratchFolder m_media, m_folder, m_temp;
    std::string m_log = m_folder / "chain.log";
    std::string m_product = m_folder / "Product";
};

TEST_F(SplitSetOnMedia, ADamagedPartIsRefusedByName)
{
    std::string part = Content(Part("SETUP.002"));
    part[part.size() / 2] ^= 0x01;
    ASSERT_TRUE(WriteWholeFile(Part("SETUP.002"), part));
    ExpectRefused(Part("SETUP.002"));
}

TEST_F(SplitSetOnMedia, AnotherProjectsTailInPlaceOfAPartIsRefusedAndNeverRuns)
{
    // FOREIGN.001 is another product's whole archive, ending with the installer mark: joined
    // behind this set's program image it would be that product's installer.
    ASSERT_TRUE(CopyFileA(FixtureFile("split-foreign\\FOREIGN.001").c_str(), Part("SETUP.001").c_str(), FALSE));
    ExpectRefused(Part("SETUP.001"));
    EXPECT_FALSE(PathExists(m_media / "Foreign")) << "its files were installed";
    EXPECT_FALSE(PathExists(m_media / "executed.txt")) << "its [Execute] line ran";
    EXPECT_FALSE(PathExists(m_product + "\\foreign.txt"));
}

TEST_F(SplitSetOnMedia, AGuiRunShowsWhichPartIsRefused)
{
    ASSERT_TRUE(CopyFileA(FixtureFile("split-foreign\\FOREIGN.001").c_str(), Part("SETUP.001").c_str(), FALSE));
    ChildProcess firstStage;
    ASSERT_TRUE(firstStage.Start("\"" + Part("SETUP.exe") + "\"", {"TMP=" + m_temp.Path(), "TEMP=" + m_temp.Path()}));
    DWORD exitCode = 99;
    ASSERT_TRUE(firstStage.WaitForExit(30000, &exitCode));
    HWND box = WaitForWindow(0, "Error", kChainTimeoutMs);
    ASSERT_NE((HWND)NULL, box);
    ChildProcess joiningStage;
    ASSERT_TRUE(joiningStage.Attach(ProcessOfWindow(box)));
    EXPECT_EQ(Part("SETUP.001") + " is not a part of this installation, or it is damaged.", MessageBoxText(box));
    ASSERT_TRUE(PressButton(box, "OK"));
    ASSERT_TRUE(joiningStage.WaitForExit(30000, &exitCode));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSTALL_FAILURE), exitCode);
    EXPECT_TRUE(WaitUntil(kChainTimeoutMs, [&] { return ListFiles(m_temp.Path()).empty(); }))
        << ListFiles(m_temp.Path());
    EXPECT_FALSE(PathExists(m_media / "Foreign"));
    EXPECT_FALSE(PathExists(m_media / "executed.txt"));
}

TEST_F(SplitSetOnMedia, ASignedExecutablePartStillJoins)
{
    const std::string signedPart = Content(FixtureFile("split-signed\\SETUP.exe"));
    ASSERT_GT(signedPart.size(), Content(Part("SETUP.exe")).size()) << "the fixture carries a signature";
    ASSERT_TRUE(WriteWholeFile(Part("SETUP.exe"), signedPart));
    ExpectInstalled();
}

// The layout of the fixture's executable part: its program image, digests and scope.
archive::SplitLayout LayoutOf(const std::string& executable)
{
    archive::SplitLayout layout = {};
    if (executable.size() > archive::kSplitTrailerSize)
        archive::ReadSplitTrailer(reinterpret_cast<const unsigned char*>(executable.data()) + executable.size() -
                                      archive::kSplitTrailerSize,
                                  static_cast<std::uint32_t>(executable.size()), &layout);
    return layout;
}

TEST_F(SplitSetOnMedia, ASetBuiltWithoutDigestsStillInstalls)
{
    // What a build before the digests wrote: the program image alone.
    const std::string executable = Content(Part("SETUP.exe"));
    const archive::SplitLayout layout = LayoutOf(executable);
    ASSERT_NE(0u, layout.partCount);
    ASSERT_TRUE(WriteWholeFile(Part("SETUP.exe"), executable.substr(0, layout.imageSize)));
    ExpectInstalled();
}

// What a build before the scope wrote: the digests and the older mark. The executable part
// cannot tell whom the installation is for, joins as it did, and the joined installer asks for
// the rights itself (Wine gives them).
TEST_F(SplitSetOnMedia, ASetBuiltBeforeItsScopeStillInstalls)
{
    const std::string executable = Content(Part("SETUP.exe"));
    const archive::SplitLayout layout = LayoutOf(executable);
    ASSERT_NE(0u, layout.scopeOffset) << "the fixture holds its scope";
    unsigned char trailer[archive::kSplitTrailerSize];
    archive::WriteSplitTrailer(layout.partCount, trailer);
    const std::string older = executable.substr(0, layout.scopeOffset) +
                              std::string(reinterpret_cast<const char*>(trailer), sizeof trailer);
    ASSERT_TRUE(WriteWholeFile(Part("SETUP.exe"), older));
    ExpectInstalled();
}

// The installer reads its own file through the handle it opened at start: while it runs, the
// file can be neither renamed nor written, nor can its folder be swapped, and what Finish
// writes as Uninstall.exe is the program image of the file that was started.
TEST(RunningInstaller, ItsFileCannotBeSwappedForTheUninstallerItWrites)
{
    const std::string installer = ReadFixtureInstaller("plain");
    // Another program: the same, but for a byte of its image that Uninstall.exe would carry.
    std::string other = installer;
    other[0x40] ^= 0xFF;
    InstallerSession run(installer);
    ASSERT_TRUE(run.Started());
    HWND wizard = run.WaitForWizard(kWelcome);
    ASSERT_NE((HWND)NULL, wizard);

    const std::string program = run.SourceFolder() + "\\setup.exe";
    const BOOL renamed = MoveFileA(program.c_str(), (run.SourceFolder() + "\\renamed.exe").c_str());
    const DWORD renameError = GetLastError();
    if (renamed)
        WriteWholeFile(program, other);
    HANDLE writer = CreateFileA(program.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                NULL, OPEN_EXISTING, 0, NULL);
    const DWORD writeError = GetLastError();
    if (writer != INVALID_HANDLE_VALUE)
        CloseHandle(writer);
    EXPECT_FALSE(renamed) << "the running installer was renamed";
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), renameError);
    EXPECT_EQ(INVALID_HANDLE_VALUE, writer) << "the running installer could be opened for writing";
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), writeError);

    // Its folder under another name, and another program in a new folder under the old one.
    const std::string movedFolder = run.SourceFolder() + "-moved";
    const bool folderMoved = MoveFileA(run.SourceFolder().c_str(), movedFolder.c_str()) != FALSE;
    if (folderMoved) {
        ASSERT_TRUE(CreateDirectoryA(run.SourceFolder().c_str(), NULL));
        ASSERT_TRUE(WriteWholeFile(program, other));
    }

    EXPECT_TRUE(InstallToTheEnd(run));
    std::string expected = ReadInstaller(FixtureInstallerPath("plain")).programImage;
    expected.append(reinterpret_cast<const char*>(archive::kUninstallerMark), archive::kMarkSize);
    EXPECT_TRUE(Content(run.Destination() + "\\Uninstall.exe") == expected)
        << "Uninstall.exe is not the image of the program that was started"
        << (folderMoved ? " (its folder was swapped)" : "");
    if (folderMoved) {
        RemoveTree(run.SourceFolder());
        MoveFileA(movedFolder.c_str(), run.SourceFolder().c_str());
    }
}

}  // namespace
