// An upgrade takes away what the earlier installation installed and this run does not: files
// and shortcuts, INI entries, registry values, and the folders and keys that this leaves empty.
// Each is recorded in the run's log before it goes (a file is moved aside, an entry or value is
// recorded with what it holds), so a failed or cancelled run puts it all back; the finish lets
// the kept copies go and leaves the records out of Uninstall.log (uninstall/log_merge.h).
#include "actions/install_steps.h"

#include <string.h>

#include "actions/step_support.h"
#include "common/ini_file.h"
#include "common/ini_text.h"
#include "common/native_system.h"
#include "common/path_helpers.h"
#include "common/path_walk.h"
#include "common/path_rules.h"
#include "common/registry_helpers.h"
#include "common/replaced_files.h"
#include "common/run_log.h"
#include "common/wide_calls.h"
#include "common/win_owners.h"
#include "project/file_parser.h"
#include "project/placeholders.h"
#include "startup/globals.h"
#include "uninstall/keep_on_upgrade.h"
#include "uninstall/log_merge.h"
#include "uninstall/undo_records.h"
#include "uninstall/uninstall_engine.h"
#include "uninstall/uninstall_logger.h"

namespace {

const char kKeepSection[] = "KeepOnUpgrade";

// A file the project keeps across upgrades. A line whose placeholders cannot be expanded keeps
// nothing (the builder's check reports it).
bool IsKeptOnUpgrade(const char* path)
{
    const int count = g_fileParser.GetLineCount(kKeepSection);
    for (int i = 0; i < count; ++i) {
        HeapString line(ReadSectionLine(kKeepSection, i));
        HeapString pattern(line.Get() ? ExpandPlaceholders(line.Get()) : nullptr);
        if (pattern.Get() && MatchesKeepPattern(path, pattern.Get()))
            return true;
    }
    return false;
}

void RemoveFile(const UndoRecord& record)
{
    NativeFileSystemScope scope(record.native, record.path);
    char part[MAX_PATH];
    if (!FileExists(record.path) || IsKeptOnUpgrade(record.path) || WalkForDeleting(record.path, part) != WALK_CLEAR)
        return;
    // An INI file goes only when nothing of anybody's is left in it.
    if (record.kind == UNDO_INI_FILE) {
        unsigned long size = 0;
        HeapString text(ReadIniFileText(record.path, &size));
        if (!text.Get() || !IniTextIsBlank(text.Get(), size))
            return;
    }
    // One in use, or read-only, stays with its record: the uninstaller tries again.
    char kept[MAX_PATH];
    if (!MoveAsideForRemoving(record.path, kept, &g_uninstallLogger) || !kept[0])
        LogRunEvent("Not taken away, as it cannot be moved: ", record.path);
}

// True when the run's log names path as a kept copy of a file taken away ("|path|") or as a
// folder taken away: what is left of them goes at the finish.
bool TakenAwayByThisRun(const char* path)
{
    unsigned long size = 0;
    HeapString run(g_uninstallLogger.ReadText(&size));
    const size_t length = strlen(path);
    for (const char* p = run.Get(); p && (p = strstr(p, path)) != nullptr; p += length) {
        const char before = p > run.Get() ? p[-1] : '\n';
        if ((before == '|' && p[length] == '|') || (before == '=' && p[length] == '\n' && p - run.Get() >= 17 &&
                                                     strncmp(p - 17, "DirectoryRemoved=", 17) == 0))
            return true;
    }
    return false;
}

// A folder that holds nothing but what the run took away from it is taken away too; the
// finish removes it, once the kept copies in it are gone.
void RemoveFolder(const UndoRecord& record)
{
    NativeFileSystemScope scope(record.native, record.path);
    if (!FolderExists(record.path) || IsLink(record.path))
        return;
    char pattern[MAX_PATH];
    WIN32_FIND_DATAA found;
    if (!JoinPath(pattern, record.path, "*"))
        return;
    FindHandle search(FindFirstFileU(pattern, &found));
    for (bool more = search.IsOpen(); more; more = FindNextFileU(search.Get(), &found) != 0) {
        char path[MAX_PATH];
        if (strcmp(found.cFileName, ".") == 0 || strcmp(found.cFileName, "..") == 0)
            continue;
        // Anything else is left for the uninstaller, which asks about it.
        if (!JoinPath(path, record.path, found.cFileName) || !TakenAwayByThisRun(path))
            return;
    }
    search.Reset();
    g_uninstallLogger.LogDirectoryRemoved(record.path);
}

// "ROOT/key path[/value name]" of a parsed record, as the log writes it.
bool RecordedPath(const UndoRecord& record, const char* valueName, char* out)
{
    const char* root = kRegistryRootNames[record.root];
    if (strlen(root) + strlen(record.path) + (valueName ? strlen(valueName) + 1 : 0) + 2 > MAX_PATH)
        return false;
    wsprintfA(out, valueName ? "%s/%s/%s" : "%s/%s", root, record.path, valueName);
    return true;
}

void RemoveKey(const UndoRecord& record)
{
    const HKEY root = RegistryRootByName(kRegistryRootNames[record.root]);
    const REGSAM view = RegistryView(record.native);
    char path[MAX_PATH];
    if (!IsEmptyKey(root, record.path, view) || !RecordedPath(record, nullptr, path))
        return;
    g_uninstallLogger.LogRegistryKeyRemoved(path);
    DeleteKeyTree(root, record.path, view);
}

// An entry or value goes (or gets its text from before the earlier installation back) as the
// uninstaller would have it: only while it holds what the earlier installation wrote.
void RemoveValue(const UndoRecord& record, const WrittenValues& written)
{
    const UndoRecord* wrote = written.Find(record);
    if (!StillHoldsWhatWasWritten(record, wrote))
        return;
    if (record.kind == UNDO_INI_ENTRY || record.kind == UNDO_INI_REPLACED) {
        NativeFileSystemScope scope(record.native, record.path);
        char* value = nullptr;
        if (ReadIniValueAsWritten(record.path, record.section, record.key, &value) != INI_VALUE_FOUND)
            return;
        HeapString text(value);
        g_uninstallLogger.LogIniEntryRemoved(record.path, record.section, record.key, value);
    } else {
        char path[MAX_PATH];
        RegKey key(OpenKeyPath(RegistryRootByName(kRegistryRootNames[record.root]), record.path,
                               KEY_QUERY_VALUE | RegistryView(record.native)));
        DWORD type = 0, size = 0;
        if (!key.IsOpen() || !RecordedPath(record, record.key, path) ||
            RegQueryValueExU(key.Get(), record.key, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return;
        HeapBuffer data(static_cast<unsigned char*>(malloc(size ? size : 1)));
        if (!data.Get() || RegQueryValueExU(key.Get(), record.key, nullptr, &type, data.Get(), &size) != ERROR_SUCCESS)
            return;
        g_uninstallLogger.LogRegistryValueRemoved(path, type, data.Get(), size);
    }
    UndoValueRecord(record, wrote);
}

void RemoveDropped(const char* line, size_t length, void* context)
{
    const WrittenValues& written = *static_cast<const WrittenValues*>(context);  // by the earlier installation
    HeapString copy(static_cast<char*>(malloc(length + 1)));
    if (!copy.Get())
        return;
    memcpy(copy.Get(), line, length);
    copy.Get()[length] = '\0';
    const UndoRecord record = ParseUndoRecord(copy.Get());
    switch (record.kind) {
    case UNDO_FILE:
    case UNDO_FILE_REPLACED:
    case UNDO_INI_FILE:
        RemoveFile(record);
        break;
    case UNDO_FOLDER:
        RemoveFolder(record);
        break;
    case UNDO_INI_ENTRY:
    case UNDO_INI_REPLACED:
    case UNDO_REGISTRY_VALUE:
    case UNDO_REGISTRY_REPLACED:
        RemoveValue(record, written);
        break;
    case UNDO_REGISTRY_CREATED:
        RemoveKey(record);
        break;
    default:
        break;
    }
}

}  // namespace

int RemoveWhatTheUpgradeDrops(const char* earlierLog, unsigned long earlierSize)
{
    unsigned long runSize = 0;
    HeapString run(g_uninstallLogger.ReadText(&runSize));
    if (!run.Get())
        return 1;
    // What the earlier installation wrote, parsed in a copy whose lines the list points into.
    HeapString parsed(static_cast<char*>(malloc(earlierSize + 1)));
    if (!parsed.Get())
        return 1;
    memcpy(parsed.Get(), earlierLog, earlierSize + 1);
    WrittenValues written;
    for (char* line = parsed.Get(); *line;) {
        char* end = strchr(line, '\n');
        if (!end)
            break;
        *end = '\0';
        const UndoRecord record = ParseUndoRecord(line);
        if (record.kind == UNDO_INI_WRITTEN || record.kind == UNDO_REGISTRY_WRITTEN)
            written.Add(record);
        line = end + 1;
    }
    ForEachDroppedRecord(earlierLog, earlierSize, run.Get(), runSize, RemoveDropped, &written);
    return 1;
}
