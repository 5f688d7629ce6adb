/*
 * Gives the rest of the program UTF-8 versions of the Windows calls it uses. Text arguments go to
 * UTF-16 through WideText temporaries that live until the wide call returns. Outputs are read into
 * a zeroed WideBuffer and converted back into the caller's buffer, whose size counts UTF-8 bytes.
 * Registry string data is the one case where data, not only names, is converted: CountedToWide and
 * CountedToUtf8 keep the inner NULs of multi-string values piece by piece. Several wrappers mirror
 * the A functions' rules for lengths and too-small buffers.
 */
#include "common/wide_calls.h"

#include "common/unicode_text.h"
#include "common/win_owners.h"

#include <stdlib.h>
#include <string.h>

// Units reinterprets wchar_t text as char16_t, which this size check allows.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");

namespace {

const char16_t* Units(const wchar_t* text)
{
    return reinterpret_cast<const char16_t*>(text);
}

// The longest name or path a wrapper hands back: Windows' long paths.
const DWORD kWideBuffer = 32768;

// A zeroed wide buffer for a function's output, with room for its NUL, freed on every path.
class WideBuffer : public HeapPtr<wchar_t> {
public:
    // calloc zeroes the buffer, so a call that writes nothing still leaves an empty, terminated
    // string. The extra element holds a NUL after count characters.
    explicit WideBuffer(size_t count) : HeapPtr(static_cast<wchar_t*>(calloc(count + 1, sizeof(wchar_t)))) {}
};

// Hands a wide result back as UTF-8 the way the A functions do: the length without the NUL when
// it fit, else the size needed with the NUL.
DWORD GiveBack(DWORD wideLength, const wchar_t* wide, char* out, DWORD size)
{
    // A length of 0 is the wide call's failure and passes through as 0.
    if (wideLength == 0 || wide == nullptr)
        return 0;
    const size_t needed = Utf16ToUtf8(Units(wide), out, size);
    // A 10-character path returns 10 into a 64-byte buffer, and 11 (the bytes needed with the NUL)
    // into a 5-byte buffer.
    return needed <= size ? static_cast<DWORD>(needed - 1) : static_cast<DWORD>(needed);
}

bool IsStringType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// size bytes of UTF-8 (NULs inside, as in REG_MULTI_SZ) as UTF-16 in a new buffer with a NUL
// after them; *units receives the count including every NUL given.
wchar_t* CountedToWide(const BYTE* data, DWORD size, DWORD* units)
{
    // The NUL after the copy ends the last piece even when the caller's data lacks one.
    char* copy = static_cast<char*>(malloc(size + 1));
    if (copy == nullptr)
        return nullptr;
    memcpy(copy, data, size);
    copy[size] = '\0';
    wchar_t* wide = static_cast<wchar_t*>(malloc((size + 1) * sizeof(wchar_t)));
    DWORD used = 0;
    for (DWORD at = 0; wide != nullptr && at < size;) {
        // at steps past each piece and its NUL. For "ab\0c\0" with size 5, used becomes 3 and then
        // 5, which counts both NULs.
        const size_t length = strlen(copy + at);
        used += static_cast<DWORD>(Utf8ToUtf16(copy + at, reinterpret_cast<char16_t*>(wide + used), size + 1 - used));
        at += static_cast<DWORD>(length) + 1;
    }
    if (wide != nullptr)
        wide[used] = L'\0';
    free(copy);
    *units = used;
    return wide;
}

// units of UTF-16 (NULs inside; the last piece may lack its own) as UTF-8 into out when all of
// it fits; the bytes needed.
DWORD CountedToUtf8(const wchar_t* wide, DWORD units, BYTE* out, DWORD size)
{
    // The copy is one zeroed unit longer, so wcslen stops at the end even when the last piece has
    // no NUL of its own.
    WideBuffer copy(units);
    if (copy.Get() == nullptr)
        return 0;
    memcpy(copy.Get(), wide, units * sizeof(wchar_t));
    DWORD needed = 0;
    for (DWORD at = 0; at < units;) {
        const wchar_t* piece = copy.Get() + at;
        const size_t length = wcslen(piece);
        const size_t withNul = Utf16ToUtf8(Units(piece), nullptr, 0);
        // Each piece that ends before units keeps its NUL as a byte. A last piece that reaches
        // units had no NUL in the data, so none is added.
        const size_t bytes = at + length < units ? withNul : withNul - 1;
        char* text = static_cast<char*>(malloc(withNul));
        if (text == nullptr)
            return 0;
        Utf16ToUtf8(Units(piece), text, withNul);
        // A piece that does not fit is not copied but is still counted, so needed ends as the size
        // the caller must give.
        if (out != nullptr && needed + bytes <= size)
            memcpy(out + needed, text, bytes);
        free(text);
        needed += static_cast<DWORD>(bytes);
        at += static_cast<DWORD>(length) + 1;
    }
    return needed;
}

void FoundToUtf8(const WIN32_FIND_DATAW& wide, WIN32_FIND_DATAA* found)
{
    // The A and W structures lay out the fields before cFileName alike, so those fields copy as
    // bytes. The names are converted into the fixed arrays, cut to whole characters when too long.
    memcpy(found, &wide, offsetof(WIN32_FIND_DATAA, cFileName));
    ToUtf8(wide.cFileName, found->cFileName, sizeof found->cFileName);
    ToUtf8(wide.cAlternateFileName, found->cAlternateFileName, sizeof found->cAlternateFileName);
}

}  // namespace

// A null input leaves a null pointer, so an optional argument stays omitted in the wide call.
WideText::WideText(const char* utf8) : m_text(nullptr)
{
    if (utf8 == nullptr)
        return;
    // The text is measured first and then converted into an exact allocation.
    const size_t units = Utf8ToUtf16(utf8, nullptr, 0);
    m_text = static_cast<wchar_t*>(malloc(units * sizeof(wchar_t)));
    if (m_text != nullptr)
        Utf8ToUtf16(utf8, reinterpret_cast<char16_t*>(m_text), units);
}

WideText::~WideText()
{
    free(m_text);
}

bool ToUtf8(const wchar_t* wide, char* out, size_t size)
{
    // The result is true only when the whole text and its NUL fit. Otherwise out holds the whole
    // characters that fit.
    return Utf16ToUtf8(Units(wide), out, size) <= size;
}

char* NewUtf8(const wchar_t* wide)
{
    // A null input gives an allocated empty string; the result is null only when allocation fails.
    if (wide == nullptr)
        wide = L"";
    const size_t size = Utf16ToUtf8(Units(wide), nullptr, 0);
    char* text = static_cast<char*>(malloc(size));
    if (text != nullptr)
        Utf16ToUtf8(Units(wide), text, size);
    return text;
}

char* AnsiToUtf8(const char* ansi, int length)
{
    // With length -1 the count includes the NUL. With an explicit length it does not, and the
    // extra zeroed element of WideBuffer ends the text.
    const int units = MultiByteToWideChar(CP_ACP, 0, ansi, length, nullptr, 0);
    WideBuffer wide(units);
    if (wide.Get() == nullptr)
        return nullptr;
    MultiByteToWideChar(CP_ACP, 0, ansi, length, wide.Get(), units);
    return NewUtf8(wide.Get());
}

HANDLE CreateFileU(const char* path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile)
{
    // The WideText temporary lives to the end of the full expression, so its pointer stays valid
    // during the call.
    return CreateFileW(WideText(path).Get(), access, share, security, disposition, flags, templateFile);
}

BOOL DeleteFileU(const char* path)
{
    return DeleteFileW(WideText(path).Get());
}

DWORD GetFileAttributesU(const char* path)
{
    return GetFileAttributesW(WideText(path).Get());
}

BOOL SetFileAttributesU(const char* path, DWORD attributes)
{
    return SetFileAttributesW(WideText(path).Get(), attributes);
}

BOOL CreateDirectoryU(const char* path, SECURITY_ATTRIBUTES* security)
{
    return CreateDirectoryW(WideText(path).Get(), security);
}

BOOL RemoveDirectoryU(const char* path)
{
    return RemoveDirectoryW(WideText(path).Get());
}

BOOL MoveFileExU(const char* from, const char* to, DWORD flags)
{
    return MoveFileExW(WideText(from).Get(), WideText(to).Get(), flags);
}

BOOL CopyFileU(const char* from, const char* to, BOOL failIfExists)
{
    return CopyFileW(WideText(from).Get(), WideText(to).Get(), failIfExists);
}

BOOL GetDiskFreeSpaceExU(const char* path, ULARGE_INTEGER* available, ULARGE_INTEGER* total, ULARGE_INTEGER* free)
{
    return GetDiskFreeSpaceExW(WideText(path).Get(), available, total, free);
}

BOOL GetVolumePathNameU(const char* path, char* volume, DWORD size)
{
    WideBuffer wide(MAX_PATH);
    return wide.Get() != nullptr && GetVolumePathNameW(WideText(path).Get(), wide.Get(), MAX_PATH) &&
           ToUtf8(wide.Get(), volume, size);
}

UINT GetDriveTypeU(const char* root)
{
    return GetDriveTypeW(WideText(root).Get());
}

HANDLE FindFirstFileU(const char* pattern, WIN32_FIND_DATAA* found)
{
    WIN32_FIND_DATAW wide;
    HANDLE search = FindFirstFileW(WideText(pattern).Get(), &wide);
    if (search != INVALID_HANDLE_VALUE)
        FoundToUtf8(wide, found);
    return search;
}

BOOL FindNextFileU(HANDLE search, WIN32_FIND_DATAA* found)
{
    WIN32_FIND_DATAW wide;
    if (!FindNextFileW(search, &wide))
        return FALSE;
    FoundToUtf8(wide, found);
    return TRUE;
}

DWORD GetTempPathU(DWORD size, char* path)
{
    WideBuffer wide(MAX_PATH);
    if (wide.Get() == nullptr)
        return 0;
    // GetTempPathW is given MAX_PATH + 1 units, the whole buffer including its extra element.
    return GiveBack(GetTempPathW(MAX_PATH + 1, wide.Get()), wide.Get(), path, size);
}

UINT GetTempFileNameU(const char* folder, const char* prefix, UINT unique, char* path)
{
    WideBuffer wide(MAX_PATH);
    if (wide.Get() == nullptr)
        return 0;
    // With unique 0 the wide call creates the file, so a name that cannot be handed back is
    // deleted again. With a nonzero unique, nothing is created and nothing is removed.
    const UINT result = GetTempFileNameW(WideText(folder).Get(), WideText(prefix).Get(), unique, wide.Get());
    if (result != 0 && !ToUtf8(wide.Get(), path, MAX_PATH)) {
        // A name that the caller's buffer cannot hold is no name to use.
        if (unique == 0)
            DeleteFileW(wide.Get());
        return 0;
    }
    return result;
}

UINT GetSystemDirectoryU(char* path, UINT size)
{
    WideBuffer wide(MAX_PATH);
    if (wide.Get() == nullptr)
        return 0;
    return GiveBack(GetSystemDirectoryW(wide.Get(), MAX_PATH), wide.Get(), path, size);
}

UINT GetWindowsDirectoryU(char* path, UINT size)
{
    WideBuffer wide(MAX_PATH);
    if (wide.Get() == nullptr)
        return 0;
    return GiveBack(GetWindowsDirectoryW(wide.Get(), MAX_PATH), wide.Get(), path, size);
}

UINT GetSystemWow64DirectoryU(char* path, UINT size)
{
    WideBuffer wide(MAX_PATH);
    if (wide.Get() == nullptr)
        return 0;
    return GiveBack(GetSystemWow64DirectoryW(wide.Get(), MAX_PATH), wide.Get(), path, size);
}

DWORD GetModuleFileNameU(HMODULE module, char* path, DWORD size)
{
    WideBuffer wide(kWideBuffer);
    if (wide.Get() == nullptr)
        return 0;
    const DWORD length = GetModuleFileNameW(module, wide.Get(), kWideBuffer);
    // A length equal to the buffer means the path was cut, so the call fails rather than convert
    // part of a path.
    if (length == 0 || length >= kWideBuffer)
        return 0;
    // Like the A function: a path that does not fit is cut and the full size returned.
    const size_t needed = Utf16ToUtf8(Units(wide.Get()), path, size);
    return needed <= size ? static_cast<DWORD>(needed - 1) : size;
}

DWORD GetEnvironmentVariableU(const char* name, char* value, DWORD size)
{
    WideBuffer wide(kWideBuffer);
    if (wide.Get() == nullptr)
        return 0;
    const DWORD length = GetEnvironmentVariableW(WideText(name).Get(), wide.Get(), kWideBuffer);
    // A length of kWideBuffer or more is the size the value would need, and it is reported as 0.
    return length < kWideBuffer ? GiveBack(length, wide.Get(), value, size) : 0;
}

BOOL SetEnvironmentVariableU(const char* name, const char* value)
{
    return SetEnvironmentVariableW(WideText(name).Get(), WideText(value).Get());
}

HMODULE LoadLibraryExU(const char* path, HANDLE reserved, DWORD flags)
{
    return LoadLibraryExW(WideText(path).Get(), reserved, flags);
}

namespace {

// The first length bytes of text (all of it with -1) as UTF-16.
wchar_t* WidePrefix(const char* text, int length)
{
    // length counts bytes, and the copy ends the prefix with a NUL. A prefix that ends inside a
    // character leaves a cut sequence that becomes U+FFFD.
    const size_t bytes = length < 0 ? strlen(text) : static_cast<size_t>(length);
    char* copy = static_cast<char*>(malloc(bytes + 1));
    if (copy == nullptr)
        return nullptr;
    memcpy(copy, text, bytes);
    copy[bytes] = '\0';
    const size_t units = Utf8ToUtf16(copy, nullptr, 0);
    wchar_t* wide = static_cast<wchar_t*>(malloc(units * sizeof(wchar_t)));
    if (wide != nullptr)
        Utf8ToUtf16(copy, reinterpret_cast<char16_t*>(wide), units);
    free(copy);
    return wide;
}

}  // namespace

int CompareStringU(LCID locale, DWORD flags, const char* a, int aLength, const char* b, int bLength)
{
    wchar_t* wideA = WidePrefix(a, aLength);
    wchar_t* wideB = WidePrefix(b, bLength);
    // CompareStringW itself returns 0 on failure, so an allocation failure reads as a failed
    // comparison.
    const int result = wideA != nullptr && wideB != nullptr ? CompareStringW(locale, flags, wideA, -1, wideB, -1) : 0;
    free(wideA);
    free(wideB);
    return result;
}

DWORD GetPrivateProfileStringU(const char* section, const char* key, const char* fallback, char* value, DWORD size,
                               const char* path)
{
    // The wide buffer holds size units, one per caller byte, and Utf16ToUtf8 then cuts to whole
    // characters within size bytes.
    WideBuffer wide(size);
    if (wide.Get() == nullptr || size == 0)
        return 0;
    GetPrivateProfileStringW(WideText(section).Get(), WideText(key).Get(), WideText(fallback).Get(), wide.Get(), size,
                             WideText(path).Get());
    Utf16ToUtf8(Units(wide.Get()), value, size);
    // The return is the bytes written, which can differ from the wide function's count of units.
    return static_cast<DWORD>(strlen(value));
}

BOOL WritePrivateProfileStringU(const char* section, const char* key, const char* value, const char* path)
{
    return WritePrivateProfileStringW(WideText(section).Get(), WideText(key).Get(), WideText(value).Get(),
                                      WideText(path).Get());
}

LONG RegOpenKeyExU(HKEY root, const char* path, DWORD options, REGSAM access, HKEY* key)
{
    return RegOpenKeyExW(root, WideText(path).Get(), options, access, key);
}

LONG RegCreateKeyExU(HKEY root, const char* path, DWORD reserved, char* keyClass, DWORD options, REGSAM access,
                     SECURITY_ATTRIBUTES* security, HKEY* key, DWORD* disposition)
{
    return RegCreateKeyExW(root, WideText(path).Get(), reserved, WideText(keyClass).Get(), options, access, security,
                           key, disposition);
}

LONG RegSetValueExU(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data, DWORD size)
{
    // Only string types are converted. Other data and a null data pointer pass through unchanged.
    if (!IsStringType(type) || data == nullptr)
        return RegSetValueExW(key, WideText(name).Get(), reserved, type, data, size);
    DWORD units = 0;
    wchar_t* wide = CountedToWide(data, size, &units);
    if (wide == nullptr)
        return ERROR_NOT_ENOUGH_MEMORY;
    const LONG result = RegSetValueExW(key, WideText(name).Get(), reserved, type, reinterpret_cast<const BYTE*>(wide),
                                       units * sizeof(wchar_t));
    free(wide);
    return result;
}

LONG RegQueryValueExU(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size)
{
    const WideText wideName(name);
    DWORD valueType = 0;
    DWORD wideSize = 0;
    // The first query has no buffer and reads only the type and the wide size. A value that is not
    // a string is then read straight into the caller's buffer with the caller's size.
    LONG result = RegQueryValueExW(key, wideName.Get(), reserved, &valueType, nullptr, &wideSize);
    if (type != nullptr)
        *type = valueType;
    if (result != ERROR_SUCCESS || !IsStringType(valueType))
        return result == ERROR_SUCCESS ? RegQueryValueExW(key, wideName.Get(), reserved, nullptr, data, size) : result;
    // The extra zeroed unit ends a stored value that lacks its final NUL.
    WideBuffer wide(wideSize / sizeof(wchar_t) + 1);
    if (wide.Get() == nullptr)
        return ERROR_NOT_ENOUGH_MEMORY;
    result = RegQueryValueExW(key, wideName.Get(), reserved, nullptr, reinterpret_cast<BYTE*>(wide.Get()), &wideSize);
    if (result != ERROR_SUCCESS || size == nullptr)
        return result;
    // With data null the capacity is 0, so only the needed size is reported, and the call returns
    // ERROR_SUCCESS.
    const DWORD needed = CountedToUtf8(wide.Get(), wideSize / sizeof(wchar_t), data, data != nullptr ? *size : 0);
    const bool fits = needed <= *size;
    *size = needed;
    return data == nullptr || fits ? ERROR_SUCCESS : ERROR_MORE_DATA;
}

LONG RegDeleteValueU(HKEY key, const char* name)
{
    return RegDeleteValueW(key, WideText(name).Get());
}

LONG RegDeleteKeyU(HKEY key, const char* name)
{
    return RegDeleteKeyW(key, WideText(name).Get());
}

LONG RegDeleteKeyExU(HKEY key, const char* name, REGSAM view, DWORD reserved)
{
    return RegDeleteKeyExW(key, WideText(name).Get(), view, reserved);
}

LONG RegEnumKeyU(HKEY key, DWORD index, char* name, DWORD size)
{
    wchar_t wide[256];
    // The buffer holds 256 units because Windows limits key names to 255 characters.
    const LONG result = RegEnumKeyW(key, index, wide, 256);
    if (result != ERROR_SUCCESS)
        return result;
    return ToUtf8(wide, name, size) ? ERROR_SUCCESS : ERROR_MORE_DATA;
}

LONG RegEnumValueU(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, DWORD* type, BYTE* data,
                   DWORD* dataSize)
{
    WideBuffer wideName(kWideBuffer);
    if (wideName.Get() == nullptr)
        return ERROR_NOT_ENOUGH_MEMORY;
    DWORD wideNameLength = kWideBuffer;
    DWORD valueType = 0;
    // Only the name is read here. The data is read by RegQueryValueExU below, so string data is
    // converted the same way.
    const LONG result = RegEnumValueW(key, index, wideName.Get(), &wideNameLength, reserved, &valueType, nullptr, nullptr);
    if (type != nullptr)
        *type = valueType;
    if (result != ERROR_SUCCESS)
        return result;
    // *nameSize counts bytes with the NUL on input and without it on success. When the name does
    // not fit, *nameSize is left unchanged.
    const size_t needed = Utf16ToUtf8(Units(wideName.Get()), name, *nameSize);
    if (needed > *nameSize)
        return ERROR_MORE_DATA;
    *nameSize = static_cast<DWORD>(needed - 1);
    if (dataSize == nullptr)
        return ERROR_SUCCESS;
    // The value read again by its name, with the conversion of its data.
    const HKEY same = key;
    DWORD ignored = 0;
    return RegQueryValueExU(same, name, nullptr, &ignored, data, dataSize);
}

BOOL CreateProcessU(const char* application, char* commandLine, SECURITY_ATTRIBUTES* processSecurity,
                    SECURITY_ATTRIBUTES* threadSecurity, BOOL inherit, DWORD flags, void* environment,
                    const char* folder, STARTUPINFOA* startup, PROCESS_INFORMATION* process)
{
    STARTUPINFOW wide;
    // The A and W start-up structures share their layout apart from the string pointers. Those
    // pointers are nulled here, so the caller's desktop and title are not passed on.
    memcpy(&wide, startup, sizeof wide);
    wide.cb = sizeof wide;
    wide.lpReserved = nullptr;
    wide.lpDesktop = nullptr;
    wide.lpTitle = nullptr;
    // The command line gets its own named WideText because CreateProcessW takes a writable
    // command-line buffer.
    WideText line(commandLine);
    return CreateProcessW(WideText(application).Get(), line.Get(), processSecurity, threadSecurity, inherit, flags,
                          environment, WideText(folder).Get(), &wide, process);
}

BOOL SHGetPathFromIDListU(LPCITEMIDLIST list, char* path)
{
    wchar_t wide[MAX_PATH];
    // The path is handed back only when it fits in the caller's MAX_PATH bytes.
    return SHGetPathFromIDListW(list, wide) && ToUtf8(wide, path, MAX_PATH);
}

BOOL SetWindowTextU(HWND window, const char* text)
{
    return SetWindowTextW(window, WideText(text).Get());
}

BOOL SetDlgItemTextU(HWND dialog, int item, const char* text)
{
    return SetDlgItemTextW(dialog, item, WideText(text).Get());
}

UINT GetDlgItemTextU(HWND dialog, int item, char* text, int size)
{
    WideBuffer wide(kWideBuffer);
    if (wide.Get() == nullptr || size <= 0)
        return 0;
    GetDlgItemTextW(dialog, item, wide.Get(), kWideBuffer);
    // The text is cut to whole characters within size bytes, and the return is the bytes written
    // without the NUL.
    Utf16ToUtf8(Units(wide.Get()), text, size);
    return static_cast<UINT>(strlen(text));
}

int MessageBoxU(HWND owner, const char* text, const char* caption, UINT style)
{
    return MessageBoxW(owner, WideText(text).Get(), WideText(caption).Get(), style);
}

int LoadStringU(HINSTANCE instance, UINT id, char* text, int size)
{
    wchar_t wide[256];
    // On failure, or when size is 0 or less, the return is 0. A positive size still receives an
    // empty string.
    if (LoadStringW(instance, id, wide, 256) == 0 || size <= 0) {
        if (size > 0)
            text[0] = '\0';
        return 0;
    }
    Utf16ToUtf8(Units(wide), text, size);
    return static_cast<int>(strlen(text));
}
