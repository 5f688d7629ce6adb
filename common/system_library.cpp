#include "common/system_library.h"
#include "common/wide_calls.h"

#include <commctrl.h>
#include <string.h>

namespace {

// The LOAD_LIBRARY_SEARCH_ flags came with SetDefaultDllDirectories: where kernel32 has it,
// LoadLibraryExA takes them.
FARPROC KernelProcedure(const char* name)
{
    return GetProcAddress(GetModuleHandleA("kernel32.dll"), name);
}

bool HasSearchFlags()
{
    return KernelProcedure("SetDefaultDllDirectories") != nullptr;
}

// GetProcAddress's result as the procedure's own type: noexcept, as no exception comes out of
// Windows' functions (common/windows_nothrow.h), which spares the callers' unwind tables.
template <typename Procedure>
Procedure SystemProcedure(const char* dll, const char* name)
{
    HMODULE module = LoadSystemLibrary(dll);
    return module ? reinterpret_cast<Procedure>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)))
                  : nullptr;
}

}  // namespace

void RestrictDllSearchToSystemFolder()
{
    typedef BOOL(WINAPI * SetDefaultDllDirectoriesProcedure)(DWORD) noexcept;
    FARPROC procedure = KernelProcedure("SetDefaultDllDirectories");
    if (procedure)
        reinterpret_cast<SetDefaultDllDirectoriesProcedure>(reinterpret_cast<void (*)()>(procedure))(
            LOAD_LIBRARY_SEARCH_SYSTEM32);
}

bool TurnOnRedirectionTrust()
{
    // ProcessRedirectionTrustPolicy and its EnforceRedirectionTrust flag, from newer SDKs.
    const int redirectionTrustPolicy = 16;
    const DWORD enforce = 1;
    typedef BOOL(WINAPI * SetProcessMitigationPolicyProcedure)(int, const void*, SIZE_T) noexcept;
    FARPROC procedure = KernelProcedure("SetProcessMitigationPolicy");
    return procedure &&
           reinterpret_cast<SetProcessMitigationPolicyProcedure>(reinterpret_cast<void (*)()>(procedure))(
               redirectionTrustPolicy, &enforce, sizeof enforce);
}

HMODULE LoadSystemLibrary(const char* name)
{
    // By name, so that the manifest's side-by-side redirection still applies.
    if (HasSearchFlags())
        return LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Without the flags a plain name would be looked for in the program's folder first.
    char path[MAX_PATH];
    UINT length = GetSystemDirectoryU(path, MAX_PATH);
    if (length == 0 || length + 1 + strlen(name) >= MAX_PATH)
        return nullptr;
    path[length] = '\\';
    strcpy(path + length + 1, name);
    return LoadLibraryExU(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

HMODULE LoadRegisteredLibrary(const char* path)
{
    // The DLL's own folder, then the system folder. Not LOAD_LIBRARY_SEARCH_DEFAULT_DIRS: it
    // takes in the folder the program was started from. Without the flags,
    // LOAD_WITH_ALTERED_SEARCH_PATH makes Windows look in the DLL's folder first.
    DWORD flags = HasSearchFlags() ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32
                                   : LOAD_WITH_ALTERED_SEARCH_PATH;
    return LoadLibraryExU(path, nullptr, flags);
}

DWORD SystemTimeGetTime()
{
    typedef DWORD(WINAPI * TimeGetTimeProcedure)() noexcept;
    // Looked up once; two threads asking at once both find the same procedure.
    static TimeGetTimeProcedure procedure;
    if (!procedure)
        procedure = SystemProcedure<TimeGetTimeProcedure>("winmm.dll", "timeGetTime");
    return procedure ? procedure() : GetTickCount();
}

BOOL InitCommonControlClasses(DWORD classes)
{
    typedef BOOL(WINAPI * InitCommonControlsExProcedure)(const INITCOMMONCONTROLSEX*) noexcept;
    InitCommonControlsExProcedure initCommonControlsEx =
        SystemProcedure<InitCommonControlsExProcedure>("comctl32.dll", "InitCommonControlsEx");
    if (!initCommonControlsEx)
        return FALSE;
    INITCOMMONCONTROLSEX init = {sizeof init, classes};
    return initCommonControlsEx(&init);
}
