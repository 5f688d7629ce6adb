// The archive's digest: SHA-256 of everything an installer holds before its signature, less
// the bytes that may change after the build, which are left out ("holes"): the PE checksum and
// the security directory entry, which signing rewrites, and the 32 bytes of the digest entry
// (archive_format.h, kKindDigest) that holds the digest itself. The builder writes it, the
// setup program checks it before it changes anything, and `rvxpack verify` checks it too.
#pragma once

#include <cstdint>

#include "archive/program_image.h"
#include "common/sha256.h"

namespace archive {

constexpr unsigned kDigestHoles = 3;

// The holes in file order; a hole of size 0 stands for a field the image does not have.
struct DigestHoles {
    std::uint32_t offset[kDigestHoles];
    std::uint32_t size[kDigestHoles];
};

// The holes of a file whose first headSize bytes are head and whose digest lies at
// digestOffset.
DigestHoles ArchiveDigestHoles(const unsigned char* head, std::uint32_t headSize, std::uint32_t digestOffset);

// Hashes bytes that begin at file offset position, leaving out the parts that fall in a hole.
void HashOutsideHoles(CSha256& sha, const DigestHoles& holes, std::uint32_t position,
                      const unsigned char* data, std::uint32_t size);

// Called between chunks with the bytes hashed so far; false stops the digest.
typedef bool (*DigestProgress)(void* context, std::uint32_t done, std::uint32_t total);

// The digest of the first contentEnd bytes of a file; false when a read fails or progress
// stops it. buffer (bufferSize bytes, at least kImageHeadSize) is the caller's.
bool ComputeArchiveDigest(ReadAtFunction read, void* file, std::uint32_t contentEnd, std::uint32_t digestOffset,
                          unsigned char* buffer, std::uint32_t bufferSize, DigestProgress progress, void* context,
                          std::uint8_t digest[SHA256_DIGEST_SIZE]);

}  // namespace archive
