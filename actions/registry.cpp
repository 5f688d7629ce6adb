// The registry sections: [SysRegUninstall] lists the keys the uninstaller deletes (recorded,
// not written); [SysRegInt] and [SysRegString] write DWORD and string values, one
// "ROOT/key path/value name=data" per line. Values are not recorded one by one: the keys
// listed for removal take them away.
#include "actions/install_steps.h"

#include "actions/action_lines.h"
#include "actions/step_support.h"
#include "common/path_rules.h"
#include "common/registry_helpers.h"
#include "common/run_log.h"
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
        if (key.Get() && NormalizeRegistryPath(key.Get(), nullptr, nullptr) == KEY_REVERSIBLE)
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
    try {
        int count = g_fileParser.GetLineCount(section);
        for (int i = 0; i < count; ++i) {
            line.Reset(ReadExpandedLine(section, i, kNoMemory, kBadPlaceholder));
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
            RegKey key(CreateKeyPath(root, value.keyPath, KEY_ALL_ACCESS));
            if (!key.IsOpen())
                throw kNotWritten;
            key.Reset();
            int written = kind == 0
                ? WriteRegDword(root, value.keyPath, value.valueName, LeadingInteger(value.data ? value.data : ""))
                : value.data && WriteRegString(root, value.keyPath, value.valueName, value.data);
            if (!written)
                throw kNotWritten;
            LogRunEvent("Registry value written: ", line.Get());
        }
        return 1;
    } catch (int error) {
        const char* args[] = {line.Get()};
        ShowStepMessage(kRegistryErrors, error, args, 1);
        return 0;
    }
}
