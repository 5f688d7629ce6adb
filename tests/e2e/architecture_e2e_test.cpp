// A 64-bit product (Architecture = x64) under the 32-bit Wine prefix, which is 32-bit Windows:
// refused before anything changes, with the catalogue's message or, silently, in the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/registry_helpers.h"
#include "e2e/e2e_environment.h"
#include "e2e/installer_session.h"
#include "support/test_files.h"
#include "support/ui_driver.h"

using namespace testing_support;

namespace {

const char kRefusal[] = "This product needs 64-bit Windows.";

// The plain fixture made a 64-bit product.
std::string SixtyFourBitInstaller()
{
    InstallerParts parts = ReadInstaller(FixtureInstallerPath("plain"));
    EXPECT_TRUE(parts.Replace("default.rvx", "[Files]", "Architecture = x64\r\n[Files]"));
    return parts.Build();
}

}  // namespace

TEST(SixtyFourBitProduct, IsRefusedOn32BitWindowsBeforeAnythingChanges)
{
    BOOL wow64 = TRUE;
    ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64) && !wow64) << "the 32-bit prefix";
    const std::string installer = SixtyFourBitInstaller();
    ScratchFolder folder;
    const struct {
        const char* name;
        const char* switches;
        bool silent;
    } cases[] = {
        {"silent", "/S ", true},
        {"wizard", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = folder / (std::string(c.name) + ".log");
        InstallerSession run(installer, "", c.switches + std::string("/LOG=\"") + log + "\"");
        if (!c.silent) {
            std::string text;
            ASSERT_TRUE(run.Answer(kCatalogCaption, "OK", &text));
            EXPECT_EQ(text, kRefusal);
        }
        ASSERT_TRUE(run.Ended(ERROR_INSTALL_FAILURE));
        EXPECT_EQ(ListTree(run.SourceFolder()), "setup.exe") << "nothing installed, nothing left";
        EXPECT_EQ(run.TempLeftovers(), "");
        const std::vector<std::string> lines = RunLogLines(log);
        const std::string said = c.silent ? "Message not shown (silent run): Setup Error: " : "Message shown: Setup Error: ";
        EXPECT_TRUE(Logged(lines, said + kRefusal)) << AsText(lines);
        EXPECT_FALSE(Logged(lines, "Step: [Files]")) << AsText(lines);
        EXPECT_FALSE(Logged(lines, "Starting the program again with administrator rights")) << AsText(lines);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "Exit code 1603 (failed)");
    }
}
