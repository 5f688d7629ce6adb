/*
 * Reads and writes the trailer that closes a split set's digest block: the reader tells the
 * block's kind by its mark and derives from the count where the image and the scope lie, and the
 * writers lay out those same bytes.
 */
#include "archive/split_digests.h"

#include <cstring>

#include "archive/split_parts.h"

namespace archive {

SplitBlock ReadSplitTrailer(const unsigned char* trailer, std::uint32_t contentEnd, SplitLayout* layout) {
    // Set before any check, so on no digests or a broken block the caller sees the whole content
    // as the image, with no parts and no scope.
    layout->imageSize = contentEnd;
    layout->partCount = 0;
    layout->scopeOffset = 0;
    const bool scoped = trailer && std::memcmp(trailer + kSplitTrailerMark, kSplitScopeMark, kMarkSize) == 0;
    if (!trailer || (!scoped && std::memcmp(trailer + kSplitTrailerMark, kSplitDigestMark, kMarkSize) != 0))
        return SPLIT_NO_DIGESTS;
    const std::uint32_t parts = ReadLe32(trailer + kSplitTrailerCount);
    if (parts < 1 || parts > kMaxSplitParts)
        return SPLIT_BLOCK_BROKEN;
    // With 3 parts and the scope mark this is 3 * 32 + 20 + 4 = 120 bytes; the 999-part bound
    // keeps it under 32,000, so it cannot wrap.
    const std::uint32_t blockSize = SplitDigestBlockSize(parts) + (scoped ? kSplitScopeSize : 0);
    if (blockSize > contentEnd)
        return SPLIT_BLOCK_BROKEN;
    layout->imageSize = contentEnd - blockSize;
    layout->partCount = parts;
    // For contentEnd 10000 and 3 scoped parts: the image ends at 9880, the digests fill 9880 to
    // 9975 and the scope lies at 9976.
    if (scoped)
        layout->scopeOffset = contentEnd - kSplitTrailerSize - kSplitScopeSize;
    return SPLIT_DIGESTS;
}

SplitScope ReadSplitScope(const unsigned char bytes[kSplitScopeSize]) {
    const std::uint32_t value = ReadLe32(bytes);
    return value >= SPLIT_SCOPE_PER_MACHINE && value <= SPLIT_SCOPE_ASK ? static_cast<SplitScope>(value)
                                                                         : SPLIT_SCOPE_UNKNOWN;
}

void WriteScopedSplitTrailer(std::uint32_t parts, SplitScope scope,
                             unsigned char trailer[kSplitScopeSize + kSplitTrailerSize]) {
    WriteLe32(trailer, scope);
    WriteSplitTrailer(parts, trailer + kSplitScopeSize);
    // Runs after WriteSplitTrailer and replaces the digest mark it wrote; in the other order the
    // block would read as one without a scope.
    std::memcpy(trailer + kSplitScopeSize + kSplitTrailerMark, kSplitScopeMark, kMarkSize);
}

void WriteSplitTrailer(std::uint32_t parts, unsigned char trailer[kSplitTrailerSize]) {
    WriteLe32(trailer + kSplitTrailerCount, parts);
    std::memcpy(trailer + kSplitTrailerMark, kSplitDigestMark, kMarkSize);
}

}  // namespace archive
