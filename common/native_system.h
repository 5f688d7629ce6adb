// A 64-bit product on 64-bit Windows. This program is 32-bit: Windows shows it "Program Files
// (x86)", SysWOW64 in place of System32 and the 32-bit registry view unless it asks for the
// native ones. These calls decide when it asks.
#pragma once

#include <windows.h>

// True when this 32-bit process runs on 64-bit Windows (IsWow64Process, where kernel32 has it).
bool IsWindows64Bit();

// On when the run installs a 64-bit product on 64-bit Windows; set once, before the first
// change. The installer's registry lines then use the 64-bit view, and its paths in the system
// folder are the native System32.
void SetNativeTargets(bool native);
bool NativeTargets();

// KEY_WOW64_64KEY for a native record, else 0: added to every open, create and delete of the
// product's registry keys.
REGSAM RegistryView(bool native);

// Turns the file-system redirection of this thread off while it lives, when native is true and
// path is the system folder or lies in it: the calls in its scope reach the native System32.
// Nothing in its scope may load a DLL (ours or the system's): the 64-bit one would be found.
class NativeFileSystemScope {
public:
    NativeFileSystemScope(bool native, const char* path);
    ~NativeFileSystemScope();
    NativeFileSystemScope(const NativeFileSystemScope&) = delete;
    NativeFileSystemScope& operator=(const NativeFileSystemScope&) = delete;

    // True while the redirection is off.
    bool IsOff() const { return m_off; }

private:
    void* m_previous;
    bool m_off;
};

// True when native is on and the file at path is a 64-bit DLL, which this 32-bit process cannot
// load: the native regsvr32 registers it.
bool IsNativeDll(bool native, const char* path);

// Runs the native "regsvr32.exe /s" (with "/u" to unregister) on the DLL and waits for it; true
// when it ends with 0.
bool RunNativeRegsvr32(const char* path, bool unregister);
