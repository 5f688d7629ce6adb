// The program's edge to Windows: every Windows function that takes or returns text is called in
// its wide form through the thin wrappers here, which take and give UTF-8 (the rule is in
// common/unicode_text.h). Each wrapper is named after the function it calls with a U in place
// of its A or W and has the same arguments, so a name outside the system code page (a user
// profile such as C:\Users\Дмитрий on a Western Windows) reaches Windows as it is. Text that a
// wrapper returns into a caller's buffer is cut at a whole character when it does not fit.
#pragma once

#include <windows.h>
#include <shlobj.h>

// A UTF-8 text as UTF-16 for a wide function, owned; a null text stays null.
class WideText {
public:
    explicit WideText(const char* utf8);
    ~WideText();
    WideText(const WideText&) = delete;
    WideText& operator=(const WideText&) = delete;

    const wchar_t* Get() const { return m_text; }
    wchar_t* Get() { return m_text; }

private:
    wchar_t* m_text;
};

// UTF-16 to UTF-8 into size bytes; false when the text did not fit whole.
bool ToUtf8(const wchar_t* wide, char* out, size_t size);
// UTF-16 (a null text as "") to a new UTF-8 string that the caller frees, or null.
char* NewUtf8(const wchar_t* wide);
// Text in the system's ANSI code page, as earlier versions wrote their files, to a new UTF-8
// string that the caller frees, or null; length bytes, or up to the NUL with -1.
char* AnsiToUtf8(const char* ansi, int length);

// Files and folders.
HANDLE CreateFileU(const char* path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
BOOL DeleteFileU(const char* path);
DWORD GetFileAttributesU(const char* path);
BOOL SetFileAttributesU(const char* path, DWORD attributes);
BOOL CreateDirectoryU(const char* path, SECURITY_ATTRIBUTES* security);
BOOL RemoveDirectoryU(const char* path);
BOOL MoveFileExU(const char* from, const char* to, DWORD flags);
BOOL CopyFileU(const char* from, const char* to, BOOL failIfExists);
BOOL GetDiskFreeSpaceExU(const char* path, ULARGE_INTEGER* available, ULARGE_INTEGER* total, ULARGE_INTEGER* free);
BOOL GetVolumePathNameU(const char* path, char* volume, DWORD size);
UINT GetDriveTypeU(const char* root);
// The found name (cFileName, cAlternateFileName) in UTF-8.
HANDLE FindFirstFileU(const char* pattern, WIN32_FIND_DATAA* found);
BOOL FindNextFileU(HANDLE search, WIN32_FIND_DATAA* found);
DWORD GetTempPathU(DWORD size, char* path);
UINT GetTempFileNameU(const char* folder, const char* prefix, UINT unique, char* path);
UINT GetSystemDirectoryU(char* path, UINT size);
UINT GetWindowsDirectoryU(char* path, UINT size);
UINT GetSystemWow64DirectoryU(char* path, UINT size);
DWORD GetModuleFileNameU(HMODULE module, char* path, DWORD size);
DWORD GetEnvironmentVariableU(const char* name, char* value, DWORD size);
BOOL SetEnvironmentVariableU(const char* name, const char* value);
HMODULE LoadLibraryExU(const char* path, HANDLE reserved, DWORD flags);

// Texts compared as the locale compares them; lengths in bytes (-1: up to the NUL).
int CompareStringU(LCID locale, DWORD flags, const char* a, int aLength, const char* b, int bLength);

// INI files: one value (section and key given).
DWORD GetPrivateProfileStringU(const char* section, const char* key, const char* fallback, char* value, DWORD size,
                               const char* path);
BOOL WritePrivateProfileStringU(const char* section, const char* key, const char* value, const char* path);

// The registry. Values of the string types (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) are stored in
// UTF-16 and given in UTF-8, sizes in bytes of UTF-8; other types pass unchanged.
LONG RegOpenKeyExU(HKEY root, const char* path, DWORD options, REGSAM access, HKEY* key);
LONG RegCreateKeyExU(HKEY root, const char* path, DWORD reserved, char* keyClass, DWORD options, REGSAM access,
                     SECURITY_ATTRIBUTES* security, HKEY* key, DWORD* disposition);
LONG RegSetValueExU(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegQueryValueExU(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LONG RegDeleteValueU(HKEY key, const char* name);
LONG RegDeleteKeyU(HKEY key, const char* name);
LONG RegDeleteKeyExU(HKEY key, const char* name, REGSAM view, DWORD reserved);
// The name in UTF-8, at most size bytes with its NUL.
LONG RegEnumKeyU(HKEY key, DWORD index, char* name, DWORD size);
// *nameSize in and out in bytes of UTF-8; the data as RegQueryValueExU gives it.
LONG RegEnumValueU(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, DWORD* type, BYTE* data,
                   DWORD* dataSize);

// Processes and the shell.
BOOL CreateProcessU(const char* application, char* commandLine, SECURITY_ATTRIBUTES* processSecurity,
                    SECURITY_ATTRIBUTES* threadSecurity, BOOL inherit, DWORD flags, void* environment,
                    const char* folder, STARTUPINFOA* startup, PROCESS_INFORMATION* process);
BOOL SHGetPathFromIDListU(LPCITEMIDLIST list, char* path);

// Windows and their texts.
BOOL SetWindowTextU(HWND window, const char* text);
BOOL SetDlgItemTextU(HWND dialog, int item, const char* text);
UINT GetDlgItemTextU(HWND dialog, int item, char* text, int size);
int MessageBoxU(HWND owner, const char* text, const char* caption, UINT style);
int LoadStringU(HINSTANCE instance, UINT id, char* text, int size);
