#include "bench/bench_floor.h"

#include <zlib.h>

#include <cstring>

namespace bench {

namespace {

// Read the stored bytes, inflate, check, write.
bool ExtractPlain(HANDLE archive, const ArchiveEntry& entry, const std::string& destination,
                  unsigned char* input, unsigned char* output)
{
    HANDLE file = CreateFileA(destination.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (entry.compressed)
        inflateInit(&stream);
    unsigned long crc = 0;
    DWORD done = 0;
    bool ok = true;
    int status = Z_OK;
    while (ok && (entry.compressed ? status != Z_STREAM_END : done < entry.storedSize)) {
        DWORD chunk = 0x8000 - stream.avail_in;
        if (chunk > entry.storedSize - done)
            chunk = entry.storedSize - done;
        OVERLAPPED at;
        std::memset(&at, 0, sizeof at);
        at.Offset = entry.dataOffset + done;
        DWORD count = 0;
        ok = ReadFile(archive, input + stream.avail_in, chunk, &count, &at) && count == chunk;
        done += chunk;
        if (!ok)
            break;
        const unsigned char* data = input;
        DWORD size = chunk;
        if (entry.compressed) {
            stream.next_in = input;
            stream.avail_in += chunk;
            stream.next_out = output;
            stream.avail_out = 0x10000;
            status = inflate(&stream, Z_SYNC_FLUSH);
            ok = status == Z_OK || status == Z_STREAM_END;
            data = output;
            size = 0x10000 - stream.avail_out;
            std::memmove(input, stream.next_in, stream.avail_in);
        }
        crc = crc32(crc, data, size);
        DWORD written = 0;
        ok = ok && WriteFile(file, data, size, &written, nullptr) && written == size;
    }
    if (entry.compressed)
        inflateEnd(&stream);
    CloseHandle(file);
    return ok && crc == entry.crc;
}

}  // namespace

Floor::Floor(CExeFileSystemLogged& reader, const Payload& payload, const std::string& archivePath,
             const std::string& output)
    : m_reader(reader), m_payload(payload), m_output(output), m_folders(0),
      m_archive(CreateFileA(archivePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr)),
      m_input(0x8000), m_outputBuffer(0x10000)
{
}

Floor::~Floor()
{
    CloseHandle(m_archive);
}

bool Floor::Run(size_t first, size_t end)
{
    for (size_t i = first; i < end; ++i) {
        for (; m_folders < m_payload.foldersBefore[i]; ++m_folders)
            CreateDirectoryA((m_output + "\\" + m_payload.folders[m_folders]).c_str(), nullptr);
        const PayloadFile& file = m_payload.files[i];
        const ArchiveEntry* entry = m_reader.FindEntry(file.name.c_str());
        if (!entry || !ExtractPlain(m_archive, *entry, m_output + "\\" + file.destination,
                                    m_input.data(), m_outputBuffer.data()))
            return false;
    }
    return true;
}

}  // namespace bench
