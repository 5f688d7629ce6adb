#include "common/registry_helpers.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>


namespace {

bool KeyExists(const std::string& path)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Every case works below its own key in HKEY_CURRENT_USER\Software, removed afterwards.
class RegistryHelpersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[64];
        std::snprintf(name, sizeof name, "QuarrixTestRegistry%lu", GetCurrentProcessId());
        m_base = std::string("Software/") + name;
        m_baseNative = std::string("Software\\") + name;
        // Process ids come round again: a key left by an interrupted run goes first.
        if (KeyExists(m_baseNative))
            DeleteKeyTree(HKEY_CURRENT_USER, m_base.c_str());
        ASSERT_FALSE(KeyExists(m_baseNative));
    }
    void TearDown() override
    {
        if (KeyExists(m_baseNative))
            DeleteKeyTree(HKEY_CURRENT_USER, m_base.c_str());
        EXPECT_FALSE(KeyExists(m_baseNative));
    }

    // The key path below the test's own key, with "/" between levels.
    std::string Path(const std::string& below) const { return m_base + "/" + below; }
    std::string NativePath(const std::string& below) const
    {
        std::string path = m_baseNative + "\\" + below;
        for (char& c : path) {
            if (c == '/')
                c = '\\';
        }
        return path;
    }

    std::string m_base;
    std::string m_baseNative;
};

TEST_F(RegistryHelpersTest, CreateAndOpenLevelByLevel)
{
    EXPECT_EQ(nullptr, OpenKeyPath(HKEY_CURRENT_USER, Path("a/b/c").c_str(), KEY_READ));

    HKEY created = CreateKeyPath(HKEY_CURRENT_USER, Path("a/b/c").c_str(), KEY_ALL_ACCESS);
    ASSERT_NE(nullptr, created);
    RegCloseKey(created);
    EXPECT_TRUE(KeyExists(NativePath("a/b/c")));

    // The handle is the last level's: a value set through it lands there.
    HKEY opened = OpenKeyPath(HKEY_CURRENT_USER, Path("a/b/c").c_str(), KEY_ALL_ACCESS);
    ASSERT_NE(nullptr, opened);
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(opened, "probe", 0, REG_SZ,
                                            reinterpret_cast<const BYTE*>("deep"), 5));
    RegCloseKey(opened);
    char buffer[16];
    EXPECT_EQ(4u, ReadRegString(HKEY_CURRENT_USER, Path("a/b/c").c_str(), "probe", "none", buffer,
                                sizeof buffer));
    EXPECT_STREQ("deep", buffer);

    // A path written with backslashes goes to the system in one piece, which accepts it too.
    HKEY whole = OpenKeyPath(HKEY_CURRENT_USER, NativePath("a/b").c_str(), KEY_READ);
    EXPECT_NE(nullptr, whole);
    if (whole)
        RegCloseKey(whole);
    EXPECT_EQ(nullptr, OpenKeyPath(HKEY_CURRENT_USER, Path("a/missing/c").c_str(), KEY_READ));
}

TEST_F(RegistryHelpersTest, WriteAndReadValues)
{
    // Strings create the missing levels; an empty text is a written value too.
    EXPECT_NE(0, WriteRegString(HKEY_CURRENT_USER, Path("w/x").c_str(), "Name", "Product"));
    EXPECT_NE(0, WriteRegString(HKEY_CURRENT_USER, Path("w/x").c_str(), "Empty", ""));

    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_CURRENT_USER, NativePath("w/x").c_str(), 0,
                            KEY_READ | KEY_SET_VALUE, &key));
    DWORD type = 0;
    char data[16] = "junk";
    DWORD size = sizeof data;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Empty", nullptr, &type,
                                              reinterpret_cast<BYTE*>(data), &size));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    EXPECT_EQ(1u, size);
    EXPECT_EQ('\0', data[0]);

    // Numbers need the levels to exist and never create them.
    EXPECT_EQ(0, WriteRegDword(HKEY_CURRENT_USER, Path("nolevel/x").c_str(), "Count", 7));
    EXPECT_FALSE(KeyExists(NativePath("nolevel")));
    EXPECT_EQ(1, WriteRegDword(HKEY_CURRENT_USER, Path("w/x").c_str(), "Count", 0x12345678));
    DWORD number = 0;
    size = sizeof number;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Count", nullptr, &type,
                                              reinterpret_cast<BYTE*>(&number), &size));
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    EXPECT_EQ(0x12345678u, number);
    // A text stored without its NUL is still read as a terminated string.
    EXPECT_EQ(ERROR_SUCCESS,
              RegSetValueExA(key, "Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 3));
    RegCloseKey(key);

    struct Case {
        std::string keyPath;
        const char* value;
        unsigned int bufferSize;
        const char* expected;
    } cases[] = {
        {Path("w/x"), "Name", 16, "Product"},
        {Path("w/x"), "Empty", 16, ""},
        {Path("w/x"), "Bare", 16, "abc"},
        {Path("w/x"), "Missing", 16, "fallback"},
        {Path("w/missing"), "Name", 16, "fallback"},
        {Path("nolevel/x/y"), "Name", 16, "fallback"},
        // The text does not fit: the default stands in for it.
        {Path("w/x"), "Name", 5, "fall"},
        {Path("w/x"), "Bare", 3, "fa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyPath + " " + c.value);
        char buffer[16];
        memset(buffer, 'z', sizeof buffer);
        unsigned int length = ReadRegString(HKEY_CURRENT_USER, c.keyPath.c_str(), c.value,
                                            "fallback", buffer, c.bufferSize);
        EXPECT_STREQ(c.expected, buffer);
        EXPECT_EQ(strlen(c.expected), length);
    }
}

TEST_F(RegistryHelpersTest, DeleteKeyTreeRemovesEverySubkey)
{
    // Five subkeys, each with subkeys of its own, one of them two levels deeper.
    const char* leaves[] = {"tree/k1/a",  "tree/k1/b", "tree/k2/a",     "tree/k3/a/deep/deeper",
                            "tree/k3/b",  "tree/k4/a", "tree/k4/b/c",   "tree/k5/a",
                            "tree/k5/b",  "tree/k5/c"};
    for (const char* leaf : leaves) {
        HKEY key = CreateKeyPath(HKEY_CURRENT_USER, Path(leaf).c_str(), KEY_ALL_ACCESS);
        ASSERT_NE(nullptr, key) << leaf;
        RegSetValueExA(key, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
        RegCloseKey(key);
    }
    ASSERT_NE(0, WriteRegString(HKEY_CURRENT_USER, Path("sibling").c_str(), "v", "stays"));

    EXPECT_EQ(1, DeleteKeyTree(HKEY_CURRENT_USER, Path("tree").c_str()));
    EXPECT_FALSE(KeyExists(NativePath("tree")));
    EXPECT_TRUE(KeyExists(NativePath("sibling")));
    EXPECT_TRUE(KeyExists(m_baseNative));

    // Gone already, or never there: nothing to open, result 0.
    EXPECT_EQ(0, DeleteKeyTree(HKEY_CURRENT_USER, Path("tree").c_str()));
    EXPECT_EQ(0, DeleteKeyTree(HKEY_CURRENT_USER, Path("nolevel/tree").c_str()));
}

TEST_F(RegistryHelpersTest, DeleteKeyTreeDirectlyBelowTheRoot)
{
    HKEY base = CreateKeyPath(HKEY_CURRENT_USER, m_base.c_str(), KEY_ALL_ACCESS);
    ASSERT_NE(nullptr, base);
    HKEY leaf = CreateKeyPath(base, "top/one/two", KEY_ALL_ACCESS);
    ASSERT_NE(nullptr, leaf);
    RegCloseKey(leaf);

    // No "/" in the path: the given root is the parent.
    EXPECT_EQ(1, DeleteKeyTree(base, "top"));
    EXPECT_FALSE(KeyExists(NativePath("top")));
    RegCloseKey(base);
}

// Key names of no one code page, in UTF-8 as the program holds them, on any system.
TEST_F(RegistryHelpersTest, DeleteKeyTreeRemovesSubkeysWithNamesBeyondTheCodePage)
{
    // Names take up to three bytes a character: hiragana, "表" (whose second byte in code page
    // 932 reads as "\\"), Cyrillic, and the longest name a key can have, all beyond ASCII.
    const std::string hiragana = "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86";
    const std::string table = "\xE8\xA1\xA8";
    const std::string cyrillic = "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB4\xD1\x83\xD0\xBA\xD1\x82";
    std::string longest;
    for (int i = 0; i < 255; ++i)
        longest += "\xE3\x81\x82";
    const std::string leaves[] = {"tree/" + hiragana + "/a", "tree/" + hiragana + "/" + table + table,
                                  "tree/x" + table + "/" + longest, "tree/" + longest + "/" + cyrillic,
                                  "tree/plain"};
    for (const std::string& leaf : leaves) {
        HKEY key = CreateKeyPath(HKEY_CURRENT_USER, Path(leaf).c_str(), KEY_ALL_ACCESS);
        ASSERT_NE(nullptr, key) << leaf;
        RegCloseKey(key);
    }
    ASSERT_NE(0, WriteRegString(HKEY_CURRENT_USER, Path(cyrillic).c_str(), "v", "stays"));

    EXPECT_EQ(1, DeleteKeyTree(HKEY_CURRENT_USER, Path("tree").c_str()));
    EXPECT_FALSE(KeyExists(NativePath("tree")));
    HKEY kept = OpenKeyPath(HKEY_CURRENT_USER, Path(cyrillic).c_str(), KEY_READ);
    EXPECT_NE(nullptr, kept);
    if (kept)
        RegCloseKey(kept);
    EXPECT_EQ(1, DeleteKeyTree(HKEY_CURRENT_USER, Path(cyrillic).c_str()));
}

}  // namespace
