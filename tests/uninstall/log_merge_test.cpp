// The Uninstall.log of a finished run: the earlier installation's records carried forward, the
// run's records turned into what the uninstaller undoes, and nothing named twice.
#include "uninstall/log_merge.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// MergeUninstallLogs returns a heap buffer and reports its length through the last argument. The
// text is copied by that length and freed with std::free. Every case expects a buffer, even for an
// empty earlier log or an empty run.
std::string Merge(const std::string& earlier, const std::string& run)
{
    size_t length = 0;
    char* text = MergeUninstallLogs(earlier.data(), earlier.size(), run.data(), run.size(), &length);
    EXPECT_NE(text, nullptr);
    std::string merged = text ? std::string(text, length) : std::string();
    std::free(text);
    return merged;
}

// Adapts the C callback to a vector passed through context. ForEachKeptCopy and
// ForEachRemovedFolder both report null-terminated paths through it.
void CollectKept(const char* kept, void* context)
{
    static_cast<std::vector<std::string>*>(context)->push_back(kept);
}

}  // namespace

TEST(MergeUninstallLogs, CarriesEarlierRecordsForwardAndNamesEachThingOnce)
{
    // From the cases: the earlier records come first, in their order. A run record is appended
    // only when no record names the same kind and path, with paths compared without case. A
    // FileReplaced with no earlier record becomes FileCreated, a FileKept adds nothing, and
    // SysRegSectionExisted becomes SysRegSectionAdded. Where both logs replaced a value, the
    // earlier saved value stays, so uninstalling restores what was there before the first run.
    const struct {
        const char* what;
        std::string earlier;
        std::string run;
        std::string merged;
    } cases[] = {
        {"a first installation", "", "DirectoryCreated=C:\\A\nFileCreated=C:\\A\\a\n",
         "DirectoryCreated=C:\\A\nFileCreated=C:\\A\\a\n"},
        {"an old log and an empty run", "FileCreated=C:\\A\\a\n", "", "FileCreated=C:\\A\\a\n"},
        {"a reinstall names nothing new",
         "DirectoryCreated=C:\\A\nFileCreated=C:\\A\\a\nIniFileEntryAdded=C:\\w.ini,S,K\n",
         "FileReplaced=C:\\A\\a|C:\\A\\~qx1.TMP|20\nIniValueReplaced=C:\\w.ini,S,K=1\n",
         "DirectoryCreated=C:\\A\nFileCreated=C:\\A\\a\nIniFileEntryAdded=C:\\w.ini,S,K\n"},
        {"an upgrade adds what it created after the earlier records",
         "DirectoryCreated=C:\\A\nFileCreated=C:\\A\\a\n",
         "FileReplaced=C:\\A\\a|C:\\A\\~qx1.TMP|20\nDirectoryCreated=C:\\A\\new\nFileCreated=C:\\A\\new\\b\n",
         "DirectoryCreated=C:\\A\nFileCreated=C:\\A\\a\nDirectoryCreated=C:\\A\\new\nFileCreated=C:\\A\\new\\b\n"},
        {"a copy of a file changed in place is the roll-back's only", "FileCreated=C:\\A\\s.ini\n",
         "FileKept=C:\\A\\s.ini|C:\\A\\~qx3.TMP|20\nIniFileEntryAdded=C:\\A\\s.ini,S,K\n",
         "FileCreated=C:\\A\\s.ini\nIniFileEntryAdded=C:\\A\\s.ini,S,K\n"},
        {"a file the run replaced that no record named", "", "FileReplaced=C:\\A\\user.txt|C:\\A\\~qx2.TMP|21\n",
         "FileCreated=C:\\A\\user.txt\n"},
        {"paths are compared without regard to case", "FileCreated=C:\\App\\A.TXT\n", "FileCreated=c:\\app\\a.txt\n",
         "FileCreated=C:\\App\\A.TXT\n"},
        {"the same path as another kind of record is another thing", "FileCreated=C:\\A\\x\n",
         "DirectoryCreated=C:\\A\\x\n", "FileCreated=C:\\A\\x\nDirectoryCreated=C:\\A\\x\n"},
        {"a key that existed becomes one the uninstaller deletes", "",
         "SysRegSectionExisted=HKEY_CURRENT_USER/Software/V/P\n", "SysRegSectionAdded=HKEY_CURRENT_USER/Software/V/P\n"},
        {"and names the key of the earlier record", "SysRegSectionAdded=HKEY_CURRENT_USER/Software/V/P\n",
         "SysRegSectionExisted=HKEY_CURRENT_USER/Software/V/P\n", "SysRegSectionAdded=HKEY_CURRENT_USER/Software/V/P\n"},
        {"a value the first run added stays added",
         "RegKeyCreated=HKEY_CURRENT_USER/Software/V\nRegValueAdded=HKEY_CURRENT_USER/Software/V/Version\n",
         "RegValueReplaced=HKEY_CURRENT_USER/Software/V/Version=1,3100\n",
         "RegKeyCreated=HKEY_CURRENT_USER/Software/V\nRegValueAdded=HKEY_CURRENT_USER/Software/V/Version\n"},
        {"the user's value from before the first run is what comes back",
         "RegValueReplaced=HKEY_CURRENT_USER/Software/V/N=1,7500\nIniValueReplaced=C:\\w.ini,S,K=user\n",
         "RegValueReplaced=HKEY_CURRENT_USER/Software/V/N=1,3100\nIniValueReplaced=C:\\w.ini,S,K=1\n",
         "RegValueReplaced=HKEY_CURRENT_USER/Software/V/N=1,7500\nIniValueReplaced=C:\\w.ini,S,K=user\n"},
        {"a DLL registered by both runs once", "DllRegistered=C:\\A\\s.dll\n", "DllRegistered=C:\\A\\s.dll\n",
         "DllRegistered=C:\\A\\s.dll\n"},
        {"unknown records, empty lines and unfinished records", "Future=1\n\nFuture=1\nFileCreated=C:\\x",
         "\nFileCreated=C:\\y\nunfinished", "Future=1\nFuture=1\nFileCreated=C:\\y\n"},
        // A 64-bit product's records keep their mark; in the other view they name other things.
        {"a 64-bit reinstall names nothing new",
         "x64:RegValueAdded=HKEY_LOCAL_MACHINE/Software/V/N\nx64:FileCreated=C:\\W\\System32\\q.dll\n",
         "x64:RegValueReplaced=HKEY_LOCAL_MACHINE/Software/V/N=1,3100\n"
         "x64:FileReplaced=C:\\W\\System32\\q.dll|C:\\W\\System32\\~qx1.TMP|20\n",
         "x64:RegValueAdded=HKEY_LOCAL_MACHINE/Software/V/N\nx64:FileCreated=C:\\W\\System32\\q.dll\n"},
        {"rewritten records keep the mark", "",
         "x64:FileReplaced=C:\\A\\a|C:\\A\\~qx1.TMP|20\nx64:FileKept=C:\\A\\s.ini|C:\\A\\~qx2.TMP|20\n"
         "x64:SysRegSectionExisted=HKEY_LOCAL_MACHINE/Software/V\n",
         "x64:FileCreated=C:\\A\\a\nx64:SysRegSectionAdded=HKEY_LOCAL_MACHINE/Software/V\n"},
        {"a 32-bit installation upgraded to 64-bit: each view's keys",
         "RegKeyCreated=HKEY_LOCAL_MACHINE/Software/V\nSysRegSectionAdded=HKEY_LOCAL_MACHINE/Software/U\n",
         "x64:RegKeyCreated=HKEY_LOCAL_MACHINE/Software/V\nx64:SysRegSectionExisted=HKEY_LOCAL_MACHINE/Software/U\n",
         "RegKeyCreated=HKEY_LOCAL_MACHINE/Software/V\nSysRegSectionAdded=HKEY_LOCAL_MACHINE/Software/U\n"
         "x64:RegKeyCreated=HKEY_LOCAL_MACHINE/Software/V\nx64:SysRegSectionAdded=HKEY_LOCAL_MACHINE/Software/U\n"},
    };
    // Unknown records are carried even when repeated. Empty lines and a last line without "\n" are
    // dropped from either log. An "x64:" mark is part of what a record names, so a 32-bit and a
    // 64-bit record of one key are both kept.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.merged, Merge(c.earlier, c.run));
    }
}

TEST(MergeUninstallLogs, KeepsEveryRecordWhateverThePathsHold)
{
    // The cases show that an "=" in an INI path or section, or "=" and "/" in registry data,
    // neither makes two records of different keys into one nor keeps two records of the same key
    // apart.
    const struct {
        const char* what;
        std::string earlier;
        std::string run;
        std::string merged;
    } cases[] = {
        {"two values of an INI file whose path holds \"=\"", "",
         "IniValueReplaced=C:\\a=b\\w.ini,S,K1=x\nIniValueReplaced=C:\\a=b\\w.ini,S,K2=y\n",
         "IniValueReplaced=C:\\a=b\\w.ini,S,K1=x\nIniValueReplaced=C:\\a=b\\w.ini,S,K2=y\n"},
        {"and the same value of it once", "IniValueReplaced=C:\\a=b\\w.ini,S,K=user\n",
         "IniValueReplaced=C:\\a=b\\w.ini,S,K=1\n", "IniValueReplaced=C:\\a=b\\w.ini,S,K=user\n"},
        {"a section that holds \"=\"", "IniFileEntryAdded=C:\\w.ini,a=b,K\n", "IniValueReplaced=C:\\w.ini,a=b,K=1\n",
         "IniFileEntryAdded=C:\\w.ini,a=b,K\n"},
        {"a registry value whose data holds \"=\" and \"/\"", "",
         "RegValueReplaced=HKEY_CURRENT_USER/Software/V/A=1,3d2f00\nRegValueReplaced=HKEY_CURRENT_USER/Software/V/B=1,3d00\n",
         "RegValueReplaced=HKEY_CURRENT_USER/Software/V/A=1,3d2f00\nRegValueReplaced=HKEY_CURRENT_USER/Software/V/B=1,3d00\n"},
        {"the written text is the latest run's, where the first run put it",
         "IniFileEntryAdded=C:\\w.ini,S,K\nIniValueWritten=C:\\w.ini,S,K=1\nFileCreated=C:\\A\\a\n",
         "IniValueReplaced=C:\\w.ini,S,K=1\nIniValueWritten=C:\\w.ini,S,K=\"two words\"\n",
         "IniFileEntryAdded=C:\\w.ini,S,K\nIniValueWritten=C:\\w.ini,S,K=\"two words\"\nFileCreated=C:\\A\\a\n"},
        {"and the written data",
         "RegValueAdded=HKEY_CURRENT_USER/Software/V/N\nRegValueWritten=HKEY_CURRENT_USER/Software/V/N=1,3100\n",
         "RegValueReplaced=HKEY_CURRENT_USER/Software/V/N=1,3100\nRegValueWritten=HKEY_CURRENT_USER/Software/V/N=1,3200\n",
         "RegValueAdded=HKEY_CURRENT_USER/Software/V/N\nRegValueWritten=HKEY_CURRENT_USER/Software/V/N=1,3200\n"},
        {"a section and an INI file the installation created, once",
         "IniFileCreated=C:\\A\\s.ini\nIniSectionAdded=C:\\A\\s.ini,S\n",
         "FileKept=C:\\A\\s.ini|C:\\A\\~qx1.TMP|20\nIniSectionAdded=C:\\A\\s.ini,S\n",
         "IniFileCreated=C:\\A\\s.ini\nIniSectionAdded=C:\\A\\s.ini,S\n"},
    };
    // A Written record keeps the earlier log's place but takes the run's text. An IniFileCreated
    // file and its section, met again as FileKept and IniSectionAdded, stay once.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.merged, Merge(c.earlier, c.run));
    }
}

TEST(MergeUninstallLogs, PutsFoldersAndKeysBeforeWhatTheyHold)
{
    // When a folder or key the run creates holds earlier records, it is placed ahead of them, so
    // it comes before what it holds. It keeps the run's spelling, while a record the earlier log
    // already names keeps the earlier spelling, as "C:\p\d" and "C:\P\D\E" show.
    const struct {
        const char* what;
        std::string earlier;
        std::string run;
        std::string merged;
    } cases[] = {
        {"a folder there before the first run, deleted by the user and created by the second",
         "FileCreated=C:\\P\\D\\a\nFileCreated=C:\\P\\b\n",
         "DirectoryCreated=C:\\P\\D\nFileReplaced=C:\\P\\b|C:\\P\\~qx1.TMP|20\nFileCreated=C:\\P\\D\\a\n",
         "DirectoryCreated=C:\\P\\D\nFileCreated=C:\\P\\D\\a\nFileCreated=C:\\P\\b\n"},
        {"nested folders created again, outermost first",
         "DirectoryCreated=C:\\P\\D\\E\nFileCreated=C:\\P\\D\\E\\a\nIniFileEntryAdded=C:\\P\\D\\E\\s.ini,S,K\n",
         "DirectoryCreated=C:\\p\\d\nDirectoryCreated=C:\\p\\d\\e\nFileCreated=C:\\p\\d\\e\\a\n",
         "DirectoryCreated=C:\\p\\d\nDirectoryCreated=C:\\P\\D\\E\nFileCreated=C:\\P\\D\\E\\a\n"
         "IniFileEntryAdded=C:\\P\\D\\E\\s.ini,S,K\n"},
        {"a key created again before its value",
         "RegValueAdded=HKEY_CURRENT_USER/Software/V/N\nRegValueWritten=HKEY_CURRENT_USER/Software/V/N=1,3100\n",
         "RegKeyCreated=HKEY_CURRENT_USER/Software/V\nRegValueAdded=HKEY_CURRENT_USER/Software/V/N\n"
         "RegValueWritten=HKEY_CURRENT_USER/Software/V/N=1,3100\n",
         "RegKeyCreated=HKEY_CURRENT_USER/Software/V\nRegValueAdded=HKEY_CURRENT_USER/Software/V/N\n"
         "RegValueWritten=HKEY_CURRENT_USER/Software/V/N=1,3100\n"},
        {"a name that only begins like the folder's is not in it", "FileCreated=C:\\P\\Dx\\a\nFileCreated=C:\\P\\D\n",
         "DirectoryCreated=C:\\P\\D\n", "FileCreated=C:\\P\\Dx\\a\nFileCreated=C:\\P\\D\nDirectoryCreated=C:\\P\\D\n"},
        {"nor is the other view's", "x64:FileCreated=C:\\P\\D\\a\n", "DirectoryCreated=C:\\P\\D\n",
         "x64:FileCreated=C:\\P\\D\\a\nDirectoryCreated=C:\\P\\D\n"},
    };
    // Containment needs a separator after the folder's path, so "C:\P\Dx\a" and the file "C:\P\D"
    // are not inside "C:\P\D". An x64 record is not inside a folder of the other view. In these
    // cases the new folder goes at the end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.merged, Merge(c.earlier, c.run));
    }
}

TEST(MergeUninstallLogs, LeavesOutWhatAnUpgradeTookAway)
{
    // Every earlier record under C:\A\old, the Old INI entry with its written value, and the Old
    // key with its value are removed by a matching Removed record of the run. C:\A and the
    // replaced keep stay.
    const std::string earlier =
        "DirectoryCreated=C:\\A\nDirectoryCreated=C:\\A\\old\nFileCreated=C:\\A\\old\\r\nFileCreated=C:\\A\\keep\n"
        "IniFileEntryAdded=C:\\w.ini,S,Old\nIniValueWritten=C:\\w.ini,S,Old=1\n"
        "RegKeyCreated=HKEY_CURRENT_USER/Software/V/Old\nRegValueAdded=HKEY_CURRENT_USER/Software/V/Old/N\n"
        "RegValueWritten=HKEY_CURRENT_USER/Software/V/Old/N=1,3100\n";
    const std::string run =
        "FileReplaced=C:\\A\\keep|C:\\A\\~qx1.TMP|20\nIniEntryRemoved=C:\\w.ini,S,Old=1\n"
        "RegValueRemoved=HKEY_CURRENT_USER/Software/V/Old/N=1,3100\nRegKeyRemoved=HKEY_CURRENT_USER/Software/V/Old\n"
        "FileRemoved=C:\\A\\old\\r|C:\\A\\old\\~qx2.TMP|20\nDirectoryRemoved=C:\\A\\old\n";
    EXPECT_EQ("DirectoryCreated=C:\\A\nFileCreated=C:\\A\\keep\n", Merge(earlier, run));
    // A later run that installs the thing again records it again.
    EXPECT_EQ("DirectoryCreated=C:\\A\nDirectoryCreated=C:\\A\\old\nFileCreated=C:\\A\\old\\r\n",
              Merge("DirectoryCreated=C:\\A\nFileRemoved=C:\\A\\old\\r|C:\\A\\old\\~qx2.TMP|20\n",
                    "DirectoryCreated=C:\\A\\old\nFileCreated=C:\\A\\old\\r\n"));
}

TEST(ForEachKeptCopy, NamesTheKeptCopiesOfTheRun)
{
    // FileReplaced, FileKept and FileRemoved each name a kept copy after the first "|". The
    // FileReplaced without "|" and the last line, which lacks "\n", yield nothing, so ~qx3.TMP is
    // not reported.
    const std::string run =
        "DirectoryCreated=C:\\A\nFileReplaced=C:\\A\\a|C:\\A\\~qx1.TMP|20\nFileCreated=C:\\A\\b\n"
        "FileKept=C:\\A\\c|C:\\A\\~qx2.TMP|21\nFileReplaced=C:\\broken\nFileRemoved=C:\\A\\e|C:\\A\\~qx4.TMP|20\nFileReplaced=C:\\A\\d|C:\\A\\~qx3.TMP|20";
    std::vector<std::string> kept;
    ForEachKeptCopy(run.data(), run.size(), CollectKept, &kept);
    EXPECT_EQ((std::vector<std::string>{"C:\\A\\~qx1.TMP", "C:\\A\\~qx2.TMP", "C:\\A\\~qx4.TMP"}), kept);
}

namespace {

// Records arrive as a pointer and a length with no terminator, so the string is built from both.
void CollectDropped(const char* record, size_t length, void* context)
{
    static_cast<std::vector<std::string>*>(context)->push_back(std::string(record, length));
}

}  // namespace

TEST(ForEachDroppedRecord, NamesWhatTheRunNoLongerInstallsContentFirst)
{
    // The expected list runs in reverse of the earlier log's order, with contents before the
    // folder or key that holds them. C:\A\data and Software\V are not named while the run still
    // has new.txt and Version under them. The Kept entry is matched by the run's lower-case
    // "s,kept".
    const std::string earlier =
        "DirectoryCreated=C:\\A\nFileCreated=C:\\A\\keep.exe\nDirectoryCreated=C:\\A\\runtime\n"
        "DirectoryCreated=C:\\A\\runtime\\pkg\nFileCreated=C:\\A\\runtime\\pkg\\m.py\nFileCreated=C:\\A\\runtime\\r.dll\n"
        "DirectoryCreated=C:\\A\\data\nFileCreated=C:\\A\\data\\old.txt\n"
        "IniFileCreated=C:\\A\\s.ini\nIniFileEntryAdded=C:\\A\\s.ini,S,Old\nIniValueWritten=C:\\A\\s.ini,S,Old=1\n"
        "IniFileEntryAdded=C:\\A\\s.ini,S,Kept\nRegKeyCreated=HKEY_CURRENT_USER/Software/V\n"
        "RegKeyCreated=HKEY_CURRENT_USER/Software/V/Old\nRegValueAdded=HKEY_CURRENT_USER/Software/V/Old/N\n"
        "RegValueReplaced=HKEY_CURRENT_USER/Software/V/Version=1,3100\n"
        "SysRegSectionAdded=HKEY_CURRENT_USER/Software/U\nDllRegistered=C:\\A\\runtime\\r.dll\n";
    const std::string run =
        "FileReplaced=C:\\A\\keep.exe|C:\\A\\~qx1.TMP|20\nFileCreated=C:\\A\\data\\new.txt\n"
        "FileKept=C:\\A\\s.ini|C:\\A\\~qx2.TMP|20\nIniValueReplaced=C:\\A\\s.ini,s,kept=1\n"
        "RegValueReplaced=HKEY_CURRENT_USER/Software/V/Version=1,3100\n";
    std::vector<std::string> dropped;
    ForEachDroppedRecord(earlier.data(), earlier.size(), run.data(), run.size(), CollectDropped, &dropped);
    EXPECT_EQ((std::vector<std::string>{
                  "RegValueAdded=HKEY_CURRENT_USER/Software/V/Old/N",
                  "RegKeyCreated=HKEY_CURRENT_USER/Software/V/Old",
                  "IniFileEntryAdded=C:\\A\\s.ini,S,Old",
                  "FileCreated=C:\\A\\data\\old.txt",
                  "FileCreated=C:\\A\\runtime\\pkg\\m.py",
                  "DirectoryCreated=C:\\A\\runtime\\pkg",
                  "DirectoryCreated=C:\\A\\runtime",
              }),
              dropped);
}

TEST(ForEachRemovedFolder, NamesTheFoldersTheRunTookAwayInnermostFirst)
{
    // Only DirectoryRemoved records count, and an "x64:" mark is dropped from the reported path.
    // DirectoryCreated is skipped, and so is the last line, which lacks "\n".
    const std::string run = "FileRemoved=C:\\A\\old\\pkg\\m|C:\\A\\old\\pkg\\~qx1.TMP|20\nDirectoryRemoved=C:\\A\\old\\pkg\n"
                            "x64:DirectoryRemoved=C:\\A\\old\nDirectoryCreated=C:\\A\\new\nDirectoryRemoved=C:\\x";
    std::vector<std::string> folders;
    ForEachRemovedFolder(run.data(), run.size(), CollectKept, &folders);
    EXPECT_EQ((std::vector<std::string>{"C:\\A\\old\\pkg", "C:\\A\\old"}), folders);
}
