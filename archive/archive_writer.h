// Writes an installer: the setup program's image followed by an archive of files, laid out as
// archive_format.h describes. Portable, so the builder is the same program on Linux and Windows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_names.h"

namespace archive {

class ArchiveWriteError : public std::runtime_error {
public:
    explicit ArchiveWriteError(const std::string& message) : std::runtime_error(message) {}
};

struct WriterInput {
    std::string name;        // entry name: a file name, or folders and a file name joined by "\"
    std::string path;        // the file whose content the entry holds
    std::uint64_t fileTime;  // Win32 FILETIME given to the extracted file
    // With WriterOptions::solid: packed into the solid block, in the order of the inputs.
    bool solidMember = false;
    // Held in the compressed directory's stream, behind the entries' names, as far as
    // kMaxHeldContent allows (and not when empty): content that the setup program reads at its
    // start anyway, whose text compresses best beside the names.
    bool inDirectory = false;
};

// The default block plan (PlanBlocks): the solid content is split for machines of at least
// two cores, into blocks of at most 8 MiB, none below 1 MiB unless the content is.
constexpr unsigned kDefaultTargetCores = 2;
constexpr std::uint64_t kDefaultBlockSize = 8u << 20;
constexpr std::uint64_t kMinBlockContent = 1u << 20;
// The builder runs no more encoders at once than fit in this much memory (but always one).
constexpr std::uint64_t kEncoderMemoryLimit = 300u << 20;
// The directory holds no more content than this (the setup program keeps it in memory).
constexpr std::uint64_t kMaxHeldContent = 1u << 20;

struct WriterOptions {
    // kMethodStored, kMethodZlib or kMethodLzma (archive_format.h). An entry that the method
    // does not make smaller is stored.
    std::uint32_t method = kMethodZlib;
    // 1 to MaxLevel(method) (entry_encoders.h); 0: the strongest.
    int level = 0;
    // The inputs marked solidMember go into one solid block, compressed as one stream; those
    // of 1 KiB or more that a quick deflate does not make smaller are stored as entries of
    // their own instead.
    bool solid = false;
    // The solid content is split into blocks that compress and decode independently: one per
    // target core while each keeps at least kMinBlockContent, and more where a block would hold
    // more than blockSize bytes (0: no limit). targetCores 1 and blockSize 0 make one block.
    unsigned targetCores = kDefaultTargetCores;
    std::uint64_t blockSize = kDefaultBlockSize;
    // The directory compressed when that makes it smaller (always when it holds content); false
    // writes it plain and holds nothing in it, as earlier builders did (the readers' tests of
    // such installers).
    bool compressDirectory = true;
    // With a compressed directory: every time in it as whole seconds, where every file's time
    // is a whole second; false keeps the FILETIMEs as they are, as earlier builders did.
    bool timesInSeconds = true;
    // Entries compressed at the same time; 0: one per processor. The output does not depend on it.
    unsigned threads = 0;
};

struct WrittenEntry {
    std::string name;
    std::uint32_t dataOffset = 0;
    std::uint32_t storedSize = 0;  // bytes in the file: 0 for a solid member or one held in the directory
    std::uint32_t compressed = 0;  // method and kind
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::uint64_t fileTime = 0;
};

struct WrittenArchive {
    std::uint32_t programSize = 0;
    std::uint32_t fileSize = 0;
    std::vector<WrittenEntry> entries;  // in directory order
    // MethodBit of every method the archive holds data of: its entries', its blocks' and the
    // compressed directory's.
    std::uint32_t methods = 0;
};

// MethodBit of every method an archive written with options may hold data of: stored, the
// method asked for, and the directory's (LZMA where this build has it, else zlib).
std::uint32_t MethodsWritten(const WriterOptions& options);

// The block of each solid member, whose content sizes are given in installation order: blocks
// take runs of members in that order, about equal in content, as options ask (targetCores,
// blockSize); a member is never split. Block indexes run from 0 without gaps.
std::vector<std::size_t> PlanBlocks(const std::vector<std::uint64_t>& sizes, unsigned targetCores,
                                    std::uint64_t blockSize);

// The name of solid block index of count: kSolidBlockName alone, else numbered from 1 with four
// digits, so that the blocks sort in their order.
std::string SolidBlockName(std::size_t index, std::size_t count);

// Throws ArchiveWriteError unless name can be extracted as a file: UTF-8, not empty, at most 259
// bytes, and no folder separator, drive colon, wildcard, reserved character or control byte.
void CheckEntryName(const std::string& name);

// Throws ArchiveWriteError unless name is file names joined by "\", each one as CheckEntryName
// wants it, at most 259 bytes in all.
void CheckEntryPath(const std::string& name);

// The inputs in directory order. Throws ArchiveWriteError for a bad name or for two names that
// are equal when case is ignored, which the setup program could not tell apart.
std::vector<WriterInput> ArchiveOrder(std::vector<WriterInput> inputs);

// Writes the file at programPath unchanged, then the archive of inputs with its digest
// (archive_digest.h), to out (open for writing and seeking, at its start). Throws ArchiveWriteError for an unreadable input, a failed write, or
// an installer that would reach 4 GiB, which its 32-bit offsets cannot address.
WrittenArchive WriteArchive(const std::string& programPath, const std::vector<WriterInput>& inputs,
                            const WriterOptions& options, std::FILE* out);

}  // namespace archive
