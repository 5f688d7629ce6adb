// The digests of a split set's parts, which the builder writes into the executable part behind
// its program image, so that the joining takes only the parts it was built with.
//
//   executable part:  [program image][digest block][0-7 zeros and a signature, when signed]
//   digest block:     digest of .001[32] ... digest of .00n[32] | u32 n | split mark[16]
//
// Sets built since the executable part decides on administrator rights before it joins close
// the block with a mark of their own and hold whom the installation is for between the last
// digest and the count:
//
//   digest block:     digest of .001[32] ... digest of .00n[32] | u32 scope | u32 n | scope mark[16]
//
// Each digest is the SHA-256 of the whole part file. The block ends with a mark of its own, so
// the executable part still ends with neither the installer's nor the uninstaller's mark, and
// it lies before the certificate table that signing appends. An executable part without the
// block (built before it existed) is the program image alone; its parts are not checked.
// Joined without the block, the program image and the parts are the installer itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/archive_format.h"

namespace archive {

constexpr std::size_t kSplitDigestSize = 32;
constexpr std::size_t kSplitTrailerSize = 4 + kMarkSize;  // part count, split mark
constexpr std::size_t kSplitTrailerCount = 0;
constexpr std::size_t kSplitTrailerMark = 4;

constexpr unsigned char kSplitDigestMark[kMarkSize] = {
    0xDB, 0x72, 0xBC, 0x80, 0x3B, 0x25, 0x62, 0xBB, 0xD2, 0x81, 0x4E, 0xBD, 0x5A, 0x11, 0xD1, 0x6E};

static_assert(kSplitTrailerMark + kMarkSize == kSplitTrailerSize, "the mark closes the block");

// The mark of a block that holds the scope, and the scope's size.
constexpr unsigned char kSplitScopeMark[kMarkSize] = {
    0x5C, 0x9E, 0x03, 0xA7, 0x61, 0xF2, 0x48, 0x1D, 0xB4, 0x2A, 0x8F, 0x70, 0xC6, 0x13, 0xE9, 0x57};
constexpr std::size_t kSplitScopeSize = 4;

// Whom the installation of a set is for: the project's [Global] InstallScope, one more than
// its value in project/install_scope.h. A block without the scope (a set built before it) and
// a value that is none of these read as SPLIT_SCOPE_UNKNOWN.
enum SplitScope : std::uint32_t {
    SPLIT_SCOPE_UNKNOWN = 0,
    SPLIT_SCOPE_PER_MACHINE = 1,
    SPLIT_SCOPE_PER_USER = 2,
    SPLIT_SCOPE_ASK = 3,
};

constexpr std::uint32_t SplitDigestBlockSize(std::uint32_t parts) {
    return parts * static_cast<std::uint32_t>(kSplitDigestSize) + static_cast<std::uint32_t>(kSplitTrailerSize);
}

// Where an executable part's program image ends and how many parts it knows digests of
// (0: no digest block). The digest of part n (from 1) begins at
// imageSize + (n - 1) * kSplitDigestSize.
struct SplitLayout {
    std::uint32_t imageSize;
    std::uint32_t partCount;
    // Where the scope lies in the file; 0 when the block holds none.
    std::uint32_t scopeOffset;
};

enum SplitBlock { SPLIT_NO_DIGESTS, SPLIT_DIGESTS, SPLIT_BLOCK_BROKEN };

// The layout of an executable part whose content (without a signature) is contentEnd bytes,
// given its last kSplitTrailerSize bytes, or null when it is shorter than that. A block whose
// count does not fit the file, or is not 1 to 999, is broken. Either mark is read.
SplitBlock ReadSplitTrailer(const unsigned char* trailer, std::uint32_t contentEnd, SplitLayout* layout);

// The trailer that closes the block of a set of parts parts, as sets without the scope have it.
void WriteSplitTrailer(std::uint32_t parts, unsigned char trailer[kSplitTrailerSize]);

// The scope and the trailer that close the block of a set that holds its scope.
void WriteScopedSplitTrailer(std::uint32_t parts, SplitScope scope,
                             unsigned char trailer[kSplitScopeSize + kSplitTrailerSize]);

// The scope as its kSplitScopeSize bytes hold it.
SplitScope ReadSplitScope(const unsigned char bytes[kSplitScopeSize]);

}  // namespace archive
