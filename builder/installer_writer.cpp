/*
 * Builds an installer file: the setup program's bytes copied unchanged, then each input's data,
 * deflated or stored, then a directory of entries and a trailer ending with the installer mark.
 * WriteInstaller checks the program and the names before anything is written. It writes everything
 * into a temporary output and commits only after the directory is in place. Sizes are checked
 * against the archive's limit as they grow, so an oversize input fails at the first chunk past it.
 */
#include "builder/installer_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "archive/archive_format.h"
#include "builder/binary_file.h"
#include "builder/build_error.h"

namespace builder {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

void CheckFits(std::uint64_t size, const std::string& what) {
    if (size > archive::kMaxFileSize)
        throw BuildError(what + " would make the installer 4 GiB or larger, which its 32-bit offsets cannot address");
}

// Copies in to its end, returning the CRC-32 of the bytes and putting their count in *size.
std::uint32_t CopyStored(BinaryFile& in, BinaryFile& out, std::uint64_t* size) {
    std::vector<unsigned char> buffer(kChunk);
    std::uint32_t crc = crc32(0, Z_NULL, 0);
    *size = 0;
    while (std::size_t read = in.ReadSome(buffer.data(), buffer.size())) {
        crc = crc32(crc, buffer.data(), static_cast<uInt>(read));
        out.Write(buffer.data(), read);
        *size += read;
        CheckFits(*size, in.Path());
    }
    return crc;
}

// Deflates in into out as one zlib stream; returns the CRC of the content.
std::uint32_t CopyDeflated(BinaryFile& in, BinaryFile& out, int level, std::uint64_t* size) {
    // Zero-initialised so zlib uses its default allocator; the End guard calls deflateEnd on every
    // exit, including the throws below.
    z_stream stream{};
    if (deflateInit(&stream, level) != Z_OK)
        throw BuildError("zlib cannot start deflating at level " + std::to_string(level));
    struct End {
        z_stream* s;
        ~End() { deflateEnd(s); }
    } end{&stream};

    std::vector<unsigned char> input(kChunk), output(kChunk);
    std::uint32_t crc = crc32(0, Z_NULL, 0);
    *size = 0;
    int flush = Z_NO_FLUSH;
    do {
        const std::size_t read = in.ReadSome(input.data(), input.size());
        crc = crc32(crc, input.data(), static_cast<uInt>(read));
        *size += read;
        CheckFits(*size, in.Path());
        // A short read is taken as end of input, so ReadSome must fill the buffer except at end of
        // file. Example: 100 000 bytes are read as 65 536 and then 34 464 with Z_FINISH; a file of
        // exactly 65 536 bytes ends with a read of 0 and Z_FINISH on no input.
        flush = read < input.size() ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = input.data();
        stream.avail_in = static_cast<uInt>(read);
        // Keeps draining while deflate fills the whole output buffer, since a full buffer may mean
        // more output is pending.
        do {
            stream.next_out = output.data();
            stream.avail_out = static_cast<uInt>(output.size());
            if (deflate(&stream, flush) == Z_STREAM_ERROR)
                throw BuildError(in.Path() + ": zlib failed to deflate");
            out.Write(output.data(), output.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    return crc;
}

WrittenEntry WriteEntry(const InputFile& input, const WriterOptions& options, BinaryFile& out) {
    WrittenEntry entry;
    entry.name = input.name;
    entry.fileTime = FileTimeOf(input.path);
    const std::uint64_t offset = out.Tell();
    entry.dataOffset = static_cast<std::uint32_t>(offset);

    BinaryFile in(input.path, BinaryFile::ForReading);
    if (options.compress) {
        entry.crc = CopyDeflated(in, out, options.level, &entry.size);
        entry.compressed = 1;
        // Deflated output no smaller than the content is undone: both files go back, and the
        // stored copy overwrites the stream. Example: 1000 bytes that deflate to 1011 are stored,
        // and TruncateHere drops the 11 stale bytes past the copy. An empty file always ends up
        // stored.
        if (out.Tell() - offset >= entry.size) {
            // Deflating did not pay: store the bytes as they are, over the stream.
            out.Seek(offset);
            in.Seek(0);
            entry.compressed = 0;
        }
    }
    if (!entry.compressed) {
        entry.crc = CopyStored(in, out, &entry.size);
        out.TruncateHere();
    }
    const std::uint64_t end = out.Tell();
    CheckFits(end, input.path);
    // storedSize counts the bytes in the archive, while size stays the content's length.
    entry.storedSize = static_cast<std::uint32_t>(end - offset);
    return entry;
}

void AppendLe32(std::vector<unsigned char>& bytes, std::uint32_t value) {
    unsigned char word[4];
    archive::WriteLe32(word, value);
    bytes.insert(bytes.end(), word, word + 4);
}

std::vector<unsigned char> DirectoryAndTrailer(const std::vector<WrittenEntry>& entries) {
    std::vector<unsigned char> bytes;
    // Each record holds six little-endian 32-bit words: data offset, compressed flag, CRC, file
    // time low then high half, and name length counting its NUL. The name and its NUL follow, so
    // "a.txt" takes 24 + 6 = 30 bytes.
    for (const WrittenEntry& e : entries) {
        AppendLe32(bytes, e.dataOffset);
        AppendLe32(bytes, e.compressed);
        AppendLe32(bytes, e.crc);
        AppendLe32(bytes, static_cast<std::uint32_t>(e.fileTime));
        AppendLe32(bytes, static_cast<std::uint32_t>(e.fileTime >> 32));
        AppendLe32(bytes, static_cast<std::uint32_t>(e.name.size() + 1));
        bytes.insert(bytes.end(), e.name.begin(), e.name.end());
        bytes.push_back(0);
    }
    AppendLe32(bytes, static_cast<std::uint32_t>(entries.size()));
    // bytes already holds the count word, so subtracting 4 leaves the records' size; the value
    // written is that size plus kTrailerSize, e.g. 30 + kTrailerSize for one "a.txt" entry.
    AppendLe32(bytes, static_cast<std::uint32_t>(bytes.size() - 4 + archive::kTrailerSize));
    bytes.insert(bytes.end(), archive::kInstallerMark, archive::kInstallerMark + archive::kMarkSize);
    return bytes;
}

}  // namespace

void CheckEntryName(const std::string& name, archive::LeadByteTest leadBytes) {
    if (name.empty())
        throw BuildError("an entry name is empty");
    // The + 1 counts the NUL written after the name in the directory.
    if (name.size() + 1 > archive::kMaxNameLength)
        throw BuildError("entry name " + name + " is longer than " +
                         std::to_string(archive::kMaxNameLength - 1) + " bytes");
    if (name == "." || name == "..")
        throw BuildError("entry name " + name + " is not a file name");
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // A lead byte followed by another byte is skipped together with it, so a trail byte equal
        // to a reserved character is accepted; a lead byte in the last position is checked alone.
        // c < 0x20 is tested first, so a NUL byte never reaches strchr, which would match its
        // terminator.
        if (leadBytes && leadBytes(c) && i + 1 < name.size())
            ++i;
        else if (c < 0x20 || std::strchr("\\/:*?\"<>|", c))
            throw BuildError("entry name " + name + " is not a plain Windows file name");
    }
}

void CheckProgramImage(const std::string& path) {
    BinaryFile file(path, BinaryFile::ForReading);
    const std::uint64_t size = file.Size();
    // 64 bytes is the size of the MZ header, and this minimum also keeps the mark read below
    // inside the file.
    if (size < 64)
        throw BuildError(path + ": not a Windows program");
    unsigned char magic[2];
    file.ReadExactly(magic, 2);
    if (magic[0] != 'M' || magic[1] != 'Z')
        throw BuildError(path + ": not a Windows program");
    unsigned char mark[archive::kMarkSize];
    file.ReadAt(size - archive::kMarkSize, mark, sizeof mark);
    if (std::memcmp(mark, archive::kInstallerMark, sizeof mark) == 0)
        throw BuildError(path + ": already an installer; give the setup program itself");
    if (std::memcmp(mark, archive::kUninstallerMark, sizeof mark) == 0)
        throw BuildError(path + ": an uninstaller; give the setup program itself");
    CheckFits(size, path);
}

std::vector<InputFile> ArchiveOrder(std::vector<InputFile> inputs, archive::LeadByteTest leadBytes) {
    for (const InputFile& input : inputs)
        CheckEntryName(input.name, leadBytes);
    // Stable, so names that compare equal keep their given order; sorting puts each such pair side
    // by side for the scan below.
    std::stable_sort(inputs.begin(), inputs.end(), [leadBytes](const InputFile& a, const InputFile& b) {
        return archive::CompareEntryNames(a.name.c_str(), b.name.c_str(), leadBytes) < 0;
    });
    for (std::size_t i = 1; i < inputs.size(); ++i) {
        if (archive::CompareEntryNames(inputs[i - 1].name.c_str(), inputs[i].name.c_str(), leadBytes) == 0)
            throw BuildError("entry names " + inputs[i - 1].name + " (" + inputs[i - 1].path + ") and " +
                             inputs[i].name + " (" + inputs[i].path +
                             ") differ only in case; the setup program could not tell them apart");
    }
    return inputs;
}

WrittenInstaller WriteInstaller(const std::string& programPath, const std::vector<InputFile>& inputs,
                                const WriterOptions& options, const std::string& outputPath) {
    CheckProgramImage(programPath);
    const std::vector<InputFile> ordered = ArchiveOrder(inputs, options.leadBytes);

    TemporaryOutput temporary(outputPath);
    BinaryFile out(temporary.Path(), BinaryFile::ForUpdating);
    WrittenInstaller installer;
    {
        BinaryFile program(programPath, BinaryFile::ForReading);
        std::uint64_t programSize = 0;
        // Only the program's length is kept; its CRC is not used.
        CopyStored(program, out, &programSize);
        installer.programSize = static_cast<std::uint32_t>(programSize);
    }
    for (const InputFile& input : ordered)
        installer.entries.push_back(WriteEntry(input, options, out));

    const std::vector<unsigned char> directory = DirectoryAndTrailer(installer.entries);
    // The final size is checked before the directory is written, so nothing past the limit reaches
    // the file.
    const std::uint64_t fileSize = out.Tell() + directory.size();
    CheckFits(fileSize, "the directory");
    out.Write(directory.data(), directory.size());
    out.Close();
    temporary.Commit();
    installer.fileSize = static_cast<std::uint32_t>(fileSize);
    return installer;
}

}  // namespace builder
