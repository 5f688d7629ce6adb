#include "uninstall/self_removal.h"

#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include "common/win_owners.h"
#include "project/multibyte.h"
#include "uninstall/self_removal_batch.h"

// Pauses of about a second before the batch gives up on a program file that stays in use.
// The tests of the give-up build a copy of this file with fewer.
#ifndef SELF_REMOVAL_TRIES
#define SELF_REMOVAL_TRIES 60
#endif

namespace {

// Four paths with every "%" doubled and the fixed lines.
const size_t kBatchTextSize = 4096;

// The folders for RemoveFolderAfterSelf, each NUL-terminated, an empty one after the last; kept
// until the program ends.
char* g_foldersAfterSelf;
size_t g_foldersAfterSelfLength;

// Creates a new batch file in folder under a name that no other file has: the name of a fresh
// temporary file ("DUS" prefix) with ".bat" for its extension. The temporary file reserves the
// name until the batch exists, so a retry after a taken ".bat" name draws a different one;
// another self-removal's batch is never replaced while it runs.
HANDLE CreateUniqueBatch(const char* folder, char* batchPath, int attempts)
{
    char reserved[MAX_PATH];
    if (attempts == 0 || !GetTempFileNameA(folder, "DUS", 0, reserved))
        return INVALID_HANDLE_VALUE;
    strcpy(batchPath, reserved);
    char* extension = const_cast<char*>(FindLastChar(FileNamePart(batchPath), '.'));
    HANDLE batch = INVALID_HANDLE_VALUE;
    if (extension && strlen(extension) == 4) {
        strcpy(extension, ".bat");
        batch = CreateFileA(batchPath, GENERIC_WRITE, 0, NULL, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, NULL);
        if (batch == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS)
            batch = CreateUniqueBatch(folder, batchPath, attempts - 1);
    }
    DeleteFileA(reserved);
    return batch;
}

// Writes the batch for the running program into a new file in the temporary folder; false
// (and no file) when that fails, since a partial batch could delete what it never named.
bool WriteBatch(char* batchPath)
{
    char programPath[MAX_PATH];
    DWORD length = GetModuleFileNameA(NULL, programPath, MAX_PATH);
    char tempFolder[MAX_PATH];
    DWORD tempLength = GetTempPathA(MAX_PATH, tempFolder);
    if (length == 0 || length >= MAX_PATH || tempLength == 0 || tempLength >= MAX_PATH)
        return false;

    FileHandle batch(CreateUniqueBatch(tempFolder, batchPath, 4));
    if (!batch.IsOpen())
        return false;
    // A folder's line holds its path at most twice over (percent signs) and ten bytes more; in
    // the list it takes at least two bytes with its NUL.
    const size_t textSize = kBatchTextSize + 8 * g_foldersAfterSelfLength;
    HeapString text(static_cast<char*>(malloc(textSize)));
    bool complete = text.Get() &&
                    FormatSelfRemovalBatch(text.Get(), textSize, programPath, batchPath,
                                           SELF_REMOVAL_TRIES, g_foldersAfterSelf);
    if (complete) {
        const DWORD textLength = static_cast<DWORD>(strlen(text.Get()));
        DWORD written = 0;
        complete = WriteFile(batch.Get(), text.Get(), textLength, &written, NULL) &&
                   written == textLength;
    }
    batch.Reset();
    if (!complete)
        DeleteFileA(batchPath);
    return complete;
}

}  // namespace

void RemoveSelf()
{
    char batchPath[MAX_PATH];
    if (!WriteBatch(batchPath))
        return;

    char commandLine[MAX_PATH + 2];
    wsprintfA(commandLine, "\"%s\"", batchPath);
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION batch;
    // Started from the root of the current drive, so that it holds no folder it must remove.
    if (!CreateProcessA(NULL, commandLine, NULL, NULL, FALSE, CREATE_SUSPENDED | IDLE_PRIORITY_CLASS,
                        NULL, "\\", &startup, &batch)) {
        DeleteFileA(batchPath);
        return;
    }
    // The batch runs only when this program is idle, and this program hurries to its end.
    SetThreadPriority(batch.hThread, THREAD_PRIORITY_IDLE);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
    CloseHandle(batch.hProcess);
    ResumeThread(batch.hThread);
    CloseHandle(batch.hThread);
}

void RemoveFolderAfterSelf(const char* folder)
{
    const size_t length = strlen(folder) + 1;
    char* grown = static_cast<char*>(realloc(g_foldersAfterSelf, g_foldersAfterSelfLength + length + 1));
    if (!grown)
        return;
    memcpy(grown + g_foldersAfterSelfLength, folder, length);
    g_foldersAfterSelfLength += length;
    grown[g_foldersAfterSelfLength] = '\0';
    g_foldersAfterSelf = grown;
}
