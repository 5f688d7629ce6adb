// SHA-256 (FIPS 180-4), portable: the digests that tie an installation's uninstall data, the
// parts of a split set and a whole archive to what the builder or an elevated run wrote.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum { SHA256_DIGEST_SIZE = 32, SHA256_HEX_SIZE = 2 * SHA256_DIGEST_SIZE + 1 };

class CSha256 {
public:
    CSha256() { Reset(); }

    void Reset();
    void Update(const void* data, size_t size);
    // Writes the digest of everything passed to Update since the last Reset; the object is then
    // ready for a new message.
    void Finish(uint8_t digest[SHA256_DIGEST_SIZE]);

private:
    uint32_t m_state[8];
    uint64_t m_length;  // bytes taken so far
    uint8_t m_block[64];
    size_t m_used;      // bytes waiting in m_block
};

// The compression of whole 64-byte blocks into a state, by the processor's SHA instructions where
// it has them (x86 SHA extensions, as in most processors made since 2017: an installer's digest
// check then reads at disk speed), else portably. Both are named so tests can compare them.
namespace sha256_blocks {
void Portable(uint32_t state[8], const uint8_t* data, size_t blocks);
bool HasShaInstructions();
// Only where HasShaInstructions().
void WithShaInstructions(uint32_t state[8], const uint8_t* data, size_t blocks);
}  // namespace sha256_blocks

// The digest of one buffer.
void Sha256(const void* data, size_t size, uint8_t digest[SHA256_DIGEST_SIZE]);

// The digest as 64 lower-case hexadecimal digits and a NUL.
void Sha256ToHex(const uint8_t digest[SHA256_DIGEST_SIZE], char hex[SHA256_HEX_SIZE]);
// Reads 64 hexadecimal digits (either case); false on any other text.
bool Sha256FromHex(const char* hex, uint8_t digest[SHA256_DIGEST_SIZE]);
