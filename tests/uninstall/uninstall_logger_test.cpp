/*
 * Checks the records CUninstallLogger writes and the life of its log file, with TMP pointed at a
 * scratch folder so the temporary log can be listed and read. Each test calls CreateTempLog or
 * OpenLog before any Log call, because a logger with no open log makes every call return 0.
 * CreateTempLog writes a UTF-8 mark, and each Log call then adds one "Tag=value" line. Logs the
 * logger created are deleted on CloseLog or destruction, while files opened with OpenLog are left
 * as they were.
 */
#include "uninstall/uninstall_logger.h"

#include <gtest/gtest.h>

#include "common/native_system.h"
#include "support/test_files.h"

using testing_support::ListFiles;
using testing_support::PathExists;
using testing_support::ReadWholeFile;
using testing_support::ScratchFolder;
using testing_support::WriteWholeFile;

namespace {

// The UTF-8 byte order mark that every log of this version begins with.
const std::string kMark = "\xEF\xBB\xBF";

// Points the temporary folder of this process at a scratch folder while the test runs, so the
// logger's temporary files can be seen and counted.
class UninstallLoggerTest : public ::testing::Test {
protected:
    // TMP is saved before it is overwritten, so that TearDown can put it back for the tests that
    // follow.
    void SetUp() override
    {
        GetEnvironmentVariableA("TMP", m_savedTmp, sizeof m_savedTmp);
        SetEnvironmentVariableA("TMP", m_temp.Path().c_str());
    }
    void TearDown() override { SetEnvironmentVariableA("TMP", m_savedTmp); }

    std::string TempFiles() const { return ListFiles(m_temp.Path()); }
    // Joins the folder with whatever ListFiles returns, so the path is only right when exactly one
    // temporary file exists.
    std::string OnlyTempFile() const { return m_temp / TempFiles(); }

    ScratchFolder m_temp;
    ScratchFolder m_work;

private:
    char m_savedTmp[MAX_PATH] = "";
};

// EXPECT rather than ASSERT: a failed read is reported with its path, and the test goes on
// comparing.
std::string Contents(const std::string& path)
{
    std::string text;
    EXPECT_TRUE(ReadWholeFile(path, &text)) << path;
    return text;
}

}  // namespace

TEST_F(UninstallLoggerTest, WritesEachRecordAsOneLineInOrder)
{
    CUninstallLogger logger;
    // CreateTempLog returns 1 on success, and every Log method below returns 1 for each line
    // written.
    ASSERT_EQ(logger.CreateTempLog(), 1);
    std::string log = OnlyTempFile();
    EXPECT_EQ(TempFiles().substr(0, 3), "UNI");
    // A new log says that it is UTF-8.
    EXPECT_EQ(Contents(log), kMark);

    EXPECT_EQ(logger.LogDirectoryCreated("C:\\Program Files\\App"), 1);
    // The '=' inside the path is written as it stands, after the record's own '='.
    EXPECT_EQ(logger.LogFileCreated("C:\\Program Files\\App\\a=b.txt"), 1);
    EXPECT_EQ(logger.LogIniFileEntryAdded("C:\\a.ini", "S", "K"), 1);
    EXPECT_EQ(logger.LogSysRegSectionAdded("HKEY_LOCAL_MACHINE/Software/Vendor/Product"), 1);
    EXPECT_EQ(logger.LogDllRegistered("C:\\Windows\\system32\\x.dll"), 1);
    // Commas in the key are not escaped, so the three fields are simply joined by commas.
    EXPECT_EQ(logger.LogIniFileEntryAdded("C:\\b.ini", "Sec", "key,with,commas"), 1);

    EXPECT_EQ(Contents(log),
              kMark + "DirectoryCreated=C:\\Program Files\\App\n"
              "FileCreated=C:\\Program Files\\App\\a=b.txt\n"
              "IniFileEntryAdded=C:\\a.ini,S,K\n"
              "SysRegSectionAdded=HKEY_LOCAL_MACHINE/Software/Vendor/Product\n"
              "DllRegistered=C:\\Windows\\system32\\x.dll\n"
              "IniFileEntryAdded=C:\\b.ini,Sec,key,with,commas\n");
}

TEST_F(UninstallLoggerTest, ARunOfA64BitProductMarksEveryRecord)
{
    CUninstallLogger logger;
    ASSERT_EQ(logger.CreateTempLog(), 1);
    EXPECT_EQ(logger.LogFileCreated("C:\\App\\a.txt"), 1);
    // While native targets are on, every record gets an "x64:" prefix. The setting is turned off
    // again before the end so it does not outlive this test.
    SetNativeTargets(true);
    EXPECT_EQ(logger.LogFileCreated("C:\\Windows\\System32\\q.dll"), 1);
    // The tag in the log is "RegValueAdded", which differs from the method's name.
    EXPECT_EQ(logger.LogRegistryValueAdded("HKEY_LOCAL_MACHINE/Software/V/N"), 1);
    // The fields of a replaced file are separated by '|', and the attributes 0x20 are written in
    // hex as "20".
    EXPECT_EQ(logger.LogFileReplaced("C:\\App\\b.txt", "C:\\App\\~qx1.tmp", 0x20), 1);
    SetNativeTargets(false);
    EXPECT_EQ(Contents(OnlyTempFile()),
              kMark + "FileCreated=C:\\App\\a.txt\n"
              "x64:FileCreated=C:\\Windows\\System32\\q.dll\n"
              "x64:RegValueAdded=HKEY_LOCAL_MACHINE/Software/V/N\n"
              "x64:FileReplaced=C:\\App\\b.txt|C:\\App\\~qx1.tmp|20\n");
}

TEST_F(UninstallLoggerTest, RecordsWithoutALogFailAndCreateNothing)
{
    CUninstallLogger logger;
    // None of these calls has an open log, so each one fails without creating a file.
    EXPECT_EQ(logger.LogFileCreated("C:\\x"), 0);
    EXPECT_EQ(logger.LogDirectoryCreated("C:\\x"), 0);
    EXPECT_EQ(logger.LogIniFileEntryAdded("C:\\a.ini", "S", "K"), 0);
    EXPECT_EQ(logger.LogSysRegSectionAdded("HKEY_CURRENT_USER/x"), 0);
    EXPECT_EQ(logger.LogDllRegistered("C:\\x.dll"), 0);
    EXPECT_EQ(logger.CopyLogTo((m_work / "copy.log").c_str()), 0);

    ASSERT_EQ(logger.CreateTempLog(), 1);
    // CloseLog deletes the temporary log, and records written after it fail as they did before the
    // first CreateTempLog.
    logger.CloseLog();
    EXPECT_EQ(logger.LogFileCreated("C:\\x"), 0);

    EXPECT_EQ(TempFiles(), "");
    EXPECT_EQ(ListFiles(m_work.Path()), "");
}

TEST_F(UninstallLoggerTest, OwnedLogsAreDeletedOpenedLogsAreKept)
{
    {
        CUninstallLogger logger;
        ASSERT_EQ(logger.CreateTempLog(), 1);
        EXPECT_NE(TempFiles(), "");
        logger.CloseLog();
        EXPECT_EQ(TempFiles(), "") << "CloseLog after CreateTempLog deletes the file";

        ASSERT_EQ(logger.CreateTempLog(), 1);
        std::string first = TempFiles();
        // The second temporary log gets a name that differs from the first, and the first log is
        // gone.
        ASSERT_EQ(logger.CreateTempLog(), 1);
        EXPECT_NE(TempFiles(), first) << "a second temporary log replaces the first";
        EXPECT_EQ(TempFiles().find(' '), std::string::npos);
    }
    EXPECT_EQ(TempFiles(), "") << "destroying the logger deletes its temporary log";

    std::string existing = m_work / "Uninstall.log";
    ASSERT_TRUE(WriteWholeFile(existing, "FileCreated=C:\\x\n"));
    {
        CUninstallLogger logger;
        // A log opened with OpenLog is not owned by the logger: neither CloseLog nor the
        // destructor deletes it, and opening it adds no UTF-8 mark.
        ASSERT_EQ(logger.OpenLog(existing.c_str()), 1);
        logger.CloseLog();
        EXPECT_TRUE(PathExists(existing));
        ASSERT_EQ(logger.OpenLog(existing.c_str()), 1);
    }
    EXPECT_EQ(Contents(existing), "FileCreated=C:\\x\n");
}

TEST_F(UninstallLoggerTest, CopyLogToReplacesAnExistingFileAndKeepsLogging)
{
    CUninstallLogger logger;
    ASSERT_EQ(logger.CreateTempLog(), 1);
    ASSERT_EQ(logger.LogFileCreated("C:\\App\\one.txt"), 1);

    std::string copy = m_work / "Uninstall.log";
    ASSERT_TRUE(WriteWholeFile(copy, "an older and longer log that must disappear\n"));
    // The older and longer file is truncated, so none of its text is left after the copy.
    ASSERT_EQ(logger.CopyLogTo(copy.c_str()), 1);
    EXPECT_EQ(Contents(copy), kMark + "FileCreated=C:\\App\\one.txt\n");

    EXPECT_EQ(logger.LogFileCreated("C:\\App\\two.txt"), 1);
    EXPECT_EQ(Contents(OnlyTempFile()), kMark + "FileCreated=C:\\App\\one.txt\nFileCreated=C:\\App\\two.txt\n");
    // When the target's folders are missing, CopyLogTo returns 0.
    EXPECT_EQ(logger.CopyLogTo((m_work / "no\\such\\folder\\Uninstall.log").c_str()), 0);
}
