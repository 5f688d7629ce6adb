// Reads installers back: the role mark, the directory and the entries' content, trusting
// nothing in the file. The builder lists, verifies and extracts with it, and its tests check
// what the writer wrote.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_names.h"

namespace builder {

class InputFile;
class TemporaryOutput;

// What the last 16 bytes of a file make it, as the setup program decides its role.
enum class FileKind { Plain, Uninstaller, Installer };

FileKind KindOf(const std::string& path);

// Where the file's content ends: its size, or the start of its Authenticode signature, which
// follows the mark of a signed file (archive/program_image.h).
std::uint64_t ContentEnd(InputFile& file);
const char* KindName(FileKind kind);

struct ArchiveEntryInfo {
    std::string name;
    std::uint32_t dataOffset = 0;
    std::uint32_t storedSize = 0;
    std::uint32_t compressed = 0;
    std::uint32_t crc = 0;
    std::uint64_t fileTime = 0;
    // A solid member's content: where it starts in its solid block's content, its length, and
    // the index of that block in entries; for an entry held in the directory, where its content
    // starts in the held content, and its length.
    std::uint64_t memberStart = 0;
    std::uint64_t memberSize = 0;
    std::size_t block = 0;
};

struct InstallerInfo {
    std::uint32_t fileSize = 0;  // up to the mark: a signature behind it is not counted
    std::uint32_t programSize = 0;
    std::uint32_t directorySize = 0;    // with the trailer, as it lies in the file
    // kMethodStored for a plain directory, else its stream's, with its flags (kDirectoryFlags).
    std::uint32_t directoryMethod = 0;
    // The content of the entries held in the directory (kKindInDirectory).
    std::vector<unsigned char> held;
    std::vector<ArchiveEntryInfo> entries;  // in directory order
    // The names are UTF-8 (archive_format.h, kNamesUtf8), else in the ANSI code page of the
    // systems an earlier builder built for.
    bool namesUtf8 = false;
};

// The directory of an installer. Throws BuildError for a file that is not an installer or
// whose trailer or directory does not fit it.
InstallerInfo ReadInstaller(const std::string& path);
// The same for an open file (or set of files) that messages call name.
InstallerInfo ReadInstaller(InputFile& file, const std::string& name);

// Streams the content of an entry into sink (or nowhere) and checks it: a compressed entry
// must be one stream of its method that uses up its stored bytes exactly, and the content must
// have the entry's CRC. A solid member is read out of the solid block of info. Returns the
// content size; throws BuildError naming the entry otherwise.
std::uint64_t ExtractEntry(InputFile& installer, const InstallerInfo& info, const ArchiveEntryInfo& entry,
                           TemporaryOutput* sink);

// The solid members of info, read in one pass over each solid block in block order: each one's
// content goes to open(member) (null: checked only), and finished(member) follows it. A block's
// stream must end with its last member. Throws as ExtractEntry does.
void ExtractMembers(InputFile& installer, const InstallerInfo& info, std::vector<const ArchiveEntryInfo*> members,
                    const std::function<TemporaryOutput*(const ArchiveEntryInfo&)>& open,
                    const std::function<void(const ArchiveEntryInfo&)>& finished);

// The fault of the archive's digest, or an empty string when it matches or the installer,
// made by an earlier builder, has none.
std::string CheckArchiveDigest(InputFile& installer, const InstallerInfo& info);

// Everything the setup program relies on in an installer: the directory, the name order its
// binary search needs, unique names, and every entry's content. Returns the first fault, or
// an empty string when there is none.
std::string VerifyInstaller(const std::string& path);
std::string VerifyInstaller(InputFile& file, const std::string& name);

}  // namespace builder
