// DLLs from the system folder only. The program is often started from a downloads folder
// that may hold files a web page dropped there, so it imports statically only DLLs that Windows
// always takes from the system folder (KnownDLLs: kernel32, user32, gdi32, advapi32, shell32,
// ole32, comdlg32, msvcrt...) and loads any other one through these functions.
#pragma once

#include <windows.h>

// From now on, DLLs loaded by name, by this program or by the shell and COM on its behalf,
// come from the system folder only; does nothing where Windows lacks the call (before
// Windows 8 without update KB2533623). The entry point calls it first thing.
void RestrictDllSearchToSystemFolder();

// Asks Windows not to follow junctions and links that a non-administrator made (redirection
// trust, Windows 10 2004 and later); true when it was turned on, false where the system lacks it.
bool TurnOnRedirectionTrust();

// A function of ntdll, which every process has loaded, as its own type (declare the type
// noexcept: no exception comes out of Windows' code); null where this Windows lacks it.
template <typename Procedure>
Procedure NtdllProcedure(const char* name)
{
    return reinterpret_cast<Procedure>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("ntdll.dll"), name)));
}

// Loads a DLL by file name from the system folder (or, for a DLL the program's manifest
// redirects, such as comctl32 version 6, from the side-by-side store); null when it cannot.
HMODULE LoadSystemLibrary(const char* name);

// Loads a DLL that the installation registers or unregisters, by its full path: its own
// dependencies are found in its folder and then in the system folder, never in the folder the
// program was started from.
HMODULE LoadRegisteredLibrary(const char* path);

// winmm's timeGetTime; GetTickCount's count where winmm cannot be loaded.
DWORD SystemTimeGetTime();

// comctl32's InitCommonControlsEx for the given ICC_ classes; FALSE where comctl32 cannot be
// loaded.
BOOL InitCommonControlClasses(DWORD classes);
