#include "archive/exe_file_system.h"

#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "archive/archive_directory.h"
#include "archive/archive_format.h"
#include "archive/archive_names.h"
#include "archive/signed_file.h"
#include "common/install_recorder.h"
#include "common/path_helpers.h"
#include "common/replaced_files.h"
#include "common/system_library.h"
#include "common/win_owners.h"
#include "project/multibyte.h"

namespace {

const DWORD kInputBufferSize = 0x8000;
const DWORD kOutputBufferSize = 0x10000;

// The destination of an extraction: deleted again unless the extraction completes, keeping the
// last error of whatever failed, since callers choose their message by it (disk full...).
class OutputFile {
public:
    explicit OutputFile(const char* path) : m_path(path), m_handle(INVALID_HANDLE_VALUE) {}
    ~OutputFile()
    {
        if (m_handle == INVALID_HANDLE_VALUE)
            return;
        DWORD error = GetLastError();
        CloseHandle(m_handle);
        DeleteFileA(m_path);
        SetLastError(error);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // An existing file is replaced only with overwrite; a failure leaves it untouched.
    bool Create(int overwrite)
    {
        m_handle = CreateFileA(m_path, GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               overwrite ? CREATE_ALWAYS : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        return m_handle != INVALID_HANDLE_VALUE;
    }

    // A write that runs out of room may succeed with fewer bytes than asked and leave the error
    // to the next one, so the rest is written until a write fails with the disk-full error that
    // callers choose their message by.
    bool Write(const void* data, DWORD size)
    {
        const char* rest = static_cast<const char*>(data);
        while (size > 0) {
            DWORD written = 0;
            if (!WriteFile(m_handle, rest, size, &written, nullptr))
                return false;
            if (written == 0) {
                SetLastError(ERROR_DISK_FULL);
                return false;
            }
            rest += written;
            size -= written;
        }
        return true;
    }

    // Gives the file its time stamp and keeps it.
    void Complete(const FILETIME& time)
    {
        SetFileTime(m_handle, &time, &time, &time);
        CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }

private:
    const char* m_path;
    HANDLE m_handle;
};

// Ends the inflate state on every path; End reports whether zlib ended it cleanly.
class Inflater {
public:
    Inflater() : m_started(false) { memset(&m_stream, 0, sizeof m_stream); }
    ~Inflater()
    {
        if (m_started)
            inflateEnd(&m_stream);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    z_stream* Stream() { return &m_stream; }
    bool Start()
    {
        // The interface version this reader was written against; zlib checks only its major
        // number and the structure size.
        m_started = inflateInit_(&m_stream, "1.1.3", sizeof(z_stream)) == Z_OK;
        return m_started;
    }
    bool End()
    {
        m_started = false;
        return inflateEnd(&m_stream) == Z_OK;
    }

private:
    z_stream m_stream;
    bool m_started;
};

// The name order's lead-byte rule: the system code page's, as everywhere in the program.
int SystemLeadByte(unsigned char byte)
{
    return IsLeadByte(byte);
}

// Double-byte characters compare by their upper-case forms as the system gives them (full-width
// a becomes full-width A); one that would not stay a double-byte character is kept as it is.
unsigned SystemDoubleByteUpper(unsigned character)
{
    char text[3] = {static_cast<char>(character >> 8), static_cast<char>(character), '\0'};
    CharUpperA(text);
    if (!IsLeadByte(static_cast<unsigned char>(text[0])) || text[1] == '\0')
        return character;
    return static_cast<unsigned char>(text[0]) << 8 | static_cast<unsigned char>(text[1]);
}

int CompareNames(const char* a, const char* b)
{
    return archive::CompareEntryNames(a, b, SystemLeadByte, SystemDoubleByteUpper);
}

HANDLE OpenForReading(const char* path)
{
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

// Paces the progress callback: always after the first chunk, then at most once per interval.
class Progress {
public:
    Progress(ProgressCallback callback, unsigned int interval, DWORD storedSize, const char* destination)
        : m_callback(callback), m_interval(interval), m_storedSize(storedSize),
          m_destination(destination), m_lastCall(0)
    {
    }

    // False when the callback cancels.
    bool Report(DWORD bytesRead)
    {
        if (!m_callback)
            return true;
        DWORD now = SystemTimeGetTime();
        if (m_lastCall != 0 && now < m_lastCall + m_interval)
            return true;
        m_lastCall = now;
        return m_callback(bytesRead, m_storedSize, m_destination) != 0;
    }

private:
    ProgressCallback m_callback;
    DWORD m_interval;
    DWORD m_storedSize;
    const char* m_destination;
    DWORD m_lastCall;
};

// Streams a zlib-compressed entry into output. 0 for a failed read or write, a cancel or a
// zlib error; *crc gets the CRC-32 of everything written.
int InflateEntry(HANDLE archive, const ArchiveEntry& entry, OutputFile& output, Progress& progress,
                 DWORD* crc)
{
    HeapBuffer input(static_cast<unsigned char*>(malloc(kInputBufferSize)));
    HeapBuffer outputBuffer(static_cast<unsigned char*>(malloc(kOutputBufferSize)));
    if (!input.Get() || !outputBuffer.Get())
        return 0;
    Inflater inflater;
    z_stream* stream = inflater.Stream();
    stream->next_in = input.Get();
    stream->avail_in = 0;
    stream->next_out = outputBuffer.Get();
    stream->avail_out = kOutputBufferSize;
    if (!inflater.Start())
        return 0;

    DWORD bytesRead = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        DWORD chunk = kInputBufferSize - stream->avail_in;
        if (chunk > entry.storedSize - bytesRead)
            chunk = entry.storedSize - bytesRead;
        if (!ReadAt(archive, entry.dataOffset + bytesRead, input.Get() + stream->avail_in, chunk))
            return 0;
        stream->avail_in += chunk;
        // With no more input to give, inflate reports Z_BUF_ERROR: a stream cut short ends here.
        status = inflate(stream, Z_SYNC_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            return 0;
        DWORD produced = kOutputBufferSize - stream->avail_out;
        if (produced) {
            *crc = crc32(*crc, outputBuffer.Get(), produced);
            if (!output.Write(outputBuffer.Get(), produced))
                return 0;
            stream->next_out = outputBuffer.Get();
            stream->avail_out = kOutputBufferSize;
        }
        memmove(input.Get(), stream->next_in, stream->avail_in);
        stream->next_in = input.Get();
        bytesRead += chunk;
        if (!progress.Report(bytesRead))
            return 0;
    }
    return inflater.End();
}

// Copies a stored entry into output; the loop runs once even for an empty entry, so the
// callback hears of it.
int CopyStoredEntry(HANDLE archive, const ArchiveEntry& entry, OutputFile& output, Progress& progress,
                    DWORD* crc)
{
    HeapBuffer input(static_cast<unsigned char*>(malloc(kInputBufferSize)));
    if (!input.Get())
        return 0;
    DWORD bytesRead = 0;
    do {
        DWORD chunk = kInputBufferSize;
        if (chunk > entry.storedSize - bytesRead)
            chunk = entry.storedSize - bytesRead;
        if (!ReadAt(archive, entry.dataOffset + bytesRead, input.Get(), chunk))
            return 0;
        *crc = crc32(*crc, input.Get(), chunk);
        if (!output.Write(input.Get(), chunk))
            return 0;
        bytesRead += chunk;
        if (!progress.Report(bytesRead))
            return 0;
    } while (bytesRead < entry.storedSize);
    return 1;
}

}  // namespace

CExeFileSystem::CExeFileSystem()
    : m_path(nullptr), m_entries(nullptr), m_count(0), m_fileSize(0), m_directorySize(0),
      m_archive(INVALID_HANDLE_VALUE)
{
}

CExeFileSystem::~CExeFileSystem()
{
    Release();
}

void CExeFileSystem::Release()
{
    for (unsigned int i = 0; i < m_count; ++i)
        free(m_entries[i].name);
    free(m_entries);
    m_entries = nullptr;
    m_count = 0;
    m_fileSize = 0;
    m_directorySize = 0;
    free(m_path);
    m_path = nullptr;
    if (m_archive != INVALID_HANDLE_VALUE)
        CloseHandle(m_archive);
    m_archive = INVALID_HANDLE_VALUE;
}

void CExeFileSystem::Open(const char* path)
{
    Release();
    m_path = _strdup(path);
    if (!m_path)
        throw EFS_NO_MEMORY;
    try {
        FileHandle file(OpenForReading(path));
        if (!file.IsOpen())
            throw EFS_OPEN_FAILED;
        Load(file.Get());
        // The handle kept for the extractions shares everything, so that holding it keeps no one
        // from opening, writing or deleting the file, as between calls of a reader that reopens.
        m_archive = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
        if (m_archive == INVALID_HANDLE_VALUE)
            m_archive = file.Release();
    } catch (EFSERROR) {
        Release();
        throw;
    }
}

void CExeFileSystem::OpenHandle(HANDLE file)
{
    Release();
    try {
        if (!DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &m_archive, 0, FALSE,
                             DUPLICATE_SAME_ACCESS)) {
            m_archive = INVALID_HANDLE_VALUE;
            throw EFS_OPEN_FAILED;
        }
        Load(m_archive);
    } catch (EFSERROR) {
        Release();
        throw;
    }
}

void CExeFileSystem::Load(HANDLE file)
{
    // A signed installer's archive ends where its certificate table begins.
    DWORD fileSize = ContentEnd(file);
    if (fileSize == INVALID_FILE_SIZE || fileSize < archive::kTrailerSize)
        throw EFS_READ_FAILED;

    unsigned char counts[8];
    if (!ReadAt(file, fileSize - archive::kTrailerSize, counts, sizeof counts))
        throw EFS_READ_FAILED;
    DWORD count = archive::ReadLe32(counts + archive::kTrailerCount);
    DWORD directorySize = archive::ReadLe32(counts + archive::kTrailerDirectorySize);
    // Nothing is allocated by these numbers before they are known to fit the file.
    if (!archive::CheckTrailer(fileSize, count, directorySize))
        throw EFS_READ_FAILED;

    HeapBuffer block(static_cast<unsigned char*>(malloc(directorySize)));
    if (!block.Get())
        throw EFS_NO_MEMORY;
    if (!ReadAt(file, fileSize - directorySize, block.Get(), directorySize) ||
        !archive::CheckDirectory(block.Get(), directorySize, count, fileSize))
        throw EFS_READ_FAILED;

    if (count) {
        m_entries = static_cast<ArchiveEntry*>(calloc(count, sizeof(ArchiveEntry)));
        if (!m_entries)
            throw EFS_NO_MEMORY;
    }
    std::uint32_t position = 0;
    for (DWORD i = 0; i < count; ++i) {
        archive::DirectoryEntry parsed;
        archive::ParseDirectoryEntry(block.Get(), directorySize, &position, &parsed);
        ArchiveEntry& entry = m_entries[i];
        entry.name = static_cast<char*>(malloc(parsed.nameLength));
        if (!entry.name)
            throw EFS_NO_MEMORY;
        memcpy(entry.name, parsed.name, parsed.nameLength);
        m_count = i + 1;
        entry.dataOffset = parsed.dataOffset;
        entry.compressed = parsed.compressed;
        entry.crc = parsed.crc;
        entry.time.dwLowDateTime = parsed.timeLow;
        entry.time.dwHighDateTime = parsed.timeHigh;
        if (i > 0)
            m_entries[i - 1].storedSize = entry.dataOffset - m_entries[i - 1].dataOffset;
    }
    if (count)
        m_entries[count - 1].storedSize =
            archive::DirectoryStart(fileSize, directorySize) - m_entries[count - 1].dataOffset;
    m_fileSize = fileSize;
    m_directorySize = directorySize;
}

ArchiveEntry* CExeFileSystem::FindEntry(const char* name)
{
    unsigned int low = 0;
    unsigned int high = m_count;
    while (low < high) {
        unsigned int middle = (low + high) / 2;
        int order = CompareNames(name, m_entries[middle].name);
        if (order < 0)
            high = middle;
        else if (order > 0)
            low = middle + 1;
        else
            return &m_entries[middle];
    }
    // The builder sorted double-byte names by the code page it assumed, which need not be the
    // one of this machine, so a name the search misses may still be there.
    for (unsigned int i = 0; i < m_count; ++i) {
        if (CompareNames(name, m_entries[i].name) == 0)
            return &m_entries[i];
    }
    return nullptr;
}

ArchiveEntry* CExeFileSystem::FindOrThrow(const char* name)
{
    ArchiveEntry* entry = FindEntry(name);
    if (!entry)
        throw EFS_NOT_FOUND;
    return entry;
}

int CExeFileSystem::Exists(const char* name)
{
    return FindEntry(name) != nullptr;
}

FILETIME CExeFileSystem::GetEntryTime(const char* name)
{
    return FindOrThrow(name)->time;
}

DWORD CExeFileSystem::IsCompressed(const char* name)
{
    return FindOrThrow(name)->compressed;
}

DWORD CExeFileSystem::GetCRC(const char* name)
{
    return FindOrThrow(name)->crc;
}

DWORD CExeFileSystem::GetStoredSize(const char* name)
{
    return FindOrThrow(name)->storedSize;
}

HANDLE CExeFileSystem::OpenEntry(const char* name, DWORD* storedSize)
{
    const ArchiveEntry* entry = FindOrThrow(name);
    HANDLE opened = INVALID_HANDLE_VALUE;
    if (m_path)
        opened = OpenForReading(m_path);
    else if (!DuplicateHandle(GetCurrentProcess(), m_archive, GetCurrentProcess(), &opened, 0, FALSE,
                              DUPLICATE_SAME_ACCESS))
        opened = INVALID_HANDLE_VALUE;
    FileHandle file(opened);
    if (!file.IsOpen())
        throw EFS_OPEN_FAILED;
    LONG high = 0;
    if (SetFilePointer(file.Get(), static_cast<LONG>(entry->dataOffset), &high, FILE_BEGIN) ==
            INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR) {
        *storedSize = 0;
        throw EFS_READ_FAILED;
    }
    *storedSize = entry->storedSize;
    return file.Release();
}

int CExeFileSystem::ExtractFile(const char* name, const char* destination, int overwrite,
                                ProgressCallback callback, unsigned int interval)
{
    return Extract(name, destination, overwrite, callback, interval, false, nullptr);
}

int CExeFileSystem::Extract(const char* name, const char* destination, int overwrite,
                            ProgressCallback callback, unsigned int interval, bool logged,
                            IInstallRecorder* recorder)
{
    // Looked up before anything is created: asking for a missing entry must not truncate and
    // delete an existing destination, nor create its folders. Callers choose their message by
    // the last error, so it must not be left over from anything before.
    const ArchiveEntry* entry = FindEntry(name);
    if (!entry) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    char folder[MAX_PATH];
    if (!GetFolderOfPath(destination, folder)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    // The installation keeps what it replaces, for its roll-back.
    char kept[MAX_PATH] = "";
    if (logged && overwrite && !MoveAsideForReplacing(destination, kept, recorder))
        return 0;
    // The folder nearly always exists already, and asking for it costs about as much as
    // extracting a small file. For a plain folder path, trying the file first ends the same
    // way: it cannot be created while a level is missing, and then the folders are made and
    // the file tried again, as it would have been after them.
    OutputFile output(destination);
    if (!(folder[0] && IsPlainFolderPath(folder) && output.Create(overwrite))) {
        if ((logged ? CreateFolderPath(folder, recorder) : EnsureFolderPath(folder)) != 1)
            return 0;
        if (!output.Create(overwrite))
            return 0;
    }
    Progress progress(callback, interval, entry->storedSize, destination);
    DWORD crc = 0;
    int copied = entry->compressed ? InflateEntry(m_archive, *entry, output, progress, &crc)
                                   : CopyStoredEntry(m_archive, *entry, output, progress, &crc);
    if (!copied)
        return 0;
    if (crc != entry->crc)
        throw EFS_CRC_MISMATCH;
    output.Complete(entry->time);
    if (logged && recorder && !kept[0])
        recorder->LogFileCreated(destination);
    return 1;
}

unsigned int CExeFileSystem::GetCount()
{
    return m_count;
}

const char* CExeFileSystem::GetName(int index)
{
    if (!m_entries || index < 0 || static_cast<unsigned int>(index) >= m_count)
        throw EFS_NOT_FOUND;
    return m_entries[index].name;
}

DWORD CExeFileSystem::GetTotalStoredSize()
{
    DWORD total = 0;
    for (unsigned int i = 0; i < m_count; ++i)
        total += m_entries[i].storedSize;
    return total;
}

DWORD CExeFileSystem::GetProgramSize()
{
    return m_fileSize - GetTotalStoredSize() - m_directorySize;
}

CExeFileSystemLogged::CExeFileSystemLogged() {}

CExeFileSystemLogged::~CExeFileSystemLogged() {}

int CExeFileSystemLogged::ExtractFileLogged(const char* name, const char* destination, int overwrite,
                                            ProgressCallback callback, unsigned int interval,
                                            IInstallRecorder* recorder)
{
    return Extract(name, destination, overwrite, callback, interval, true, recorder);
}
