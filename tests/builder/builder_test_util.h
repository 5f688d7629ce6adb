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

// The entries that are files: the directory without the solid block and the digest.
std::vector<builder::ArchiveEntryInfo> FileEntries(const builder::InstallerInfo& info);

}  // namespace buildertest
