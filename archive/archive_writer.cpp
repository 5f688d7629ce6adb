#include "archive/archive_writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "archive/archive_digest.h"
#include "archive/archive_format.h"
#include "archive/entry_encoders.h"
#include "common/unicode_text.h"

namespace archive {

namespace {

constexpr std::size_t kChunk = 256 * 1024;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

InputFile OpenInput(const std::string& path) {
    InputFile file(std::fopen(path.c_str(), "rb"));
    if (!file)
        throw ArchiveWriteError(path + ": cannot open: " + std::strerror(errno));
    return file;
}

// Reads the next chunk of an input; 0 at its end.
std::size_t ReadChunk(std::FILE* file, const std::string& path, unsigned char* buffer) {
    const std::size_t read = std::fread(buffer, 1, kChunk, file);
    if (read < kChunk && std::ferror(file))
        throw ArchiveWriteError(path + ": cannot read");
    return read;
}

void CheckFits(std::uint64_t size, const std::string& what) {
    if (size > kMaxFileSize)
        throw ArchiveWriteError(what + " would make the installer reach 4 GiB, more than its 32-bit offsets address");
}

void WriteOut(std::FILE* out, const void* data, std::size_t size) {
    if (size && std::fwrite(data, 1, size, out) != size)
        throw ArchiveWriteError(std::string("cannot write the installer: ") + std::strerror(errno));
}

// An entry's stored bytes, made on a worker while earlier entries are written.
struct Encoded {
    std::vector<unsigned char> stored;
    std::uint32_t method = kMethodStored;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::vector<std::uint32_t> memberCrcs;  // the solid block's members, in its order
    std::vector<std::uint64_t> memberStarts;
};

// The whole content of a file, appended to content (for which the caller reserves room);
// returns its CRC-32.
std::uint32_t AppendFile(const std::string& path, std::vector<unsigned char>* content) {
    InputFile file = OpenInput(path);
    std::uint32_t crc = crc32(0, Z_NULL, 0);
    // Read through one buffer per thread rather than into room made ahead in content, which
    // would fill a whole chunk with zeros first even for a small file.
    thread_local std::vector<unsigned char> buffer(kChunk);
    while (const std::size_t read = ReadChunk(file.get(), path, buffer.data())) {
        crc = crc32(crc, buffer.data(), static_cast<uInt>(read));
        content->insert(content->end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(read));
        CheckFits(content->size(), path);
    }
    return crc;
}

// Compresses content, or keeps it as it is when the method does not make it smaller.
void Compress(const WriterOptions& options, bool store, std::vector<unsigned char> content, Encoded* result) {
    result->size = content.size();
    if (options.method != kMethodStored && !store) {
        const int level = options.level ? options.level : DefaultLevel(options.method);
        // The block size bounds every dictionary too, that of a block that one large member
        // makes larger than the block size and that of a large entry of its own: so it bounds
        // the encoders' memory (and the decoder's), whatever the files' sizes.
        std::vector<unsigned char> packed =
            Encode(options.method, level, content.data(), content.size(), options.blockSize);
        if (packed.size() < content.size()) {
            result->stored = std::move(packed);
            result->method = options.method;
            return;
        }
    }
    result->stored = std::move(content);
}

// One entry of the directory as the writer makes it: a file, the solid block, a solid member
// or the digest.
struct Item {
    const WriterInput* input;  // null for the solid blocks and the digest
    std::string name;
    std::uint32_t kind;
    bool store;  // known not to shrink: stored without trying the method
    std::size_t block = 0;  // of a solid block: its index
};

// A file's size, as far as the file system tells it before it is read.
std::uint64_t SizeOf(const std::string& path) {
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// Files smaller than this say too little on their own about how they compress among others.
constexpr std::size_t kSmallestOutsider = 1024;

// False for a solid member that a quick deflate does not make smaller (noise, pictures,
// archives): in the block it would cost the LZMA coder more than its size and break the matches
// between its neighbours, so it is stored as an entry of its own instead.
bool BelongsInBlock(const WriterInput& input) {
    std::vector<unsigned char> content;
    content.reserve(static_cast<std::size_t>(SizeOf(input.path)));
    AppendFile(input.path, &content);
    return content.size() < kSmallestOutsider || ShrinksWithQuickDeflate(content.data(), content.size());
}

// Whether an entry of size bytes is compressed from its files piece by piece rather than from
// its content read whole: LZMA's larger entries, whose content need not be held.
bool InPieces(const WriterOptions& options, bool store, std::uint64_t size) {
    return options.method == kMethodLzma && !store && size > kLzmaWholeContentLimit;
}

// Compresses the contents of the files at paths, one after another (size bytes, as far as the
// file system tells), with LZMA piece by piece, or keeps them as they are when that is not
// smaller; with the CRC of all of it and of each file, and where each starts.
void CompressInPieces(const WriterOptions& options, const std::vector<const std::string*>& paths, std::uint64_t size,
                      Encoded* result) {
    const int level = options.level ? options.level : DefaultLevel(options.method);
    std::size_t next = 0;
    InputFile file;
    std::uint32_t crc = 0;
    std::uint64_t total = 0, start = 0;
    result->crc = crc32(0, Z_NULL, 0);
    std::vector<unsigned char> packed = EncodeLzmaInPieces(
        level, size, options.blockSize, [&](unsigned char* buffer, std::size_t room) -> std::size_t {
            for (;;) {
                if (!file) {
                    if (next == paths.size())
                        return 0;
                    file = OpenInput(*paths[next]);
                    result->memberStarts.push_back(start = total);
                    crc = crc32(0, Z_NULL, 0);
                }
                const std::size_t read = std::fread(buffer, 1, room, file.get());
                if (read < room && std::ferror(file.get()))
                    throw ArchiveWriteError(*paths[next] + ": cannot read");
                if (read) {
                    crc = crc32(crc, buffer, static_cast<uInt>(read));
                    total += read;
                    CheckFits(total, *paths[next]);
                    return read;
                }
                result->memberCrcs.push_back(crc);
                result->crc = crc32_combine(result->crc, crc, static_cast<z_off_t>(total - start));
                file.reset();
                ++next;
            }
        });
    result->size = total;
    if (packed.size() < total) {
        result->stored = std::move(packed);
        result->method = kMethodLzma;
        return;
    }
    packed = std::vector<unsigned char>();
    result->stored.reserve(static_cast<std::size_t>(total));
    for (const std::string* path : paths)
        AppendFile(*path, &result->stored);
}

// Which of the solid inputs belong in a block (BelongsInBlock; an empty file never does),
// found on threads threads at once; the failure of the first input that fails is thrown.
std::vector<char> SortSolidInputs(const std::vector<WriterInput>& inputs, std::uint32_t method, unsigned threads) {
    std::vector<char> belongs(inputs.size());
    std::vector<std::exception_ptr> errors(inputs.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i; (i = next++) < inputs.size();) {
            if (!inputs[i].solidMember)
                continue;
            try {
                belongs[i] = SizeOf(inputs[i].path) != 0 && (method == kMethodStored || BelongsInBlock(inputs[i]));
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> workers;
    for (unsigned i = 1; i < threads; ++i)
        workers.emplace_back(work);
    work();
    for (std::thread& worker : workers)
        worker.join();
    for (const std::exception_ptr& error : errors) {
        if (error)
            std::rethrow_exception(error);
    }
    return belongs;
}

Encoded EncodeItem(const Item& item, const std::vector<std::vector<const WriterInput*>>& blocks,
                   const WriterOptions& options) {
    Encoded result;
    std::vector<const std::string*> paths;
    if (item.kind == kKindSolidBlock) {
        for (const WriterInput* member : blocks[item.block])
            paths.push_back(&member->path);
    } else if (item.kind == 0) {
        paths.push_back(&item.input->path);
    } else {
        return result;
    }
    std::uint64_t size = 0;
    for (const std::string* path : paths)
        size += SizeOf(*path);
    if (InPieces(options, item.store, size)) {
        CompressInPieces(options, paths, size, &result);
        return result;
    }
    std::vector<unsigned char> content;
    content.reserve(static_cast<std::size_t>(size));
    result.crc = crc32(0, Z_NULL, 0);
    for (const std::string* path : paths) {
        const std::size_t start = content.size();
        result.memberStarts.push_back(start);
        result.memberCrcs.push_back(AppendFile(*path, &content));
        result.crc = crc32_combine(result.crc, result.memberCrcs.back(), static_cast<z_off_t>(content.size() - start));
    }
    Compress(options, item.store, std::move(content), &result);
    return result;
}

// Encodes the entries on worker threads, in their order, and hands them over strictly in order,
// so the output is the same for any number of threads. An entry is started only while the
// memory of those under way (memory[i] each) and of the stored bytes of those done and not yet
// taken fits kEncoderMemoryLimit, or when it would be the only one: so a large block does not
// keep the other processors from the blocks behind it while it compresses.
class EncodePipeline {
public:
    EncodePipeline(const std::vector<Item>& items, const std::vector<std::vector<const WriterInput*>>& blocks,
                   const WriterOptions& options, unsigned threads, std::vector<std::uint64_t> memory)
        : m_items(items), m_blocks(blocks), m_options(options), m_slots(items.size()), m_memory(std::move(memory)) {
        for (unsigned i = 0; i < threads; ++i)
            m_workers.emplace_back([this] { Work(); });
    }

    ~EncodePipeline() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        for (std::thread& worker : m_workers)
            worker.join();
    }

    EncodePipeline(const EncodePipeline&) = delete;
    EncodePipeline& operator=(const EncodePipeline&) = delete;

    // Entry index, once encoded; rethrows its failure. Call for 0, 1, 2, ... in turn.
    Encoded Take(std::size_t index) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_slots[index].done; });
        Slot slot = std::move(m_slots[index]);
        m_reserved -= slot.held;
        lock.unlock();
        m_changed.notify_all();
        if (slot.error)
            std::rethrow_exception(slot.error);
        return std::move(slot.result);
    }

private:
    struct Slot {
        bool done = false;
        Encoded result;
        std::exception_ptr error;
        std::uint64_t held = 0;  // of the memory limit, until taken
    };

    void Work() {
        for (;;) {
            std::size_t index;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [&] {
                    return m_stopping || m_next >= m_slots.size() || m_reserved == 0 ||
                           m_reserved + m_memory[m_next] <= kEncoderMemoryLimit;
                });
                if (m_stopping || m_next >= m_slots.size())
                    return;
                index = m_next++;
                m_reserved += m_memory[index];
            }
            Slot slot;
            try {
                slot.result = EncodeItem(m_items[index], m_blocks, m_options);
            } catch (...) {
                slot.error = std::current_exception();
            }
            slot.done = true;
            slot.held = std::min<std::uint64_t>(slot.result.stored.capacity(), m_memory[index]);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_reserved -= m_memory[index] - slot.held;
                m_slots[index] = std::move(slot);
            }
            m_changed.notify_all();
        }
    }

    const std::vector<Item>& m_items;
    const std::vector<std::vector<const WriterInput*>>& m_blocks;
    const WriterOptions& m_options;
    std::vector<Slot> m_slots;
    const std::vector<std::uint64_t> m_memory;
    std::uint64_t m_reserved = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_next = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};

// Writes to out and hashes what it writes, leaving out the digest's holes.
class HashingOutput {
public:
    explicit HashingOutput(std::FILE* out) : m_out(out) {}

    void SetHoles(const DigestHoles& holes) { m_holes = holes; }
    void SetDigestOffset(std::uint32_t offset) { m_holes.offset[kDigestHoles - 1] = offset; }
    void Write(const void* data, std::size_t size) {
        WriteOut(m_out, data, size);
        HashOutsideHoles(m_sha, m_holes, static_cast<std::uint32_t>(m_position),
                         static_cast<const unsigned char*>(data), static_cast<std::uint32_t>(size));
        m_position += size;
    }
    // Puts the digest of everything written into its place.
    void FinishDigest() {
        std::uint8_t digest[SHA256_DIGEST_SIZE];
        m_sha.Finish(digest);
        const std::uint32_t at = m_holes.offset[kDigestHoles - 1];
        if (std::fseek(m_out, static_cast<long>(at), SEEK_SET) != 0)
            throw ArchiveWriteError(std::string("cannot write the installer's digest: ") + std::strerror(errno));
        WriteOut(m_out, digest, sizeof digest);
        if (std::fseek(m_out, 0, SEEK_END) != 0)
            throw ArchiveWriteError(std::string("cannot write the installer: ") + std::strerror(errno));
    }

private:
    std::FILE* m_out;
    CSha256 m_sha;
    DigestHoles m_holes = {};
    std::uint64_t m_position = 0;
};

// Copies the setup program to out; its first bytes give the digest's holes in its headers.
std::uint64_t CopyProgram(const std::string& path, HashingOutput& out) {
    InputFile file = OpenInput(path);
    std::vector<unsigned char> buffer(kChunk);
    std::uint64_t size = 0;
    while (std::size_t read = ReadChunk(file.get(), path, buffer.data())) {
        if (size == 0) {
            // The digest's place is known later; until then its hole lies beyond anything written.
            const std::uint32_t headSize = static_cast<std::uint32_t>(std::min<std::size_t>(read, kImageHeadSize));
            out.SetHoles(ArchiveDigestHoles(buffer.data(), headSize, 0xFFFFFFFFu));
        }
        size += read;
        CheckFits(size, path);
        out.Write(buffer.data(), read);
    }
    return size;
}

void AppendLe32(std::vector<unsigned char>& bytes, std::uint32_t value) {
    unsigned char word[4];
    WriteLe32(word, value);
    bytes.insert(bytes.end(), word, word + 4);
}

// The six words of an entry in directory order (archive_format.h), its time in seconds when
// asked (a block's time words are its length).
std::array<std::uint32_t, kEntryWords> Words(const WrittenEntry& e, bool seconds = false) {
    const std::uint64_t time =
        seconds && !(e.compressed & kKindSolidBlock) ? e.fileTime / kFileTimeUnitsPerSecond : e.fileTime;
    return {e.dataOffset, e.compressed, e.crc, static_cast<std::uint32_t>(time), static_cast<std::uint32_t>(time >> 32),
            static_cast<std::uint32_t>(e.name.size() + 1)};
}

// The entries laid out by columns, as a compressed directory holds them: offsets and filetimes
// mostly grow a little from one entry to the next, so their differences compress far better.
// The held content follows the names.
std::vector<unsigned char> Columns(const std::vector<WrittenEntry>& entries, const std::vector<unsigned char>& held,
                                   bool seconds) {
    std::vector<unsigned char> bytes;
    for (std::size_t w = 0; w < kEntryWords; ++w) {
        const bool difference = w * 4 == kEntryDataOffset || w * 4 == kEntryTimeLow;
        std::uint32_t previous = 0;
        for (const WrittenEntry& e : entries) {
            const std::uint32_t word = Words(e, seconds)[w];
            AppendLe32(bytes, difference ? word - previous : word);
            previous = word;
        }
    }
    for (const WrittenEntry& e : entries)
        bytes.insert(bytes.end(), e.name.c_str(), e.name.c_str() + e.name.size() + 1);
    bytes.insert(bytes.end(), held.begin(), held.end());
    return bytes;
}

// The method that compresses the directory: LZMA where this build has it, else zlib.
std::uint32_t DirectoryMethod() {
    return CanEncode(kMethodLzma).empty() ? kMethodLzma : kMethodZlib;
}

// The directory, compressed when asked and that makes it smaller, and always when it holds
// content; and the trailer. Adds the method of a compressed one to *methods.
std::vector<unsigned char> DirectoryAndTrailer(const std::vector<WrittenEntry>& entries,
                                               const std::vector<unsigned char>& held, const WriterOptions& options,
                                               std::uint32_t* methods) {
    std::vector<unsigned char> bytes;
    for (const WrittenEntry& e : entries) {
        for (std::uint32_t word : Words(e))
            AppendLe32(bytes, word);
        bytes.insert(bytes.end(), e.name.c_str(), e.name.c_str() + e.name.size() + 1);
    }
    std::uint32_t count = static_cast<std::uint32_t>(entries.size());
    const bool seconds = options.timesInSeconds && std::all_of(entries.begin(), entries.end(), [](const WrittenEntry& e) {
        return (e.compressed & kKindSolidBlock) || e.fileTime % kFileTimeUnitsPerSecond == 0;
    });
    const std::vector<unsigned char> columns = Columns(entries, held, seconds);
    if (columns.size() > kMaxExpandedDirectory && !held.empty())
        throw ArchiveWriteError("the directory would expand to more than " +
                                std::to_string(kMaxExpandedDirectory >> 20) + " MiB");
    const std::uint32_t method = DirectoryMethod();
    if (options.compressDirectory && columns.size() <= kMaxExpandedDirectory) {
        const std::vector<unsigned char> packed = Encode(method, MaxLevel(method), columns.data(), columns.size());
        if (kDirectoryHeaderSize + packed.size() < bytes.size() || !held.empty()) {
            bytes.clear();
            AppendLe32(bytes, method | (held.empty() ? 0 : kDirectoryHoldsContent) |
                                  (seconds ? kDirectoryTimesInSeconds : 0));
            AppendLe32(bytes, static_cast<std::uint32_t>(columns.size()));
            bytes.insert(bytes.end(), packed.begin(), packed.end());
            count |= kDirectoryCompressed;
            *methods |= MethodBit(method);
        }
    }
    const std::uint32_t directorySize = static_cast<std::uint32_t>(bytes.size() + kTrailerSize);
    AppendLe32(bytes, count);
    AppendLe32(bytes, directorySize);
    bytes.insert(bytes.end(), kInstallerMark, kInstallerMark + kMarkSize);
    return bytes;
}

}  // namespace

std::uint32_t MethodsWritten(const WriterOptions& options) {
    return MethodBit(kMethodStored) | MethodBit(options.method) |
           (options.compressDirectory ? MethodBit(DirectoryMethod()) : 0);
}

std::vector<std::size_t> PlanBlocks(const std::vector<std::uint64_t>& sizes, unsigned targetCores,
                                    std::uint64_t blockSize) {
    // Four digits in the blocks' names.
    constexpr std::uint64_t kMaxBlocks = 9999;
    std::uint64_t total = 0;
    for (std::uint64_t size : sizes)
        total += size;
    std::uint64_t blocks = 1;
    if (targetCores > 1)
        blocks = std::max<std::uint64_t>(1, std::min<std::uint64_t>(targetCores, total / kMinBlockContent));
    if (blockSize)
        blocks = std::max(blocks, (total + blockSize - 1) / blockSize);
    blocks = std::min<std::uint64_t>({blocks, sizes.size(), kMaxBlocks});
    // Each block ends near its share of the content, or before a member that would take it
    // past blockSize.
    std::vector<std::size_t> plan(sizes.size());
    std::size_t block = 0;
    std::uint64_t filled = 0, before = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const bool share = block + 1 < blocks && before + sizes[i] / 2 >= total / blocks * (block + 1);
        const bool full = blockSize && filled + sizes[i] > blockSize && block + 1 < kMaxBlocks;
        if (filled && (share || full)) {
            ++block;
            filled = 0;
        }
        plan[i] = block;
        filled += sizes[i];
        before += sizes[i];
    }
    return plan;
}

std::string SolidBlockName(std::size_t index, std::size_t count) {
    if (count == 1)
        return kSolidBlockName;
    char name[16];
    std::snprintf(name, sizeof name, "<solid %04u>", static_cast<unsigned>(index + 1));
    return name;
}

void CheckEntryName(const std::string& name) {
    if (name.empty())
        throw ArchiveWriteError("an entry name is empty");
    if (name.size() + 1 > kMaxNameLength)
        throw ArchiveWriteError("entry name " + name + " is longer than " + std::to_string(kMaxNameLength - 1) + " bytes");
    if (name == "." || name == "..")
        throw ArchiveWriteError("entry name " + name + " is not a file name");
    if (!IsUtf8(name.data(), name.size()))
        throw ArchiveWriteError("entry name " + name + " is not UTF-8");
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || std::strchr("\\/:*?\"<>|", c))
            throw ArchiveWriteError("entry name " + name + " is not a plain Windows file name");
    }
}

void CheckEntryPath(const std::string& name) {
    if (name.size() + 1 > kMaxNameLength)
        throw ArchiveWriteError("entry name " + name + " is longer than " + std::to_string(kMaxNameLength - 1) + " bytes");
    std::size_t start = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '\\') {
            try {
                CheckEntryName(name.substr(start, i - start));
            } catch (const ArchiveWriteError&) {
                throw ArchiveWriteError("entry name " + name + " is not a path of plain Windows file names");
            }
            start = i + 1;
        }
    }
}

std::vector<WriterInput> ArchiveOrder(std::vector<WriterInput> inputs) {
    for (const WriterInput& input : inputs)
        CheckEntryPath(input.name);
    std::stable_sort(inputs.begin(), inputs.end(), [](const WriterInput& a, const WriterInput& b) {
        return CompareUtf8EntryNames(a.name.c_str(), b.name.c_str()) < 0;
    });
    for (std::size_t i = 1; i < inputs.size(); ++i) {
        if (CompareUtf8EntryNames(inputs[i - 1].name.c_str(), inputs[i].name.c_str()) == 0)
            throw ArchiveWriteError("entry names " + inputs[i - 1].name + " and " + inputs[i].name +
                                    " are equal when case is ignored; the setup program could not tell them apart");
    }
    return inputs;
}

WrittenArchive WriteArchive(const std::string& programPath, const std::vector<WriterInput>& inputs,
                            const WriterOptions& options, std::FILE* out) {
    const std::string unavailable = CanEncode(options.method);
    if (!unavailable.empty())
        throw ArchiveWriteError(unavailable);
    const std::vector<WriterInput> ordered = ArchiveOrder(inputs);
    // The solid blocks take their members in the order given: the order of installation. An
    // empty file stays out of them: a member runs to the next member's start, so an empty one
    // would start where the next one does, and the reader could not tell the two apart.
    unsigned threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    std::vector<const WriterInput*> members;
    std::vector<std::uint64_t> memberSizes;
    std::unordered_set<std::string> outsiders;
    if (options.solid) {
        const std::vector<char> belongs = SortSolidInputs(inputs, options.method, threads);
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (!inputs[i].solidMember)
                continue;
            if (belongs[i]) {
                members.push_back(&inputs[i]);
                memberSizes.push_back(SizeOf(inputs[i].path));
            } else {
                outsiders.insert(inputs[i].name);
            }
        }
    }
    const std::vector<std::size_t> plan = PlanBlocks(memberSizes, options.targetCores, options.blockSize);
    std::vector<std::vector<const WriterInput*>> blocks(plan.empty() ? 0 : plan.back() + 1);
    // Each member's block and its place among the block's members.
    std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> memberPlace;
    for (std::size_t m = 0; m < members.size(); ++m) {
        memberPlace[members[m]->name] = {plan[m], blocks[plan[m]].size()};
        blocks[plan[m]].push_back(members[m]);
    }
    // The content held in the directory, in directory order, and where each one's lies.
    std::vector<unsigned char> held;
    struct HeldPlace {
        std::size_t start, size;
        std::uint32_t crc;
    };
    std::unordered_map<std::string, HeldPlace> heldPlace;
    for (const WriterInput& input : ordered) {
        const std::uint64_t size = SizeOf(input.path);
        if (!options.compressDirectory || !input.inDirectory || !size || held.size() + size > kMaxHeldContent)
            continue;
        const std::size_t start = held.size();
        const std::uint32_t crc = AppendFile(input.path, &held);
        heldPlace[input.name] = {start, held.size() - start, crc};
    }
    std::vector<Item> items;
    for (const WriterInput& input : ordered) {
        const bool outsider = outsiders.count(input.name) != 0;
        const bool member = options.solid && input.solidMember && !outsider;
        const bool inDirectory = heldPlace.count(input.name) != 0;
        items.push_back({&input, input.name, inDirectory ? kKindInDirectory : member ? kKindSolidMember : 0, outsider});
    }
    std::vector<Item> extra = {{nullptr, kDigestName, kKindDigest | kNamesUtf8, false}};
    for (std::size_t b = 0; b < blocks.size(); ++b)
        extra.push_back({nullptr, SolidBlockName(b, blocks.size()), kKindSolidBlock, false, b});
    for (const Item& item : extra) {
        const auto at = std::upper_bound(items.begin(), items.end(), item, [&](const Item& a, const Item& b) {
            return CompareUtf8EntryNames(a.name.c_str(), b.name.c_str()) < 0;
        });
        items.insert(at, item);
    }

    WrittenArchive archive;
    HashingOutput output(out);
    const std::uint64_t programSize = CopyProgram(programPath, output);
    archive.programSize = static_cast<std::uint32_t>(programSize);

    // Blocks and entries compress on all processors, as many at once as fit the memory limit:
    // each holds its content (but for LZMA above kLzmaWholeContentLimit, read piece by piece),
    // its output and its encoder. LZMA's output grows as it is written (rarely beyond the
    // content's size); deflate's is allocated up front at its bound.
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, items.size()));
    const int level = options.level ? options.level : DefaultLevel(options.method);
    std::vector<std::uint64_t> memory;
    for (const Item& item : items) {
        std::uint64_t size = 0;
        if (item.kind == kKindSolidBlock) {
            for (const WriterInput* member : blocks[item.block])
                size += SizeOf(member->path);
        } else if (item.kind == 0) {
            size = SizeOf(item.input->path);
        }
        const bool encoded = size && options.method != kMethodStored && !item.store;
        // In pieces: the output (rarely more than the content) and a piece of the content.
        const std::uint64_t held = InPieces(options, item.store, size) ? size + size / 8 + (1u << 20)
                                   : options.method == kMethodLzma    ? size * 2 + (1u << 20)
                                                                      : size * 5 / 2;
        memory.push_back(held + (encoded ? EncoderMemory(options.method, level, size, options.blockSize) : 0));
    }
    EncodePipeline pipeline(items, blocks, options, threads, std::move(memory));

    std::vector<std::size_t> placedMembers;  // their entries
    std::vector<Encoded> encodedBlocks(blocks.size());
    std::vector<std::uint64_t> blockBases(blocks.size());
    std::uint64_t offset = programSize;
    std::uint64_t content = 0;  // the blocks' content so far, in file order
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        WrittenEntry entry;
        entry.name = item.name;
        entry.fileTime = item.input ? item.input->fileTime : 0;
        entry.dataOffset = static_cast<std::uint32_t>(offset);
        Encoded encoded = pipeline.Take(i);
        if (item.kind & kKindDigest) {
            output.SetDigestOffset(entry.dataOffset);
            encoded.stored.assign(SHA256_DIGEST_SIZE, 0);
            encoded.size = SHA256_DIGEST_SIZE;
        }
        CheckFits(offset + encoded.stored.size(), item.input ? item.input->path : item.name);
        output.Write(encoded.stored.data(), encoded.stored.size());
        entry.compressed = item.kind | encoded.method;
        entry.crc = encoded.crc;
        entry.size = encoded.size;
        entry.storedSize = static_cast<std::uint32_t>(encoded.stored.size());
        if (item.kind == kKindSolidBlock) {
            // The block's time words carry the length of its content; members point into the
            // blocks' contents laid one after another in file order.
            entry.fileTime = encoded.size;
            blockBases[item.block] = content;
            content += encoded.size;
            CheckFits(content, "the solid blocks' content");
            encoded.stored = std::vector<unsigned char>();
            encodedBlocks[item.block] = std::move(encoded);
        }
        if (item.kind == kKindSolidMember)
            placedMembers.push_back(archive.entries.size());
        else
            archive.methods |= MethodBit(encoded.method);
        if (item.kind == kKindInDirectory) {
            const HeldPlace& place = heldPlace.at(item.name);
            entry.dataOffset = static_cast<std::uint32_t>(place.start);
            entry.size = place.size;
            entry.crc = place.crc;
        }
        offset += entry.storedSize;
        archive.entries.push_back(entry);
    }
    // Members learn where they start and their CRCs from their block, wherever it sorts.
    for (std::size_t placed : placedMembers) {
        WrittenEntry& entry = archive.entries[placed];
        const auto [b, m] = memberPlace.at(entry.name);
        const Encoded& block = encodedBlocks[b];
        entry.dataOffset = static_cast<std::uint32_t>(blockBases[b] + block.memberStarts[m]);
        entry.crc = block.memberCrcs[m];
        const std::uint64_t end = m + 1 < block.memberStarts.size() ? block.memberStarts[m + 1] : block.size;
        entry.size = end - block.memberStarts[m];
    }

    const std::vector<unsigned char> directory = DirectoryAndTrailer(archive.entries, held, options, &archive.methods);
    CheckFits(offset + directory.size(), "the directory");
    output.Write(directory.data(), directory.size());
    output.FinishDigest();
    archive.fileSize = static_cast<std::uint32_t>(offset + directory.size());
    return archive;
}

}  // namespace archive
