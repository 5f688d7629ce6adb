// The Uninstall.log of a finished run: the earlier installation's records carried forward, the
// run's records turned into what the uninstaller undoes, and nothing named twice.
#include "uninstall/log_merge.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Merge(const std::string& earlier, const std::string& run)
{
    size_t length = 0;
    char* text = MergeUninstallLogs(earlier.data(), earlier.size(), run.data(), run.size(), &length);
    EXPECT_NE(text, nullptr);
    std::string merged = text ? std::string(text, length) : std::string();
    std::free(text);
    return merged;
}

void CollectKept(const char* kept, void* context)
{
    static_cast<std::vector<std::string>*>(context)->push_back(kept);
}

}  // namespace

TEST(MergeUninstallLogs, CarriesEarlierRecordsForwardAndNamesEachThingOnce)
{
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.merged, Merge(c.earlier, c.run));
    }
}

TEST(ForEachKeptCopy, NamesTheKeptCopiesOfTheRun)
{
    const std::string run =
        "DirectoryCreated=C:\\A\nFileReplaced=C:\\A\\a|C:\\A\\~qx1.TMP|20\nFileCreated=C:\\A\\b\n"
        "FileKept=C:\\A\\c|C:\\A\\~qx2.TMP|21\nFileReplaced=C:\\broken\nFileReplaced=C:\\A\\d|C:\\A\\~qx3.TMP|20";
    std::vector<std::string> kept;
    ForEachKeptCopy(run.data(), run.size(), CollectKept, &kept);
    EXPECT_EQ((std::vector<std::string>{"C:\\A\\~qx1.TMP", "C:\\A\\~qx2.TMP"}), kept);
}
