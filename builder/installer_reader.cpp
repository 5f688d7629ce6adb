#include "builder/installer_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "archive/archive_directory.h"
#include "archive/archive_format.h"
#include "builder/binary_file.h"
#include "builder/build_error.h"

namespace builder {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

FileKind KindOfMark(const unsigned char* mark) {
    if (std::memcmp(mark, archive::kInstallerMark, archive::kMarkSize) == 0)
        return FileKind::Installer;
    if (std::memcmp(mark, archive::kUninstallerMark, archive::kMarkSize) == 0)
        return FileKind::Uninstaller;
    return FileKind::Plain;
}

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

FileKind KindOf(const std::string& path) {
    InputFile file(path);
    const std::uint64_t size = file.Size();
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

InstallerInfo ReadInstaller(InputFile& file, const std::string& path) {
    const std::uint64_t size = file.Size();
    if (size > archive::kMaxFileSize)
        throw BuildError(path + ": 4 GiB or larger, not an installer");
    InstallerInfo info;
    info.fileSize = static_cast<std::uint32_t>(size);
    unsigned char trailer[archive::kTrailerSize];
    if (size < sizeof trailer)
        throw BuildError(path + ": not an installer (too short)");
    file.ReadAt(size - sizeof trailer, trailer, sizeof trailer);
    if (KindOfMark(trailer + archive::kTrailerMark) != FileKind::Installer)
        throw BuildError(path + ": not an installer (no installer mark at its end)");

    const std::uint32_t count = archive::ReadLe32(trailer + archive::kTrailerCount);
    const std::uint32_t directorySize = archive::ReadLe32(trailer + archive::kTrailerDirectorySize);
    if (!archive::CheckTrailer(info.fileSize, count, directorySize))
        throw BuildError(path + ": the trailer's entry count or directory size does not fit the file");
    std::vector<unsigned char> block(directorySize);
    file.ReadAt(size - directorySize, block.data(), block.size());
    if (!archive::CheckDirectory(block.data(), directorySize, count, info.fileSize))
        throw BuildError(path + ": the directory is damaged");

    const std::uint32_t dataEnd = archive::DirectoryStart(info.fileSize, directorySize);
    std::uint32_t position = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        archive::DirectoryEntry raw;
        archive::ParseDirectoryEntry(block.data(), directorySize, &position, &raw);
        ArchiveEntryInfo entry;
        entry.name = raw.name;
        entry.dataOffset = raw.dataOffset;
        entry.compressed = raw.compressed;
        entry.crc = raw.crc;
        entry.fileTime = std::uint64_t(raw.timeHigh) << 32 | raw.timeLow;
        if (!info.entries.empty())
            info.entries.back().storedSize = entry.dataOffset - info.entries.back().dataOffset;
        info.entries.push_back(entry);
    }
    if (!info.entries.empty())
        info.entries.back().storedSize = dataEnd - info.entries.back().dataOffset;
    info.programSize = info.entries.empty() ? dataEnd : info.entries.front().dataOffset;
    return info;
}

std::uint64_t ExtractEntry(InputFile& installer, const ArchiveEntryInfo& entry, TemporaryOutput* sink) {
    installer.Seek(entry.dataOffset);
    std::vector<unsigned char> input(kChunk);
    std::uint32_t crc = crc32(0, Z_NULL, 0);
    std::uint64_t size = 0;
    std::uint32_t left = entry.storedSize;

    if (!entry.compressed) {
        while (left) {
            const std::size_t chunk = std::min<std::size_t>(left, input.size());
            installer.Read(input.data(), chunk);
            crc = crc32(crc, input.data(), static_cast<uInt>(chunk));
            if (sink)
                sink->Write(input.data(), chunk);
            size += chunk;
            left -= static_cast<std::uint32_t>(chunk);
        }
    } else {
        z_stream stream{};
        if (inflateInit(&stream) != Z_OK)
            throw BuildError("zlib cannot start inflating");
        struct End {
            z_stream* s;
            ~End() { inflateEnd(s); }
        } end{&stream};
        std::vector<unsigned char> output(kChunk);
        int result = Z_OK;
        bool outputFull = false;  // inflate may hold more output without taking more input
        while (result != Z_STREAM_END) {
            if (stream.avail_in == 0 && !outputFull) {
                if (!left)
                    throw BuildError(Describe(installer, entry) + ": the compressed data ends before its stream does");
                const std::size_t chunk = std::min<std::size_t>(left, input.size());
                installer.Read(input.data(), chunk);
                left -= static_cast<std::uint32_t>(chunk);
                stream.next_in = input.data();
                stream.avail_in = static_cast<uInt>(chunk);
            }
            stream.next_out = output.data();
            stream.avail_out = static_cast<uInt>(output.size());
            result = inflate(&stream, Z_NO_FLUSH);
            if (result == Z_BUF_ERROR)
                result = Z_OK;  // no progress possible: more input is needed
            if (result != Z_OK && result != Z_STREAM_END)
                throw BuildError(Describe(installer, entry) + ": the compressed data is damaged (zlib: " +
                                 (stream.msg ? stream.msg : std::to_string(result)) + ")");
            outputFull = stream.avail_out == 0;
            const std::size_t produced = output.size() - stream.avail_out;
            crc = crc32(crc, output.data(), static_cast<uInt>(produced));
            if (sink)
                sink->Write(output.data(), produced);
            size += produced;
        }
        if (stream.avail_in || left)
            throw BuildError(Describe(installer, entry) + ": bytes follow the end of its compressed stream");
    }
    if (crc != entry.crc)
        throw BuildError(Describe(installer, entry) + ": the content does not match its CRC");
    return size;
}

std::string VerifyInstaller(const std::string& path, archive::LeadByteTest leadBytes) {
    try {
        InputFile file(path);
        return VerifyInstaller(file, path, leadBytes);
    } catch (const BuildError& e) {
        return e.what();
    }
}

std::string VerifyInstaller(InputFile& file, const std::string& path, archive::LeadByteTest leadBytes) {
    try {
        const InstallerInfo info = ReadInstaller(file, path);
        for (std::size_t i = 1; i < info.entries.size(); ++i) {
            const std::string& a = info.entries[i - 1].name;
            const std::string& b = info.entries[i].name;
            const int order = archive::CompareEntryNames(a.c_str(), b.c_str(), leadBytes);
            if (order == 0)
                return "entries " + a + " and " + b + " are equal when case is ignored";
            if (order > 0)
                return "entry " + b + " follows " + a + " out of order; the setup program would miss entries";
        }
        for (const ArchiveEntryInfo& entry : info.entries)
            ExtractEntry(file, entry, nullptr);
    } catch (const BuildError& e) {
        return e.what();
    }
    return std::string();
}

}  // namespace builder
