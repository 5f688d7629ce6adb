// The installation itself, end to end: the fixture installers (some grown or damaged here) run
// under Wine through the Installing page to the finish or to a failure, with the files, the
// uninstaller, the log and the temporary folder checked afterwards.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <vector>

#include "archive/archive_format.h"
#include "common/folder_security.h"
#include "common/win_owners.h"
#include "e2e/installer_session.h"
#include "resources/resource.h"
#include "support/recorded_installation.h"

using namespace testing_support;

namespace {

// The fixture installers' files, as [Files] places them below the installation folder.
const char kFixtureTree[] = "docs\\ docs\\guide.txt note.txt readme.txt";
const char kUninstallerFiles[] = "Uninstall.exe";

// 85, 88 ... 100: where the steps after the copying leave the bar.
bool IsLaterStepPosition(int position)
{
    return position >= 85 && position <= 100 && (position - 85) % 3 == 0;
}

HWND ProgressBar(HWND wizard)
{
    return FindWindowExA(wizard, NULL, PROGRESS_CLASSA, NULL);
}

std::string Mark(const unsigned char* mark)
{
    return std::string(reinterpret_cast<const char*>(mark), archive::kMarkSize);
}

std::string FileText(const std::string& path)
{
    std::string text;
    EXPECT_TRUE(ReadWholeFile(path, &text)) << path;
    return text;
}

// Finish wrote the program image with the uninstaller mark, the catalogue and the log into the
// installation's store, and the program image once more into the installation folder.
void ExpectUninstallerFiles(InstallerParts& parts, const std::string& product, const std::string& log)
{
    ASSERT_FALSE(parts.programImage.empty());
    const std::string store = StoreOfFolder(product);
    ASSERT_NE("", store);
    EXPECT_EQ("Translations.ini Uninstall.exe Uninstall.log", ListTree(store));
    const std::string uninstaller = FileText(store + "Uninstall.exe");
    EXPECT_EQ(uninstaller, FileText(product + "\\Uninstall.exe"));
    EXPECT_EQ(parts.programImage.size() + archive::kMarkSize, uninstaller.size());
    EXPECT_TRUE(uninstaller == parts.programImage + Mark(archive::kUninstallerMark));
    ASSERT_NE(nullptr, parts.Find("Translations.ini"));
    // The catalogue, and the product's name for the uninstaller's captions, both in UTF-16 as the
    // installer carries the catalogue.
    std::string product16;
    for (const char c : std::string("[Product]\r\nApplicationName=Quarrix Test\r\n"))
        product16 += std::string(1, c) + '\0';
    EXPECT_EQ(parts.Find("Translations.ini")->content + product16, FileText(store + "Translations.ini"));
    EXPECT_EQ("\xEF\xBB\xBF" + log, FileText(store + "Uninstall.log")) << "a log says that it is UTF-8";
}

// The plain fixture with two big incompressible files copied first, so that a test can catch
// the copying under way and see the bar stand half-way while the second one is copied.
const size_t kBigSize = 12 * 1024 * 1024;
const char* const kBigFiles[] = {"big1.bin", "big2.bin"};
const char kBigTree[] = "data\\ data\\big1.bin data\\big2.bin";

InstallerParts PartsWithBigFiles()
{
    InstallerParts parts = ReadInstaller(FixtureInstallerPath("plain"));
    std::string lines;
    for (unsigned i = 0; i < 2; ++i) {
        archive_test::TestEntry big;
        big.name = kBigFiles[i];
        big.content = Noise(kBigSize, i);
        big.compressed = false;
        parts.entries.push_back(big);
        lines += std::string("files\\big.bin, %MAINDIR%data\\") + kBigFiles[i] + "\r\n";
    }
    EXPECT_TRUE(parts.Replace("default.rvx", "[Files]\r\n", "[Files]\r\n" + lines));
    return parts;
}

// The big files arrived whole.
void ExpectBigFiles(const std::string& product)
{
    for (unsigned i = 0; i < 2; ++i)
        EXPECT_TRUE(Noise(kBigSize, i) == FileText(product + "\\data\\" + kBigFiles[i])) << kBigFiles[i];
}

// The uninstall log of an installation of PartsWithBigFiles into the folder `product`.
std::string BigFilesLog(const std::string& product)
{
    return "DirectoryCreated=" + product + "\n" +
           "DirectoryCreated=" + product + "\\data\n" +
           "FileCreated=" + product + "\\data\\big1.bin\n" +
           "FileCreated=" + product + "\\data\\big2.bin\n" +
           "FileCreated=" + product + "\\readme.txt\n" +
           "DirectoryCreated=" + product + "\\docs\n" +
           "FileCreated=" + product + "\\docs\\guide.txt\n" +
           "FileCreated=" + product + "\\note.txt\n";
}

// From the Ready page, starts the installation and presses Cancel as soon as a big file is
// being copied; the question is open when this returns.
::testing::AssertionResult CancelWhileCopyingTheBigFiles(InstallerSession& run, HWND wizard, HWND* question)
{
    if (!PressButton(wizard, "Install"))
        return ::testing::AssertionFailure() << "Next could not be pressed";
    const std::string bigFiles = run.Destination() + "\\data\\big";
    if (!WaitUntil([&] { return FileNameLine(wizard).compare(0, bigFiles.size(), bigFiles) == 0; }, 1))
        return ::testing::AssertionFailure() << "the big files were never named: " << FileNameLine(wizard);
    if (!PressButton(wizard, "Cancel"))
        return ::testing::AssertionFailure() << "Cancel could not be pressed";
    *question = WaitForMessageBox(run.ProcessId(), run.SetupCaption(), kPageTimeoutMs);
    if (!*question)
        return ::testing::AssertionFailure() << "no question";
    if (MessageBoxText(*question) != "Do you really want to quit Setup?")
        return ::testing::AssertionFailure() << "asked " << MessageBoxText(*question);
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(InstallSequence, InstallsTheFilesAndFinishWritesTheUninstallerTheCatalogueAndTheLog)
{
    InstallerParts parts = PartsWithBigFiles();
    InstallerSession run(parts.Build());
    HWND wizard = run.WaitForWizard(kWelcome);

    // The project file and the catalogue were extracted into a folder of the run's own, which
    // only administrators may open (Wine shows the list's effect: Everyone is not let in).
    const std::string ownFolder = ListFiles(run.TempFolder(), "QSP*");
    ASSERT_TRUE(!ownFolder.empty() && ownFolder.find(' ') == std::string::npos) << run.TempLeftovers();
    const std::string copies = run.TempFolder() + "\\" + ownFolder;
    EXPECT_NE("", ListFiles(copies, "RVX*")) << ListFiles(copies);
    EXPECT_NE("", ListFiles(copies, "TRA*")) << ListFiles(copies);
    EXPECT_EQ("", ListFiles(run.TempFolder(), "RVX*") + ListFiles(run.TempFolder(), "TRA*"));
    // So is the record of its changes that a roll-back reverses.
    const std::string rollBackLog = ListFiles(copies, "UNI*");
    EXPECT_TRUE(!rollBackLog.empty() && rollBackLog.find(' ') == std::string::npos) << ListFiles(copies);
    EXPECT_EQ("", ListFiles(run.TempFolder(), "UNI*"));
    HeapString access(ReadAccessText(copies.c_str()));
    ASSERT_NE(nullptr, access.Get());
    EXPECT_EQ(std::string(access.Get()).find(";;;WD)"), std::string::npos) << access.Get();

    ASSERT_TRUE(StartInstalling(wizard));
    EXPECT_FALSE(Enabled(wizard, IDC_BACK));

    // The bar, read as the run goes: never back, each position one of copying's (up to 82) or
    // of the later steps', ending at 100.
    HWND bar = ProgressBar(wizard);
    ASSERT_NE((HWND)NULL, bar);
    std::vector<int> positions;
    ASSERT_TRUE(WaitUntil(
        [&] {
            int position = static_cast<int>(SendMessageA(bar, PBM_GETPOS, 0, 0));
            if (positions.empty() || positions.back() != position)
                positions.push_back(position);
            return FinishShown(wizard);
        },
        1));  // an idle machine copies a big file in a few milliseconds
    positions.push_back(static_cast<int>(SendMessageA(bar, PBM_GETPOS, 0, 0)));
    bool copyingSeen = false;
    for (size_t i = 0; i < positions.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(positions[i] <= 82 || IsLaterStepPosition(positions[i])) << positions[i];
        copyingSeen |= positions[i] > 0 && positions[i] <= 82;
        if (i > 0)
            EXPECT_LE(positions[i - 1], positions[i]);
    }
    EXPECT_TRUE(copyingSeen) << "the bar moved while the big files were copied";
    EXPECT_EQ(100, positions.back());

    // The finish state: the progress controls gone, the catalogue's texts, Cancel grey for good.
    EXPECT_FALSE(IsWindowVisible(bar));
    EXPECT_EQ("Quarrix Test has been installed.", Text(wizard, IDC_PAGE_TEXT));
    EXPECT_FALSE(Enabled(wizard, IDC_CANCEL)) << "nothing on the Finish page undoes the installation";
    const std::string product = run.Destination();
    const std::string installed = std::string(kBigTree) + " " + kFixtureTree;
    EXPECT_EQ(installed, ListTree(product));

    ASSERT_TRUE(PressButton(wizard, kFinish));
    ASSERT_TRUE(run.Ended());
    EXPECT_EQ(std::string(kUninstallerFiles) + " " + installed, ListTree(product));
    ExpectBigFiles(product);
    ExpectUninstallerFiles(parts, product, BigFilesLog(product));
    EXPECT_EQ("", run.TempLeftovers());
}

TEST(InstallSequence, CancelAnsweredNoDuringCopyingGoesOnWhereItWas)
{
    InstallerParts parts = PartsWithBigFiles();
    InstallerSession run(parts.Build());
    HWND wizard = run.WaitForWizard(kWelcome);
    ASSERT_TRUE(GoToReady(wizard));
    HWND question = NULL;
    ASSERT_TRUE(CancelWhileCopyingTheBigFiles(run, wizard, &question));
    EXPECT_FALSE(PathExists(run.Destination() + "\\note.txt")) << "the copying is held while asking";
    EXPECT_LT(SendMessageA(ProgressBar(wizard), PBM_GETPOS, 0, 0), 82);
    EXPECT_EQ("Please wait while Setup installs Quarrix Test.", Text(wizard, IDC_PAGE_TEXT));

    ASSERT_TRUE(PressButton(question, "No"));
    ASSERT_TRUE(WaitUntil([&] { return FinishShown(wizard); }));
    EXPECT_EQ(100, SendMessageA(ProgressBar(wizard), PBM_GETPOS, 0, 0));
    ASSERT_TRUE(PressButton(wizard, kFinish));
    ASSERT_TRUE(run.Ended());

    EXPECT_EQ(std::string(kUninstallerFiles) + " " + kBigTree + " " + kFixtureTree, ListTree(run.Destination()));
    ExpectBigFiles(run.Destination());
    ExpectUninstallerFiles(parts, run.Destination(), BigFilesLog(run.Destination()));
    EXPECT_EQ("", run.TempLeftovers());
}

TEST(InstallSequence, CancelAnsweredYesDuringCopyingLeavesNothing)
{
    InstallerSession run(PartsWithBigFiles().Build());
    HWND wizard = run.WaitForWizard(kWelcome);
    ASSERT_TRUE(GoToReady(wizard));
    HWND question = NULL;
    ASSERT_TRUE(CancelWhileCopyingTheBigFiles(run, wizard, &question));
    EXPECT_FALSE(PathExists(run.Destination() + "\\note.txt"));

    ASSERT_TRUE(PressButton(question, "Yes"));
    // The question has the caption of the message that follows it.
    ASSERT_TRUE(WaitForWindowGone(question, kPageTimeoutMs));
    ASSERT_TRUE(run.ToldUndone(true));
    ASSERT_TRUE(run.Ended(ERROR_INSTALL_USEREXIT)) << "no other message after a cancel";
    EXPECT_FALSE(run.DestinationExists());
    EXPECT_EQ("", run.TempLeftovers());
}

// A prerequisite that [Files] puts into the run's private temporary folder (%SETUPTEMP%) lies
// there while the installation runs, and goes with the folder when the installation is cancelled.
TEST(InstallSequence, CancelAnsweredYesLeavesNoPrerequisiteInThePrivateFolder)
{
    InstallerParts parts = PartsWithBigFiles();
    ASSERT_TRUE(parts.Replace("default.rvx", "[Files]\r\n", "[Files]\r\nfiles\\note.txt, %SETUPTEMP%redist\\note.txt\r\n"));
    InstallerSession run(parts.Build());
    HWND wizard = run.WaitForWizard(kWelcome);
    const std::string ownFolder = run.TempFolder() + "\\" + ListFiles(run.TempFolder(), "QSP*");
    ASSERT_TRUE(GoToReady(wizard));
    HWND question = NULL;
    ASSERT_TRUE(CancelWhileCopyingTheBigFiles(run, wizard, &question));
    EXPECT_TRUE(PathExists(ownFolder + "\\Files\\redist\\note.txt")) << ListTree(ownFolder);

    ASSERT_TRUE(PressButton(question, "Yes"));
    ASSERT_TRUE(WaitForWindowGone(question, kPageTimeoutMs));
    ASSERT_TRUE(run.ToldUndone(true));
    ASSERT_TRUE(run.Ended(ERROR_INSTALL_USEREXIT));
    EXPECT_FALSE(run.DestinationExists());
    EXPECT_FALSE(PathExists(ownFolder));
    EXPECT_EQ("", run.TempLeftovers());
}

// Each failure shows its message once, the run ends, and nothing of the installation is left:
// only what the installation folder held before.
TEST(InstallSequence, EachFailureShowsItsMessageOnceAndLeavesNothing)
{
    const char* lockedFolder = getenv("QUARRIX_READ_ONLY_FOLDER");
    ASSERT_NE(nullptr, lockedFolder);
    const std::string notFound = "The embedded file note.txt could not be found.\nInstallation will be aborted.";
    const struct {
        const char* name;
        std::function<bool(InstallerParts&)> change;
        const char* destination;  // below the read-only fixture folder; the proposal when null
        bool finish;              // the failure comes with Finish
        std::string message;
        const char* left;  // what the installation folder holds afterwards; null: no folder
    } cases[] = {
        {"corrupt entry", [](InstallerParts& p) { return p.Corrupt("guide.txt"); }, nullptr, false,
         "The installation file is damaged.", nullptr},
        {"missing entry", [](InstallerParts& p) { return p.Remove("note.txt"); }, nullptr, false, notFound, nullptr},
        {"read-only file at the destination", nullptr, "files", false,
         "Setup may not write the file " + std::string(lockedFolder) +
             "\\files\\note.txt (access denied).\nInstallation will be aborted.",
         "note.txt"},
        {"read-only Uninstall.exe", nullptr, "finish", true, "Setup could not write the uninstaller.",
         "Uninstall.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstallerParts parts = ReadInstaller(FixtureInstallerPath("plain"));
        ASSERT_TRUE(!c.change || c.change(parts));
        const std::string destination = c.destination ? std::string(lockedFolder) + "\\" + c.destination : "";
        if (c.destination) {
            HANDLE locked = CreateFileA((destination + "\\" + c.left).c_str(), GENERIC_WRITE, 0, NULL,
                                        OPEN_EXISTING, 0, NULL);
            if (locked != INVALID_HANDLE_VALUE) {
                CloseHandle(locked);
                ADD_FAILURE() << "no unwritable file could be made for this run";
                continue;
            }
        }
        InstallerSession run(parts.Build());
        HWND wizard = run.WaitForWizard(kWelcome);
        ASSERT_TRUE(StartInstalling(wizard, destination));
        if (c.finish) {
            ASSERT_TRUE(WaitUntil([&] { return FinishShown(wizard); }));
            ASSERT_TRUE(PressButton(wizard, kFinish));
        }

        std::string text;
        ASSERT_TRUE(run.Answer(kSetupCaption, "OK", &text));
        EXPECT_EQ(c.message, text);
        ASSERT_TRUE(run.ToldUndone(false));
        ASSERT_TRUE(run.Ended(ERROR_INSTALL_FAILURE)) << "one message and the roll-back's, then the end";
        EXPECT_EQ("", run.TempLeftovers());
        if (c.left)
            EXPECT_EQ(c.left, ListTree(destination));
        else
            EXPECT_FALSE(run.DestinationExists());
    }
}
