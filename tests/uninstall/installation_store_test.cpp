// The installation's record in the real registry and its store on disk, under Wine: values
// written and read back through the wide functions, a record found by its folder or store in
// whatever case and form the folder is typed, folders given their names on disk, and a checked
// file used from the one read that was checked.
#include "uninstall/installation_store.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/sha256.h"
#include "support/test_files.h"

using namespace testing_support;

namespace {

// Both scopes are written under this one id, and the fixture deletes both records around every
// test.
const char kAppId[] = "Quarrix Record Test";

InstallationRecord SampleRecord(InstallScope scope)
{
    // Zero-initialised, so the fields not set here are empty. Each DigestText call gets the length
    // of its literal (3, 9, 3).
    InstallationRecord record = {};
    std::strcpy(record.folder, "C:\\Apps\\Pyrite");
    record.scope = scope;
    std::strcpy(record.version, "1.1");
    std::strcpy(record.architecture, "x86");
    std::strcpy(record.store, "C:\\Program Files\\Common Files\\Quarrix Setup\\Installations\\Pyrite\\");
    std::strcpy(record.language, "");
    std::strcpy(record.tasks, "");
    DigestText("log", 3, record.logDigest);
    DigestText("catalogue", 9, record.catalogueDigest);
    DigestText("exe", 3, record.uninstallerDigest);
    return record;
}

class InstallationStoreTest : public ::testing::Test {
protected:
    // SetUp deletes too, so a record left by an aborted run cannot make the reads below pass or
    // fail on old data.
    void SetUp() override { TearDown(); }
    void TearDown() override
    {
        DeleteInstallationRecord(SCOPE_PER_MACHINE, kAppId);
        DeleteInstallationRecord(SCOPE_PER_USER, kAppId);
    }
};

std::string Normalized(const std::string& path)
{
    // NormalizeFolder works in place, so the text is copied into a MAX_PATH buffer first.
    char text[MAX_PATH];
    std::strcpy(text, path.c_str());
    if (!NormalizeFolder(text))
        return "<refused>";
    return text;
}

}  // namespace

TEST_F(InstallationStoreTest, WritesAndReadsBackEachScopeApart)
{
    // Each scope is written and read back before the next, and the second write must not disturb
    // the first: after the loop both records exist.
    for (InstallScope scope : {SCOPE_PER_MACHINE, SCOPE_PER_USER}) {
        const InstallationRecord written = SampleRecord(scope);
        ASSERT_TRUE(WriteInstallationRecord(kAppId, written));
        InstallationRecord read;
        ASSERT_TRUE(ReadInstallationRecord(scope, kAppId, &read));
        EXPECT_STREQ(written.folder, read.folder);
        EXPECT_EQ(scope, read.scope);
        EXPECT_STREQ("1.1", read.version);
        EXPECT_STREQ("x86", read.architecture);
        EXPECT_STREQ(written.store, read.store);
        EXPECT_STREQ(written.logDigest, read.logDigest);
        EXPECT_STREQ(written.catalogueDigest, read.catalogueDigest);
        EXPECT_STREQ(written.uninstallerDigest, read.uninstallerDigest);
    }
    // Where the documentation says, as REG_SZ in UTF-16, with the scope named as the project
    // names it.
    HKEY key;
    // The machine record is opened in the 32-bit registry view (KEY_WOW64_32KEY), under a key
    // named by the app id.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Quarrix Setup\\Installations\\Quarrix Record Test",
                                           0, KEY_READ | KEY_WOW64_32KEY, &key));
    WCHAR value[64];
    // RegQueryValueExW takes and returns a size in bytes, hence sizeof value rather than the
    // element count of 64.
    DWORD size = sizeof value;
    DWORD type = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, L"Scope", nullptr, &type, reinterpret_cast<BYTE*>(value), &size));
    RegCloseKey(key);
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    EXPECT_EQ(std::wstring(L"PerMachine"), std::wstring(value));

    // Deleting the per-user record leaves the machine record readable. A failed read still leaves
    // read.folder empty.
    DeleteInstallationRecord(SCOPE_PER_USER, kAppId);
    InstallationRecord read;
    EXPECT_FALSE(ReadInstallationRecord(SCOPE_PER_USER, kAppId, &read));
    EXPECT_EQ('\0', read.folder[0]);
    EXPECT_TRUE(ReadInstallationRecord(SCOPE_PER_MACHINE, kAppId, &read));
}

TEST_F(InstallationStoreTest, FindsARecordByItsFolderOrStoreInAnyCase)
{
    ASSERT_TRUE(WriteInstallationRecord(kAppId, SampleRecord(SCOPE_PER_MACHINE)));
    char appId[kAppIdSize];
    InstallationRecord found;
    // kRecordFolder and kRecordStore choose which recorded text is compared. Both lookups ignore
    // case, as the lower-case "pyrite" in the store text shows, and return the app id whose record
    // matched.
    ASSERT_TRUE(FindInstallationRecord(SCOPE_PER_MACHINE, kRecordFolder, "c:\\APPS\\pyrite", appId, &found));
    EXPECT_STREQ(kAppId, appId);
    EXPECT_STREQ("1.1", found.version);
    ASSERT_TRUE(FindInstallationRecord(SCOPE_PER_MACHINE, kRecordStore,
                                       "C:\\PROGRAM FILES\\Common Files\\Quarrix Setup\\Installations\\pyrite\\", appId,
                                       &found));
    EXPECT_STREQ(kAppId, appId);
    // A folder that only starts with the recorded one does not match, and a machine record is not
    // found from the per-user scope.
    EXPECT_FALSE(FindInstallationRecord(SCOPE_PER_MACHINE, kRecordFolder, "C:\\Apps\\Pyrite2", appId, &found));
    EXPECT_FALSE(FindInstallationRecord(SCOPE_PER_USER, kRecordFolder, "C:\\Apps\\Pyrite", appId, &found));
}

TEST_F(InstallationStoreTest, StoresLieWhereTheDocumentationSays)
{
    char store[MAX_PATH];
    // The per-machine store lies under %CommonProgramFiles% and the per-user one under
    // %LOCALAPPDATA%, each ending in a backslash.
    ASSERT_TRUE(StoreFolderPath(SCOPE_PER_MACHINE, "Pyrite", store));
    const std::string common = EnvironmentVariable("CommonProgramFiles");
    EXPECT_EQ(common + "\\Quarrix Setup\\Installations\\Pyrite\\", store);
    ASSERT_TRUE(StoreFolderPath(SCOPE_PER_USER, "Pyrite", store));
    EXPECT_EQ(EnvironmentVariable("LOCALAPPDATA") + "\\Quarrix Setup\\Installations\\Pyrite\\", store);
}

TEST_F(InstallationStoreTest, CreatesTheStoresLevels)
{
    char store[MAX_PATH];
    ASSERT_TRUE(StoreFolderPath(SCOPE_PER_USER, kAppId, store));
    // Removed first so CreateStoreFolder has to make the levels itself. It is called a second time
    // to show that levels already present are not an error.
    RemoveTree(store);
    ASSERT_TRUE(CreateStoreFolder(SCOPE_PER_USER, store));
    EXPECT_TRUE(PathExists(store));
    // Again, over the levels that exist now.
    EXPECT_TRUE(CreateStoreFolder(SCOPE_PER_USER, store));
    RemoveTree(store);
}

TEST(NormalizeFolder, GivesEachExistingLevelItsNameOnDisk)
{
    ScratchFolder scratch;
    const std::string folder = scratch / "Long Folder Name";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    // The short form of a newly made folder is taken so NormalizeFolder can be shown turning it
    // back into the long spelling on disk.
    char shortName[MAX_PATH];
    ASSERT_NE(0u, GetShortPathNameA(folder.c_str(), shortName, MAX_PATH));
    const std::string normal = Normalized(folder);
    EXPECT_EQ(folder, normal);

    // The short form, another case, "/" and dots: the same text, kept in its spelling on disk,
    // and a level that does not exist yet kept as typed.
    const std::string typedForms[] = {
        std::string(shortName),
        scratch / "LONG FOLDER NAME",
        scratch / "long folder name.",
        scratch / "x\\..\\Long Folder Name\\.",
        "\\\\?\\" + folder,
    };
    for (const std::string& typed : typedForms)
        EXPECT_EQ(normal, Normalized(typed)) << typed;
    // Existing levels get their disk spelling, and levels that do not exist stay as typed minus
    // the trailing dot, giving folder + "\Not There\Below".
    EXPECT_EQ(folder + "\\Not There\\Below", Normalized(std::string(shortName) + "\\Not There.\\Below"));
    // A level holding ":" is refused here just as in NormalizeFolderText.
    EXPECT_EQ("<refused>", Normalized(scratch / "a:b"));
    // SameFolder matches the normalized path against another case of it.
    EXPECT_TRUE(SameFolder(normal.c_str(), (scratch / "LONG folder NAME").c_str()));
}

TEST(CheckedFile, UsesTheOneReadThatWasChecked)
{
    ScratchFolder scratch;
    const std::string path = scratch / "Uninstall.log";
    ASSERT_TRUE(WriteWholeFile(path, "FileCreated=C:\\a.txt\n"));
    char recorded[kDigestTextSize];
    // The recorded digest must equal DigestText over the same 21 bytes, so file digests and memory
    // digests share one format.
    ASSERT_TRUE(DigestOfFile(path.c_str(), recorded));
    char expected[kDigestTextSize];
    DigestText("FileCreated=C:\\a.txt\n", 21, expected);
    EXPECT_STREQ(expected, recorded);

    CheckedFile file;
    // Read keeps the bytes it hashed. Rewriting the file afterwards leaves Text and Size
    // unchanged, so a caller acts only on the content that matched.
    ASSERT_EQ(CheckedFile::MATCHES, file.Read(path.c_str(), recorded));
    // Swapped afterwards: what was read and checked is what is used.
    ASSERT_TRUE(WriteWholeFile(path, "FileCreated=C:\\Windows\\evil.txt\n"));
    EXPECT_EQ(std::string("FileCreated=C:\\a.txt\n"), std::string(file.Text(), file.Size()));

    CheckedFile other;
    // A fresh read of the rewritten file no longer matches. A missing file reports MISSING and
    // leaves Text null, and DigestOfFile fails on it.
    EXPECT_EQ(CheckedFile::DIFFERS, other.Read(path.c_str(), recorded));
    EXPECT_EQ(CheckedFile::MISSING, other.Read((scratch / "none.log").c_str(), recorded));
    EXPECT_EQ(nullptr, other.Text());
    EXPECT_FALSE(DigestOfFile((scratch / "none.log").c_str(), recorded));
}
