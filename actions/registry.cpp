// The registry sections: [SysRegUninstall] lists the keys the uninstaller deletes (recorded,
// not written); [SysRegInt] and [SysRegString] write DWORD and string values, one
// "ROOT/key path/value name=data" per line, each value and each key level they create recorded
// first, so that a roll-back puts back what was there and the uninstaller removes the rest.
#include "actions/install_steps.h"

#include "actions/action_lines.h"
#include "actions/step_support.h"
#include "common/native_system.h"
#include "common/path_rules.h"
#include "common/registry_helpers.h"
#include "common/run_log.h"
#include "common/test_hooks.h"
#include "common/wide_calls.h"
#include "common/win_owners.h"
#include "project/file_parser.h"
#include "project/multibyte.h"
#include "project/placeholders.h"
#include "startup/globals.h"
#include "uninstall/uninstall_logger.h"

#include <stdlib.h>
#include <string.h>

namespace {

const int kNoMemory = 0;
const int kBadPlaceholder = 1;
const int kNoSection = 2;
const int kNoEntry = 3;
const int kUnknownRoot = 4;
const int kNotWritten = 5;

const StepError kRegistryErrors[] = {
    {"Failed to write to regestry due to memory allocation error.\nInstallation will be aborted.", nullptr},
    {"Failed to write to regestry: Unable to realize RVX file placeholders.\nInstallation will be aborted.", nullptr},
    {"Failed to write to regestry: The following line in the RVX file contained no Section information.\n%s\n"
     "Installation will be aborted.",
     nullptr},
    {"Failed to write to regestry: The following line in the RVX file contained no Entry information.\n%s\n"
     "Installation will be aborted.",
     nullptr},
    {"Failed to write to regestry: The following line in the RVX file contained an unrecognized key.\n%s\n"
     "Installation will be aborted",
     nullptr},
    {nullptr, "COULD_NOT_WRITE_LINE_TO_REGESTRY"},
};

char* CopyText(const char* text)
{
    size_t size = strlen(text) + 1;
    char* copy = static_cast<char*>(malloc(size));
    if (copy)
        memcpy(copy, text, size);
    return copy;
}

// Records the value's type and data as the key holds them: what it had before the line, or
// what the line wrote. False when the value is not there.
bool RecordValueData(HKEY key, const char* valueName, const char* path, bool written)
{
    DWORD type = 0, size = 0;
    if (RegQueryValueExU(key, valueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    HeapBuffer data(static_cast<unsigned char*>(malloc(size ? size : 1)));
    if (data.Get() && RegQueryValueExU(key, valueName, nullptr, &type, data.Get(), &size) == ERROR_SUCCESS) {
        if (written)
            g_uninstallLogger.LogRegistryValueWritten(path, type, data.Get(), size);
        else
            g_uninstallLogger.LogRegistryValueReplaced(path, type, data.Get(), size);
    }
    return true;
}

// What the value line names, recorded before it is written: each key level that does not exist
// yet (the uninstaller removes it once it is empty again), and the value as new or with the
// type and data it had. root and the parts are those of a split line; path (MAX_PATH bytes)
// receives "ROOT/key path/value name", empty when that is too long to record.
void RecordRegistryValue(HKEY root, const RegistryValueLine& value, char* path)
{
    const REGSAM view = RegistryView(NativeTargets());
    path[0] = '\0';
    const size_t keyLength = strlen(value.keyPath);
    if (strlen(value.root) + 1 + keyLength + 1 + strlen(value.valueName) >= MAX_PATH)
        return;
    const int rootLength = wsprintfA(path, "%s/", value.root);
    memcpy(path + rootLength, value.keyPath, keyLength + 1);
    // Outermost first; once one level is missing, so is every level below it.
    char* levelEnd = path + rootLength;
    bool missing = false;
    for (;;) {
        char* slash = const_cast<char*>(FindChar(levelEnd + (*levelEnd == '/'), '/'));
        levelEnd = slash ? slash : path + rootLength + keyLength;
        const char kept = *levelEnd;
        *levelEnd = '\0';
        if (!missing) {
            RegKey level(OpenKeyPath(root, path + rootLength, KEY_READ | view));
            missing = !level.IsOpen();
        }
        if (missing)
            g_uninstallLogger.LogRegistryKeyCreated(path);
        *levelEnd = kept;
        if (!slash)
            break;
    }
    path[rootLength + keyLength] = '/';
    strcpy(path + rootLength + keyLength + 1, value.valueName);

    RegKey key(missing ? nullptr : OpenKeyPath(root, value.keyPath, KEY_READ | view));
    if (!key.IsOpen() || !RecordValueData(key.Get(), value.valueName, path, false))
        g_uninstallLogger.LogRegistryValueAdded(path);
}

// What the line wrote, as the key holds it: the uninstaller undoes the value only while it
// still holds that.
void RecordWrittenValue(HKEY root, const RegistryValueLine& value, const char* path)
{
    RegKey key(path[0] ? OpenKeyPath(root, value.keyPath, KEY_READ | RegistryView(NativeTargets())) : nullptr);
    if (key.IsOpen())
        RecordValueData(key.Get(), value.valueName, path, true);
}

}  // namespace

int RecordRegistryUninstallKeys()
{
    int count = g_fileParser.GetLineCount("SysRegUninstall");
    for (int i = 0; i < count; ++i) {
        HeapString line(ReadSectionLine("SysRegUninstall", i));
        if (!line.Get()) {
            ShowStepMessage(kRegistryErrors, kNoMemory, nullptr, 0);
            return 0;
        }
        // A line whose placeholders cannot be expanded, or that names no key the uninstaller
        // may remove, is left out without a message; the builder's check reports both.
        HeapString key(ExpandPlaceholders(line.Get()));
        if (key.Get())
            PersonalizeRegistryLine(key.Get());
        if (!key.Get() || NormalizeRegistryPath(key.Get(), nullptr, nullptr) != KEY_REVERSIBLE)
            continue;
        // A key there before this run (an earlier installation's) must outlive a roll-back.
        char* slash = const_cast<char*>(FindChar(key.Get(), '/'));
        *slash = '\0';
        RegKey existing(OpenKeyPath(RegistryRootByName(key.Get()), slash + 1, KEY_READ | RegistryView(NativeTargets())));
        *slash = '/';
        if (existing.IsOpen())
            g_uninstallLogger.LogSysRegSectionExisted(key.Get());
        else
            g_uninstallLogger.LogSysRegSectionAdded(key.Get());
    }
    return 1;
}

int WriteRegistryValues(int kind)
{
    if (kind != 0 && kind != 1)
        return 0;
    const char* section = kind == 0 ? "SysRegInt" : "SysRegString";
    HeapString line;   // the expanded line, as the messages show it
    HeapString parts;  // a copy, cut into its parts
    const REGSAM view = RegistryView(NativeTargets());
    bool fileTypes = false;  // a value of the classes tree written: Explorer is told at the end
    try {
        int count = g_fileParser.GetLineCount(section);
        for (int i = 0; i < count; ++i) {
            line.Reset(ReadExpandedLine(section, i, kNoMemory, kBadPlaceholder));
            PersonalizeRegistryLine(line.Get());
            parts.Reset(CopyText(line.Get()));
            if (!parts.Get())
                throw kNoMemory;
            RegistryValueLine value;
            switch (SplitRegistryValueLine(parts.Get(), &value)) {
            case REGISTRY_LINE_NO_SECTION:
                throw kNoSection;
            case REGISTRY_LINE_NO_ENTRY:
                throw kNoEntry;
            case REGISTRY_LINE_SPLIT:
                break;
            }
            HKEY root = RegistryRootByName(value.root);
            if (!root)
                throw kUnknownRoot;
            char valuePath[MAX_PATH];
            RecordRegistryValue(root, value, valuePath);
            RegKey key(CreateKeyPath(root, value.keyPath, KEY_ALL_ACCESS | view));
            if (!key.IsOpen())
                throw kNotWritten;
            key.Reset();
            int written = kind == 0
                ? WriteRegDword(root, value.keyPath, value.valueName, LeadingInteger(value.data ? value.data : ""), view)
                : value.data && WriteRegString(root, value.keyPath, value.valueName, value.data, view);
            if (!written)
                throw kNotWritten;
            RecordWrittenValue(root, value, valuePath);
            LogRunEvent("Registry value written: ", line.Get());
            TestKillPoint("registry");
            for (int root = 0; root < kRegistryRootCount; ++root)
                fileTypes = fileTypes ||
                            (strcmp(value.root, kRegistryRootNames[root]) == 0 && IsClassesKey(root, value.keyPath));
        }
    } catch (int error) {
        const char* args[] = {line.Get()};
        ShowStepMessage(kRegistryErrors, error, args, 1);
        return 0;
    }
    if (fileTypes)
        NotifyAssociationsChanged();
    return 1;
}
