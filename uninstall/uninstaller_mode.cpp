#include "uninstall/uninstaller_mode.h"

#include <commctrl.h>
#include <string.h>

#include "common/folder_security.h"
#include "common/path_helpers.h"
#include "common/run_log.h"
#include "common/system_library.h"
#include "common/thread_wait.h"
#include "common/win_owners.h"
#include "startup/elevation.h"
#include "startup/error_reporting.h"
#include "startup/globals.h"
#include "project/placeholders.h"
#include "startup/unattended.h"
#include "translations/translations.h"
#include "translations/safe_format.h"
#include "uninstall/removal_report.h"
#include "uninstall/self_removal.h"
#include "uninstall/uninstall_digests.h"
#include "uninstall/uninstall_logger.h"
#include "wizard/wizard_controls.h"

#include "resources/resource.h"

namespace {

const char kDirectoryRecord[] = "DirectoryCreated=";

char g_catalogPath[MAX_PATH];
// The status dialog while the worker reverses the log; null in a silent run.
HWND g_statusDialog;
char g_logPath[MAX_PATH];
// Where the digests the run trusts lie.
InstallScope g_scope;
HANDLE g_uninstallWorker;
// Written by the worker before it reports its end, read by the dialog after the worker ended.
const char* g_failureKey;
int g_uninstalled;
// What the reversal could not remove; filled by the worker, read after it ended.
RemovalReport* g_report;
// The product's name for the uninstaller's windows and messages.
char* g_caption;

// folder (with its trailing backslash) and name into out; 0 when that does not fit MAX_PATH.
int JoinFolderAndName(const char* folder, const char* name, char* out)
{
    size_t folderLength = strlen(folder);
    size_t nameLength = strlen(name);
    if (folderLength + nameLength >= MAX_PATH)
        return 0;
    memcpy(out, folder, folderLength);
    memcpy(out + folderLength, name, nameLength + 1);
    return 1;
}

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
            if (lstrcmpiA(recorded, folder) == 0)
                return true;
        }
        line = end + 1;
    }
    return false;
}

// The installation may have created folders above its own (a vendor folder around the product
// folder). The reversal keeps them, since the uninstaller's files are still inside; the batch
// of RemoveSelf removes them after the program's folder, innermost first, each if it is empty.
void ScheduleCreatedFoldersAbove(const char* logPath)
{
    FileHandle file(CreateFileA(logPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
    if (!file.IsOpen())
        return;
    DWORD size = GetFileSize(file.Get(), NULL);
    if (size == INVALID_FILE_SIZE)
        return;
    HeapString text(static_cast<char*>(malloc(size + 1)));
    DWORD read = 0;
    if (!text.Get() || !ReadFile(file.Get(), text.Get(), size, &read, NULL) || read != size)
        return;
    text.Get()[size] = '\0';

    char folder[MAX_PATH];
    if (!GetFolderOfPath(g_programPath, folder))
        return;
    const size_t rootLength = RootLength(folder);
    size_t length = strlen(folder);
    if (!rootLength || length <= rootLength)
        return;
    folder[length - 1] = '\0';  // the program's own folder, which the batch removes anyway
    for (char* cut = FindLastChar(folder, '\\'); cut && static_cast<size_t>(cut - folder) >= rootLength;
         cut = FindLastChar(folder, '\\')) {
        *cut = '\0';
        if (!IsRecordedFolder(text.Get(), folder))
            break;
        RemoveFolderAfterSelf(folder);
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
    if (!g_uninstallLogger.OpenLog(g_logPath)) {
        ShowCatalogError(NULL, "COULD_NOT_FIND_UNINSTALL_LOG_FILE", MB_OK);
        return "COULD_NOT_FIND_UNINSTALL_LOG_FILE";
    }
    ScheduleCreatedFoldersAbove(g_logPath);
    static const char* const keep[] = {g_programPath, g_logPath, g_catalogPath};
    const int result = g_uninstallLogger.UndoLog(keep, 3, dialog ? ReportUndoProgress : nullptr, g_report);
    g_uninstallLogger.CloseLog();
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
    ForgetUninstallDigests(g_logPath, g_catalogPath, g_scope);
    DeleteFileA(g_logPath);
    DeleteFileA(g_catalogPath);
    g_uninstalled = 1;
    g_runOutcome = g_report->atRestart.Count() ? ERROR_SUCCESS_REBOOT_REQUIRED : ERROR_SUCCESS;
}

void SetStatusText(HWND dialog, const char* key)
{
    HeapString text(g_translations.GetString(key));
    SetDlgItemTextA(dialog, IDC_STATUS_TEXT, text.Get() ? text.Get() : key);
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
    GetPrivateProfileStringA(kProductSection, kProductNameKey, "", name, sizeof name, g_catalogPath);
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
        SetDlgItemTextA(dialog, IDC_STATUS_ITEM, reinterpret_cast<const char*>(item));
}

// The question before anything is removed, with the folder it removes below it.
char* QuestionNamingTheFolder()
{
    HeapString question(g_translations.GetString("YOU_ARE_ABOUT_TO_UNINSTALL"));
    HeapString format(g_translations.GetString("UNINSTALL_FROM"));
    char folder[MAX_PATH];
    if (!question.Get() || !format.Get() || !GetFolderOfPath(g_programPath, folder))
        return question.Release();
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
    SetDlgItemTextA(dialog, IDC_STATUS_ITEM, "");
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
        SetWindowTextA(dialog, g_caption);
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
    if (!GetFolderOfPath(g_programPath, folder) ||
        !JoinFolderAndName(folder, "Translations.ini", g_catalogPath) ||
        !JoinFolderAndName(folder, "Uninstall.log", g_logPath)) {
        ShowUnspecifiedError();
        return 0;
    }
    // Only a per-machine installation's uninstaller asks for administrator rights. An elevated
    // run trusts only the records under HKEY_LOCAL_MACHINE: the user's own registry is no
    // administrator's word.
    const bool elevated = IsRunElevated();
    g_scope = RecordedInstallScope(g_logPath);
    if (NeedsElevatedRelaunch(g_scope, elevated)) {
        g_runOutcome = RunElevatedCopy(mutex);
        return 0;
    }
    if (elevated)
        g_scope = SCOPE_PER_MACHINE;
    // Before anything is shown or undone: a log or catalogue that its installation did not
    // write must steer nothing.
    if (!CheckUninstallDigests(g_logPath, g_catalogPath, g_scope))
        return 0;
    // Not checked: without the catalogue every text is its key.
    g_translations.SetFile(g_catalogPath);
    g_uninstalled = 0;
    HeapString caption(UninstallCaption());
    g_caption = caption.Get();
    RemovalReport report;
    report.caption = g_caption;
    report.askWhenHeld = true;
    // Removal at restart is an administrator's, for an installation for all users.
    report.removeAtRestart = elevated && g_scope == SCOPE_PER_MACHINE;
    g_report = &report;
    const int uninstalled = AskAndUninstall(instance);
    g_report = nullptr;
    g_caption = nullptr;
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
    if (DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_STATUS), NULL, UninstallDialogProc, 0) == -1) {
        ShowUnspecifiedError();
        return 0;
    }
    HACCEL accelerators = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(IDA_MAIN));
    MSG message;
    while (GetMessageA(&message, NULL, 0, 0) > 0) {
        if (!TranslateAcceleratorA(message.hwnd, accelerators, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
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
