#include "uninstall/uninstaller_mode.h"

#include <commctrl.h>
#include <string.h>

#include "common/folder_security.h"
#include "common/path_helpers.h"
#include "common/reading_order.h"
#include "common/run_log.h"
#include "common/unicode_text.h"
#include "common/system_library.h"
#include "common/test_hooks.h"
#include "common/thread_wait.h"
#include "common/wide_calls.h"
#include "common/win_owners.h"
#include "startup/elevation.h"
#include "startup/error_reporting.h"
#include "startup/globals.h"
#include "project/placeholders.h"
#include "startup/unattended.h"
#include "translations/translations.h"
#include "translations/language_choice.h"
#include "translations/safe_format.h"
#include "uninstall/removal_report.h"
#include "uninstall/run_journal.h"
#include "uninstall/self_removal.h"
#include "uninstall/installation_store.h"
#include "uninstall/uninstall_engine.h"
#include "uninstall/uninstall_logger.h"
#include "wizard/wizard_controls.h"

#include "resources/resource.h"

namespace {

const char kDirectoryRecord[] = "DirectoryCreated=";

// The installation this program removes, found by its record, and the store's files.
char g_appId[kAppIdSize];
InstallationRecord g_record;
char g_catalogPath[MAX_PATH];
char g_logPath[MAX_PATH];
// The copy of Uninstall.exe in the installation folder, which hands over to the store's.
char g_handOverPath[MAX_PATH];
// The log and the catalogue as read and checked once, before anything is shown; the reversal
// and every text work on these reads.
CheckedFile g_log;
CheckedFile g_catalogue;
// The status dialog while the worker reverses the log; null in a silent run.
HWND g_statusDialog;
HANDLE g_uninstallWorker;
// Written by the worker before it reports its end, read by the dialog after the worker ended.
const char* g_failureKey;
int g_uninstalled;
// What the reversal could not remove; filled by the worker, read after it ended.
RemovalReport* g_report;
// The product's name for the uninstaller's windows and messages.
char* g_caption;

// Length of the part of a full path that is never removed: "C:\" or "\\server\share\"; 0 for
// anything else, which has no folders above it that could be removed.
size_t RootLength(const char* path)
{
    if (path[0] && path[1] == ':' && path[2] == '\\')
        return 3;
    if (path[0] != '\\' || path[1] != '\\')
        return 0;
    const char* p = path + 2;
    for (int separators = 0; *p; ++p) {
        if (*p == '\\' && ++separators == 2)
            return static_cast<size_t>(p - path) + 1;
    }
    return 0;
}

// True when the log text holds a "DirectoryCreated=" record for folder (case ignored).
bool IsRecordedFolder(const char* logText, const char* folder)
{
    const size_t prefixLength = sizeof kDirectoryRecord - 1;
    for (const char* line = logText; *line;) {
        const char* end = strchr(line, '\n');
        if (!end)
            break;  // an unfinished last record is not undone either
        size_t length = static_cast<size_t>(end - line);
        if (length > prefixLength && length - prefixLength < MAX_PATH &&
            memcmp(line, kDirectoryRecord, prefixLength) == 0) {
            char recorded[MAX_PATH];
            memcpy(recorded, line + prefixLength, length - prefixLength);
            recorded[length - prefixLength] = '\0';
            if (CompareFolded(recorded, folder) == 0)
                return true;
        }
        line = end + 1;
    }
    return false;
}

// The installation folder goes once the last copy of Uninstall.exe has left it, and with it the
// folders the installation created above it (a vendor folder around the product folder), which
// the reversal keeps while the folder is still there: the self-removal batch removes them after
// the program's own folder, innermost first, each if it is empty. logText: the checked log.
void ScheduleInstallationFolders(const char* logText, bool withFolder)
{
    char folder[MAX_PATH];
    strcpy(folder, g_record.folder);
    if (withFolder)
        RemoveFolderAfterSelf(folder);
    const size_t rootLength = RootLength(folder);
    if (!rootLength)
        return;
    for (char* cut = FindLastChar(folder, '\\'); cut && static_cast<size_t>(cut - folder) >= rootLength;
         cut = FindLastChar(folder, '\\')) {
        *cut = '\0';
        if (!IsRecordedFolder(logText, folder))
            break;
        RemoveFolderAfterSelf(folder);
    }
}

const char kUntrustedFile[] =
    "Uninstall cannot continue.\n\n%s\n\nis not the file that Setup wrote when this program was "
    "installed. Someone may have changed it, so nothing has been removed. Ask your administrator to "
    "reinstall the program and then uninstall it.";
const char kNoRecord[] =
    "Uninstall cannot continue.\n\nSetup has no record of an installation in\n\n%s\n\nso nothing has been "
    "removed. If the program was installed by an earlier version of Setup, run that version's "
    "Uninstall.exe, or reinstall the program and then uninstall it.";
const char kPerUserElevated[] =
    "Uninstall cannot continue.\n\nThe program in\n\n%s\n\nwas installed for one user only, and this "
    "uninstaller runs with administrator rights, which do not take that user's word for what to "
    "remove. Nothing has been removed. Run the uninstaller as that user, without \"Run as "
    "administrator\".";

// True when the process runs with administrator rights that were raised from a limited token
// of the same user (User Account Control): what that user's registry holds may have been
// written by any program the user ran without the rights. False with UAC off, for the built-in
// Administrator, and before Windows Vista.
bool ElevatedFromLimitedToken()
{
    HANDLE token = NULL;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return true;
    ObjectHandle owner(token);
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    DWORD size = 0;
    if (!GetTokenInformation(owner.Get(), TokenElevationType, &type, sizeof type, &size))
        return false;
    return type == TokenElevationTypeFull;
}

// The record of the installation in scope whose store (inStore; recorded with its trailing
// backslash) or folder is this program's folder.
bool FindRecordIn(InstallScope scope, const char* folder, const char* store, bool* inStore)
{
    *inStore = FindInstallationRecord(scope, kRecordStore, store, g_appId, &g_record);
    return *inStore || FindInstallationRecord(scope, kRecordFolder, folder, g_appId, &g_record);
}

// The installation this program belongs to, by the folder it runs from (NormalizeFolder's
// form): per machine first, whose record only administrators can write. A per-user record is
// taken by an elevated run only when no limited token of the same user could have written it.
// Tells the user and returns false when there is none to take.
bool FindOwnRecord(const char* folder, bool elevated, bool* inStore)
{
    const char* args[] = {folder};
    char store[MAX_PATH];
    if (!JoinPath(store, folder, "")) {
        ShowUnspecifiedError();
        return false;
    }
    if (FindRecordIn(SCOPE_PER_MACHINE, folder, store, inStore))
        return true;
    if (FindRecordIn(SCOPE_PER_USER, folder, store, inStore)) {
        if (!elevated || !ElevatedFromLimitedToken())
            return true;
        ShowFixedFormattedError(NULL, kPerUserElevated, args, 1, MB_ICONERROR);
        return false;
    }
    ShowFixedFormattedError(NULL, kNoRecord, args, 1, MB_ICONERROR);
    return false;
}

// The catalogue and the log of the store, each read once and compared with the record's
// digests. A file that is missing steers nothing: a missing log undoes nothing (the reversal
// says so), a missing catalogue shows the keys. False after the message when one differs.
bool ReadCheckedFiles()
{
    const CheckedFile::Outcome catalogueRead = g_catalogue.Read(g_catalogPath, g_record.catalogueDigest);
    const CheckedFile::Outcome logRead = g_log.Read(g_logPath, g_record.logDigest);
    g_log.AsLogText();
    g_catalogue.AsCatalogueText();
    const char* refused = catalogueRead == CheckedFile::DIFFERS || catalogueRead == CheckedFile::UNREADABLE
                              ? g_catalogPath
                          : logRead == CheckedFile::DIFFERS || logRead == CheckedFile::UNREADABLE ? g_logPath
                                                                                                 : nullptr;
    if (!refused)
        return true;
    ShowFixedFormattedError(NULL, kUntrustedFile, &refused, 1, MB_ICONERROR);
    return false;
}

// The copy in the installation folder starts the store's copy, which does the work, and ends
// with its exit code; after a complete uninstallation (also one that leaves files to the next
// restart) it removes itself and the installation folder. The store's copy is started only
// while it is the one Setup recorded.
int HandOver(HANDLE mutex)
{
    char storeCopy[MAX_PATH];
    CheckedFile uninstaller;
    if (!JoinPath(storeCopy, g_record.store, kStoreUninstaller) ||
        uninstaller.Read(storeCopy, g_record.uninstallerDigest) != CheckedFile::MATCHES) {
        const char* refused = storeCopy;
        ShowFixedFormattedError(NULL, kUntrustedFile, &refused, 1, MB_ICONERROR);
        return 0;
    }
    if (g_log.Read(g_logPath, g_record.logDigest) == CheckedFile::MATCHES && g_log.AsLogText())
        ScheduleInstallationFolders(g_log.Text(), false);
    g_runOutcome = RunHandOverCopy(mutex, storeCopy);
    return g_runOutcome == ERROR_SUCCESS || g_runOutcome == ERROR_SUCCESS_REBOOT_REQUIRED ? 1 : 0;
}

// The store goes with the program that runs from it; "Installations" and "Quarrix Setup" above
// it go after it when no other installation's store is left in them.
void ScheduleStoreLevels()
{
    char level[MAX_PATH];
    strcpy(level, g_record.store);
    for (int up = 0; up < 3; ++up) {
        char* cut = FindLastChar(level, '\\');
        if (!cut)
            return;
        *cut = '\0';
        if (up > 0)
            RemoveFolderAfterSelf(level);
    }
}

void ReportUndoProgress(const char* item, unsigned int percent)
{
    SendMessageA(g_statusDialog, WM_UNINSTALL_PROGRESS, percent, reinterpret_cast<LPARAM>(item));
}

// Appends to text (size bytes) a blank line unless it is the first part, then the catalogue
// format key filled with the list's first lines.
void AppendListPart(char* text, size_t size, const char* key, const PathList& list)
{
    const int kLinesShown = 10;
    if (!list.Count())
        return;
    size_t used = strlen(text);
    if (used && used + 2 < size) {
        strcpy(text + used, "\n\n");
        used += 2;
    }
    // On the heap: the lines are too big for a stack frame.
    const size_t linesSize = (kLinesShown + 1) * (MAX_PATH + 5);
    HeapString lines(static_cast<char*>(malloc(linesSize)));
    HeapString format(g_translations.GetString(key));
    if (!lines.Get())
        return;
    FormatPathLines(list, kLinesShown, lines.Get(), linesSize);
    const char* args[] = {lines.Get()};
    if (format.Get())
        FormatCatalogText(text + used, size - used, format.Get(), args, 1);
}

// The end of a reversal that leaves something: what stayed, what goes at the next restart and
// which folders were kept for the user's files, in one message.
void ShowWhatStayed(HWND dialog, const RemovalReport& report)
{
    HeapString text(static_cast<char*>(malloc(kFormattedMessageSize)));
    if (!text.Get())
        return;
    text.Get()[0] = '\0';
    AppendListPart(text.Get(), kFormattedMessageSize, "NOT_REMOVED", report.remaining);
    AppendListPart(text.Get(), kFormattedMessageSize, "REMOVED_AT_RESTART", report.atRestart);
    AppendListPart(text.Get(), kFormattedMessageSize, "FOLDERS_KEPT", report.keptForUser);
    if (text.Get()[0])
        RunMessageBox(dialog, text.Get(), g_caption, report.AllRemoved() ? MB_ICONINFORMATION : MB_ICONWARNING);
}

// The reversal: null on success, else the catalogue key of the failure, already shown. What
// could not be removed is told at its end.
const char* ReverseLog(HWND dialog)
{
    if (!g_log.Text()) {
        ShowCatalogError(NULL, "COULD_NOT_FIND_UNINSTALL_LOG_FILE", MB_OK);
        return "COULD_NOT_FIND_UNINSTALL_LOG_FILE";
    }
    StartUninstallationJournal(g_record.store, g_record.folder);
    ScheduleInstallationFolders(g_log.Text(), true);
    ScheduleStoreLevels();
    static const char* const keep[] = {g_programPath, g_handOverPath, g_logPath, g_catalogPath};
    const int result = UndoLogText(g_log.Text(), g_log.Size(), keep, 4, dialog ? ReportUndoProgress : nullptr,
                                   g_report);
    if (result != 1) {
        ShowCatalogError(dialog, "UINSTALL_PROCESS_FAILED", MB_OK);
        return "UINSTALL_PROCESS_FAILED";
    }
    ShowWhatStayed(dialog, *g_report);
    // The installation's files that stay keep the uninstaller and its data for a second run,
    // once the programs that hold them have ended.
    return g_report->AllRemoved() ? nullptr : "UINSTALL_PROCESS_FAILED";
}

// The reversal as a whole: no exception leaves it. dialog: the status dialog, or null.
const char* ReverseLogReportingExceptions(HWND dialog)
{
    try {
        return ReverseLog(dialog);
    } catch (...) {
        ShowUnspecifiedError();
    }
    return "UNSPECIFIED_ERROR_OCCURED";
}

// After a complete reversal: the log and the catalogue go; Uninstall.exe goes as the program
// ends.
void CompleteUninstallation()
{
    TestKillPoint("uninstall-complete");
    DeleteInstallationRecord(g_record.scope, g_appId);
    DeleteFileU(g_logPath);
    DeleteFileU(g_catalogPath);
    // The copy in the installation folder, unless it is the one that handed over: that one is
    // still running and removes itself and the folder as it ends.
    DeleteFileU(g_handOverPath);
    EndJournal();
    g_uninstalled = 1;
    g_runOutcome = g_report->atRestart.Count() ? ERROR_SUCCESS_REBOOT_REQUIRED : ERROR_SUCCESS;
}

void SetStatusText(HWND dialog, const char* key)
{
    HeapString text(g_translations.GetString(key));
    SetDlgItemTextU(dialog, IDC_STATUS_TEXT, text.Get() ? text.Get() : key);
}

// OK is hidden and disabled while the worker runs, so that Enter cannot end the program in the
// middle of the reversal.
void ShowOkButton(HWND dialog, bool show)
{
    HWND ok = GetDlgItem(dialog, IDOK);
    EnableWindow(ok, show);
    ShowWindow(ok, show ? SW_SHOW : SW_HIDE);
    if (show)
        SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(ok), TRUE);
}

// The product's name for the uninstaller's windows: "UNINSTALL_CAPTION" with %APPNAME% from
// the installation's catalogue copy, or "UNINSTALL_TITLE" for an installation that did not
// record its name there. A heap string.
char* UninstallCaption()
{
    char name[256];
    if (g_catalogue.Text())
        CatalogueTextValue(g_catalogue.Text(), g_catalogue.Size(), kProductSection, kProductNameKey, name, sizeof name);
    else
        name[0] = '\0';
    if (name[0]) {
        SetAppName(name);
        HeapString text(g_translations.GetString("UNINSTALL_CAPTION"));
        if (char* expanded = ExpandPlaceholders(text.Get()))
            return expanded;
    }
    return g_translations.GetString("UNINSTALL_TITLE");
}

void OnUndoProgress(HWND dialog, WPARAM percent, LPARAM item)
{
    SendDlgItemMessageA(dialog, IDC_STATUS_PROGRESS, PBM_SETPOS, percent, 0);
    if (item)
        SetDlgItemTextU(dialog, IDC_STATUS_ITEM, reinterpret_cast<const char*>(item));
}

// The question before anything is removed, with the folder it removes below it.
char* QuestionNamingTheFolder()
{
    HeapString question(g_translations.GetString("YOU_ARE_ABOUT_TO_UNINSTALL"));
    HeapString format(g_translations.GetString("UNINSTALL_FROM"));
    // The installation's folder as recorded: the copy that asks may run from the store.
    char folder[MAX_PATH];
    if (!question.Get() || !format.Get() || !g_record.folder[0] || strlen(g_record.folder) >= MAX_PATH)
        return question.Release();
    strcpy(folder, g_record.folder);
    const size_t length = strlen(folder);
    if (length > 3 && folder[length - 1] == '\\')
        folder[length - 1] = '\0';
    const char* args[] = {folder};
    const size_t questionLength = strlen(question.Get());
    char* both = static_cast<char*>(malloc(questionLength + 2 + kFormattedMessageSize));
    if (!both)
        return question.Release();
    memcpy(both, question.Get(), questionLength);
    memcpy(both + questionLength, "\n\n", 2);
    FormatCatalogText(both + questionLength + 2, kFormattedMessageSize, format.Get(), args, 1);
    return both;
}

int AskAndUninstall(HINSTANCE instance);

void OnWorkerDone(HWND dialog)
{
    SetDlgItemTextU(dialog, IDC_STATUS_ITEM, "");
    if (WaitForThreadEnd(g_uninstallWorker) == 0) {
        // The text first: the catalogue is one of the files that go.
        SetStatusText(dialog, g_report->atRestart.Count() ? "UNINSTALL_FINISHED_AT_RESTART"
                                                           : "UNINSTALLATION_IS_NOW_FINISHED");
        CompleteUninstallation();
    } else {
        // Uninstall.exe, the log and the catalogue stay: a second run, once the cause is gone,
        // finishes the job, since undoing a record twice is harmless.
        SetStatusText(dialog, g_failureKey);
    }
    ShowOkButton(dialog, true);
}

}  // namespace

DWORD WINAPI UninstallWorker(LPVOID param)
{
    HWND dialog = static_cast<HWND>(param);
    const char* failure = ReverseLogReportingExceptions(dialog);
    g_failureKey = failure;
    PostMessageA(dialog, WM_UNINSTALL_DONE, 0, 0);
    return failure ? 1 : 0;
}

INT_PTR CALLBACK UninstallDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowTextU(dialog, g_caption);
        SetProgramIcons(dialog);
        g_statusDialog = dialog;
        g_messageOwner = dialog;
        SendDlgItemMessageA(dialog, IDC_STATUS_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
        SetStatusText(dialog, "PLEASE_WAIT_WHILE_UNINSTALLING");
        ShowOkButton(dialog, false);
        g_uninstallWorker = CreateThread(NULL, 0, UninstallWorker, dialog, 0, NULL);
        if (!g_uninstallWorker) {
            ShowUnspecifiedError();
            SetStatusText(dialog, "UNSPECIFIED_ERROR_OCCURED");
            ShowOkButton(dialog, true);
        }
        break;
    }
    case WM_UNINSTALL_PROGRESS:
        OnUndoProgress(dialog, wParam, lParam);
        break;
    case WM_UNINSTALL_DONE:
        if (g_uninstallWorker)
            OnWorkerDone(dialog);
        break;
    case WM_COMMAND:
        // The close box, Alt+F4 and Esc (Cancel) end the window only where OK would: at the
        // end. The reversal cannot be stopped half-way.
        if ((LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) && IsWindowEnabled(GetDlgItem(dialog, IDOK)))
            PostQuitMessage(0);
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        break;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(dialog, &paint);
        EndPaint(dialog, &paint);
        break;
    }
    }
    return FALSE;
}

int RunUninstaller(HINSTANCE instance, HANDLE mutex)
{
    char folder[MAX_PATH];
    if (!GetFolderOfPath(g_programPath, folder) || !NormalizeFolder(folder)) {
        ShowUnspecifiedError();
        return 0;
    }
    bool inStore = false;
    const bool elevated = IsRunElevated();
    if (!FindOwnRecord(folder, elevated, &inStore))
        return 0;
    // The store's catalogue is the language the installation ran in; its direction is the
    // record's.
    if (g_record.language[0])
        LogRunEvent("Language: ", g_record.language);
    SetRightToLeftLayout(IsRightToLeftLanguage(g_record.language));
    // Only a per-machine installation's uninstaller asks for administrator rights.
    if (NeedsElevatedRelaunch(g_record.scope, elevated)) {
        g_runOutcome = RunElevatedCopy(mutex);
        return 0;
    }
    // A run of this product that was killed is finished first (by whichever copy runs first);
    // an upgrade rolled back there may have put the earlier record back, or none.
    const InterruptedRun interrupted = FinishInterruptedRun(g_record.scope, g_appId, g_record.store, true);
    const bool installationFinished =
        interrupted == INTERRUPTED_INSTALLATION_UNDONE || interrupted == INTERRUPTED_INSTALLATION_FINISHED;
    if (installationFinished && !ReadInstallationRecord(g_record.scope, g_appId, &g_record)) {
        TellInterruptedRun(interrupted, "UNINSTALL_TITLE");
        const char* args[] = {folder};
        ShowFixedFormattedError(NULL, kNoRecord, args, 1, MB_ICONERROR);
        return 0;
    }
    if (!JoinPath(g_catalogPath, g_record.store, kStoreCatalogue) || !JoinPath(g_logPath, g_record.store, kStoreLog) ||
        !JoinPath(g_handOverPath, g_record.folder, kStoreUninstaller)) {
        ShowUnspecifiedError();
        return 0;
    }
    if (!inStore) {
        TellInterruptedRun(interrupted, "UNINSTALL_TITLE");
        return HandOver(mutex);
    }
    // Before anything is shown or undone: a log or catalogue that the record does not vouch for
    // must steer nothing.
    if (!ReadCheckedFiles())
        return 0;
    // Not checked: without the catalogue every text is its key.
    if (g_catalogue.Text())
        g_translations.SetText(g_catalogue.Text(), g_catalogue.Size());
    g_uninstalled = 0;
    HeapString caption(UninstallCaption());
    g_caption = caption.Get();
    // From here every message names the product, errors too, as the question and the window do.
    g_messageCaption = g_caption;
    TellInterruptedRun(interrupted, "UNINSTALL_TITLE");
    RemovalReport report;
    report.caption = g_caption;
    report.askWhenHeld = true;
    // Removal at restart is an administrator's, for an installation for all users.
    report.removeAtRestart = elevated && g_record.scope == SCOPE_PER_MACHINE;
    g_report = &report;
    const int uninstalled = AskAndUninstall(instance);
    EndJournal();
    g_report = nullptr;
    g_caption = nullptr;
    g_messageCaption = nullptr;
    return uninstalled;
}

namespace {

// The question, then the reversal behind the status dialog; Uninstall.exe /S asks nothing and
// shows no dialog. 1 after a complete uninstallation.
int AskAndUninstall(HINSTANCE instance)
{
    if (g_silentRun) {
        if (!ReverseLogReportingExceptions(NULL))
            CompleteUninstallation();
        return g_uninstalled;
    }
    HeapString question(QuestionNamingTheFolder());
    if (RunMessageBox(NULL, question.Get(), g_caption, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        g_runOutcome = ERROR_INSTALL_USEREXIT;
        return 0;
    }
    InitCommonControlClasses(ICC_PROGRESS_CLASS);

    // Without the dialog nothing would ever end the loop below.
    if (DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_STATUS), NULL, UninstallDialogProc, 0) == -1) {
        ShowUnspecifiedError();
        return 0;
    }
    HACCEL accelerators = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(IDA_MAIN));
    MSG message;
    while (GetMessageW(&message, NULL, 0, 0) > 0) {
        if (!TranslateAcceleratorW(message.hwnd, accelerators, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    if (g_uninstallWorker) {
        CloseHandle(g_uninstallWorker);
        g_uninstallWorker = NULL;
    }
    g_statusDialog = NULL;
    g_messageOwner = NULL;
    return g_uninstalled;
}

}  // namespace
