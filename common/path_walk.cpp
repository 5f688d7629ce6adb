#include "common/path_walk.h"

#include <windows.h>
#include <winioctl.h>
#include <winternl.h>
#include <stdlib.h>
#include <string.h>

#include "common/folder_security.h"
#include "common/system_library.h"
#include "common/path_rules.h"
#include "common/trust_rules.h"
#include "common/wide_calls.h"
#include "common/win_owners.h"
#include "project/multibyte.h"
#include "project/placeholder_expansion.h"

namespace {

// True when the reparse point at level (open as handle) is no link: one that mounts a volume,
// which only administrators can do, or one that names no other place (a file kept in the cloud,
// say). Where its data cannot be read (Wine, which shows Unix links and mount points alike), a
// volume begins at a mount point and nowhere else.
bool IsNoLink(HANDLE handle, const char* level)
{
    const DWORD kMountPointTag = 0xA0000003;  // IO_REPARSE_TAG_MOUNT_POINT: junctions and volumes
    const DWORD kNameSurrogate = 0x20000000;
    const DWORD size = 16 * 1024;             // MAXIMUM_REPARSE_DATA_BUFFER_SIZE
    HeapBuffer data(static_cast<unsigned char*>(malloc(size)));
    DWORD got = 0;
    if (data.Get() && DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.Get(), size, &got, nullptr) &&
        got >= 16) {
        DWORD tag;
        memcpy(&tag, data.Get(), sizeof tag);
        if (!(tag & kNameSurrogate))
            return true;
        if (tag != kMountPointTag)
            return false;
        // The substitute name: its offset and length in bytes after the 16-byte header.
        WORD offset, length;
        memcpy(&offset, data.Get() + 8, sizeof offset);
        memcpy(&length, data.Get() + 10, sizeof length);
        static const WCHAR kVolume[] = L"\\??\\Volume{";
        const DWORD prefix = sizeof kVolume - sizeof(WCHAR);
        return 16u + offset + length <= got && length >= prefix && memcmp(data.Get() + 16 + offset, kVolume, prefix) == 0;
    }
    char volume[MAX_PATH];
    if (!GetVolumePathNameU(level, volume, MAX_PATH))
        return false;
    const size_t length = strlen(level);
    return strncmp(volume, level, length) == 0 && (volume[length] == '\0' || strcmp(volume + length, "\\") == 0);
}

// The attributes of what handle is open on, from its basic information alone:
// GetFileInformationByHandle asks for the volume's serial number besides, which under Wine is a
// round trip to the mount manager for every folder walked.
bool HandleAttributes(HANDLE handle, DWORD* attributes)
{
    typedef LONG(NTAPI * NtQueryInformationFileProcedure)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG) noexcept;
    const ULONG kFileBasicInformation = 4;
    struct {
        LARGE_INTEGER times[4];
        ULONG attributes;
    } information;
    const NtQueryInformationFileProcedure query =
        NtdllProcedure<NtQueryInformationFileProcedure>("NtQueryInformationFile");
    IO_STATUS_BLOCK status;
    if (!query || query(handle, &status, &information, sizeof information, kFileBasicInformation) < 0)
        return false;
    *attributes = information.attributes;
    return true;
}

// A path of MAX_PATH bytes has fewer levels than this.
const int kMostLevels = MAX_PATH / 2 + 1;

// The folders of the last walk, from the root down: the path they were walked as, and for each
// its length in that path, its handle and what the walk found.
class HeldChain : public ILevelProbe {
public:
    // Made before the program starts; the handles go with the process.
    constexpr HeldChain() : m_path(), m_levels(), m_count(0), m_probed(0) {}

    // Walks path up to length bytes; afterwards exactly the walked folders are held.
    WalkVerdict Walk(const char* path, size_t length, bool judge, char* part)
    {
        char walked[MAX_PATH];
        if (length >= MAX_PATH)
            return WALK_NOT_FULL_PATH;
        memcpy(walked, path, length);
        walked[length] = '\0';
        m_probed = 0;
        size_t partLength = 0;
        const WalkVerdict verdict = WalkFolders(walked, judge, this, &partLength);
        ReleaseFrom(m_probed);
        if (verdict != WALK_CLEAR && part) {
            memcpy(part, walked, partLength);
            part[partLength] = '\0';
        }
        return verdict;
    }

    void ReleaseFrom(int level)
    {
        while (m_count > level)
            CloseHandle(m_levels[--m_count].handle);
    }

    LevelFacts ProbeLevel(const char* path, size_t length, bool root) override
    {
        const int index = m_probed;
        if (index < m_count && m_levels[index].length == length && memcmp(m_path, path, length) == 0) {
            ++m_probed;
            return m_levels[index].facts;
        }
        ReleaseFrom(index);
        LevelFacts facts = {LEVEL_MISSING, false, false};
        char level[MAX_PATH];
        memcpy(level, path, length);
        level[length] = '\0';
        // A root opens as a folder only with its separator ("C:" alone is the current folder).
        if (root && level[length - 1] != '\\')
            strcpy(level + length, "\\");
        HANDLE handle = CreateFileU(level, FILE_READ_ATTRIBUTES | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
                facts.kind = LEVEL_NOT_A_FOLDER;
            return facts;
        }
        FileHandle owner(handle);
        DWORD held = 0;
        // The name is asked too, as a handle may not tell (Wine's shows a link to a folder as
        // the folder).
        const DWORD attributes = GetFileAttributesU(level);
        if (!HandleAttributes(handle, &held) || attributes == INVALID_FILE_ATTRIBUTES) {
            facts.kind = LEVEL_NOT_A_FOLDER;
            return facts;
        }
        // A root is never a link, whatever Wine says of the Unix folder behind a drive.
        if (!root && ((held | attributes) & FILE_ATTRIBUTE_REPARSE_POINT) && !IsNoLink(handle, level)) {
            facts.kind = LEVEL_LINK;
            return facts;
        }
        if (!(held & FILE_ATTRIBUTE_DIRECTORY)) {
            facts.kind = LEVEL_NOT_A_FOLDER;
            return facts;
        }
        facts.kind = LEVEL_FOLDER;
        if (IsRunElevated()) {
            HeapString text(ReadHandleAccessText(handle));
            const char* account = ElevatedAccount();
            facts.replaceable = !text.Get() || !OnlyAdministratorsCanReplace(text.Get(), root, account);
            facts.othersDeleteChildren = !text.Get() || OthersMayDeleteChildren(text.Get(), account);
        }
        memcpy(m_path, path, length);
        m_levels[index] = {owner.Release(), length, facts};
        m_count = index + 1;
        ++m_probed;
        return facts;
    }

private:
    struct Level {
        HANDLE handle;
        size_t length;
        LevelFacts facts;
    };
    char m_path[MAX_PATH];
    Level m_levels[kMostLevels];
    int m_count;
    int m_probed;
};

HeldChain g_heldChain;

// The length of the folder part of path: up to its last "\", or the root when that comes first.
size_t FolderLength(const char* path)
{
    const size_t root = FullPathRootLength(path);
    const char* last = FindLastChar(path, '\\');
    const size_t length = last ? static_cast<size_t>(last - path) : 0;
    return length > root ? length : root;
}

}  // namespace

WalkVerdict WalkForWriting(const char* path, bool judge, char* part)
{
    judge = judge && ProtectsInstalledFolders();
    const size_t length = strlen(path);
    // A trailing "\" names a folder; it does not count as a level of its own.
    const bool folder = EndsWithPathSeparator(path, length);
    const WalkVerdict verdict = g_heldChain.Walk(path, folder ? length - 1 : length, judge, part);
    if (verdict != WALK_NOT_A_FOLDER || folder)
        return verdict;
    // The last level is a file: the folders above it held, the file itself may not be a link.
    const WalkVerdict above = g_heldChain.Walk(path, FolderLength(path), judge, part);
    if (above != WALK_CLEAR)
        return above;
    const DWORD attributes = GetFileAttributesU(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        if (part)
            strcpy(part, path);
        return WALK_LINK;
    }
    return WALK_CLEAR;
}

WalkVerdict WalkForCreating(const char* path, bool judge, char* part)
{
    return g_heldChain.Walk(path, FolderLength(path), judge && ProtectsInstalledFolders(), part);
}

WalkVerdict WalkForDeleting(const char* path, char* part)
{
    return g_heldChain.Walk(path, FolderLength(path), false, part);
}

WalkVerdict WalkForLoading(const char* path, char* part)
{
    const bool judge = ProtectsInstalledFolders();
    const size_t folderLength = FolderLength(path);
    const WalkVerdict above = g_heldChain.Walk(path, folderLength, judge, part);
    if (above != WALK_CLEAR)
        return above;
    const DWORD attributes = GetFileAttributesU(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        strcpy(part, path);
        return WALK_LINK;
    }
    if (!judge || attributes == INVALID_FILE_ATTRIBUTES)
        return WALK_CLEAR;
    memcpy(part, path, folderLength);
    part[folderLength] = '\0';
    if (!OnlyAdministratorsCanChangeFolder(part))
        return WALK_UNTRUSTED;
    HeapString text(ReadAccessText(path));
    strcpy(part, path);
    return text.Get() && OnlyAdministratorsCanChange(text.Get(), ElevatedAccount()) ? WALK_CLEAR : WALK_UNTRUSTED;
}

WalkVerdict WalkForRemovingSelf(const char* folder, char* part)
{
    size_t length = strlen(folder);
    if (EndsWithPathSeparator(folder, length))
        --length;
    return g_heldChain.Walk(folder, length, IsRunElevated(), part);
}

void ReleaseHeldFolders()
{
    g_heldChain.ReleaseFrom(0);
}
