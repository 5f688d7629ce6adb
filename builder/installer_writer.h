// Writes an installer: the setup program's image followed by an archive of the given files,
// laid out as archive/archive_format.h describes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_names.h"

namespace builder {

// A file to put into the archive under an entry name (a file name without folder).
struct InputFile {
    std::string name;
    std::string path;
};

struct WriterOptions {
    // Deflate entries (each is kept stored when deflating does not make it smaller).
    bool compress = true;
    // zlib level; the default level gives the usual 78 9C stream header.
    int level = -1;
    // Lead bytes of the code page the names are written in, for their order; null: single-byte.
    archive::LeadByteTest leadBytes = nullptr;
};

struct WrittenEntry {
    std::string name;
    std::uint32_t dataOffset = 0;
    std::uint32_t storedSize = 0;
    std::uint32_t compressed = 0;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::uint64_t fileTime = 0;
};

struct WrittenInstaller {
    std::uint32_t programSize = 0;
    std::uint32_t fileSize = 0;
    std::vector<WrittenEntry> entries;  // in archive order
};

// Throws BuildError when name cannot be an entry: empty, longer than a MAX_PATH buffer holds,
// or not a plain Windows file name (folder separators, drive colon, wildcards, control bytes).
// With leadBytes, the trail byte of a double-byte character is part of it, never a separator.
void CheckEntryName(const std::string& name, archive::LeadByteTest leadBytes = nullptr);

// Throws BuildError unless the file can serve as the setup program's image: an MZ executable
// that does not already end with an installer or uninstaller mark.
void CheckProgramImage(const std::string& path);

// Sorts the inputs into archive order; throws BuildError for a bad name or for two names that
// are equal when case is ignored, which the reader could not tell apart.
std::vector<InputFile> ArchiveOrder(std::vector<InputFile> inputs, archive::LeadByteTest leadBytes);

// Writes programPath's image and the archive of inputs to outputPath, replacing it only when
// everything was written. Throws BuildError, leaving outputPath untouched.
WrittenInstaller WriteInstaller(const std::string& programPath, const std::vector<InputFile>& inputs,
                                const WriterOptions& options, const std::string& outputPath);

}  // namespace builder
