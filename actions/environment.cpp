// The [Environment] section: an entry added to the end or the start of an environment
// variable's list (PATH and the like) for the user or the machine. Each entry is recorded
// before it is added, so that a roll-back and the uninstaller take out exactly that entry and
// leave the others; the value keeps its type (REG_EXPAND_SZ stays), and running programs are
// told once the section is done.
#include "actions/install_steps.h"

#include <stdlib.h>
#include <string.h>

#include "actions/action_lines.h"
#include "actions/step_support.h"
#include "common/environment_list.h"
#include "common/registry_helpers.h"
#include "common/run_log.h"
#include "common/wide_calls.h"
#include "common/win_owners.h"
#include "project/file_parser.h"
#include "project/placeholders.h"
#include "startup/globals.h"
#include "uninstall/uninstall_logger.h"

namespace {

const int kNoMemory = 0;
const int kBadPlaceholder = 1;
const int kBadLine = 2;
const int kNotWritten = 3;

const StepError kEnvironmentErrors[] = {
    {"Failed to change an environment variable due to memory allocation error.\nInstallation will be aborted.", nullptr},
    {"Failed to change an environment variable: Unable to realize RVX file placeholders.\nInstallation will be aborted.",
     nullptr},
    {"Failed to change an environment variable: The following line in the RVX file is not "
     "\"User|Machine, NAME, Append|Prepend, ENTRY\".\n%s\nInstallation will be aborted.",
     nullptr},
    {nullptr, "COULD_NOT_WRITE_LINE_TO_REGESTRY"},
};

// Adds the line's entry unless the list holds it already; true when the value changed.
bool AddEntry(const EnvironmentLine& line)
{
    const HKEY root = line.scope == ENVIRONMENT_USER ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    const char* keyPath = EnvironmentKeyPath(line.scope);
    RegKey key(CreateKeyPath(root, keyPath, KEY_QUERY_VALUE | KEY_SET_VALUE));
    DWORD type = 0;
    HeapString list(key.IsOpen() ? ReadRegText(key.Get(), line.name, &type) : nullptr);
    if (!list.Get())
        throw kNotWritten;
    if (ListHoldsEntry(list.Get(), line.entry)) {
        LogRunEvent("Already in the environment variable's list: ", line.entry);
        return false;
    }
    const size_t pathSize = strlen(keyPath) + strlen(line.name) + 21;
    HeapString valuePath(static_cast<char*>(malloc(pathSize)));
    HeapString changed(static_cast<char*>(malloc(strlen(list.Get()) + strlen(line.entry) + 2)));
    if (!valuePath.Get() || !changed.Get())
        throw kNoMemory;
    wsprintfA(valuePath.Get(), "%s/%s/%s", line.scope == ENVIRONMENT_USER ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE",
              keyPath, line.name);
    g_uninstallLogger.LogEnvironmentEntryAdded(valuePath.Get(), line.entry);
    AddListEntry(list.Get(), line.entry, line.prepend, changed.Get());
    // A new variable is a list of folders, which may name others (%SystemRoot%), as Windows' own PATH.
    if (RegSetValueExU(key.Get(), line.name, 0, type ? type : REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(changed.Get()),
                       static_cast<DWORD>(strlen(changed.Get()) + 1)) != ERROR_SUCCESS)
        throw kNotWritten;
    LogRunEvent("Environment variable changed: ", valuePath.Get());
    return true;
}

}  // namespace

int AddEnvironmentEntries()
{
    HeapString line;
    bool changed = false;
    int result = 1;
    try {
        const int count = g_fileParser.GetLineCount("Environment");
        for (int i = 0; i < count; ++i) {
            line.Reset(ReadExpandedLine("Environment", i, kNoMemory, kBadPlaceholder));
            HeapString parts(static_cast<char*>(malloc(strlen(line.Get()) + 1)));
            if (!parts.Get())
                throw kNoMemory;
            strcpy(parts.Get(), line.Get());
            EnvironmentLine environment;
            if (SplitEnvironmentLine(parts.Get(), &environment) != ENVIRONMENT_LINE_SPLIT)
                throw kBadLine;
            // The per-user choice of a project for either scope writes the user's own variables.
            if (IsPersonalInstallation())
                environment.scope = ENVIRONMENT_USER;
            changed = AddEntry(environment) || changed;
        }
    } catch (int error) {
        const char* args[] = {line.Get()};
        ShowStepMessage(kEnvironmentErrors, error, args, 1);
        result = 0;
    }
    if (changed)
        NotifyEnvironmentChanged();
    return result;
}
