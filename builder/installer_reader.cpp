/*
 * Reads an installer from the end of its content. ContentEnd finds where the content stops before
 * any signature, and the trailer there gives the entry count and the directory size. The
 * directory, expanded first when it is compressed, becomes ArchiveEntryInfo records placed by
 * archive::LayOutEntries. EntryStream decodes one entry's stored bytes (stored, zlib or LZMA) in
 * pieces. ExtractEntry and ExtractMembers pull from it and check CRCs, reading solid members in
 * one forward pass per block. VerifyInstaller runs these in order: read, check names, extract
 * every entry into no sink, then check the digest.
 */
#include "builder/installer_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "archive/archive_digest.h"
#include "archive/archive_directory.h"
#include "archive/archive_format.h"
#include "archive/lzma_decoder.h"
#include "archive/program_image.h"
#include "builder/binary_file.h"
#include "builder/build_error.h"

namespace builder {

namespace {

// Size of the read and copy buffers: 65536 bytes.
constexpr std::size_t kChunk = 64 * 1024;

// Reads kMarkSize bytes at mark; anything that is neither mark is Plain.
FileKind KindOfMark(const unsigned char* mark) {
    if (std::memcmp(mark, archive::kInstallerMark, archive::kMarkSize) == 0)
        return FileKind::Installer;
    if (std::memcmp(mark, archive::kUninstallerMark, archive::kMarkSize) == 0)
        return FileKind::Uninstaller;
    return FileKind::Plain;
}

// Adapts InputFile::ReadAt to the callback form the archive functions take, with file as the
// context; a BuildError becomes false, so no exception crosses them.
bool ReadInputAt(void* file, std::uint32_t offset, void* buffer, std::uint32_t size) {
    try {
        static_cast<InputFile*>(file)->ReadAt(offset, buffer, size);
        return true;
    } catch (const BuildError&) {
        return false;
    }
}

// Messages name the entry and, through Where, its stored range in the file.
std::string Describe(const InputFile& installer, const ArchiveEntryInfo& entry) {
    return "entry " + entry.name + installer.Where(entry.dataOffset, entry.storedSize);
}

}  // namespace

const char* KindName(FileKind kind) {
    switch (kind) {
        case FileKind::Installer:
            return "installer";
        case FileKind::Uninstaller:
            return "uninstaller";
        default:
            return "plain";
    }
}

std::uint64_t ContentEnd(InputFile& file) {
    const std::uint64_t size = file.Size();
    // A size above kMaxFileSize comes back unchanged, because the signature lookup takes a 32-bit
    // size; ReadInstaller then refuses such a file.
    if (size > archive::kMaxFileSize)
        return size;
    return archive::SignedContentEnd(ReadInputAt, &file, static_cast<std::uint32_t>(size));
}

FileKind KindOf(const std::string& path) {
    InputFile file(path);
    // Reading from the content end lets a signed file's role come from the mark in front of its
    // signature; a file shorter than a mark is Plain.
    const std::uint64_t size = ContentEnd(file);
    if (size < archive::kMarkSize)
        return FileKind::Plain;
    unsigned char mark[archive::kMarkSize];
    file.ReadAt(size - archive::kMarkSize, mark, sizeof mark);
    return KindOfMark(mark);
}

InstallerInfo ReadInstaller(const std::string& path) {
    InputFile file(path);
    return ReadInstaller(file, path);
}

namespace {

// The decoded content of an entry in pieces, whatever its method.
class EntryStream {
public:
    // Seeks to the entry's data and prepares the decoder. m_left counts the stored bytes not yet
    // read, and every method draws them through ReadStored. The method bits of compressed choose
    // the decoder, and any other method throws.
    EntryStream(InputFile& installer, const ArchiveEntryInfo& entry)
        : m_installer(installer), m_entry(entry), m_left(entry.storedSize), m_input(kChunk) {
        m_installer.Seek(entry.dataOffset);
        const std::uint32_t method = entry.compressed & archive::kMethodMask;
        if (method == archive::kMethodZlib) {
            if (inflateInit(&m_zlib) != Z_OK)
                throw BuildError("zlib cannot start inflating");
            // Set only after inflateInit succeeds, so the destructor ends only a started inflate.
            m_inflating = true;
        } else if (method == archive::kMethodLzma) {
            // The decoder pulls its input through ReadStored with this object as context, so it
            // shares m_left with the checks in Read.
            if (!m_lzma.Start(ReadStored, this))
                throw BuildError(Describe(m_installer, m_entry) + ": the LZMA properties are damaged or unsupported");
        } else if (method != archive::kMethodStored) {
            throw BuildError(Describe(m_installer, m_entry) + ": unknown compression method " + std::to_string(method));
        }
    }
    ~EntryStream() {
        if (m_inflating)
            inflateEnd(&m_zlib);
    }
    // Copying is deleted because the LZMA decoder holds this object's address and the z_stream
    // points into m_input.
    EntryStream(const EntryStream&) = delete;
    EntryStream& operator=(const EntryStream&) = delete;

    // Up to size bytes of content; 0 at its end, after checking that the stored bytes end there.
    std::size_t Read(unsigned char* out, std::size_t size) {
        const std::uint32_t method = m_entry.compressed & archive::kMethodMask;
        if (method == archive::kMethodStored)
            return ReadStored(this, out, size);
        if (method == archive::kMethodLzma) {
            const std::size_t produced = m_lzma.Decode(out, size);
            if (m_lzma.Failed())
                throw BuildError(Describe(m_installer, m_entry) + ": the compressed data is damaged, cut short or followed by other bytes (LZMA)");
            // A decoder that stops producing while stored bytes remain ended before the entry's
            // stored bytes did.
            if (!produced && m_left)
                throw BuildError(Describe(m_installer, m_entry) + ": bytes follow the end of its compressed stream");
            return produced;
        }
        return Inflate(out, size);
    }

private:
    static std::size_t ReadStored(void* context, unsigned char* out, std::size_t size) {
        EntryStream* self = static_cast<EntryStream*>(context);
        // Never gives more than m_left, so no method reads past the entry; it returns 0 once the
        // bytes are used up. Example: 100 left and size 65536 give 100, then 0.
        const std::size_t chunk = std::min<std::size_t>(self->m_left, size);
        self->m_installer.Read(out, chunk);
        self->m_left -= static_cast<std::uint32_t>(chunk);
        return chunk;
    }

    std::size_t Inflate(unsigned char* out, std::size_t size) {
        m_zlib.next_out = out;
        m_zlib.avail_out = static_cast<uInt>(size);
        // Loops until inflate has produced at least one byte or the stream has ended, so Inflate
        // returns 0 only at the stream's end.
        while (m_zlib.avail_out == size && m_result != Z_STREAM_END) {
            // Input is refilled only when inflate has none and its last call did not fill the
            // output. A full output may still leave buffered output that needs no input, and
            // asking for more then would throw once the stored bytes are used up.
            if (m_zlib.avail_in == 0 && !m_outputFull) {
                if (!m_left)
                    throw BuildError(Describe(m_installer, m_entry) + ": the compressed data ends before its stream does");
                const std::size_t chunk = ReadStored(this, m_input.data(), m_input.size());
                m_zlib.next_in = m_input.data();
                m_zlib.avail_in = static_cast<uInt>(chunk);
            }
            m_result = inflate(&m_zlib, Z_NO_FLUSH);
            if (m_result == Z_BUF_ERROR)
                m_result = Z_OK;  // no progress possible: more input is needed
            if (m_result != Z_OK && m_result != Z_STREAM_END)
                throw BuildError(Describe(m_installer, m_entry) + ": the compressed data is damaged (zlib: " +
                                 (m_zlib.msg ? m_zlib.msg : std::to_string(m_result)) + ")");
            // inflate may hold more output without taking more input
            m_outputFull = m_zlib.avail_out == 0;
        }
        // Checked on every call after the end, including later calls that return 0.
        if (m_result == Z_STREAM_END && (m_zlib.avail_in || m_left))
            throw BuildError(Describe(m_installer, m_entry) + ": bytes follow the end of its compressed stream");
        return size - m_zlib.avail_out;
    }

    InputFile& m_installer;
    const ArchiveEntryInfo& m_entry;
    std::uint32_t m_left;
    std::vector<unsigned char> m_input;
    z_stream m_zlib{};
    bool m_inflating = false;
    bool m_outputFull = false;
    int m_result = Z_OK;
    archive::LzmaDecoder m_lzma;
};

// The entries of a compressed directory laid out as in a plain one, with room behind them for
// the trailer, which is not read; the content it holds goes to held.
std::vector<unsigned char> ExpandDirectory(InputFile& file, const std::string& path, std::uint32_t start,
                                           std::uint32_t directorySize, std::uint32_t count, std::uint32_t* method,
                                           std::vector<unsigned char>* held) {
    unsigned char header[archive::kDirectoryHeaderSize];
    file.ReadAt(start, header, sizeof header);
    if (!archive::CheckExpansion(count, header))
        throw BuildError(path + ": the compressed directory's header is damaged");
    // size is the expanded length of the column data.
    const std::uint32_t size = archive::ReadLe32(header + archive::kDirectoryExpandedSize);
    ArchiveEntryInfo stored;
    stored.name = "(the directory)";
    stored.dataOffset = start + archive::kDirectoryHeaderSize;
    // The stored stream lies between the directory header and the trailer.
    stored.storedSize = directorySize - archive::kTrailerSize - archive::kDirectoryHeaderSize;
    *method = archive::ReadLe32(header + archive::kDirectoryMethod);
    // Only the method bits reach EntryStream; *method keeps the flags for RowsFromColumns and for
    // InstallerInfo.
    stored.compressed = *method & archive::kMethodMask;
    EntryStream stream(file, stored);
    std::vector<unsigned char> columns(size);
    std::size_t expanded = 0;
    while (expanded < size) {
        const std::size_t produced = stream.Read(columns.data() + expanded, size - expanded);
        // Stopping on 0 leaves a short stream to be caught by the size check below.
        if (!produced)
            break;
        expanded += produced;
    }
    unsigned char more;
    std::vector<unsigned char> rows(size + archive::kTrailerSize);
    archive::HeldContent content;
    // The extra one-byte read must yield nothing, so the stream has to end exactly at size bytes.
    if (expanded != size || stream.Read(&more, 1) ||
        !archive::RowsFromColumns(columns.data(), size, count, *method, rows.data(), &content))
        throw BuildError(path + ": the compressed directory does not expand to its entries");
    // The held content is copied out of the expanded columns before rows is shrunk.
    held->assign(columns.begin() + content.start, columns.begin() + content.start + content.size);
    // rows keeps the entries plus room for the trailer, matching a plain directory block read
    // whole, so later checks take both kinds alike. Example: size 5000 with 1200 held leaves 3800
    // bytes plus the trailer size.
    rows.resize(size - content.size + archive::kTrailerSize);
    return rows;
}

}  // namespace

InstallerInfo ReadInstaller(InputFile& file, const std::string& path) {
    // A signed installer's archive ends where its certificate table begins.
    const std::uint64_t size = ContentEnd(file);
    if (size > archive::kMaxFileSize)
        throw BuildError(path + ": 4 GiB or larger, not an installer");
    InstallerInfo info;
    info.fileSize = static_cast<std::uint32_t>(size);
    unsigned char trailer[archive::kTrailerSize];
    if (size < sizeof trailer)
        throw BuildError(path + ": not an installer (too short)");
    file.ReadAt(size - sizeof trailer, trailer, sizeof trailer);
    // An uninstaller's mark is refused here just like no mark at all.
    if (KindOfMark(trailer + archive::kTrailerMark) != FileKind::Installer)
        throw BuildError(path + ": not an installer (no installer mark at its end)");

    const std::uint32_t countWord = archive::ReadLe32(trailer + archive::kTrailerCount);
    // The directory-compressed flag shares the count word; count is the word without that flag,
    // while CheckTrailer checks the whole word.
    const std::uint32_t count = countWord & ~archive::kDirectoryCompressed;
    const std::uint32_t directorySize = archive::ReadLe32(trailer + archive::kTrailerDirectorySize);
    if (!archive::CheckTrailer(info.fileSize, countWord, directorySize))
        throw BuildError(path + ": the trailer's entry count or directory size does not fit the file");
    // dataEnd is where the directory begins, so entry data must end there.
    const std::uint32_t dataEnd = archive::DirectoryStart(info.fileSize, directorySize);
    info.directorySize = directorySize;
    std::vector<unsigned char> block(directorySize);
    if (countWord & archive::kDirectoryCompressed)
        block = ExpandDirectory(file, path, dataEnd, directorySize, count, &info.directoryMethod, &info.held);
    else
        file.ReadAt(dataEnd, block.data(), block.size());
    const std::uint32_t blockSize = static_cast<std::uint32_t>(block.size());
    // CheckEntries runs on the whole block before parsing, so the loop below parses only a block
    // it accepted, with position moving from entry to entry.
    if (!archive::CheckEntries(block.data(), blockSize, count, dataEnd))
        throw BuildError(path + ": the directory is damaged");

    std::uint32_t position = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        archive::DirectoryEntry raw;
        archive::ParseDirectoryEntry(block.data(), blockSize, &position, &raw);
        ArchiveEntryInfo entry;
        entry.name = raw.name;
        entry.dataOffset = raw.dataOffset;
        entry.compressed = raw.compressed;
        entry.crc = raw.crc;
        // Example: timeHigh 1 and timeLow 2 give 4294967298.
        entry.fileTime = std::uint64_t(raw.timeHigh) << 32 | raw.timeLow;
        // Turns true once any digest entry carries kNamesUtf8, and stays true.
        info.namesUtf8 = info.namesUtf8 || (entry.compressed & archive::kKindDigest && entry.compressed & archive::kNamesUtf8);
        info.entries.push_back(entry);
    }
    std::vector<archive::EntryExtent> extents;
    for (const ArchiveEntryInfo& entry : info.entries)
        extents.push_back({entry.dataOffset, entry.compressed, static_cast<std::uint32_t>(entry.fileTime),
                           static_cast<std::uint32_t>(entry.fileTime >> 32), 0, 0});
    std::vector<archive::EntryExtent*> members(count);
    // Given each entry's offset, flags and time words, LayOutEntries fills in the storedSize and
    // block read back below, and reports programSize.
    if (!archive::LayOutEntries(extents.data(), count, dataEnd, static_cast<std::uint32_t>(info.held.size()),
                                &info.programSize, members.data()))
        throw BuildError(path + ": the directory is damaged: its entries' kinds do not fit together");
    for (std::uint32_t i = 0; i < count; ++i) {
        ArchiveEntryInfo& entry = info.entries[i];
        // For solid members and directory-held entries, the extent's offset and size lie inside a
        // block's content or the held content, so they go to memberStart and memberSize. Other
        // entries keep their file offset and take the stored size.
        if (entry.compressed & (archive::kKindSolidMember | archive::kKindInDirectory)) {
            entry.memberStart = extents[i].dataOffset;
            entry.memberSize = extents[i].storedSize;
            entry.block = extents[i].block;
        } else {
            entry.storedSize = extents[i].storedSize;
        }
    }
    return info;
}

namespace {

// Streams count bytes (all there are with UINT64_MAX) of stream into sink, checking them against
// the entry's CRC; returns how many there were.
std::uint64_t CopyChecked(EntryStream& stream, InputFile& installer, const ArchiveEntryInfo& entry,
                          std::uint64_t count, TemporaryOutput* sink, std::vector<unsigned char>& buffer) {
    std::uint32_t crc = crc32(0, Z_NULL, 0);
    std::uint64_t size = 0;
    while (size < count) {
        // Never asks past count, so a member's read stops at its own end and leaves the next
        // member's bytes in the stream.
        const std::size_t ask = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), count - size));
        const std::size_t produced = stream.Read(buffer.data(), ask);
        if (!produced)
            break;
        crc = crc32(crc, buffer.data(), static_cast<uInt>(produced));
        if (sink)
            sink->Write(buffer.data(), produced);
        size += produced;
    }
    // With UINT64_MAX the stream may end anywhere. Example: memberSize 1000 in a block that ends
    // after 600 throws.
    if (count != UINT64_MAX && size != count)
        throw BuildError(Describe(installer, entry) + ": the solid block ends before this member does");
    // Checked even with no sink, which is how verification checks content.
    if (crc != entry.crc)
        throw BuildError(Describe(installer, entry) + ": the content does not match its CRC");
    return size;
}

}  // namespace

std::uint64_t ExtractEntry(InputFile& installer, const InstallerInfo& info, const ArchiveEntryInfo& entry,
                           TemporaryOutput* sink) {
    if (entry.compressed & archive::kKindSolidMember) {
        std::uint64_t size = 0;
        // One solid member goes through ExtractMembers: open gives it sink, and finished records
        // its size for the return.
        ExtractMembers(installer, info, {&entry}, [&](const ArchiveEntryInfo&) { return sink; },
                       [&](const ArchiveEntryInfo& e) { size = e.memberSize; });
        return size;
    }
    if (entry.compressed & archive::kKindInDirectory) {
        // For a held entry, memberStart and memberSize index info.held.
        const unsigned char* content = info.held.data() + entry.memberStart;
        if (crc32(crc32(0, Z_NULL, 0), content, static_cast<uInt>(entry.memberSize)) != entry.crc)
            throw BuildError("entry " + entry.name + " (held in the directory): the content does not match its CRC");
        if (sink)
            sink->Write(content, static_cast<std::size_t>(entry.memberSize));
        return entry.memberSize;
    }
    EntryStream stream(installer, entry);
    std::vector<unsigned char> buffer(kChunk);
    return CopyChecked(stream, installer, entry, UINT64_MAX, sink, buffer);
}

void ExtractMembers(InputFile& installer, const InstallerInfo& info, std::vector<const ArchiveEntryInfo*> members,
                    const std::function<TemporaryOutput*(const ArchiveEntryInfo&)>& open,
                    const std::function<void(const ArchiveEntryInfo&)>& finished) {
    // Sorting by block, then by start, lets each block be decoded once, front to back; members is
    // a copy, so the caller's order is kept.
    std::sort(members.begin(), members.end(), [](const ArchiveEntryInfo* a, const ArchiveEntryInfo* b) {
        return a->block != b->block ? a->block < b->block : a->memberStart < b->memberStart;
    });
    std::vector<unsigned char> buffer(kChunk);
    for (std::size_t first = 0; first < members.size();) {
        const ArchiveEntryInfo& block = info.entries[members[first]->block];
        // One stream per block, each starting at that block entry's data.
        EntryStream stream(installer, block);
        std::uint64_t position = 0;
        std::size_t m = first;
        for (; m < members.size() && members[m]->block == members[first]->block; ++m) {
            const ArchiveEntryInfo* member = members[m];
            // Bytes between members that no chosen member covers are read and dropped; a block
            // that ends inside such a gap throws.
            while (position < member->memberStart) {
                const std::size_t ask = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), member->memberStart - position));
                const std::size_t produced = stream.Read(buffer.data(), ask);
                if (!produced)
                    throw BuildError(Describe(installer, *member) + ": the solid block ends before this member");
                position += produced;
            }
            position += CopyChecked(stream, installer, *member, member->memberSize, open(*member), buffer);
            finished(*member);
        }
        // Content beyond the block's length would be installed by no one: the block is damaged.
        unsigned char more;
        // One more byte is refused only when the members read reach the length held in the block's
        // fileTime.
        if (position == block.fileTime && stream.Read(&more, 1))
            throw BuildError(Describe(installer, block) + ": the solid block holds more than its length says");
        first = m;
    }
}

std::string CheckArchiveDigest(InputFile& installer, const InstallerInfo& info) {
    for (const ArchiveEntryInfo& entry : info.entries) {
        if (!(entry.compressed & archive::kKindDigest))
            continue;
        // The digest entry must be exactly SHA256_DIGEST_SIZE stored bytes.
        if (entry.storedSize != SHA256_DIGEST_SIZE)
            return "the archive's digest entry is damaged";
        std::uint8_t stored[SHA256_DIGEST_SIZE], computed[SHA256_DIGEST_SIZE];
        installer.ReadAt(entry.dataOffset, stored, sizeof stored);
        std::vector<unsigned char> buffer(kChunk);
        // Recomputes over fileSize bytes using the digest entry's offset; a read that fails gives
        // its own message.
        if (!archive::ComputeArchiveDigest(ReadInputAt, &installer, info.fileSize, entry.dataOffset, buffer.data(),
                                           static_cast<std::uint32_t>(buffer.size()), nullptr, nullptr, computed))
            return "the installer cannot be read for its digest";
        if (std::memcmp(stored, computed, sizeof stored) != 0)
            return "the installer is damaged: its content does not match the archive's SHA-256 digest";
    }
    // Empty also when no entry is a digest entry.
    return std::string();
}

std::string VerifyInstaller(const std::string& path) {
    try {
        // Opened inside the try, so a file that cannot be opened also becomes a message.
        InputFile file(path);
        return VerifyInstaller(file, path);
    } catch (const BuildError& e) {
        return e.what();
    }
}

std::string VerifyInstaller(InputFile& file, const std::string& path) {
    try {
        const InstallerInfo info = ReadInstaller(file, path);
        for (std::size_t i = 1; i < info.entries.size(); ++i) {
            const std::string& a = info.entries[i - 1].name;
            const std::string& b = info.entries[i].name;
            // Neighbours are compared with the comparator for the names' encoding; 0 means the
            // names are equal when case is ignored.
            const int order = info.namesUtf8 ? archive::CompareUtf8EntryNames(a.c_str(), b.c_str())
                                             : archive::CompareEntryNames(a.c_str(), b.c_str());
            if (order == 0)
                return "entries " + a + " and " + b + " are equal when case is ignored";
            if (order > 0)
                return "entry " + b + " follows " + a + " out of order; the setup program would miss entries";
        }
        std::vector<const ArchiveEntryInfo*> members;
        for (const ArchiveEntryInfo& entry : info.entries) {
            // Solid members are gathered for one pass, solid blocks are decoded only through their
            // members, and digest entries are left to CheckArchiveDigest. Every other entry is
            // extracted with no sink, so only its stream and CRC are checked.
            if (entry.compressed & archive::kKindSolidMember)
                members.push_back(&entry);
            else if (!(entry.compressed & (archive::kKindSolidBlock | archive::kKindDigest)))
                ExtractEntry(file, info, entry, nullptr);
        }
        // open returns null for each member, so members are checked but not written.
        ExtractMembers(file, info, members, [](const ArchiveEntryInfo&) { return nullptr; },
                       [](const ArchiveEntryInfo&) {});
        // After the entries, so that damage to one is named by it; the digest also sees damage
        // to names, times and the program image.
        return CheckArchiveDigest(file, info);
    } catch (const BuildError& e) {
        return e.what();
    }
    return std::string();
}

}  // namespace builder
