#include "uninstall/run_journal.h"

#include <windows.h>

#include <string.h>

#include "common/native_system.h"
#include "common/path_helpers.h"
#include "common/path_walk.h"
#include "common/run_log.h"
#include "common/wide_calls.h"
#include "common/win_owners.h"
#include "startup/globals.h"
#include "translations/translations.h"
#include "uninstall/log_merge.h"
#include "uninstall/removal_report.h"
#include "uninstall/uninstall_engine.h"
#include "uninstall/uninstall_logger.h"

namespace {

// The journal's own lines, beside the installation's records (which a reversal undoes).
const char kUninstallingLine[] = "Uninstalling=";  // first and only line of an uninstaller's journal
const char kRecordBeforeLine[] = "RecordBefore=";  // the record before the finish (empty: none)
const char kRecordAfterLine[] = "RecordAfter=";    // the record the finish writes
const char kCompleteLine[] = "InstallationComplete=";
// The run's private temporary folder: the first line of every journal.
const char kTempFolderLine[] = "TempFolder=";

// The store that this run made its journal in, removed again when a roll-back leaves it empty.
char g_journalStore[MAX_PATH];

// The value of the journal's first complete line that starts with prefix, into value (size
// bytes); false when there is none or it does not fit.
bool FindJournalLine(const char* text, const char* prefix, char* value, size_t size)
{
    const size_t prefixLength = strlen(prefix);
    for (const char* line = text; *line;) {
        const char* end = strchr(line, '\n');
        if (!end)
            return false;
        const size_t length = static_cast<size_t>(end - line);
        if (length >= prefixLength && memcmp(line, prefix, prefixLength) == 0) {
            if (length - prefixLength >= size)
                return false;
            memcpy(value, line + prefixLength, length - prefixLength);
            value[length - prefixLength] = '\0';
            return true;
        }
        line = end + 1;
    }
    return false;
}

void DeleteKeptCopy(const char* kept, void*)
{
    // Every record of the run is in the same file system: a 64-bit product's are native.
    NativeFileSystemScope scope(NativeTargets(), kept);
    // The copy keeps the attributes of the file it was: read-only, hidden or system.
    DeleteAnyFile(kept);
}

void RemoveFolder(const char* folder, void*)
{
    NativeFileSystemScope scope(NativeTargets(), folder);
    RemoveDirectoryU(folder);
}

// An installation killed after its record was written (the journal says so, or the record
// holds what the finish wrote) is complete: only the copies it kept are left to go. Any other
// is rolled back, and the record it may have begun to write is put back as it was.
// True for the former.
bool FinishKilledInstallation(InstallScope scope, const char* appId, char* text, DWORD size)
{
    static char before[kRecordTextSize];
    static char after[kRecordTextSize];
    static char now[kRecordTextSize];
    static InstallationRecord record;
    bool complete = FindJournalLine(text, kCompleteLine, now, sizeof now);
    if (!complete && FindJournalLine(text, kRecordAfterLine, after, sizeof after) &&
        ReadInstallationRecord(scope, appId, &record)) {
        RecordText(record, now);
        complete = strcmp(now, after) == 0;
    }
    if (complete) {
        LogRunEvent("The interrupted installation had been recorded: the copies it kept go");
        DiscardKeptCopies(text, size);
        return true;
    }
    LogRunEvent("Rolling back the interrupted installation");
    const bool recordChanged = FindJournalLine(text, kRecordBeforeLine, before, sizeof before);
    UndoLogText(text, size, nullptr, 0, nullptr);
    if (recordChanged && ParseRecordText(before, &record))
        WriteInstallationRecord(appId, record);
    else if (recordChanged)
        DeleteInstallationRecord(scope, appId);
    return false;
}

// A new journal at the path, beginning with the run's temporary folder.
bool CreateJournal(const char* path)
{
    if (!g_uninstallLogger.CreateLogAt(path) ||
        (g_runTempFolder[0] && !g_uninstallLogger.AppendJournalLine(kTempFolderLine, g_runTempFolder))) {
        LogRunEvent("The run's journal cannot be made: ", path);
        return false;
    }
    LogRunEvent("Journal of the run: ", path);
    return true;
}

// A killed uninstallation, completed as the uninstaller would have: the checked log reversed,
// then the record and the store's files. What cannot be removed stays, with the record and the
// store, for the uninstaller.
void CompleteKilledUninstallation(InstallScope scope, const char* appId, const char* store)
{
    static InstallationRecord record;
    char path[MAX_PATH];
    if (ReadInstallationRecord(scope, appId, &record)) {
        CheckedFile log;
        if (!JoinPath(path, store, kStoreLog) || log.Read(path, record.logDigest) != CheckedFile::MATCHES ||
            !log.AsLogText()) {
            LogRunEvent("Not completed, as its log is not the one Setup recorded: ", path);
            return;
        }
        // The copy in the installation folder, which no record names, would keep the folder.
        if (JoinPath(path, record.folder, kStoreUninstaller))
            DeleteAnyFile(path);
        RemovalReport report;
        if (UndoLogText(log.Text(), log.Size(), nullptr, 0, nullptr, &report) != 1 || !report.AllRemoved()) {
            LogRunEvent("Not completed: the uninstaller can try again");
            return;
        }
        DeleteInstallationRecord(scope, appId);
    }
    const char* const files[] = {kStoreLog, kStoreCatalogue, kStoreUninstaller};
    for (const char* file : files) {
        if (JoinPath(path, store, file))
            DeleteAnyFile(path);
    }
}

}  // namespace

bool StartInstallationJournal(InstallScope scope, const char* appId, char* refused)
{
    char path[MAX_PATH];
    path[0] = '\0';
    refused[0] = '\0';
    if (!StoreFolderPath(scope, appId, g_journalStore) || !JoinPath(path, g_journalStore, kStoreJournal) ||
        !CreateStoreFolder(scope, g_journalStore, refused) || !CreateJournal(path)) {
        // A refused level existed, and so did every level above it: nothing was made here.
        if (!refused[0])
            RemoveEmptyStore(g_journalStore);
        g_journalStore[0] = '\0';
        return false;
    }
    return true;
}

void FlushJournal()
{
    g_uninstallLogger.Flush();
}

void JournalRecordChange(const InstallationRecord* before, const InstallationRecord& after)
{
    static char text[kRecordTextSize];
    text[0] = '\0';
    if (before)
        RecordText(*before, text);
    g_uninstallLogger.AppendJournalLine(kRecordBeforeLine, text);
    RecordText(after, text);
    g_uninstallLogger.AppendJournalLine(kRecordAfterLine, text);
    FlushJournal();
}

void JournalInstallationComplete()
{
    g_uninstallLogger.AppendJournalLine(kCompleteLine, "");
    FlushJournal();
}

void RollBackInstallation()
{
    g_uninstallLogger.UndoLog(nullptr, 0);
    EndJournal();
}

void StartUninstallationJournal(const char* store, const char* folder)
{
    char path[MAX_PATH];
    if (JoinPath(path, store, kStoreJournal) && CreateJournal(path) &&
        g_uninstallLogger.AppendJournalLine(kUninstallingLine, folder))
        FlushJournal();
}

void EndJournal()
{
    g_uninstallLogger.CloseLog();
    if (g_journalStore[0])
        RemoveEmptyStore(g_journalStore);
    g_journalStore[0] = '\0';
}

const char* JournalRecords(const char* text, size_t* size)
{
    const char* end = strchr(text, '\n');
    if (strncmp(text, kTempFolderLine, sizeof kTempFolderLine - 1) != 0 || !end)
        return text;
    *size -= static_cast<size_t>(end + 1 - text);
    return end + 1;
}

void DiscardKeptCopies(const char* text, size_t size)
{
    ForEachKeptCopy(text, size, DeleteKeptCopy, nullptr);
    // The folders walked on the way are held until now; the emptied ones go.
    ReleaseHeldFolders();
    ForEachRemovedFolder(text, size, RemoveFolder, nullptr);
}

InterruptedRun FinishInterruptedRun(InstallScope scope, const char* appId, const char* store, bool uninstaller)
{
    char path[MAX_PATH];
    if (!JoinPath(path, store, kStoreJournal) || GetFileAttributesU(path) == INVALID_FILE_ATTRIBUTES)
        return NO_INTERRUPTED_RUN;
    if (!IsTrustedStore(scope, store)) {
        LogRunEvent("Left alone, as users without administrator rights could have written it: ", path);
        return NO_INTERRUPTED_RUN;
    }
    CheckedFile journal;
    // Compared with no digest: only read, through a handle that no run under way would allow.
    const CheckedFile::Outcome read = journal.Read(path, "");
    if (read == CheckedFile::MISSING || read == CheckedFile::UNREADABLE) {
        LogRunEvent("Left alone, as a run under way holds it: ", path);
        return NO_INTERRUPTED_RUN;
    }
    // Records of every version in UTF-8; a journal without its text has no run to finish.
    if (!journal.AsLogText())
        return NO_INTERRUPTED_RUN;
    LogRunEvent("A run of this product was interrupted; its journal: ", path);
    InterruptedRun outcome = INTERRUPTED_INSTALLATION_UNDONE;
    char folder[MAX_PATH];
    // Read before the reversal cuts the text up; removed once the run's work is done.
    char temp[MAX_PATH];
    if (!FindJournalLine(journal.Text(), kTempFolderLine, temp, sizeof temp))
        temp[0] = '\0';
    if (FindJournalLine(journal.Text(), kUninstallingLine, folder, sizeof folder)) {
        outcome = uninstaller ? INTERRUPTED_UNINSTALLATION_FOUND : INTERRUPTED_UNINSTALLATION_COMPLETED;
        LogRunEvent("Completing the interrupted uninstallation of ", folder);
        if (!uninstaller)
            CompleteKilledUninstallation(scope, appId, store);
    } else if (FinishKilledInstallation(scope, appId, journal.Text(), journal.Size())) {
        outcome = INTERRUPTED_INSTALLATION_FINISHED;
    }
    DeleteAnyFile(path);
    RemoveEmptyStore(store);
    // Never through a link: DeleteFolderTree enters none.
    const size_t tempLength = strlen(temp);
    if (tempLength > 3 && temp[tempLength - 1] == '\\')
        temp[tempLength - 1] = '\0';
    if (temp[0]) {
        LogRunEvent("Removing the interrupted run's temporary folder: ", temp);
        DeleteFolderTree(temp, nullptr, 0);
    }
    return outcome;
}

void TellInterruptedRun(InterruptedRun run, const char* captionKey)
{
    if (run == INTERRUPTED_INSTALLATION_UNDONE || run == INTERRUPTED_UNINSTALLATION_COMPLETED)
        g_translations.ShowMessage(NULL,
                                   run == INTERRUPTED_INSTALLATION_UNDONE ? "INTERRUPTED_INSTALLATION_UNDONE"
                                                                          : "INTERRUPTED_UNINSTALLATION_COMPLETED",
                                   captionKey, MB_ICONINFORMATION);
}
