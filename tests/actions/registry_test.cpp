// [SysRegUninstall], [SysRegInt] and [SysRegString]: values read back from the registry, the
// keys recorded for removal, the errors as the user sees them, and the roll-back.
#include <windows.h>

#include <gtest/gtest.h>

#include "actions/install_steps.h"
#include "actions/step_environment.h"
#include "common/registry_helpers.h"
#include "support/message_boxes.h"

using namespace step_testing;
using namespace testing_support;

namespace {

// The key that the lines' HKEY_CURRENT_USER/Software/%APPNAME% expands to, since the environment
// sets the application name to this same text; the expected records are built from it with "/"
// between levels.
const char kTestKey[] = "Software/Quarrix Steps Test";
// The uninstall entry that the HKEY_LOCAL_MACHINE lines expand to. Only this last level belongs to
// the test; the first test checks that its parent survives the roll-back.
const char kUninstallKey[] = "Software/Microsoft/Windows/CurrentVersion/Uninstall/Quarrix Steps Test";

// The test's keys are gone before and after each test, whatever the roll-back did.
struct TestKeys {
    TestKeys() { Remove(); }
    ~TestKeys() { Remove(); }
    static void Remove()
    {
        // Removing them first matters: a key that already exists gets no RegKeyCreated record, as
        // the Software level shows below, so a leftover key would change the expected log.
        DeleteKeyTree(HKEY_CURRENT_USER, kTestKey);
        DeleteKeyTree(HKEY_LOCAL_MACHINE, kUninstallKey);
    }
};

TEST(Registry, ValuesAreWrittenAsTheLinesSplitAndTheListedKeysGoAtUndo)
{
    TestKeys keys;
    // Data is whatever follows the first "=", with leading blanks dropped. For example, " 42abc"
    // gives 42 from its leading digits, an empty value or a missing "=" gives 0 in [SysRegInt], "
    // kept  " keeps its trailing blanks, and "Texts/=" names the default value. The name is the
    // text after the last "/" before that "=", so "C:/x=y" stays whole.
    StepEnvironment environment(
        "[SysRegUninstall]\r\n"
        "HKEY_LOCAL_MACHINE/Software/Microsoft/Windows/CurrentVersion/Uninstall/%APPNAME%\r\n"
        "HKEY_CURRENT_USER/Software/%APPNAME%\r\n"
        "HKEY_CURRENT_USER/Software/%APPNAME%/Made by %MAKER%\r\n"
        "HKEY_CURRENT_USER/Software/%APPNAME%/Not written yet\r\n"
        "[SysRegInt]\r\n"
        "HKEY_CURRENT_USER/Software/%APPNAME%/Numbers/Count=42\r\n"
        "HKEY_CURRENT_USER/Software/%APPNAME%/Numbers/Leading= 42abc\r\n"
        "HKEY_CURRENT_USER/Software/%APPNAME%/Numbers/Empty=\r\n"
        "HKEY_CURRENT_USER/Software/%APPNAME%/Numbers/NoData\r\n"
        "HKEY_CURRENT_USER/Software/%APPNAME%/Numbers/Negative=-1\r\n"
        "[SysRegString]\r\n"
        "HKEY_LOCAL_MACHINE/Software/Microsoft/Windows/CurrentVersion/Uninstall/%APPNAME%/DisplayName=%APPNAME%\r\n"
        "HKEY_LOCAL_MACHINE/Software/Microsoft/Windows/CurrentVersion/Uninstall/%APPNAME%/UninstallString="
        "\"%MAINDIR%Uninstall.exe\"\r\n"
        "HKEY_CURRENT_USER/Software/%APPNAME%/Texts/=Default text\r\n"
        "HKEY_CURRENT_USER/Software/%APPNAME%/Texts/Path=C:/x=y\r\n"
        "HKEY_CURRENT_USER/Software/%APPNAME%/Texts/Spaced=  kept  \r\n"
        "[RegisterDlls]\r\n");
    const std::string main = environment.MainDir();

    MessageBoxAnswerer answerer;
    // Logs each listed key for removal. The values come from the next two calls: 0 reads
    // [SysRegInt] and 1 reads [SysRegString].
    ASSERT_EQ(1, RecordRegistryUninstallKeys());
    ASSERT_EQ(1, WriteRegistryValues(0));
    ASSERT_EQ(1, WriteRegistryValues(1));
    // Any other kind returns 0, and the check below shows that it does so without a message box.
    EXPECT_EQ(0, WriteRegistryValues(2));
    EXPECT_EQ(0, WriteRegistryValues(-1));
    EXPECT_EQ("", Describe(answerer.Seen()));

    const std::string numbers = std::string(kTestKey) + "/Numbers";
    const std::string texts = std::string(kTestKey) + "/Texts";
    // data is in the form ReadRegistryValue gives it: a REG_DWORD in decimal, a REG_SZ as its
    // text. So -1 written as a DWORD reads back as 4294967295.
    struct Expected {
        HKEY root;
        std::string key;
        const char* name;
        DWORD type;
        std::string data;
    } expected[] = {
        {HKEY_CURRENT_USER, numbers, "Count", REG_DWORD, "42"},
        {HKEY_CURRENT_USER, numbers, "Leading", REG_DWORD, "42"},
        {HKEY_CURRENT_USER, numbers, "Empty", REG_DWORD, "0"},
        {HKEY_CURRENT_USER, numbers, "NoData", REG_DWORD, "0"},
        {HKEY_CURRENT_USER, numbers, "Negative", REG_DWORD, "4294967295"},
        {HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayName", REG_SZ, "Quarrix Steps Test"},
        {HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString", REG_SZ, "\"" + main + "Uninstall.exe\""},
        {HKEY_CURRENT_USER, texts, "", REG_SZ, "Default text"},
        {HKEY_CURRENT_USER, texts, "Path", REG_SZ, "C:/x=y"},
        {HKEY_CURRENT_USER, texts, "Spaced", REG_SZ, "kept  "},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        RegistryValue value = ReadRegistryValue(e.root, e.key, e.name);
        EXPECT_EQ(e.type, value.type);
        EXPECT_EQ(e.data, value.data);
    }

    // A line with a placeholder that cannot be expanded is left out without a word; a key that
    // does not exist yet is recorded all the same.
    std::vector<std::string> records = {
        "SysRegSectionAdded=HKEY_LOCAL_MACHINE/" + std::string(kUninstallKey),
        "SysRegSectionAdded=HKEY_CURRENT_USER/" + std::string(kTestKey),
        "SysRegSectionAdded=HKEY_CURRENT_USER/" + std::string(kTestKey) + "/Not written yet",
    };
    // Each value written, and each key level made for it, first; then the type and data
    // written, as the registry holds them.
    const std::string user = "HKEY_CURRENT_USER/" + std::string(kTestKey);
    const std::string machine = "HKEY_LOCAL_MACHINE/" + std::string(kUninstallKey);
    // The expected log text of UninstallString, with each byte as two lowercase hex digits. The
    // loop runs over the std::string's characters, which leave out the terminator, so the "00" is
    // added in the record itself. unsigned char keeps a byte above 0x7f at two digits instead of a
    // sign-extended value.
    std::string uninstallString;
    for (unsigned char c : "\"" + main + "Uninstall.exe\"") {
        char hex[3];
        wsprintfA(hex, "%02x", c);
        uninstallString += hex;
    }
    // RegKeyCreated appears once for each level that the writes made, before that level's first
    // value; the existing Software and Uninstall parents get none. Each RegValueAdded is followed
    // by RegValueWritten, which gives the type (4 for REG_DWORD, 1 for REG_SZ) and the data bytes
    // in hex. For example, 42 is 0x2a, so its little-endian DWORD reads 2a000000, and a REG_SZ
    // ends with its 00 terminator.
    const std::vector<std::string> written = {
        "RegKeyCreated=" + user,
        "RegKeyCreated=" + user + "/Numbers",
        "RegValueAdded=" + user + "/Numbers/Count",
        "RegValueWritten=" + user + "/Numbers/Count=4,2a000000",
        "RegValueAdded=" + user + "/Numbers/Leading",
        "RegValueWritten=" + user + "/Numbers/Leading=4,2a000000",
        "RegValueAdded=" + user + "/Numbers/Empty",
        "RegValueWritten=" + user + "/Numbers/Empty=4,00000000",
        "RegValueAdded=" + user + "/Numbers/NoData",
        "RegValueWritten=" + user + "/Numbers/NoData=4,00000000",
        "RegValueAdded=" + user + "/Numbers/Negative",
        "RegValueWritten=" + user + "/Numbers/Negative=4,ffffffff",
        "RegKeyCreated=" + machine,
        "RegValueAdded=" + machine + "/DisplayName",
        "RegValueWritten=" + machine + "/DisplayName=1,51756172726978205374657073205465737400",
        "RegValueAdded=" + machine + "/UninstallString",
        "RegValueWritten=" + machine + "/UninstallString=1," + uninstallString + "00",
        "RegKeyCreated=" + user + "/Texts",
        "RegValueAdded=" + user + "/Texts/",
        "RegValueWritten=" + user + "/Texts/=1,44656661756c74207465787400",
        "RegValueAdded=" + user + "/Texts/Path",
        "RegValueWritten=" + user + "/Texts/Path=1,433a2f783d7900",
        "RegValueAdded=" + user + "/Texts/Spaced",
        "RegValueWritten=" + user + "/Texts/Spaced=1,6b657074202000",
    };
    // The uninstall-key records come first because RecordRegistryUninstallKeys ran before the
    // writes.
    records.insert(records.end(), written.begin(), written.end());
    EXPECT_EQ(records, environment.LogRecords());

    // Undo removes the test key and the uninstall entry together with everything under them, while
    // the Uninstall key that held the entry stays.
    EXPECT_EQ(1, environment.Undo());
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, kTestKey));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
    EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "Software/Microsoft/Windows/CurrentVersion/Uninstall"));
}

TEST(Registry, LinesTheUninstallerCouldNotReverseAreNotRecorded)
{
    TestKeys keys;
    // Each would stop the uninstaller at its record, before it undoes anything recorded earlier,
    // or have it delete a whole root.
    StepEnvironment environment(
        "[Files]\r\n"
        "[SysRegUninstall]\r\n"
        "\r\n"
        "HKEY_CURRENT_USER\\Software\\Quarrix Steps Test\r\n"
        "HKEY_USERS/.DEFAULT/Software/Quarrix Steps Test\r\n"
        "hkey_current_user/Software/Quarrix Steps Test\r\n"
        "HKEY_CURRENT_USER/\r\n"
        "HKEY_CURRENT_USER//\r\n"
        "HKEY_CURRENT_USER/Software/Quarrix Steps Test/Kept\r\n"
        "[SysRegInt]\r\n");
    MessageBoxAnswerer answerer;
    // The lines dropped are the empty one, the one using "\" between levels, the ones naming
    // HKEY_USERS or a lower-case root, and the ones giving a root with nothing after it. The step
    // still returns 1 without a box, and only the last line is logged.
    ASSERT_EQ(1, RecordRegistryUninstallKeys());
    EXPECT_EQ("", Describe(answerer.Seen()));
    EXPECT_EQ(std::vector<std::string>{"SysRegSectionAdded=HKEY_CURRENT_USER/Software/Quarrix Steps Test/Kept"},
              environment.LogRecords());
}

TEST(Registry, EachErrorShowsItsMessageAndStopsTheStep)
{
    // This fixed text, like the "unrecognized key", "Section" and "Entry" messages, is not in the
    // test catalogue; only "No registry line" is. A placeholder in the name ("%Name%") and a lone
    // "%" in the data ("100%") both end here.
    const char* const kNoPlaceholder =
        "Failed to write to regestry: Unable to realize RVX file placeholders.\nInstallation will be aborted.";
    struct Case {
        // kind is the argument to WriteRegistryValues. Empty or missing data is an error only in
        // [SysRegString]; in [SysRegInt] the same lines give 0, as the first test shows. Those
        // three cases fail after their key is made, hence keyCreated.
        int kind;
        const char* line;
        const char* message;   // "{line}" stands for the expanded line
        bool keyCreated;       // the line's key path exists afterwards
    } cases[] = {
        {1, "HKEY_CURRENT_USER/Software/Quarrix Steps Test/Failed/Name=", "No registry line [{line}]", true},
        {1, "HKEY_CURRENT_USER/Software/Quarrix Steps Test/Failed/Name=   ", "No registry line [{line}]", true},
        {1, "HKEY_CURRENT_USER/Software/Quarrix Steps Test/Failed/Name", "No registry line [{line}]", true},
        {0, "HKCU/Software/Quarrix Steps Test/Failed/Name=1",
         "Failed to write to regestry: The following line in the RVX file contained an unrecognized key.\n{line}\n"
         "Installation will be aborted",
         false},
        {1, "hkey_current_user/Software/Quarrix Steps Test/Failed/Name=x",
         "Failed to write to regestry: The following line in the RVX file contained an unrecognized key.\n{line}\n"
         "Installation will be aborted",
         false},
        {1, "HKEY_CURRENT_USER=x",
         "Failed to write to regestry: The following line in the RVX file contained no Section information.\n{line}"
         "\nInstallation will be aborted.",
         false},
        {0, "HKEY_CURRENT_USER/Name=%APPNAME%",
         "Failed to write to regestry: The following line in the RVX file contained no Entry information.\n{line}\n"
         "Installation will be aborted.",
         false},
        {0, "HKEY_CURRENT_USER/Software/Quarrix Steps Test/Failed/%Name%=1", kNoPlaceholder, false},
        {1, "HKEY_CURRENT_USER/Software/Quarrix Steps Test/Failed/Name=100%", kNoPlaceholder, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TestKeys keys;
        // The Before and After lines at the test key surround the bad line, so the checks below
        // see that earlier lines stay written and the step stops at the failure.
        std::string section = c.kind == 0 ? "[SysRegInt]\r\n" : "[SysRegString]\r\n";
        StepEnvironment environment(section + "HKEY_CURRENT_USER/Software/Quarrix Steps Test/Before=1\r\n" + c.line +
                                    "\r\nHKEY_CURRENT_USER/Software/Quarrix Steps Test/After=1\r\n");
        MessageBoxAnswerer answerer;
        EXPECT_EQ(0, WriteRegistryValues(c.kind));
        // The messages quote the line after its placeholders are expanded. kNoPlaceholder has no
        // {line}, so Fill leaves it as it is.
        EXPECT_TRUE(ShowedStepError(answerer.Seen(), Fill(c.message, "{line}", Expanded(c.line))));

        EXPECT_EQ(REG_NONE, ReadRegistryValue(HKEY_CURRENT_USER, kTestKey, "After").type) << "the step stops";
        EXPECT_NE(REG_NONE, ReadRegistryValue(HKEY_CURRENT_USER, kTestKey, "Before").type) << "earlier lines stay";
        EXPECT_EQ(c.keyCreated, RegistryKeyExists(HKEY_CURRENT_USER, std::string(kTestKey) + "/Failed"));
    }
}

}  // namespace
