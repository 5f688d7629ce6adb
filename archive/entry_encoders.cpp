#include "archive/entry_encoders.h"

#include "archive/archive_format.h"
#include "archive/archive_writer.h"
#include "archive/lzma_decoder.h"

#include <algorithm>
#include <iterator>
#include <memory>

#if QUARRIX_HAVE_LIBDEFLATE
#include <libdeflate.h>
#else
#include <zlib.h>
#endif
#if QUARRIX_HAVE_LZMA
#include <lzma.h>
#endif

namespace archive {

namespace {

#if QUARRIX_HAVE_LIBDEFLATE
const int kZlibMaxLevel = 12;

// Each thread keeps its compressor of each level: making one takes more memory, and so more
// time, than compressing a small file with it.
libdeflate_compressor* Compressor(int level) {
    struct Compressors {
        libdeflate_compressor* of[kZlibMaxLevel + 1] = {};
        ~Compressors() {
            for (libdeflate_compressor* compressor : of)
                libdeflate_free_compressor(compressor);
        }
    };
    thread_local Compressors compressors;
    libdeflate_compressor*& compressor = compressors.of[level];
    if (!compressor && !(compressor = libdeflate_alloc_compressor(level)))
        throw ArchiveWriteError("libdeflate cannot start compressing");
    return compressor;
}

std::vector<unsigned char> EncodeZlib(int level, const unsigned char* data, std::size_t size) {
    libdeflate_compressor* compressor = Compressor(level);
    std::vector<unsigned char> out(libdeflate_zlib_compress_bound(compressor, size));
    const std::size_t written = libdeflate_zlib_compress(compressor, data, size, out.data(), out.size());
    if (!written)
        throw ArchiveWriteError("libdeflate failed to compress");
    out.resize(written);
    return out;
}

bool DeflatesQuickly(const unsigned char* data, std::size_t size) {
    // Only written as far as the stream goes: libdeflate stops when it would not be smaller.
    std::unique_ptr<unsigned char[]> out(new unsigned char[size]);
    return size && libdeflate_zlib_compress(Compressor(1), data, size, out.get(), size - 1) != 0;
}
#else
// zlib's own deflate where libdeflate is missing (the Windows build of the builder).
const int kZlibMaxLevel = 9;

std::vector<unsigned char> EncodeZlib(int level, const unsigned char* data, std::size_t size) {
    uLongf length = compressBound(static_cast<uLong>(size));
    std::vector<unsigned char> out(length);
    if (compress2(out.data(), &length, data, static_cast<uLong>(size), level) != Z_OK)
        throw ArchiveWriteError("zlib failed to deflate");
    out.resize(length);
    return out;
}

bool DeflatesQuickly(const unsigned char* data, std::size_t size) {
    return EncodeZlib(1, data, size).size() < size;
}
#endif

#if QUARRIX_HAVE_LZMA
const int kLzmaMaxLevel = 9;

// Each level is liblzma's preset of that number; the highest also searches harder (the
// "extreme" flag). The presets from 7 up differ only in their dictionary, which is cut to the
// content anyway.
lzma_options_lzma LzmaOptions(int level, std::uint64_t size, std::uint64_t dictionaryLimit) {
    lzma_options_lzma options;
    const std::uint32_t extreme = level == kLzmaMaxLevel ? LZMA_PRESET_EXTREME : 0;
    if (lzma_lzma_preset(&options, static_cast<std::uint32_t>(level) | extreme))
        throw ArchiveWriteError("liblzma has no preset " + std::to_string(level));
    // Byte-aligned positions (pb 0) suit installers' mix of text and programs better than the
    // preset's 4-byte alignment: 2 KB less on the nsis package's 290 files.
    options.pb = 0;
    // The 3-byte match finder finds the short matches between programs' builds that the
    // preset's 4-byte one misses: 0.1 % less on the nsis package, no more anywhere, and faster.
    options.mf = LZMA_MF_BT3;
    if (dictionaryLimit)
        size = std::min(size, dictionaryLimit);
    if (options.dict_size > size)
        options.dict_size = static_cast<std::uint32_t>(std::max<std::uint64_t>(size, LZMA_DICT_SIZE_MIN));
    return options;
}

std::uint64_t LzmaMemory(int level, std::uint64_t size, std::uint64_t dictionaryLimit) {
    lzma_options_lzma options = LzmaOptions(level, size, dictionaryLimit);
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    return lzma_raw_encoder_memusage(filters);
}

// One LZMA stream with lc/lp/pb as given, of size bytes of content taken from read.
std::vector<unsigned char> EncodeLzmaWith(const std::uint32_t settings[3], int level, std::uint64_t size,
                                          std::uint64_t dictionaryLimit, const ContentReader& read) {
    lzma_options_lzma options = LzmaOptions(level, size, dictionaryLimit);
    options.lc = settings[0];
    options.lp = settings[1];
    options.pb = settings[2];
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    // The output grows as it is written, into room reserved for the most it may take (more
    // only for content that does not compress): memory holds what the stream takes.
    std::vector<unsigned char> out(kLzmaPropsSize);
    out.reserve(kLzmaPropsSize + size + size / 16 + 64 * 1024);
    if (lzma_properties_encode(filters, out.data()) != LZMA_OK)
        throw ArchiveWriteError("liblzma cannot write its properties");
    lzma_stream stream = LZMA_STREAM_INIT;
    // The plain LZMA1 filter closes its stream with the end marker, which the reader relies on.
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK)
        throw ArchiveWriteError("liblzma cannot start compressing");
    std::vector<unsigned char> piece(256 * 1024);
    lzma_ret status = LZMA_OK;
    try {
        bool ended = false;
        while (status == LZMA_OK) {
            if (!stream.avail_in && !ended) {
                stream.avail_in = read(piece.data(), piece.size());
                stream.next_in = piece.data();
                ended = stream.avail_in == 0;
            }
            const std::size_t used = out.size();
            out.resize(used + std::max<std::size_t>(used / 8, 64 * 1024));
            stream.next_out = out.data() + used;
            stream.avail_out = out.size() - used;
            status = lzma_code(&stream, ended ? LZMA_FINISH : LZMA_RUN);
            out.resize(out.size() - stream.avail_out);
        }
    } catch (...) {
        lzma_end(&stream);
        throw;
    }
    lzma_end(&stream);
    if (status != LZMA_STREAM_END)
        throw ArchiveWriteError("liblzma failed to compress");
    return out;
}

// lc, lp, pb: the builder's usual; fewer literal context bits, which suit short texts and the
// directory's columns; 2-byte positions, which suit UTF-16 text and tables of words.
const std::uint32_t kSettings[][3] = {{3, 0, 0}, {1, 0, 0}, {0, 1, 1}};

std::vector<unsigned char> EncodeLzma(int level, const unsigned char* data, std::size_t size,
                                      std::uint64_t dictionaryLimit) {
    // At the highest level, content up to kLzmaWholeContentLimit (the project file, the
    // catalogue, the directory, small products) is compressed with each of the settings, and
    // the smallest result kept: text and tables of words each have their best.
    const std::size_t tried = level == kLzmaMaxLevel && size <= kLzmaWholeContentLimit ? std::size(kSettings) : 1;
    std::vector<unsigned char> best;
    for (std::size_t i = 0; i < tried; ++i) {
        std::size_t at = 0;
        std::vector<unsigned char> out =
            EncodeLzmaWith(kSettings[i], level, size, dictionaryLimit, [&](unsigned char* buffer, std::size_t room) {
                const std::size_t given = std::min(room, size - at);
                std::copy(data + at, data + at + given, buffer);
                at += given;
                return given;
            });
        if (best.empty() || out.size() < best.size())
            best = std::move(out);
    }
    return best;
}
#else
const int kLzmaMaxLevel = 0;

std::uint64_t LzmaMemory(int, std::uint64_t, std::uint64_t) {
    return 0;
}

std::vector<unsigned char> EncodeLzma(int, const unsigned char*, std::size_t, std::uint64_t) {
    throw ArchiveWriteError(CanEncode(kMethodLzma));
}
#endif

}  // namespace

int MaxLevel(std::uint32_t method) {
    return method == kMethodLzma ? kLzmaMaxLevel : method == kMethodZlib ? kZlibMaxLevel : 0;
}

int DefaultLevel(std::uint32_t method) {
    return method == kMethodLzma && kLzmaMaxLevel ? kLzmaMaxLevel - 1 : MaxLevel(method);
}

std::string CanEncode(std::uint32_t method) {
    if (method == kMethodLzma && !kLzmaMaxLevel)
        return "this build of rvxpack has no LZMA encoder (liblzma); build with the Linux rvxpack, or use --method zlib";
    return std::string();
}

std::uint64_t EncoderMemory(std::uint32_t method, int level, std::uint64_t size, std::uint64_t dictionaryLimit) {
    // libdeflate's strongest compressor and zlib's deflate take well below this.
    const std::uint64_t kDeflateMemory = 2u << 20;
    return method == kMethodLzma ? LzmaMemory(level, size, dictionaryLimit) : kDeflateMemory;
}

std::vector<unsigned char> Encode(std::uint32_t method, int level, const unsigned char* data, std::size_t size,
                                  std::uint64_t dictionaryLimit) {
    return method == kMethodLzma ? EncodeLzma(level, data, size, dictionaryLimit) : EncodeZlib(level, data, size);
}

bool ShrinksWithQuickDeflate(const unsigned char* data, std::size_t size) {
    return DeflatesQuickly(data, size);
}

std::vector<unsigned char> EncodeLzmaInPieces(int level, std::uint64_t size, std::uint64_t dictionaryLimit,
                                              const ContentReader& read) {
#if QUARRIX_HAVE_LZMA
    return EncodeLzmaWith(kSettings[0], level, size, dictionaryLimit, read);
#else
    (void)level, (void)size, (void)dictionaryLimit, (void)read;
    throw ArchiveWriteError(CanEncode(kMethodLzma));
#endif
}

}  // namespace archive
