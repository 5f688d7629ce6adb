#include "startup/split_join.h"

#include "archive/program_image.h"
#include "archive/signed_file.h"
#include "archive/split_digests.h"
#include "archive/split_parts.h"
#include "common/path_helpers.h"
#include "common/sha256.h"
#include "common/run_log.h"
#include "common/thread_wait.h"
#include "common/wide_calls.h"
#include "common/win_owners.h"
#include "project/multibyte.h"
#include "startup/error_reporting.h"
#include "startup/globals.h"
#include "startup/setup_kind.h"
#include "startup/unattended.h"

#include "resources/resource.h"

#include <string.h>

namespace {

const DWORD kBlockSize = 10240;
// How often the thread looks for a missing part (and repeats its request for the disk).
const DWORD kPartPollMs = 300;

// Failures of the joining, each shown with its own text.
enum JoinError {
    JOIN_OPEN_TARGET,
    JOIN_OPEN_SOURCE,
    JOIN_READ,
    JOIN_WRITE,
    JOIN_MISSING_PART,
    JOIN_FOREIGN_PART,
    JOIN_OTHER,
};

const char kUnknownJoinError[] = "An unknown error occured while joining split file parts.";

// Inputs of the current joining, written before the dialog starts the thread.
char g_joinTarget[MAX_PATH];
char g_joinBase[MAX_PATH];
// The part that JOIN_FOREIGN_PART names.
char g_foreignPart[MAX_PATH];
int g_joinMode;
volatile LONG g_joinCancelled;
// Set with the cancel flag when the thread stops on a failure it has reported, rather than on
// the user's Cancel.
volatile LONG g_joinFailed;
HANDLE g_joinThread;
char g_copyingText[100];
char g_insertDiskText[100];
char g_okText[20];
char g_cancelText[20];

const char* JoinErrorText(int error)
{
    switch (error) {
    case JOIN_OPEN_TARGET:
        return "Failed to open destination file.";
    case JOIN_OPEN_SOURCE:
        return "Failed to open source file.";
    case JOIN_READ:
        return "Failed to read file.";
    case JOIN_WRITE:
        return "Failed to write file.";
    case JOIN_MISSING_PART:
        return "A part of the split installation is missing.";
    default:
        return kUnknownJoinError;
    }
}

// Appends size bytes of source from offset on to target block by block, into digest too when
// given; false when the user cancelled meanwhile. clearHead: the bytes are a program image
// whose signature stays behind, so its copy must not name a certificate table.
bool AppendRange(HANDLE target, HANDLE source, DWORD offset, DWORD size, unsigned char* buffer,
                 CSha256* digest, bool clearHead)
{
    do {
        const DWORD chunk = size < kBlockSize ? size : kBlockSize;
        if (!ReadAt(source, offset, buffer, chunk))
            throw JOIN_READ;
        if (digest)
            digest->Update(buffer, chunk);
        if (clearHead && offset == 0)
            archive::ClearSecurityDirectory(buffer, chunk < archive::kImageHeadSize ? chunk : archive::kImageHeadSize);
        DWORD written = 0;
        if (chunk && (!WriteFile(target, buffer, chunk, &written, NULL) || written != chunk))
            throw JOIN_WRITE;
        if (g_joinCancelled)
            return false;
        offset += chunk;
        size -= chunk;
    } while (size);
    return true;
}

// Where this program's image ends and how many parts its digest block names (none in a set
// built without digests).
archive::SplitLayout ReadOwnLayout()
{
    const DWORD end = ContentEnd(g_programFile.Get());
    if (end == INVALID_FILE_SIZE)
        throw JOIN_READ;
    unsigned char trailer[archive::kSplitTrailerSize];
    const bool hasTrailer = end >= sizeof trailer;
    if (hasTrailer && !ReadAt(g_programFile.Get(), end - sizeof trailer, trailer, sizeof trailer))
        throw JOIN_READ;
    archive::SplitLayout layout;
    if (archive::ReadSplitTrailer(hasTrailer ? trailer : NULL, end, &layout) == archive::SPLIT_BLOCK_BROKEN)
        throw JOIN_OTHER;
    return layout;
}

enum PartOutcome { PART_APPENDED, PART_LAST, PART_CANCELLED };

// Appends a part, opened so that nobody can write it while it is read. With digests, the bytes
// appended must be the ones the builder made part n of; a set without them ends with the part
// that carries the installer mark.
PartOutcome AppendPart(HANDLE target, const char* part, unsigned n, const archive::SplitLayout& layout,
                       unsigned char* buffer)
{
    FileHandle input(CreateFileU(part, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, NULL));
    if (!input.IsOpen())
        throw JOIN_OPEN_SOURCE;
    const DWORD size = GetFileSize(input.Get(), NULL);
    if (size == INVALID_FILE_SIZE)
        throw JOIN_READ;
    CSha256 digest;
    if (!AppendRange(target, input.Get(), 0, size, buffer, &digest, false))
        return PART_CANCELLED;
    if (!layout.partCount)
        return GetSetupFileKind(input.Get()) == Installer ? PART_LAST : PART_APPENDED;
    unsigned char actual[SHA256_DIGEST_SIZE], expected[SHA256_DIGEST_SIZE];
    digest.Finish(actual);
    if (!ReadAt(g_programFile.Get(), layout.imageSize + (n - 1) * SHA256_DIGEST_SIZE, expected, sizeof expected))
        throw JOIN_READ;
    if (memcmp(actual, expected, sizeof actual) != 0) {
        lstrcpynA(g_foreignPart, part, MAX_PATH);
        throw JOIN_FOREIGN_PART;
    }
    return n == layout.partCount ? PART_LAST : PART_APPENDED;
}

bool PartPresent(const char* part)
{
    // An empty floppy or CD drive must not raise the system's own box.
    UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    int present = FileExists(part);
    SetErrorMode(previousMode);
    return present != 0;
}

// Asks for the disk until its part is there; false when the user cancelled. Even a part that
// is already there is asked for once, so the user sees which disk is being read. Without a
// dialog (a silent run) nobody can insert a disk: the part is there, or the joining fails.
bool WaitForPart(HWND dialog, unsigned disk, const char* part)
{
    if (!dialog) {
        if (PartPresent(part))
            return true;
        LogRunEvent("Missing part of the split installation: ", part);
        throw JOIN_MISSING_PART;
    }
    for (;;) {
        if (g_joinCancelled)
            return false;
        PostMessageA(dialog, WM_JOIN_ASK_DISK, disk, 0);
        const bool present = PartPresent(part);
        Sleep(kPartPollMs);
        if (present)
            return true;
    }
}

// The whole joining: true when the target is complete, false when the user cancelled.
// Throws a JoinError; the files are closed by then. The program's own file is read through the
// handle opened at start. Mode 1 copies it whole, signature and digests included, for the
// joining stage; mode 0 takes its program image and then the parts, each checked against the
// digest this file holds for it, so the target is the installer the builder cut.
bool JoinFiles(HWND dialog)
{
    static unsigned char buffer[kBlockSize];  // one joining per run; too big for a stack frame
    // Nobody else may write the target while it is joined, nor change what was checked.
    FileHandle target(CreateFileU(g_joinTarget, GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, NULL));
    if (!target.IsOpen())
        throw JOIN_OPEN_TARGET;
    if (g_joinMode == 1) {
        const DWORD size = GetFileSize(g_programFile.Get(), NULL);
        if (size == INVALID_FILE_SIZE)
            throw JOIN_READ;
        return AppendRange(target.Get(), g_programFile.Get(), 0, size, buffer, NULL, false);
    }
    const archive::SplitLayout layout = ReadOwnLayout();
    if (!AppendRange(target.Get(), g_programFile.Get(), 0, layout.imageSize, buffer, NULL, true))
        return false;

    // Disk n holds part n - 1: the executable part is on disk 1.
    for (unsigned disk = 2;; ++disk) {
        char part[MAX_PATH];
        // Past .999 there is no name left: a set without an installer mark by then is broken.
        if (!SplitPartName(g_joinBase, disk - 1, part, sizeof part))
            throw JOIN_OTHER;
        if (!WaitForPart(dialog, disk, part))
            return false;
        if (dialog)
            PostMessageA(dialog, WM_JOIN_COPYING, disk, 0);
        switch (AppendPart(target.Get(), part, disk - 1, layout, buffer)) {
        case PART_LAST:
            return true;
        case PART_CANCELLED:
            return false;
        case PART_APPENDED:
            break;
        }
    }
}

void SetStatus(HWND dialog, const char* text)
{
    SetDlgItemTextU(dialog, IDC_JOIN_STATUS, text);
}

void EnableOk(HWND dialog, BOOL enable)
{
    EnableWindow(GetDlgItem(dialog, IDOK), enable);
}

// Cancel, Escape, or the thread's report of its own failure: the thread stops first, so the
// target is never deleted while it is being written.
void StopJoining(HWND dialog)
{
    InterlockedExchange(&g_joinCancelled, 1);
    if (g_joinThread)
        WaitForThreadEnd(g_joinThread);
    EndDialog(dialog, IDCANCEL);
    DeleteFileU(g_joinTarget);
    PostQuitMessage(0);
}

void ShowDiskRequest(HWND dialog, unsigned disk)
{
    char text[sizeof g_insertDiskText + 16];
    wsprintfA(text, g_insertDiskText, static_cast<int>(disk));
    char shown[sizeof text];
    GetDlgItemTextU(dialog, IDC_JOIN_STATUS, shown, sizeof shown);
    // The thread repeats its request every few hundred milliseconds; setting the same text
    // again would make it flicker.
    if (strcmp(text, shown) != 0)
        SetStatus(dialog, text);
    EnableOk(dialog, TRUE);
}

// The joining with its failures reported (owner: the dialog, or null): JOIN_COMPLETE,
// JOIN_CANCELLED, or JOIN_FAILED after the message.
enum JoinOutcome { JOIN_COMPLETE, JOIN_CANCELLED, JOIN_FAILED };
JoinOutcome JoinReportingErrors(HWND dialog)
{
    int error = JOIN_OTHER;
    try {
        return JoinFiles(dialog) ? JOIN_COMPLETE : JOIN_CANCELLED;
    } catch (JoinError code) {
        error = code;
    } catch (...) {
    }
    char text[MAX_PATH + 100];
    if (error == JOIN_FOREIGN_PART)
        wsprintfA(text, "%s is not a part of this installation, or it is damaged.", g_foreignPart);
    else
        lstrcpyA(text, JoinErrorText(error));
    ShowFixedError(dialog, text, MB_ICONERROR);
    return JOIN_FAILED;
}

}  // namespace

archive::SplitScope ReadOwnSplitScope()
{
    try {
        const archive::SplitLayout layout = ReadOwnLayout();
        unsigned char scope[archive::kSplitScopeSize];
        if (layout.scopeOffset && ReadAt(g_programFile.Get(), layout.scopeOffset, scope, sizeof scope))
            return archive::ReadSplitScope(scope);
    } catch (JoinError) {
    }
    return archive::SPLIT_SCOPE_UNKNOWN;
}

DWORD WINAPI JoinThreadProc(LPVOID param)
{
    HWND dialog = static_cast<HWND>(param);
    switch (JoinReportingErrors(dialog)) {
    case JOIN_COMPLETE:
        PostMessageA(dialog, WM_JOIN_DONE, 0, 0);
        break;
    case JOIN_FAILED:
        InterlockedExchange(&g_joinFailed, 1);
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        break;
    case JOIN_CANCELLED:
        break;
    }
    return 0;
}

INT_PTR CALLBACK JoinDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        SetWindowTextU(dialog, FileNamePart(g_joinBase));
        SetDlgItemTextU(dialog, IDOK, g_okText);
        SetDlgItemTextU(dialog, IDCANCEL, g_cancelText);
        SetStatus(dialog, g_copyingText);
        EnableOk(dialog, FALSE);
        g_joinThread = CreateThread(NULL, 0, JoinThreadProc, dialog, 0, NULL);
        if (!g_joinThread) {
            ShowFixedError(dialog, kUnknownJoinError, MB_ICONERROR);
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        }
        return TRUE;
    case WM_JOIN_ASK_DISK:
        ShowDiskRequest(dialog, static_cast<unsigned>(wParam));
        return TRUE;
    case WM_JOIN_COPYING:
        SetStatus(dialog, g_copyingText);
        EnableOk(dialog, FALSE);
        return TRUE;
    case WM_JOIN_DONE:
        if (g_joinThread)
            WaitForThreadEnd(g_joinThread);
        PostQuitMessage(0);
        return TRUE;
    case WM_COMMAND:
        // OK only acknowledges the request: the thread notices the disk by itself.
        if (LOWORD(wParam) == IDOK) {
            EnableOk(dialog, FALSE);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            StopJoining(dialog);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        PostQuitMessage(0);
        return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(dialog, &paint);
        EndPaint(dialog, &paint);
        return TRUE;
    }
    }
    return FALSE;
}

int JoinSplitParts(HINSTANCE instance, const char* target, const char* base, int mode)
{
    if (strlen(target) >= MAX_PATH || strlen(base) >= MAX_PATH) {
        ShowFixedError(NULL, kUnknownJoinError, MB_ICONERROR);
        return 0;
    }
    g_joinMode = mode;
    strcpy(g_joinTarget, target);
    strcpy(g_joinBase, base);
    g_joinCancelled = 0;
    g_joinFailed = 0;
    g_joinThread = NULL;
    // A silent run joins on this thread, without the dialog.
    if (g_silentRun) {
        if (JoinReportingErrors(NULL) == JOIN_COMPLETE)
            return 1;
        DeleteFileU(g_joinTarget);
        return 0;
    }
    LoadStringU(instance, IDS_JOIN_COPYING, g_copyingText, sizeof g_copyingText);
    LoadStringU(instance, IDS_JOIN_INSERT_DISK, g_insertDiskText, sizeof g_insertDiskText);
    LoadStringU(instance, IDS_JOIN_OK, g_okText, sizeof g_okText);
    LoadStringU(instance, IDS_JOIN_CANCEL, g_cancelText, sizeof g_cancelText);

    // Without its dialog nothing would ever end the loop below.
    if (DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_DISK), NULL, JoinDialogProc, 0) == -1) {
        ShowFixedError(NULL, kUnknownJoinError, MB_ICONERROR);
        return 0;
    }
    MSG message;
    while (GetMessageW(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (g_joinThread) {
        CloseHandle(g_joinThread);
        g_joinThread = NULL;
    }
    if (g_joinCancelled && !g_joinFailed)
        g_runOutcome = ERROR_INSTALL_USEREXIT;
    return g_joinCancelled == 0 ? 1 : 0;
}
