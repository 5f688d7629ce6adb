#include "archive/split_digests.h"

#include <cstring>

#include "archive/split_parts.h"

namespace archive {

SplitBlock ReadSplitTrailer(const unsigned char* trailer, std::uint32_t contentEnd, SplitLayout* layout) {
    layout->imageSize = contentEnd;
    layout->partCount = 0;
    if (!trailer || std::memcmp(trailer + kSplitTrailerMark, kSplitDigestMark, kMarkSize) != 0)
        return SPLIT_NO_DIGESTS;
    const std::uint32_t parts = ReadLe32(trailer + kSplitTrailerCount);
    if (parts < 1 || parts > kMaxSplitParts || SplitDigestBlockSize(parts) > contentEnd)
        return SPLIT_BLOCK_BROKEN;
    layout->imageSize = contentEnd - SplitDigestBlockSize(parts);
    layout->partCount = parts;
    return SPLIT_DIGESTS;
}

void WriteSplitTrailer(std::uint32_t parts, unsigned char trailer[kSplitTrailerSize]) {
    WriteLe32(trailer + kSplitTrailerCount, parts);
    std::memcpy(trailer + kSplitTrailerMark, kSplitDigestMark, kMarkSize);
}

}  // namespace archive
