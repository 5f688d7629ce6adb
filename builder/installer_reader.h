// Reads installers back: the role mark, the directory and the entries' content, trusting
// nothing in the file. The builder lists, verifies and extracts with it, and its tests check
// what the writer wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_names.h"

namespace builder {

class InputFile;
class TemporaryOutput;

// What the last 16 bytes of a file make it, as the setup program decides its role.
enum class FileKind { Plain, Uninstaller, Installer };

FileKind KindOf(const std::string& path);
const char* KindName(FileKind kind);

struct ArchiveEntryInfo {
    std::string name;
    std::uint32_t dataOffset = 0;
    std::uint32_t storedSize = 0;
    std::uint32_t compressed = 0;
    std::uint32_t crc = 0;
    std::uint64_t fileTime = 0;
};

struct InstallerInfo {
    std::uint32_t fileSize = 0;
    std::uint32_t programSize = 0;
    std::vector<ArchiveEntryInfo> entries;  // in directory order
};

// The directory of an installer. Throws BuildError for a file that is not an installer or
// whose trailer or directory does not fit it.
InstallerInfo ReadInstaller(const std::string& path);
// The same for an open file (or set of files) that messages call name.
InstallerInfo ReadInstaller(InputFile& file, const std::string& name);

// Streams the content of an entry into sink (or nowhere) and checks it: a compressed entry
// must be one zlib stream that uses up its stored bytes exactly, and the content must have
// the entry's CRC. Returns the content size; throws BuildError naming the entry otherwise.
std::uint64_t ExtractEntry(InputFile& installer, const ArchiveEntryInfo& entry, TemporaryOutput* sink);

// Everything the setup program relies on in an installer: the directory, the name order its
// binary search needs, unique names, and every entry's content. Returns the first fault, or
// an empty string when there is none.
std::string VerifyInstaller(const std::string& path, archive::LeadByteTest leadBytes);
std::string VerifyInstaller(InputFile& file, const std::string& name, archive::LeadByteTest leadBytes);

}  // namespace builder
