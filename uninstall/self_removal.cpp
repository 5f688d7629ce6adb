#include "uninstall/self_removal.h"

#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include "common/folder_security.h"
#include "common/path_helpers.h"
#include "common/path_walk.h"
#include "common/run_log.h"
#include "common/wide_calls.h"
#include "common/win_owners.h"
#include "project/multibyte.h"
#include "uninstall/self_removal_batch.h"

// Pauses of about a second before the batch gives up on a program file that stays in use.
// The tests of the give-up build a copy of this file with fewer.
#ifndef SELF_REMOVAL_TRIES
#define SELF_REMOVAL_TRIES 60
#endif

namespace {

// The fixed lines; each path's word comes on top.
const size_t kBatchTextSize = 1024;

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
    if (attempts == 0 || !GetTempFileNameU(folder, "DUS", 0, reserved))
        return INVALID_HANDLE_VALUE;
    strcpy(batchPath, reserved);
    char* extension = const_cast<char*>(FindLastChar(FileNamePart(batchPath), '.'));
    HANDLE batch = INVALID_HANDLE_VALUE;
    if (extension && strlen(extension) == 4) {
        strcpy(extension, ".bat");
        batch = CreateFileU(batchPath, GENERIC_WRITE, 0, NULL, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, NULL);
        if (batch == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS)
            batch = CreateUniqueBatch(folder, batchPath, attempts - 1);
    }
    DeleteFileU(reserved);
    return batch;
}

// A path as the batch names it (see self_removal_batch.h): in double quotes, "%" doubled, at most
// twice its length and the quotes.
const size_t kWordSize = 2 * MAX_PATH + 4;

// The batch word for path: written in the OEM code page when that code page can write it
// exactly, else passed in the environment variable name.
bool PathWord(const char* path, const char* name, char* word)
{
    WCHAR wide[MAX_PATH];
    char oem[2 * MAX_PATH];
    BOOL lossy = FALSE;
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, MAX_PATH) &&
        WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide, -1, oem, sizeof oem, NULL, &lossy) && !lossy)
        return BatchPathWord(oem, word, kWordSize);
    return SetEnvironmentVariableU(name, path) && BatchVariableWord(name, word, kWordSize);
}

// Where the batch goes: for a run with administrator rights, the Windows folder's Temp, in which
// users may create files but change, rename or delete none of anyone else's (the temporary
// folder is the user's own: there the user could rewrite the batch that the administrator's
// interpreter runs); otherwise the temporary folder. False when there is no such folder.
bool GetBatchFolder(char* folder)
{
    if (!IsRunElevated()) {
        const DWORD length = GetTempPathU(MAX_PATH, folder);
        return length != 0 && length < MAX_PATH;
    }
    return GetAdministratorsTempFolder(folder);
}

// Moves the running program's file aside under a fresh name in its own folder (Windows lets a
// running program's file be renamed, not deleted), so that the batch deletes that name: a later
// installation may write a new file under the program's own name before the batch gets to run,
// and that file must stay. programPath becomes the new name; it stays as it was when the move
// fails, and for a read-only file, which the batch cannot delete and which stays under its name.
void SetProgramFileAside(char* programPath)
{
    const DWORD attributes = GetFileAttributesU(programPath);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY))
        return;
    char folder[MAX_PATH];
    strcpy(folder, programPath);
    char* lastBackslash = const_cast<char*>(FindLastChar(folder, '\\'));
    if (!lastBackslash)
        return;
    lastBackslash[1] = '\0';
    char aside[MAX_PATH];
    if (!GetTempFileNameU(folder, "UNR", 0, aside))
        return;
    if (MoveFileExU(programPath, aside, MOVEFILE_REPLACE_EXISTING))
        strcpy(programPath, aside);
    else
        DeleteFileU(aside);
}

// Writes the batch for the running program into a new file in the batch folder; false (and no
// file) when that fails, since a partial batch could delete what it never named.
bool WriteBatch(char* batchPath, const char* systemFolder)
{
    char programPath[MAX_PATH];
    DWORD length = GetModuleFileNameU(NULL, programPath, MAX_PATH);
    char tempFolder[MAX_PATH];
    if (length == 0 || length >= MAX_PATH || !GetBatchFolder(tempFolder))
        return false;
    SetProgramFileAside(programPath);
    char folder[MAX_PATH];
    strcpy(folder, programPath);
    char* lastBackslash = const_cast<char*>(FindLastChar(folder, '\\'));
    if (lastBackslash)
        *lastBackslash = '\0';
    char ping[MAX_PATH];
    wsprintfA(ping, "%s\\ping.exe", systemFolder);

    FileHandle batch(CreateUniqueBatch(tempFolder, batchPath, 4));
    if (!batch.IsOpen())
        return false;
    // On the heap, as words take a page: the program, its folder, ping, the batch, then the
    // folders after the program's in the list's own layout.
    size_t afterCount = 0;
    for (const char* after = g_foldersAfterSelf; after && *after; after += strlen(after) + 1)
        ++afterCount;
    HeapString words(static_cast<char*>(malloc((afterCount + 4) * kWordSize + 1)));
    if (!words.Get()) {
        batch.Reset();
        DeleteFileU(batchPath);
        return false;
    }
    char* const programWord = words.Get();
    char* const folderWord = programWord + kWordSize;
    char* const pingWord = folderWord + kWordSize;
    char* const batchWord = pingWord + kWordSize;
    bool complete = PathWord(programPath, "SETUP_SELF", programWord) &&
                    PathWord(folder, "SETUP_SELF_FOLDER", folderWord) && PathWord(ping, "SETUP_PING", pingWord) &&
                    PathWord(batchPath, "SETUP_BATCH", batchWord);
    char* const afterWords = batchWord + kWordSize;
    char* word = afterWords;
    unsigned int number = 0;
    for (const char* after = g_foldersAfterSelf; complete && after && *after; after += strlen(after) + 1) {
        char name[32];
        wsprintfA(name, "SETUP_AFTER%u", ++number);
        complete = PathWord(after, name, word);
        if (complete)
            word += strlen(word) + 1;
    }
    *word = '\0';
    const size_t textSize = kBatchTextSize + (afterCount + 4) * kWordSize;
    HeapString text(static_cast<char*>(malloc(textSize)));
    complete = complete && text.Get() &&
               FormatSelfRemovalBatch(text.Get(), textSize, programWord, folderWord, pingWord, batchWord,
                                      SELF_REMOVAL_TRIES, afterWords);
    if (complete) {
        const DWORD textLength = static_cast<DWORD>(strlen(text.Get()));
        DWORD written = 0;
        complete = WriteFile(batch.Get(), text.Get(), textLength, &written, NULL) &&
                   written == textLength;
    }
    batch.Reset();
    if (!complete)
        DeleteFileU(batchPath);
    return complete;
}

// The batch deletes by path once this program has ended and holds nothing open any more: an
// elevated run's only where users without administrator rights can neither change nor replace a
// folder on the way (so also not the folders after its own, which lie above it). Apart from
// RemoveSelf, whose frame holds the batch's paths.
__attribute__((noinline)) bool MayRemoveByPath()
{
    if (!IsRunElevated())
        return true;
    char program[MAX_PATH];
    char folder[MAX_PATH];
    char part[MAX_PATH];
    const DWORD length = GetModuleFileNameU(NULL, program, MAX_PATH);
    if (length && length < MAX_PATH && GetFolderOfPath(program, folder) && WalkForRemovingSelf(folder, part) == WALK_CLEAR)
        return true;
    LogRunEvent("Not removed, as users without administrator rights could change or replace its folder: ", program);
    return false;
}

}  // namespace

void RemoveSelf()
{
    if (!MayRemoveByPath())
        return;
    // The interpreter and its tools come from the system folder, never from a search, and the
    // batch runs there, in a folder it never removes.
    char systemFolder[MAX_PATH];
    char interpreter[MAX_PATH];
    // Room for "\\ping.exe" too.
    const UINT systemLength = GetSystemDirectoryU(systemFolder, MAX_PATH);
    if (systemLength == 0 || systemLength + 10 >= MAX_PATH)
        return;
    wsprintfA(interpreter, "%s\\cmd.exe", systemFolder);
    char batchPath[MAX_PATH];
    if (!WriteBatch(batchPath, systemFolder))
        return;

    // /D: no AutoRun commands from the registry; /V:OFF: a "!" in a path stays a "!".
    char commandLine[MAX_PATH + 32];
    wsprintfA(commandLine, "cmd.exe /D /V:OFF /C \"\"%s\"\"", batchPath);
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION batch;
    if (!CreateProcessU(interpreter, commandLine, NULL, NULL, FALSE, CREATE_SUSPENDED | IDLE_PRIORITY_CLASS,
                        NULL, systemFolder, &startup, &batch)) {
        DeleteFileU(batchPath);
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
