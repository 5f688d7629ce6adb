// Which [SysRegUninstall] keys the check refuses, warns about or lets pass.
#include "builder/shared_registry_keys.h"

#include <gtest/gtest.h>

namespace {

using builder::KeyRemovalRisk;

// Each row goes through builder::JudgeKeyRemoval on its own. The rows expect the verdict not to
// change with letter case, a leading or trailing slash, or backslash separators. They also expect
// an empty path under HKEY_CLASSES_ROOT to be judged as that whole tree, an error.
TEST(SharedRegistryKeys, SharedKeysAreErrorsVendorKeysWarningsAndProductKeysPass)
{
    const KeyRemovalRisk::Level kError = KeyRemovalRisk::kError;
    const KeyRemovalRisk::Level kWarning = KeyRemovalRisk::kWarning;
    // kPass names KeyRemovalRisk::kOwnKey, the level for a key that only one product owns. The
    // loop's second check ties this level to an empty reason.
    const KeyRemovalRisk::Level kPass = KeyRemovalRisk::kOwnKey;
    // A row gives a root's full name as text, a path below it (either separator may appear) and
    // the level the judge must return for removing that key.
    struct Case {
        const char* root;
        const char* keyPath;
        KeyRemovalRisk::Level level;
    } cases[] = {
        // Top-level keys, whatever their case.
        {"HKEY_LOCAL_MACHINE", "Software", kError},
        {"HKEY_CURRENT_USER", "SOFTWARE", kError},
        {"HKEY_LOCAL_MACHINE", "System", kError},
        {"HKEY_CURRENT_USER", "Environment", kError},
        {"HKEY_CURRENT_CONFIG", "Software", kError},
        {"HKEY_CURRENT_USER", "Software/", kError},
        {"HKEY_CURRENT_USER", "/Software", kError},
        // Shared trees below Software and the well-known keys below them.
        {"HKEY_LOCAL_MACHINE", "Software/Classes", kError},
        {"HKEY_LOCAL_MACHINE", "Software/Microsoft", kError},
        {"HKEY_CURRENT_USER", "Software/Policies", kError},
        {"HKEY_LOCAL_MACHINE", "Software/Wow6432Node", kError},
        {"HKEY_LOCAL_MACHINE", "Software/Microsoft/Windows/CurrentVersion", kError},
        {"HKEY_LOCAL_MACHINE", "Software/Microsoft/Windows/CurrentVersion/Uninstall", kError},
        {"HKEY_CURRENT_USER", "Software/Microsoft/Windows/CurrentVersion/Run", kError},
        {"HKEY_LOCAL_MACHINE", "Software/Microsoft/Windows/CurrentVersion/RunOnce", kError},
        {"HKEY_LOCAL_MACHINE", "Software/Microsoft/Windows/CurrentVersion/App Paths", kError},
        {"HKEY_CURRENT_USER", "Software/Microsoft/Windows/CurrentVersion/Explorer", kError},
        {"HKEY_LOCAL_MACHINE", "software/microsoft/windows/currentversion/uninstall", kError},
        {"HKEY_LOCAL_MACHINE", "Software\\Microsoft\\Windows", kError},
        {"HKEY_LOCAL_MACHINE", "Software/Wow6432Node/Microsoft/Windows/CurrentVersion/Uninstall", kError},
        {"HKEY_LOCAL_MACHINE", "Software/Microsoft/Windows NT/CurrentVersion/Winlogon", kError},
        {"HKEY_LOCAL_MACHINE", "System/CurrentControlSet/Services", kError},
        {"HKEY_CURRENT_USER", "Control Panel/Desktop", kError},
        // The classes tree, as a root of its own and below Software.
        {"HKEY_CLASSES_ROOT", "CLSID", kError},
        {"HKEY_CLASSES_ROOT", "*", kError},
        {"HKEY_CLASSES_ROOT", "Directory/shell", kError},
        {"HKEY_CURRENT_USER", "Software/Classes/CLSID", kError},
        {"HKEY_LOCAL_MACHINE", "Software/Wow6432Node/Classes/Interface", kError},
        {"HKEY_CLASSES_ROOT", "", kError},
        // A vendor's key takes all the vendor's products; a file type may be shared.
        {"HKEY_CURRENT_USER", "Software/Quarrix", kWarning},
        {"HKEY_LOCAL_MACHINE", "Software/Wow6432Node/Quarrix", kWarning},
        {"HKEY_CLASSES_ROOT", ".qnote", kWarning},
        {"HKEY_CURRENT_USER", "Software/Classes/QuarrixNotes.Note", kWarning},
        // A product's own key.
        {"HKEY_CURRENT_USER", "Software/Quarrix/Notes", kPass},
        {"HKEY_LOCAL_MACHINE", "Software/Microsoft/Windows/CurrentVersion/Uninstall/Quarrix Notes", kPass},
        {"HKEY_LOCAL_MACHINE", "Software/Microsoft/Windows/CurrentVersion/App Paths/qnotes.exe", kPass},
        {"HKEY_CLASSES_ROOT", "CLSID/{0D5E6E1A-2B3C-4D5E-8F90-A1B2C3D4E5F6}", kPass},
        {"HKEY_CURRENT_USER", "Software/Classes/QuarrixNotes.Note/shell", kPass},
        {"HKEY_LOCAL_MACHINE", "System/CurrentControlSet/Services/QuarrixSync", kPass},
        {"HKEY_LOCAL_MACHINE", "Software/Microsoft/Quarrix Helper", kPass},
    };
    // Every failure prints the root, the path and the judge's own reason. A wrong verdict can then
    // be traced to its row and to the rule that produced it.
    for (const Case& c : cases) {
        KeyRemovalRisk risk = builder::JudgeKeyRemoval(c.root, c.keyPath);
        EXPECT_EQ(c.level, risk.level) << c.root << "/" << c.keyPath << ": " << risk.reason;
        // Only whether a reason is present is checked, not its wording. An error or a warning must
        // carry a reason, and a passing key must carry none, so rewording reasons never breaks
        // this test.
        EXPECT_EQ(c.level == kPass, risk.reason.empty()) << c.root << "/" << c.keyPath;
    }
}

}  // namespace
