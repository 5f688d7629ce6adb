#include "archive/exe_file_system.h"

#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "archive/archive_digest.h"

#include "archive/archive_directory.h"
#include "archive/archive_format.h"
#include "archive/archive_names.h"
#include "archive/signed_file.h"
#include "common/install_recorder.h"
#include "common/path_helpers.h"
#include "common/replaced_files.h"
#include "common/system_library.h"
#include "common/test_hooks.h"
#include "common/wide_calls.h"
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
        DeleteFileU(m_path);
        SetLastError(error);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // An existing file is replaced only with overwrite; a failure leaves it untouched.
    bool Create(int overwrite)
    {
        m_handle = CreateFileU(m_path, GENERIC_WRITE, FILE_SHARE_READ, nullptr,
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

int CompareNames(const char* a, const char* b)
{
    return archive::CompareUtf8EntryNames(a, b);
}

HANDLE OpenForReading(const char* path)
{
    return CreateFileU(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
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

// Copies the next count bytes of content from reader into output (or all there are, with
// MAXDWORD), in pieces of one stored chunk, so that progress comes after each chunk read, reporting progress by the content written for a solid member, else by the
// stored bytes read. 0 for a failed read or write, damaged data or a cancel; *crc gets the
// CRC-32 of everything written. Runs once even for empty content, so the callback hears of it.
int CopyContent(CEntryReader& reader, DWORD count, bool member, OutputFile& output, Progress& progress, DWORD* crc)
{
    HeapBuffer buffer(static_cast<unsigned char*>(malloc(kInputBufferSize)));
    if (!buffer.Get())
        return 0;
    DWORD done = 0;
    bool reported = false;
    for (;;) {
        const DWORD ask = count - done < kInputBufferSize ? count - done : kInputBufferSize;
        const int produced = ask ? reader.Read(buffer.Get(), ask) : 0;
        if (produced < 0)
            return 0;
        if (produced == 0 && reported)
            break;
        reported = true;
        *crc = crc32(*crc, buffer.Get(), produced);
        if (!output.Write(buffer.Get(), produced))
            return 0;
        done += produced;
        if (!progress.Report(member ? done : reader.Consumed()))
            return 0;
        if (produced == 0 || done == count)
            break;
    }
    return !member || done == count;
}

// Decodes and drops count bytes of reader; false when it has fewer.
bool SkipContent(CEntryReader& reader, DWORDLONG count)
{
    HeapBuffer buffer(static_cast<unsigned char*>(malloc(kInputBufferSize)));
    if (!buffer.Get())
        return false;
    while (count) {
        const DWORD ask = count < kInputBufferSize ? static_cast<DWORD>(count) : kInputBufferSize;
        if (reader.Read(buffer.Get(), ask) != static_cast<int>(ask))
            return false;
        count -= ask;
    }
    return true;
}

// Data that does not decode is damaged as surely as data that fails its CRC, and is reported
// as such; a failed read, a cancel or a failed write is not.
void ThrowIfDamaged(const CEntryReader& reader)
{
    if (reader.Damaged())
        throw CExeFileSystem::EFS_CRC_MISMATCH;
}

// At the end of a block's content: 0 when its stream ends there too, 1 when it holds more, -1
// when it cannot be read or does not end cleanly.
int MoreContent(CEntryReader& reader)
{
    unsigned char more;
    return reader.Read(&more, 1);
}

// Writes count bytes of content decoded already, in pieces of one chunk with progress after
// each, as CopyContent does for a solid member.
int WriteContent(const unsigned char* content, DWORD count, OutputFile& output, Progress& progress, DWORD* crc)
{
    DWORD done = 0;
    while (done < count) {
        const DWORD piece = count - done < kInputBufferSize ? count - done : kInputBufferSize;
        *crc = crc32(*crc, content + done, piece);
        if (!output.Write(content + done, piece))
            return 0;
        done += piece;
        if (!progress.Report(done))
            return 0;
    }
    return 1;
}

// Extracts an entry's content into output: a file entry through a reader of its own, an entry
// held in the directory from held, the content the directory holds, a solid member from its
// block as the decoders decoded it ahead, or else through solid, which reads on from where the
// last member of the same block ended (*open: the block it reads); a member behind that point,
// or in another block, costs a new start from its block's beginning. The last member of a block
// also checks that the block's stream ends with it.
int ExtractContent(const ArchiveEntry* entries, const ArchiveEntry& entry, HANDLE archive, const unsigned char* held,
                   CBlockDecoders& decoders, const ArchiveEntry** open, CEntryReader& solid, OutputFile& output,
                   Progress& progress, DWORD* crc)
{
    if (entry.compressed & (archive::kKindSolidBlock | archive::kKindDigest))
        return 0;
    if (!(entry.compressed & (archive::kKindSolidMember | archive::kKindInDirectory))) {
        CEntryReader reader;
        if (reader.Start(archive, entry.dataOffset, entry.storedSize, entry.compressed & archive::kMethodMask) &&
            CopyContent(reader, MAXDWORD, false, output, progress, crc))
            return 1;
        ThrowIfDamaged(reader);
        return 0;
    }
    const ArchiveEntry* block = &entries[entry.block];
    const unsigned char* decoded = held;
    switch ((entry.compressed & archive::kKindInDirectory) ? CBlockDecoders::READY : decoders.Take(block->block, &decoded)) {
    case CBlockDecoders::READY:
        return WriteContent(decoded + entry.dataOffset, entry.storedSize, output, progress, crc);
    case CBlockDecoders::DAMAGED:
        throw CExeFileSystem::EFS_CRC_MISMATCH;
    case CBlockDecoders::READ_FAILED:
        return 0;
    default:
        break;
    }
    if (!solid.Started() || *open != block || solid.Position() > entry.dataOffset) {
        *open = block;
        if (!solid.Start(archive, block->dataOffset, block->storedSize, block->compressed & archive::kMethodMask)) {
            solid.Stop();
            ThrowIfDamaged(solid);
            return 0;
        }
    }
    // The block's last member also reads the end of its stream: content beyond the block's
    // length is damage too.
    int more = 0;
    if (SkipContent(solid, entry.dataOffset - solid.Position()) &&
        CopyContent(solid, entry.storedSize, true, output, progress, crc) &&
        (entry.dataOffset + entry.storedSize != block->time.dwLowDateTime || (more = MoreContent(solid)) == 0))
        return 1;
    // Wherever it stopped, the next member starts over.
    solid.Stop();
    if (more > 0)
        throw CExeFileSystem::EFS_CRC_MISMATCH;
    ThrowIfDamaged(solid);
    return 0;
}

// The directory's entries as a plain directory lays them out, a compressed one expanded, with
// room behind them for the trailer (which is not read); *blockSize gets the size of both. A
// directory that holds content leaves its expanded bytes to expanded, and *held says where the
// content lies in them (none for most). Throws EFS_READ_FAILED or EFS_NO_MEMORY when the block
// cannot be read or held, EFS_DAMAGED when it does not expand to count entries.
unsigned char* ReadEntries(HANDLE file, DWORD countWord, DWORD start, DWORD directorySize, DWORD* blockSize,
                           HeapBuffer& expanded, archive::HeldContent* held)
{
    *blockSize = directorySize;
    HeapBuffer block(static_cast<unsigned char*>(malloc(directorySize)));
    if (!block.Get())
        throw CExeFileSystem::EFS_NO_MEMORY;
    if (!ReadAt(file, start, block.Get(), directorySize))
        throw CExeFileSystem::EFS_READ_FAILED;
    if (!(countWord & archive::kDirectoryCompressed))
        return block.Release();
    if (!archive::CheckExpansion(countWord & ~archive::kDirectoryCompressed, block.Get()))
        throw CExeFileSystem::EFS_DAMAGED;
    const DWORD size = archive::ReadLe32(block.Get() + archive::kDirectoryExpandedSize);
    const DWORD method = archive::ReadLe32(block.Get() + archive::kDirectoryMethod);
    HeapBuffer columns(static_cast<unsigned char*>(malloc(size + 1)));
    HeapBuffer rows(static_cast<unsigned char*>(malloc(size + archive::kTrailerSize)));
    if (!columns.Get() || !rows.Get())
        throw CExeFileSystem::EFS_NO_MEMORY;
    CEntryReader stream;
    // One byte more is asked for than the columns hold: the stream must end there. CheckExpansion
    // let only known methods through, so a start fails for damage or for want of memory.
    if (!stream.Start(file, start + archive::kDirectoryHeaderSize,
                      directorySize - archive::kTrailerSize - archive::kDirectoryHeaderSize,
                      method & archive::kMethodMask))
        throw stream.Damaged() ? CExeFileSystem::EFS_DAMAGED : CExeFileSystem::EFS_NO_MEMORY;
    const int produced = stream.Read(columns.Get(), size + 1);
    if (produced < 0 && !stream.Damaged())
        throw CExeFileSystem::EFS_READ_FAILED;
    if (produced != static_cast<int>(size) ||
        !archive::RowsFromColumns(columns.Get(), size, countWord & ~archive::kDirectoryCompressed, method, rows.Get(),
                                  held))
        throw CExeFileSystem::EFS_DAMAGED;
    *blockSize = size - held->size + archive::kTrailerSize;
    // Kept: the held entries are extracted from there.
    if (held->size)
        expanded.Reset(columns.Release());
    return rows.Release();
}

}  // namespace

CExeFileSystem::CExeFileSystem()
    : m_path(nullptr), m_entries(nullptr), m_count(0), m_fileSize(0), m_directorySize(0), m_programSize(0),
      m_sortedHere(false), m_held(), m_solidBlock(nullptr), m_archive(INVALID_HANDLE_VALUE)
{
}

CExeFileSystem::~CExeFileSystem()
{
    Release();
}

void CExeFileSystem::Release()
{
    m_decoders.Stop();
    for (unsigned int i = 0; i < m_count; ++i)
        free(m_entries[i].name);
    free(m_entries);
    m_entries = nullptr;
    m_count = 0;
    m_solid.Stop();
    m_solidBlock = nullptr;
    m_sortedHere = false;
    m_programSize = 0;
    m_fileSize = 0;
    m_directorySize = 0;
    m_expanded.Reset();
    m_held = {};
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
        m_archive = CreateFileU(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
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
    const DWORD countWord = archive::ReadLe32(counts + archive::kTrailerCount);
    const DWORD count = countWord & ~archive::kDirectoryCompressed;
    const DWORD directorySize = archive::ReadLe32(counts + archive::kTrailerDirectorySize);
    // Nothing is allocated by these numbers before they are known to fit the file.
    if (!archive::CheckTrailer(fileSize, countWord, directorySize))
        throw EFS_DAMAGED;
    const DWORD dataEnd = archive::DirectoryStart(fileSize, directorySize);
    DWORD blockSize;
    HeapBuffer block(ReadEntries(file, countWord, dataEnd, directorySize, &blockSize, m_expanded, &m_held));
    if (!archive::CheckEntries(block.Get(), blockSize, count, dataEnd))
        throw EFS_DAMAGED;

    if (count) {
        m_entries = static_cast<ArchiveEntry*>(calloc(count, sizeof(ArchiveEntry)));
        if (!m_entries)
            throw EFS_NO_MEMORY;
    }
    // Earlier builders wrote the names in the code page of the systems they built for; read in
    // this system's, they become UTF-8 like the names the program asks for.
    bool namesUtf8 = false;
    std::uint32_t position = 0;
    for (DWORD i = 0; i < count; ++i) {
        archive::DirectoryEntry parsed;
        archive::ParseDirectoryEntry(block.Get(), blockSize, &position, &parsed);
        namesUtf8 = namesUtf8 || ((parsed.compressed & archive::kKindDigest) && (parsed.compressed & archive::kNamesUtf8));
    }
    position = 0;
    for (DWORD i = 0; i < count; ++i) {
        archive::DirectoryEntry parsed;
        archive::ParseDirectoryEntry(block.Get(), blockSize, &position, &parsed);
        ArchiveEntry& entry = m_entries[i];
        entry.name = namesUtf8 ? static_cast<char*>(malloc(parsed.nameLength)) : AnsiToUtf8(parsed.name, -1);
        if (!entry.name)
            throw EFS_NO_MEMORY;
        if (namesUtf8)
            memcpy(entry.name, parsed.name, parsed.nameLength);
        m_count = i + 1;
        entry.dataOffset = parsed.dataOffset;
        entry.compressed = parsed.compressed;
        entry.crc = parsed.crc;
        entry.time.dwLowDateTime = parsed.timeLow;
        entry.time.dwHighDateTime = parsed.timeHigh;
    }
    SetSizes(dataEnd);
    // Checked once, so that looking up a name that is not there (the installation asks for
    // every [Files] line's path before its file name) costs a search, not a pass over all.
    m_sortedHere = true;
    for (DWORD i = 1; i < count && m_sortedHere; ++i)
        m_sortedHere = CompareNames(m_entries[i - 1].name, m_entries[i].name) < 0;
    m_fileSize = fileSize;
    m_directorySize = directorySize;
}

void CExeFileSystem::SetSizes(DWORD dataEnd)
{
    HeapBuffer extents(static_cast<unsigned char*>(malloc(m_count * (sizeof(archive::EntryExtent) + sizeof(void*)) + 1)));
    if (!extents.Get())
        throw EFS_NO_MEMORY;
    archive::EntryExtent* extent = reinterpret_cast<archive::EntryExtent*>(extents.Get());
    for (unsigned int i = 0; i < m_count; ++i) {
        const ArchiveEntry& entry = m_entries[i];
        extent[i] = {entry.dataOffset, entry.compressed, entry.time.dwLowDateTime, entry.time.dwHighDateTime, 0, 0};
    }
    std::uint32_t programSize;
    if (!archive::LayOutEntries(extent, m_count, dataEnd, m_held.size, &programSize,
                                reinterpret_cast<archive::EntryExtent**>(extent + m_count)))
        throw EFS_DAMAGED;
    m_programSize = programSize;
    DWORD blocks = 0;
    for (unsigned int i = 0; i < m_count; ++i) {
        // A method this program does not decode is refused here, as an unknown one is above.
        if (!CEntryReader::Reads(m_entries[i].compressed & archive::kMethodMask))
            throw EFS_DAMAGED;
        m_entries[i].dataOffset = extent[i].dataOffset;
        m_entries[i].storedSize = extent[i].storedSize;
        m_entries[i].block = m_entries[i].compressed & archive::kKindSolidBlock ? blocks++ : extent[i].block;
    }
}

void CExeFileSystem::StartDecoding()
{
    if (m_decoders.Running())
        return;
    HeapBuffer sources(static_cast<unsigned char*>(malloc(m_count * sizeof(BlockSource) + 1)));
    if (!sources.Get())
        return;
    BlockSource* block = reinterpret_cast<BlockSource*>(sources.Get());
    DWORD count = 0;
    for (unsigned int i = 0; i < m_count; ++i) {
        const ArchiveEntry& entry = m_entries[i];
        if (entry.compressed & archive::kKindSolidBlock)
            block[count++] = {entry.dataOffset, entry.storedSize, entry.compressed & archive::kMethodMask,
                              entry.time.dwLowDateTime};
    }
    if (count)
        m_decoders.Start(m_archive, block, count);
}

void CExeFileSystem::StopDecoding()
{
    m_decoders.Stop();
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
    // Earlier builders sorted names in a code page, by another rule, so a name the search misses
    // may still be there.
    if (m_sortedHere)
        return nullptr;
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

HANDLE CExeFileSystem::HandleOfItsOwn() const
{
    if (m_path)
        return OpenForReading(m_path);
    HANDLE copy;
    if (!DuplicateHandle(GetCurrentProcess(), m_archive, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return INVALID_HANDLE_VALUE;
    return copy;
}

HANDLE CExeFileSystem::OpenEntry(const char* name, DWORD* storedSize)
{
    const ArchiveEntry* entry = FindOrThrow(name);
    FileHandle file(HandleOfItsOwn());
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
    // The installation keeps what it replaces, for its roll-back. A file that is not there yet,
    // the usual case, is simply created: asking first would cost a second lookup (under Wine,
    // a missing name is looked for through its whole folder).
    char kept[MAX_PATH] = "";
    const bool keeps = logged && overwrite;
    OutputFile output(destination);
    auto create = [&]() -> bool {
        if (!keeps)
            return output.Create(overwrite);
        if (output.Create(0))
            return true;
        return GetLastError() == ERROR_FILE_EXISTS && MoveAsideForReplacing(destination, kept, recorder) &&
               output.Create(overwrite);
    };
    // The folder nearly always exists already, and asking for it costs about as much as
    // extracting a small file. For a plain folder path, trying the file first ends the same
    // way: it cannot be created while a level is missing, and then the folders are made and
    // the file tried again, as it would have been after them.
    const bool firstTry = folder[0] && IsPlainFolderPath(folder);
    if (!(firstTry && create())) {
        // Set aside already, or (without overwrite) something in the way: the folder is there,
        // and the file itself could not be made.
        if (kept[0] || (firstTry && GetLastError() == ERROR_FILE_EXISTS))
            return 0;
        if ((logged ? CreateFolderPath(folder, recorder) : EnsureFolderPath(folder)) != 1)
            return 0;
        if (!create())
            return 0;
    }
    // Recorded as soon as it exists: a run that dies while it is written still knows of it.
    if (logged && recorder && !kept[0])
        recorder->LogFileCreated(destination);
    if (logged)
        TestKillPoint("mid-file");
    Progress progress(callback, interval, entry->storedSize, destination);
    DWORD crc = 0;
    if (!ExtractContent(m_entries, *entry, m_archive, m_expanded.Get() + m_held.start, m_decoders, &m_solidBlock,
                        m_solid, output, progress, &crc))
        return 0;
    if (crc != entry->crc)
        throw EFS_CRC_MISMATCH;
    output.Complete(entry->time);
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
    for (unsigned int i = 0; i < m_count; ++i) {
        if (!(m_entries[i].compressed & (archive::kKindSolidBlock | archive::kKindDigest)))
            total += m_entries[i].storedSize;
    }
    return total;
}

DWORD CExeFileSystem::GetProgramSize()
{
    return m_programSize;
}

bool CExeFileSystem::CheckDigest(archive::DigestProgress progress, void* context)
{
    const ArchiveEntry* digest = nullptr;
    for (unsigned int i = 0; i < m_count; ++i) {
        if (m_entries[i].compressed & archive::kKindDigest)
            digest = &m_entries[i];
    }
    if (!digest)
        return true;
    // A handle of its own: the check runs on a thread of its own while the wizard extracts.
    FileHandle file(HandleOfItsOwn());
    HeapBuffer buffer(static_cast<unsigned char*>(malloc(kOutputBufferSize)));
    unsigned char stored[SHA256_DIGEST_SIZE], computed[SHA256_DIGEST_SIZE];
    return file.IsOpen() && buffer.Get() && digest->storedSize == SHA256_DIGEST_SIZE &&
           ReadAt(file.Get(), digest->dataOffset, stored, sizeof stored) &&
           archive::ComputeArchiveDigest(ReadHandleAt, file.Get(), m_fileSize, digest->dataOffset, buffer.Get(),
                                         kOutputBufferSize, progress, context, computed) &&
           memcmp(stored, computed, sizeof stored) == 0;
}

CExeFileSystemLogged::CExeFileSystemLogged() {}

CExeFileSystemLogged::~CExeFileSystemLogged() {}

int CExeFileSystemLogged::ExtractFileLogged(const char* name, const char* destination, int overwrite,
                                            ProgressCallback callback, unsigned int interval,
                                            IInstallRecorder* recorder)
{
    return Extract(name, destination, overwrite, callback, interval, true, recorder);
}
