/*
 * Extracts payload files straight from an archive as the benchmarks' baseline. Run walks the
 * payload in order, creating each folder once before the first file that needs it, and Extract
 * decodes each entry into its destination and checks its crc32. Solid members share one reader per
 * block, so they must be asked for in the order they lie in the block.
 */
#include "bench/bench_floor.h"

#include <zlib.h>

#include <cstdio>

#include "archive/archive_format.h"

namespace bench {

Floor::Floor(CExeFileSystemLogged& reader, const Payload& payload, const std::string& archivePath,
             const std::string& output)
    : m_reader(reader), m_payload(payload), m_output(output), m_folders(0),
      m_archive(CreateFileA(archivePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr)),
      m_solidBlock(nullptr), m_buffer(0x10000)
{
}

Floor::~Floor()
{
    CloseHandle(m_archive);
}

bool Floor::Extract(const ArchiveEntry& entry, const std::string& destination)
{
    // An entry of its own through a reader of its own; a solid member through the one reader of
    // its block, which the payload's order reads in one pass, one block after another.
    CEntryReader own;
    CEntryReader* reader = &own;
    DWORD left = MAXDWORD;
    if (entry.compressed & archive::kKindSolidMember) {
        // A member names its block by the block's place in the directory.
        const ArchiveEntry* block = m_reader.FindEntry(m_reader.GetName(static_cast<int>(entry.block)));
        if (!block)
            return false;
        // A new block restarts the shared reader at the block's stored data; the same block keeps
        // the position the previous member left it at.
        if (m_solidBlock != block) {
            m_solidBlock = block;
            if (!m_solid.Start(m_archive, m_solidBlock->dataOffset, m_solidBlock->storedSize,
                               m_solidBlock->compressed & archive::kMethodMask))
                return false;
        }
        // The shared reader never seeks, so a member asked for out of block order fails here.
        if (m_solid.Position() != entry.dataOffset)
            return false;
        reader = &m_solid;
        // A member reads exactly storedSize bytes from the shared stream; an entry of its own
        // keeps left at MAXDWORD and reads until its reader reports the end.
        left = entry.storedSize;
    } else if (!own.Start(m_archive, entry.dataOffset, entry.storedSize, entry.compressed & archive::kMethodMask)) {
        return false;
    }
    HANDLE file = CreateFileA(destination.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    unsigned long crc = 0;
    bool ok = true;
    while (ok && left) {
        const DWORD ask = left < m_buffer.size() ? left : static_cast<DWORD>(m_buffer.size());
        const int produced = reader->Read(m_buffer.data(), ask);
        if (produced <= 0) {
            // Reaching the end is only right for an entry of its own; a solid member cut short, or
            // a read error, fails.
            ok = produced == 0 && left == MAXDWORD;
            break;
        }
        crc = crc32(crc, m_buffer.data(), produced);
        DWORD written = 0;
        ok = WriteFile(file, m_buffer.data(), produced, &written, nullptr) && written == static_cast<DWORD>(produced);
        if (left != MAXDWORD)
            left -= produced;
    }
    CloseHandle(file);
    // The crc covers the decoded bytes, so corrupt stored data is caught here even when every
    // write succeeded.
    return ok && crc == entry.crc;
}

bool Floor::Run(size_t first, size_t end)
{
    for (size_t i = first; i < end; ++i) {
        // m_folders persists across calls, so a later Run creates only folders not yet made;
        // folders are listed outermost first, so a parent comes before its children.
        for (; m_folders < m_payload.foldersBefore[i]; ++m_folders)
            CreateDirectoryA((m_output + "\\" + m_payload.folders[m_folders]).c_str(), nullptr);
        const PayloadFile& file = m_payload.files[i];
        const ArchiveEntry* entry = m_reader.FindEntry(file.name.c_str());
        if (!entry || !Extract(*entry, m_output + "\\" + file.destination)) {
            std::fprintf(stderr, "the floor could not extract %s\n", file.name.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace bench
