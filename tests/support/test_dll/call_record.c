/*
 * Shared code built into each test DLL: DllMain notes the DLL's handle, AppendCallRecord appends
 * one line per export call to the record file, and ExportResult picks the export's result from the
 * environment.
 */
#include "call_record.h"

static HMODULE g_module;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH)
        g_module = instance;
    return TRUE;
}

HMODULE ThisModule(void)
{
    return g_module;
}

static void AppendModulePath(char* line, int size, HMODULE module)
{
    int length = lstrlenA(line);
    /* Adds nothing unless the buffer can take '|' and a full MAX_PATH path; GetModuleFileNameA
       gets the room that is left. */
    if (size - length < MAX_PATH + 2)
        return;
    line[length++] = '|';
    GetModuleFileNameA(module, line + length, size - length);
}

void AppendCallRecord(const char* exportName, HMODULE module, HMODULE sibling)
{
    char recordPath[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("TEST_DLL_CALLS", recordPath, sizeof recordPath);
    /* Zero means unset; a length at or above the buffer size means the path did not fit. */
    if (length == 0 || length >= sizeof recordPath)
        return;

    /* Room for a name of up to 63 characters, two paths each led by '|', and the line feed. */
    char line[3 * MAX_PATH + 64];
    lstrcpynA(line, exportName, 64);
    AppendModulePath(line, sizeof line, module);
    if (sibling)
        AppendModulePath(line, sizeof line, sibling);
    lstrcatA(line, "\n");

    /* Several processes may record into the same file; appends from each land whole. */
    HANDLE file = CreateFileA(recordPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written;
    WriteFile(file, line, lstrlenA(line), &written, NULL);
    CloseHandle(file);
}

HRESULT ExportResult(const char* exportName)
{
    char failing[64];
    DWORD length = GetEnvironmentVariableA("TEST_DLL_FAIL", failing, sizeof failing);
    /* An export name of 64 characters or more never matches, so that export returns S_OK. */
    if (length == 0 || length >= sizeof failing || lstrcmpA(failing, exportName) != 0)
        return S_OK;
    /* S_FALSE counts as success for some callers and as failure for others. */
    return GetEnvironmentVariableA("TEST_DLL_FAIL_WITH_S_FALSE", failing, sizeof failing) ? S_FALSE : E_FAIL;
}
