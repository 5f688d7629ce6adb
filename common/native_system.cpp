/*
 * Lets this 32-bit process reach a 64-bit product's native System32 and 64-bit registry view on
 * 64-bit Windows. SetNativeTargets stores one process-wide flag, which NativeTargets returns.
 * Callers pass that flag as native to RegistryView, NativeFileSystemScope and IsNativeDll.
 * NativeFileSystemScope turns redirection off only for paths in the system folder, and IsNativeDll
 * and RunNativeRegsvr32 close it inside a block so that later calls see the redirected view again.
 */
#include "common/native_system.h"

#include <string.h>

#include "common/wide_calls.h"
#include "common/win_owners.h"
#include "project/architecture.h"

namespace {

// Zero-initialized at namespace scope, so it reads false until SetNativeTargets is called.
bool g_nativeTargets;

// Early 32-bit Windows XP lacks the WOW64 calls, and the image imports kernel32 at load. The
// calls' types are noexcept, as Windows' functions are (common/windows_nothrow.h).
template <typename Procedure>
Procedure KernelCall(const char* name)
{
    return reinterpret_cast<Procedure>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name)));
}

// The system folder compared without regard to case; "C:\Windows\System32x" is not in it.
bool InSystemFolder(const char* path)
{
    char folder[MAX_PATH];
    const UINT length = GetSystemDirectoryU(folder, MAX_PATH);
    // Rejects a failed or truncated folder query and any path shorter than the folder, which
    // cannot lie in it.
    if (length == 0 || length >= MAX_PATH || !path || strlen(path) < length)
        return false;
    const char next = path[length];
    // The byte after the prefix must end the path or start a level, so a sibling whose name only
    // begins with the folder's name is not taken as inside.
    if (next != '\0' && next != '\\' && next != '/')
        return false;
    return CompareStringU(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, path, static_cast<int>(length), folder,
                          static_cast<int>(length)) == CSTR_EQUAL;
}

}  // namespace

bool IsWindows64Bit()
{
    typedef BOOL(WINAPI * IsWow64ProcessCall)(HANDLE, PBOOL) noexcept;
    IsWow64ProcessCall isWow64 = KernelCall<IsWow64ProcessCall>("IsWow64Process");
    BOOL wow64 = FALSE;
    // False when kernel32 lacks IsWow64Process, when the call fails, or when the process is not
    // under WOW64.
    return isWow64 && isWow64(GetCurrentProcess(), &wow64) && wow64;
}

void SetNativeTargets(bool native)
{
    g_nativeTargets = native;
}

bool NativeTargets()
{
    return g_nativeTargets;
}

REGSAM RegistryView(bool native)
{
    return native ? KEY_WOW64_64KEY : 0;
}

NativeFileSystemScope::NativeFileSystemScope(bool native, const char* path) : m_previous(nullptr), m_off(false)
{
    typedef BOOL(WINAPI * DisableCall)(PVOID*) noexcept;
    if (!native || !InSystemFolder(path))
        return;
    DisableCall disable = KernelCall<DisableCall>("Wow64DisableWow64FsRedirection");
    // m_previous takes the state that revert hands back, and m_off lets the destructor revert only
    // what this scope turned off.
    m_off = disable && disable(&m_previous);
}

NativeFileSystemScope::~NativeFileSystemScope()
{
    typedef BOOL(WINAPI * RevertCall)(PVOID) noexcept;
    if (m_off)
        KernelCall<RevertCall>("Wow64RevertWow64FsRedirection")(m_previous);
}

bool IsNativeDll(bool native, const char* path)
{
    if (!native)
        return false;
    unsigned char header[kPeHeaderBytes];
    DWORD read = 0;
    {
        // Native is passed as true because the flag was checked above; outside the system folder
        // the scope still does nothing.
        NativeFileSystemScope scope(true, path);
        FileHandle file(CreateFileU(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!file.IsOpen() || !ReadFile(file.Get(), header, sizeof header, &read, nullptr))
            return false;
    }
    // read may be less than kPeHeaderBytes, so ReadPeMachine is given the count actually read.
    return ReadPeMachine(header, read) == PE_64BIT;
}

bool RunNativeRegsvr32(const char* path, bool unregister)
{
    char folder[MAX_PATH];
    char program[MAX_PATH];
    char commandLine[2 * MAX_PATH + 32];
    const UINT length = GetSystemDirectoryU(folder, MAX_PATH);
    // A folder under MAX_PATH-14 leaves room for "\regsvr32.exe" and its terminator, and a path
    // under MAX_PATH keeps the quoted command within its buffer.
    if (length == 0 || length >= MAX_PATH - 14 || strlen(path) >= MAX_PATH)
        return false;
    wsprintfA(program, "%s\\regsvr32.exe", folder);
    wsprintfA(commandLine, "\"%s\" %s/s \"%s\"", program, unregister ? "/u " : "", path);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    BOOL created;
    {
        // Only the start needs the native System32; the 64-bit program loads its DLLs itself.
        NativeFileSystemScope scope(true, program);
        created = CreateProcessU(program, commandLine, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, folder,
                                 &startup, &started);
    }
    if (!created)
        return false;
    ObjectHandle process(started.hProcess);
    ObjectHandle thread(started.hThread);
    DWORD exitCode = 1;
    // True only when the wait returns WAIT_OBJECT_0, the exit code can be read, and that code is
    // 0.
    return WaitForSingleObject(process.Get(), INFINITE) == WAIT_OBJECT_0 &&
           GetExitCodeProcess(process.Get(), &exitCode) && exitCode == 0;
}
