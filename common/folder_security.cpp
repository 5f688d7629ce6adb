/*
 * Creates, reads and judges the security of folders that an elevated run makes or relies on.
 * IsRunElevated caches the token's elevation in an unguarded static, and ProtectsInstalledFolders,
 * ElevatedAccount and PrivateTempFolder::Create all decide from it. Descriptors written as SDDL
 * are converted into LocalMemory and freed after the one call that uses them. Descriptors read
 * back are returned as malloc'd SDDL strings. PrivateTempFolder reserves a name with a temporary
 * file, then creates and opens the folder in one NtCreateFile call and keeps that handle until it
 * is destroyed.
 */
#include "common/folder_security.h"

#include <sddl.h>
#include <winternl.h>
#include <string.h>

#include "common/system_library.h"
#include "common/test_hooks.h"
#include "common/trust_rules.h"
#include "common/wide_calls.h"
#include "common/win_owners.h"

namespace {

// A descriptor from LocalAlloc.
class LocalMemory {
public:
    LocalMemory() : m_memory(nullptr) {}
    ~LocalMemory() { LocalFree(m_memory); }
    LocalMemory(const LocalMemory&) = delete;
    LocalMemory& operator=(const LocalMemory&) = delete;

    void* Get() const { return m_memory; }
    // Hands out the address of the held pointer, so an API that allocates with LocalAlloc writes
    // its result straight into it and the destructor frees it.
    template <typename T>
    T* Receive()
    {
        return reinterpret_cast<T*>(&m_memory);
    }

private:
    void* m_memory;
};

// The folder created and opened in one step, with the access list of the descriptor, sharing
// no deletion: between a CreateDirectoryW and an open by name, the user could rename the new
// folder (the temporary folder is theirs) and put one of their own under its name.
HANDLE CreateAndHoldFolder(const char* path, PSECURITY_DESCRIPTOR descriptor)
{
    typedef NTSTATUS(NTAPI * NtCreateFileProcedure)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                                    PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG) noexcept;
    const NtCreateFileProcedure createFile = NtdllProcedure<NtCreateFileProcedure>("NtCreateFile");
    WCHAR name[MAX_PATH + 4] = L"\\??\\";
    const int length = MultiByteToWideChar(CP_UTF8, 0, path, -1, name + 4, MAX_PATH);
    if (!createFile || length == 0)
        return INVALID_HANDLE_VALUE;
    UNICODE_STRING text;
    text.Buffer = name;
    // Length is in bytes, without the NUL: four prefix characters plus length-1 converted ones.
    // For "C:\T" length is 5, giving 8 characters, 16 bytes.
    text.Length = static_cast<USHORT>((length + 3) * sizeof(WCHAR));
    text.MaximumLength = static_cast<USHORT>(text.Length + sizeof(WCHAR));
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, nullptr, descriptor);
    IO_STATUS_BLOCK status;
    HANDLE folder;
    // FILE_CREATE fails when anything of that name exists, so a planted folder is never opened.
    // The descriptor is applied at creation, and leaving out FILE_SHARE_DELETE blocks renaming or
    // deleting while the handle lives.
    const NTSTATUS result = createFile(
        &folder, FILE_LIST_DIRECTORY | SYNCHRONIZE, &attributes, &status, nullptr, FILE_ATTRIBUTE_DIRECTORY,
        FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_CREATE, FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, nullptr,
        0);
    return result >= 0 ? folder : INVALID_HANDLE_VALUE;
}

bool TokenIsElevated()
{
    if (TestHookIsOn(kAsInvokerHook))
        return false;
    HANDLE token = NULL;
    // A token that cannot be opened is taken as elevated, the same answer as a failed query.
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return true;
    ObjectHandle owner(token);
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    // Before Windows Vista there is no elevation to ask for: the run has what it will ever have.
    if (!GetTokenInformation(owner.Get(), TokenElevation, &elevation, sizeof elevation, &size))
        return true;
    return elevation.TokenIsElevated != 0;
}

}  // namespace

bool IsRunElevated()
{
    // Asked first on the main thread, before any worker starts.
    static int elevated = -1;
    // -1 means not yet asked; afterwards 1 or 0 is kept for the process's life.
    if (elevated < 0)
        elevated = TokenIsElevated() ? 1 : 0;
    return elevated != 0;
}

namespace {

// Zero-initialized, so until SetPerUserInstallation is called an elevated run protects installed
// folders.
bool g_perUserInstallation;

}  // namespace

bool ProtectsInstalledFolders()
{
    return IsRunElevated() && !g_perUserInstallation;
}

void SetPerUserInstallation(bool perUser)
{
    g_perUserInstallation = perUser;
}

BOOL CreateFolderWithAccess(const char* path, const char* sddl)
{
    LocalMemory descriptor;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1,
                                                              descriptor.Receive<PSECURITY_DESCRIPTOR>(), nullptr))
        return FALSE;
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor.Get(), FALSE};
    return CreateDirectoryU(path, &attributes);
}

char* ReadHandleAccessText(HANDLE handle)
{
    const SECURITY_INFORMATION parts = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD size = 0;
    // This first call only reports the size needed; a zero size leaves the buffer null and the
    // result null.
    GetKernelObjectSecurity(handle, parts, nullptr, 0, &size);
    HeapBuffer descriptor(static_cast<unsigned char*>(size ? malloc(size) : nullptr));
    if (!descriptor.Get() || !GetKernelObjectSecurity(handle, parts, descriptor.Get(), size, &size))
        return nullptr;
    LocalMemory text;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor.Get(), SDDL_REVISION_1, parts,
                                                              text.Receive<char*>(), nullptr))
        return nullptr;
    // The SDDL text is LocalAlloc memory freed by text's destructor, so it is copied into a malloc
    // string the caller releases with free.
    return _strdup(static_cast<const char*>(text.Get()));
}

char* ReadAccessText(const char* path)
{
    // READ_CONTROL is enough for owner and access list. Backup semantics let a folder be opened,
    // and the reparse-point flag opens a link itself.
    FileHandle handle(CreateFileU(path, READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return handle.IsOpen() ? ReadHandleAccessText(handle.Get()) : nullptr;
}

bool OnlyAdministratorsCanChangeFolder(const char* path)
{
    HeapString text(ReadAccessText(path));
    // A path whose access list cannot be read counts as unprotected.
    return text.Get() && OnlyAdministratorsCanChange(text.Get(), ElevatedAccount());
}

const char* ElevatedAccount()
{
    // Asked once; only one thread at a time walks paths.
    static char* account;
    static bool asked;
    // Without rights this returns null each time without setting asked; once asked, a failed read
    // is not retried.
    if (asked || !IsRunElevated())
        return account;
    asked = true;
    HANDLE token = NULL;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return nullptr;
    ObjectHandle owner(token);
    DWORD size = 0;
    // The SID text is LocalAlloc memory, so it is copied to the heap and kept for the process's
    // life.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    HeapBuffer user(static_cast<unsigned char*>(size ? malloc(size) : nullptr));
    char* text = nullptr;
    if (user.Get() && GetTokenInformation(token, TokenUser, user.Get(), size, &size) &&
        ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user.Get())->User.Sid, &text)) {
        account = _strdup(text);
        LocalFree(text);
    }
    return account;
}

bool GetAdministratorsTempFolder(char* folder)
{
    const UINT length = GetWindowsDirectoryU(folder, MAX_PATH);
    // Room is needed for "\Temp\" and its NUL; zero means failure, and a result at or past
    // MAX_PATH is a needed size, not a path.
    if (length == 0 || length + 6 >= MAX_PATH)
        return false;
    strcat(folder, folder[length - 1] == '\\' ? "Temp\\" : "\\Temp\\");
    const DWORD attributes = GetFileAttributesU(folder);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

PrivateTempFolder::PrivateTempFolder() : m_hold(INVALID_HANDLE_VALUE)
{
    m_path[0] = '\0';
}

PrivateTempFolder::~PrivateTempFolder()
{
    // Closed first: the handle shares no deletion, so removing the folder while it is open would
    // fail.
    if (m_hold != INVALID_HANDLE_VALUE)
        CloseHandle(m_hold);
    // m_path is set only by a successful Create, so only the folder this object made is removed,
    // and only if it is empty.
    if (m_path[0])
        RemoveDirectoryU(m_path);
}

bool PrivateTempFolder::Create(const char* parent)
{
    LocalMemory descriptor;
    // Only an elevated run gets the administrators-only descriptor; otherwise it stays null and
    // the folder takes default security.
    if (IsRunElevated() &&
        !ConvertStringSecurityDescriptorToSecurityDescriptorA(kAdministratorsOnlyAccess, SDDL_REVISION_1,
                                                              descriptor.Receive<PSECURITY_DESCRIPTOR>(), nullptr))
        return false;
    // A temporary file reserves a fresh name; the folder takes it only if nobody has made one of
    // that name in between, so a folder planted there is never used.
    for (int attempt = 0; attempt < 4; ++attempt) {
        char name[MAX_PATH];
        if (!GetTempFileNameU(parent, "QSP", 0, name))
            return false;
        // The placeholder is deleted so the folder can take its name. If anything claims the name
        // in between, FILE_CREATE fails and the loop tries a new name, four times at most.
        DeleteFileU(name);
        const size_t length = strlen(name);
        // Room for the trailing "\" and the NUL.
        if (length + 2 > MAX_PATH)
            return false;
        m_hold = CreateAndHoldFolder(name, descriptor.Get());
        if (m_hold == INVALID_HANDLE_VALUE)
            continue;
        memcpy(m_path, name, length);
        m_path[length] = '\\';
        m_path[length + 1] = '\0';
        return true;
    }
    return false;
}
