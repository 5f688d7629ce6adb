// Scratch folders and files for the builder's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "builder/installer_reader.h"

namespace buildertest {

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string Path(const std::string& name) const { return m_path + "/" + name; }
    // Names of the files in the folder, sorted.
    std::vector<std::string> Files() const;

private:
    std::string m_path;
};

using Bytes = std::vector<unsigned char>;

Bytes ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const Bytes& bytes);
void WriteText(const std::string& path, const std::string& text);
// Sets a file's modification time to a Unix time.
void SetUnixTime(const std::string& path, std::int64_t seconds, long nanoseconds);
// A fake setup program: "MZ" and size - 2 pseudo-random bytes.
Bytes FakeProgram(std::size_t size);
// Bytes that deflate does not shrink.
Bytes RandomBytes(std::size_t size, unsigned seed);
std::uint32_t Crc32(const Bytes& bytes);
std::uint32_t Le32(const Bytes& bytes, std::size_t at);
void SetLe32(Bytes& bytes, std::size_t at, std::uint32_t value);

// Offsets in SmallProgramImage: headers at 0, PE header at 0x40, optional header at 0x58,
// section table at 0x138; .text at 0x1000 (file 0x400), .rsrc at 0x2000 (file 0x600, an empty
// directory), .reloc at 0x3000 (file 0x800).
enum { kOptional = 0x58, kDirectories = kOptional + 96, kSections = kOptional + 224 };
// A small program image of three sections (code, resources, relocations), whose resources the
// builder can rewrite.
Bytes SmallProgramImage();

// The entries that are files: the directory without the solid block and the digest.
std::vector<builder::ArchiveEntryInfo> FileEntries(const builder::InstallerInfo& info);

}  // namespace buildertest
