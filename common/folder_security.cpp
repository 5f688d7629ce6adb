#include "common/folder_security.h"

#include <sddl.h>
#include <string.h>

#include "common/trust_rules.h"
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
    template <typename T>
    T* Receive()
    {
        return reinterpret_cast<T*>(&m_memory);
    }

private:
    void* m_memory;
};

}  // namespace

BOOL CreateFolderWithAccess(const char* path, const char* sddl)
{
    LocalMemory descriptor;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1,
                                                              descriptor.Receive<PSECURITY_DESCRIPTOR>(), nullptr))
        return FALSE;
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor.Get(), FALSE};
    return CreateDirectoryA(path, &attributes);
}

bool SecureFolder(const char* path, const char* sddl)
{
    LocalMemory descriptor;
    return ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1,
                                                                descriptor.Receive<PSECURITY_DESCRIPTOR>(), nullptr) &&
           GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES &&
           SetFileSecurityA(path,
                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                PROTECTED_DACL_SECURITY_INFORMATION,
                            descriptor.Get());
}

char* ReadAccessText(const char* path)
{
    const SECURITY_INFORMATION parts = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD size = 0;
    GetFileSecurityA(path, parts, nullptr, 0, &size);
    HeapBuffer descriptor(static_cast<unsigned char*>(size ? malloc(size) : nullptr));
    if (!descriptor.Get() || !GetFileSecurityA(path, parts, descriptor.Get(), size, &size))
        return nullptr;
    LocalMemory text;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor.Get(), SDDL_REVISION_1, parts,
                                                              text.Receive<char*>(), nullptr))
        return nullptr;
    return _strdup(static_cast<const char*>(text.Get()));
}

bool OnlyAdministratorsCanChangeFolder(const char* path)
{
    HeapString text(ReadAccessText(path));
    return text.Get() && OnlyAdministratorsCanChange(text.Get());
}

PrivateTempFolder::PrivateTempFolder() : m_hold(INVALID_HANDLE_VALUE)
{
    m_path[0] = '\0';
}

PrivateTempFolder::~PrivateTempFolder()
{
    if (m_hold != INVALID_HANDLE_VALUE)
        CloseHandle(m_hold);
    if (m_path[0])
        RemoveDirectoryA(m_path);
}

bool PrivateTempFolder::Create(const char* parent)
{
    // A temporary file reserves a fresh name; the folder takes it only if nobody has made one of
    // that name in between, so a folder planted there is never used.
    for (int attempt = 0; attempt < 4; ++attempt) {
        char name[MAX_PATH];
        if (!GetTempFileNameA(parent, "QSP", 0, name))
            return false;
        DeleteFileA(name);
        if (!CreateFolderWithAccess(name, kAdministratorsOnlyAccess))
            continue;
        m_hold = CreateFileA(name, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        const size_t length = strlen(name);
        if (m_hold == INVALID_HANDLE_VALUE || length + 2 > MAX_PATH) {
            if (m_hold != INVALID_HANDLE_VALUE)
                CloseHandle(m_hold);
            m_hold = INVALID_HANDLE_VALUE;
            RemoveDirectoryA(name);
            return false;
        }
        memcpy(m_path, name, length);
        m_path[length] = '\\';
        m_path[length + 1] = '\0';
        return true;
    }
    return false;
}
