// The builder's encoders of entry content, one per method of archive_format.h. zlib-format
// entries come from libdeflate at its strongest level, LZMA from liblzma; the Windows build of
// the builder has neither and says so (CanEncode) rather than writing something weaker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace archive {

// Highest level of each method; levels run from 1 to it.
int MaxLevel(std::uint32_t method);
// The level a build takes when none is asked for: the highest, but for LZMA, whose highest
// (with liblzma's "extreme" flag) is a third slower for 0.4 % less (see docs/compression.md).
int DefaultLevel(std::uint32_t method);
// Empty when this build can write method, else why not.
std::string CanEncode(std::uint32_t method);

// The memory the encoder of method takes for content of size bytes at level, with an LZMA
// dictionary of at most dictionaryLimit bytes (0: no limit but the preset's) (liblzma's own
// account for LZMA; an upper bound for deflate).
std::uint64_t EncoderMemory(std::uint32_t method, int level, std::uint64_t size, std::uint64_t dictionaryLimit = 0);

// The stored bytes of content under method (kMethodZlib or kMethodLzma) at level; an LZMA
// dictionary is cut to the content's size, so the decoder allocates no more than it needs, and
// to dictionaryLimit (0: no limit but the preset's), which bounds the encoder's memory.
// Throws ArchiveWriteError when the library fails or this build cannot write the method.
std::vector<unsigned char> Encode(std::uint32_t method, int level, const unsigned char* data,
                                  std::size_t size, std::uint64_t dictionaryLimit = 0);

// Whether the quickest deflate makes size bytes of content smaller (what does not shrink so is
// noise, pictures or archives).
bool ShrinksWithQuickDeflate(const unsigned char* data, std::size_t size);

// Content at most this large is compressed by Encode at LZMA's highest level with a few
// literal and position settings, the smallest result kept; larger content with the usual ones.
constexpr std::uint64_t kLzmaWholeContentLimit = 1u << 20;

// Fills buffer with up to room bytes of content; how many it gave, 0 at the content's end.
using ContentReader = std::function<std::size_t(unsigned char* buffer, std::size_t room)>;

// What Encode makes of size bytes of content above kLzmaWholeContentLimit under LZMA at level,
// the content taken piece by piece from read, so that it is never held whole. Throws
// ArchiveWriteError as Encode does, and what read throws.
std::vector<unsigned char> EncodeLzmaInPieces(int level, std::uint64_t size, std::uint64_t dictionaryLimit,
                                              const ContentReader& read);

}  // namespace archive
