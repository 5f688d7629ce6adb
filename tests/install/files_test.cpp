// The [Files] step: lines installed in order and recorded in the log, and each failure shown
// once with its own text and rolled back to nothing.
#include <gtest/gtest.h>
#include <windows.h>

#include "actions/install_steps.h"
#include "archive/exe_file_system.h"
#include "install/install_test_bed.h"
#include "startup/globals.h"
#include "support/message_boxes.h"
#include "support/test_files.h"
#include "uninstall/uninstall_logger.h"
#include "wizard/install_sequence.h"

using archive_test::TestEntry;
using install_test::Entry;
using testing_support::Noise;
using install_test::Shown;
using testing_support::MessageBoxAnswerer;
using testing_support::PathExists;
using testing_support::ReadWholeFile;
using testing_support::WriteWholeFile;

namespace {

// Each test builds an archive and a [Files] section with Prepare, runs the step through Install,
// then reads the results back through Content, LogText and ProductTree from the test bed.
class FilesStep : public install_test::InstallTest {
protected:
    // InstallFiles with every message answered; the messages shown.
    std::string Install(int expectedResult)
    {
        // The answerer lives for the whole InstallFiles call, so every message box the step shows
        // is answered and recorded; Shown then gives them in order, and is empty when none was
        // shown.
        MessageBoxAnswerer boxes;
        EXPECT_EQ(expectedResult, InstallFiles());
        return Shown(boxes);
    }

    // Reads a file below the product folder; a failed read fails the test with the relative path
    // and returns an empty string, so the caller's comparison fails too.
    std::string Content(const std::string& relative)
    {
        std::string content;
        EXPECT_TRUE(ReadWholeFile(Product(relative), &content)) << relative;
        return content;
    }
};

// A message line as Shown reports it: StepError("x") gives "Setup error [error, OK]: x\n".
std::string StepError(const std::string& text)
{
    return "Setup error [error, OK]: " + text + "\n";
}

std::string NotFound(const std::string& name)
{
    return StepError("The embedded file " + name + " could not be found.\nInstallation will be aborted.");
}

std::string AccessDenied(const std::string& path)
{
    return StepError("Setup may not write the file " + path + " (access denied).\nInstallation will be aborted.");
}

TEST_F(FilesStep, InstallsEveryLineInOrderAndRecordsFoldersThenFiles)
{
    const std::string big = Noise(100000, 3);
    // The entry is found by the destination's name, not the first column: "x" still gets "copy,
    // with comma.txt", only the first comma splits a line, "%" in the first column is no
    // placeholder, and A.TXT gets a.txt's content whatever the case.
    Prepare({Entry("a.txt", "alpha"), Entry("b.bin", big, false), Entry("copy, with comma.txt", "gamma")},
            "C:\\src\\a.txt, %MAINDIR%sub\\deeper\\a.txt\r\n"
            "C:\\100%\\b.bin,%MAINDIR%b.bin\r\n"
            "x,    %MAINDIR%sub\\copy, with comma.txt\r\n"
            "C:\\src\\a.txt, %MAINDIR%other\\A.TXT\r\n");

    EXPECT_EQ("", Install(1));

    EXPECT_EQ("alpha", Content("sub\\deeper\\a.txt"));
    EXPECT_TRUE(big == Content("b.bin"));
    EXPECT_EQ("gamma", Content("sub\\copy, with comma.txt"));
    EXPECT_EQ("alpha", Content("other\\A.TXT"));
    // Each folder is recorded once, before the first file that needs it and parent before child;
    // "other" appears only when the fourth line reaches it.
    EXPECT_EQ("DirectoryCreated=" + Product() + "\n" +
                  "DirectoryCreated=" + Product("sub") + "\n" +
                  "DirectoryCreated=" + Product("sub\\deeper") + "\n" +
                  "FileCreated=" + Product("sub\\deeper\\a.txt") + "\n" +
                  "FileCreated=" + Product("b.bin") + "\n" +
                  "FileCreated=" + Product("sub\\copy, with comma.txt") + "\n" +
                  "DirectoryCreated=" + Product("other") + "\n" +
                  "FileCreated=" + Product("other\\A.TXT") + "\n",
              LogText());
    // The progress measure counts what was installed, the same entry once per line.
    EXPECT_EQ(2ull * g_exeFileSystem.GetStoredSize("a.txt") + g_exeFileSystem.GetStoredSize("b.bin") +
                  g_exeFileSystem.GetStoredSize("copy, with comma.txt"),
              g_installedBytes);

    // Undoing the whole log removes the files and every folder the step made, the product folder
    // included.
    g_uninstallLogger.UndoLog(nullptr, 0);
    EXPECT_EQ("", ProductTree());
}

// One file name in several folders: the entry named by the path below the placeholder, and the
// file name alone where the archive holds no such path (as archives made before hold them all).
TEST_F(FilesStep, EntriesNamedByTheirPathComeFirstAndFolderLinesMakeFolders)
{
    // Lines one and two find entries by the path below the placeholder, the second with a forward
    // slash; "other\System.dll" has no such entry and falls back to the bare name. A destination
    // ending in a separator makes a folder and installs nothing, whatever the first column holds.
    Prepare({Entry("System.dll", "plain"), Entry("x86\\System.dll", "x86"), Entry("x64\\System.dll", "x64")},
            "a, %MAINDIR%x86\\System.dll\r\n"
            "b, %MAINDIR%x64/System.dll\r\n"
            "c, %MAINDIR%other\\System.dll\r\n"
            ", %MAINDIR%logs\\empty\\\r\n"
            "d, %MAINDIR%\r\n");

    EXPECT_EQ("", Install(1));

    EXPECT_EQ("x86", Content("x86\\System.dll"));
    EXPECT_EQ("x64", Content("x64\\System.dll"));
    EXPECT_EQ("plain", Content("other\\System.dll"));
    // ProductTree lists "(product)" then relative paths in sorted order, folders with a trailing
    // backslash.
    EXPECT_EQ("(product) logs\\ logs\\empty\\ other\\ other\\System.dll x64\\ x64\\System.dll x86\\ x86\\System.dll",
              ProductTree());
    const std::string log = LogText();
    EXPECT_NE(std::string::npos, log.find("DirectoryCreated=" + Product("logs\\empty") + "\n")) << log;
    g_uninstallLogger.UndoLog(nullptr, 0);
    EXPECT_EQ("", ProductTree());

    // a.txt is then a file, so the folder line below it cannot be made; the message names the
    // folder without its trailing separator.
    Prepare({Entry("a.txt", "a")}, "s, %MAINDIR%a.txt\r\n, %MAINDIR%a.txt\\logs\\\r\n");
    EXPECT_EQ(StepError("The folder " + Product("a.txt\\logs") + " could not be created.\nInstallation will be aborted."),
              Install(0));
    g_uninstallLogger.UndoLog(nullptr, 0);
    EXPECT_EQ("", ProductTree());
}

// The file it replaces is kept beside it, hidden, until the roll-back puts it back as it was.
TEST_F(FilesStep, ReplacesAnExistingFileWithoutAskingAndKeepsItForTheRollBack)
{
    Prepare({Entry("a.txt", "new")}, "s, %MAINDIR%a.txt\r\n");
    ASSERT_TRUE(CreateDirectoryA(Product().c_str(), NULL));
    ASSERT_TRUE(WriteWholeFile(Product("a.txt"), "an older and longer content"));
    WIN32_FILE_ATTRIBUTE_DATA before;
    ASSERT_TRUE(GetFileAttributesExA(Product("a.txt").c_str(), GetFileExInfoStandard, &before));

    EXPECT_EQ("", Install(1));
    EXPECT_EQ("new", Content("a.txt"));
    const std::string log = LogText();
    // The log's one line is "FileReplaced=" + target + "|" + kept copy + "|" + a last field; the
    // kept copy sits in the product folder, named "~qx" + ... + ".tmp".
    const std::string start = "FileReplaced=" + Product("a.txt") + "|" + Product("~qx");
    ASSERT_EQ(start, log.substr(0, start.size()));
    ASSERT_EQ(log.size() - 8, log.rfind(".tmp|20\n")) << log;
    // The text between the first and last "|" is the kept copy's full path; dropping Product() and
    // one separator gives the relative path Content takes.
    const std::string kept = log.substr(log.find('|') + 1, log.rfind('|') - log.find('|') - 1);
    EXPECT_EQ("an older and longer content", Content(kept.substr(Product().size() + 1)));
    EXPECT_TRUE(GetFileAttributesA(kept.c_str()) & FILE_ATTRIBUTE_HIDDEN);

    g_uninstallLogger.UndoLog(nullptr, 0);
    EXPECT_EQ("(product) a.txt", ProductTree());
    EXPECT_EQ("an older and longer content", Content("a.txt"));
    WIN32_FILE_ATTRIBUTE_DATA after;
    ASSERT_TRUE(GetFileAttributesExA(Product("a.txt").c_str(), GetFileExInfoStandard, &after));
    // The roll-back restores the attributes and times as well as the content, so the old file is
    // put back rather than rewritten.
    EXPECT_EQ(before.dwFileAttributes, after.dwFileAttributes);
    EXPECT_EQ(0, CompareFileTime(&before.ftLastWriteTime, &after.ftLastWriteTime));
    EXPECT_EQ(0, CompareFileTime(&before.ftCreationTime, &after.ftCreationTime));
    g_uninstallLogger.UndoLog(nullptr, 0);
    EXPECT_EQ("an older and longer content", Content("a.txt")) << "a second roll-back changes nothing";
}

// nullptr stands for no section at all, "" for an empty one; neither makes even the product
// folder.
TEST_F(FilesStep, NothingToInstallSucceeds)
{
    const char* sections[] = {nullptr, ""};
    for (const char* section : sections) {
        Prepare({Entry("a.txt", "a")}, section);
        EXPECT_EQ("", Install(1));
        EXPECT_EQ("", LogText());
        EXPECT_EQ("", ProductTree());
    }
}

// One good line, then the failing one: the message names what failed, the line before stays
// installed and recorded until the roll-back, which leaves nothing.
TEST_F(FilesStep, EachFailureShowsItsMessageOnceAndRollsBackToNothing)
{
    // Three malformed lines share this one message.
    const std::string badLine = StepError("Failed to install files due to errors in RVX file.\nInstallation will be aborted.");
    const struct {
        const char* name;
        const char* failingLine;
        std::string message;
    } cases[] = {
        {"missing entry", "s, %MAINDIR%sub\\missing.txt", NotFound("missing.txt")},
        {"no comma", "C:\\src\\b.txt %MAINDIR%b.txt", badLine},
        {"blank line", "", badLine},
        {"nothing but spaces after the comma", "C:\\src\\b.txt,   ", badLine},
        {"unknown placeholder", "s, %NOSUCHFOLDER%b.txt",
         StepError("Failed to install files: Unable to realize RVX file placeholders.\nInstallation will be aborted.")},
        // "{}" stands for the product folder, which each case makes anew.
        {"a file where a folder must be made", "s, %MAINDIR%a.txt\\b.txt",
         StepError("The file {}\\a.txt\\b.txt could not be written.\nInstallation will be aborted.")},
        {"a folder where the file must be written", "s, %MAINDIR%sub", AccessDenied("{}\\sub")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(g_uninstallLogger.CreateTempLog());
        Prepare({Entry("a.txt", "a"), Entry("b.txt", "b"), Entry("sub", "s")},
                (std::string("s, %MAINDIR%a.txt\r\ns, %MAINDIR%sub\\b.txt\r\n") + c.failingLine + "\r\n").c_str());

        // Product() is known only after Prepare, so the placeholder is replaced here, once.
        std::string message = c.message;
        if (message.find("{}") != std::string::npos)
            message.replace(message.find("{}"), 2, Product());
        EXPECT_EQ(message, Install(0));
        EXPECT_EQ("a", Content("a.txt"));
        // The failure does not undo the earlier lines by itself; only the UndoLog below does.
        EXPECT_NE(std::string::npos, LogText().find("FileCreated=" + Product("sub\\b.txt") + "\n"));

        g_uninstallLogger.UndoLog(nullptr, 0);
        EXPECT_EQ("", ProductTree());
    }
}

TEST_F(FilesStep, AReadOnlyFileAtTheDestinationStaysAsItWas)
{
    // An empty folder means the test bed could not make one holding an unwritable b.txt for this
    // run.
    const std::string folder = install_test::ReadOnlyFolder();
    if (folder.empty())
        GTEST_SKIP() << "no unwritable files could be made for this run";
    Prepare({Entry("a.txt", "a"), Entry("b.txt", "b")}, "s, %MAINDIR%a.txt\r\ns, %MAINDIR%b.txt\r\n", folder);

    // a.txt installs first, then b.txt fails; the file keeps its content "locked".
    EXPECT_EQ(AccessDenied(Product("b.txt")), Install(0));
    EXPECT_EQ("locked", Content("b.txt"));

    g_uninstallLogger.UndoLog(nullptr, 0);
    // Undo removes only what the step made: Uninstall.exe and b.txt were there before and stay.
    EXPECT_EQ("(product) Uninstall.exe b.txt", ProductTree());
    EXPECT_EQ("locked", Content("b.txt"));
}

TEST_F(FilesStep, AFullDiskSaysSoAndLeavesNothing)
{
    const std::string disk = testing_support::SmallDiskFolder();
    if (disk.empty())
        GTEST_SKIP() << "no small file system mounted for this run";
    // Incompressible and bigger than the whole disk: the copy runs out of room part-way.
    Prepare({Entry("a.txt", "a"), Entry("big.bin", Noise(300000, 9), false)},
            "s, %MAINDIR%a.txt\r\ns, %MAINDIR%data\\big.bin\r\n", disk + "\\Product");

    EXPECT_EQ("Setup error [error, OK]: The disk is full.\n", Install(0));
    // The file the copy could not finish is removed at once, before any roll-back.
    EXPECT_FALSE(PathExists(Product("data\\big.bin")));

    g_uninstallLogger.UndoLog(nullptr, 0);
    EXPECT_EQ("", ProductTree());
}

TEST_F(FilesStep, ACancelledCopyShowsNothingAndLeavesNoPartialFile)
{
    Prepare({Entry("a.txt", "a"), Entry("big.bin", Noise(200000, 5), false)},
            "s, %MAINDIR%a.txt\r\ns, %MAINDIR%big.bin\r\n");
    // Set before the step starts; the log below shows a.txt was still created, and the step
    // removed it again while keeping the product folder.
    g_cancelInstall = 1;

    // A cancelled step returns 0 like a failure but shows no message.
    EXPECT_EQ("", Install(0));
    EXPECT_EQ("(product)", ProductTree());
    // The file was recorded as soon as it existed (a run killed while it is written still knows
    // of it); it is gone, and nothing else was recorded.
    EXPECT_EQ("DirectoryCreated=" + Product() + "\nFileCreated=" + Product() + "\\a.txt\n", LogText());
}

// The step leaves a corrupt entry to the installation thread, which reports it; no partial file
// stays behind.
TEST_F(FilesStep, ACorruptEntryIsThrownOnWithoutItsFile)
{
    // The stored bytes are the compressed form of a different text, so they no longer match the
    // entry's CRC when c.txt is extracted.
    const std::string wrong = archive_test::Deflate("not what the CRC was taken of");
    TestEntry corrupt = Entry("c.txt", "the right content");
    // Only a pointer is kept, so wrong must outlive Prepare and InstallFiles; both are in this
    // test's scope.
    corrupt.storedOverride = &wrong;
    Prepare({Entry("a.txt", "a"), corrupt}, "s, %MAINDIR%a.txt\r\ns, %MAINDIR%c.txt\r\n");

    MessageBoxAnswerer boxes;
    // The error leaves InstallFiles as an exception, with no 0 result and no message box; a.txt
    // stays and no c.txt is left.
    EXPECT_THROW(InstallFiles(), CExeFileSystem::EFSERROR);
    EXPECT_EQ("", Shown(boxes));
    EXPECT_EQ("(product) a.txt", ProductTree());
}

}  // namespace
