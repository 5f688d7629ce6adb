/*
 * Computes the archive digest. The holes are first found from the image head; then the content is
 * read in buffer-sized chunks, and each chunk is hashed less any bytes that fall in a hole. The
 * holes are kept in file order, so each chunk walks them once, forward.
 */
#include "archive/archive_digest.h"

namespace archive {

DigestHoles ArchiveDigestHoles(const unsigned char* head, std::uint32_t headSize, std::uint32_t digestOffset)
{
    // The first two holes start with size 0, meaning the field is absent, until SigningFields
    // finds them in the head; the digest hole is always set.
    DigestHoles holes = {{0, 0, digestOffset}, {0, 0, SHA256_DIGEST_SIZE}};
    if (SigningFields(head, headSize, &holes.offset[0], &holes.offset[1])) {
        holes.size[0] = 4;
        holes.size[1] = 8;
    }
    return holes;
}

void HashOutsideHoles(CSha256& sha, const DigestHoles& holes, std::uint32_t position, const unsigned char* data,
                      std::uint32_t size)
{
    // 64-bit positions keep position + size and hole ends from wrapping.
    const std::uint64_t end = std::uint64_t(position) + size;
    std::uint64_t at = position;
    for (unsigned i = 0; i < kDigestHoles && at < end; ++i) {
        const std::uint64_t holeStart = holes.offset[i];
        const std::uint64_t holeEnd = holeStart + holes.size[i];
        // Holes of size 0, and holes that end at or before the current point, are skipped.
        if (!holes.size[i] || holeEnd <= at)
            continue;
        // For example, a chunk at 0 of 100 bytes with a hole at 64 of size 4: bytes 0..63 are
        // hashed, at becomes 68, and 68..99 are hashed after the loop. A hole that began in an
        // earlier chunk just moves at past its end.
        if (holeStart > at) {
            const std::uint64_t until = holeStart < end ? holeStart : end;
            sha.Update(data + (at - position), static_cast<size_t>(until - at));
        }
        at = holeEnd;
    }
    if (at < end)
        sha.Update(data + (at - position), static_cast<size_t>(end - at));
}

bool ComputeArchiveDigest(ReadAtFunction read, void* file, std::uint32_t contentEnd, std::uint32_t digestOffset,
                          unsigned char* buffer, std::uint32_t bufferSize, DigestProgress progress, void* context,
                          std::uint8_t digest[SHA256_DIGEST_SIZE])
{
    // The head is at most kImageHeadSize bytes and never runs past the content.
    const std::uint32_t headSize = contentEnd < kImageHeadSize ? contentEnd : kImageHeadSize;
    if (!read(file, 0, buffer, headSize))
        return false;
    const DigestHoles holes = ArchiveDigestHoles(buffer, headSize, digestOffset);
    CSha256 sha;
    for (std::uint32_t done = 0; done < contentEnd;) {
        // The last chunk is whatever is left, shorter than bufferSize.
        const std::uint32_t chunk = contentEnd - done < bufferSize ? contentEnd - done : bufferSize;
        if (!read(file, done, buffer, chunk))
            return false;
        HashOutsideHoles(sha, holes, done, buffer, chunk);
        done += chunk;
        // Progress is reported after each chunk; a false result abandons the hash unfinished.
        if (progress && !progress(context, done, contentEnd))
            return false;
    }
    sha.Finish(digest);
    return true;
}

}  // namespace archive
