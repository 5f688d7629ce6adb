// Bytes in memory read through the LZMA decoder's read function, for the native tests.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

namespace archive_test {

struct MemoryStream {
    const std::vector<unsigned char>* bytes;
    std::size_t position;
};

// An archive::LzmaRead over a MemoryStream.
inline std::size_t ReadMemoryStream(void* context, unsigned char* buffer, std::size_t size) {
    MemoryStream* memory = static_cast<MemoryStream*>(context);
    const std::size_t n = std::min(size, memory->bytes->size() - memory->position);
    std::memcpy(buffer, memory->bytes->data() + memory->position, n);
    memory->position += n;
    return n;
}

}  // namespace archive_test
