#include "archive/archive_writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "archive/archive_digest.h"
#include "archive/archive_format.h"
#include "archive/entry_encoders.h"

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

// The whole content of a file, appended to content; returns its CRC-32.
std::uint32_t AppendFile(const std::string& path, std::vector<unsigned char>* content) {
    InputFile file = OpenInput(path);
    std::uint32_t crc = crc32(0, Z_NULL, 0);
    for (;;) {
        const std::size_t used = content->size();
        content->resize(used + kChunk);
        const std::size_t read = ReadChunk(file.get(), path, content->data() + used);
        content->resize(used + read);
        if (!read)
            return crc;
        crc = crc32(crc, content->data() + used, static_cast<uInt>(read));
        CheckFits(content->size(), path);
    }
}

// Compresses content, or keeps it as it is when the method does not make it smaller.
void Compress(const WriterOptions& options, bool store, std::vector<unsigned char> content, Encoded* result) {
    result->size = content.size();
    if (options.method != kMethodStored && !store) {
        const int level = options.level ? options.level : MaxLevel(options.method);
        std::vector<unsigned char> packed = Encode(options.method, level, content.data(), content.size());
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
    const WriterInput* input;  // null for the solid block and the digest
    std::string name;
    std::uint32_t kind;
    bool store;  // known not to shrink: stored without trying the method
};

// Files smaller than this say too little on their own about how they compress among others.
constexpr std::size_t kSmallestOutsider = 1024;

// False for a solid member that a quick deflate does not make smaller (noise, pictures,
// archives): in the block it would cost the LZMA coder more than its size and break the matches
// between its neighbours, so it is stored as an entry of its own instead.
bool BelongsInBlock(const WriterInput& input) {
    std::vector<unsigned char> content;
    AppendFile(input.path, &content);
    return content.size() < kSmallestOutsider ||
           Encode(kMethodZlib, 1, content.data(), content.size()).size() < content.size();
}

Encoded EncodeItem(const Item& item, const std::vector<const WriterInput*>& members, const WriterOptions& options) {
    Encoded result;
    std::vector<unsigned char> content;
    if (item.kind == kKindSolidBlock) {
        for (const WriterInput* member : members) {
            result.memberStarts.push_back(content.size());
            result.memberCrcs.push_back(AppendFile(member->path, &content));
        }
        result.crc = crc32(0, content.data(), static_cast<uInt>(content.size()));
    } else if (item.kind == 0) {
        result.crc = AppendFile(item.input->path, &content);
    } else {
        return result;
    }
    Compress(options, item.store, std::move(content), &result);
    return result;
}

// Encodes the entries on worker threads, a bounded number ahead of the writer, and hands
// them over strictly in order, so the output is the same for any number of threads.
class EncodePipeline {
public:
    EncodePipeline(const std::vector<Item>& items, const std::vector<const WriterInput*>& members,
                   const WriterOptions& options, unsigned threads)
        : m_items(items), m_members(members), m_options(options), m_slots(items.size()), m_window(threads + 1) {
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
        m_taken = index + 1;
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
    };

    void Work() {
        for (;;) {
            std::size_t index;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [&] {
                    return m_stopping || m_next >= m_slots.size() || m_next < m_taken + m_window;
                });
                if (m_stopping || m_next >= m_slots.size())
                    return;
                index = m_next++;
            }
            Slot slot;
            try {
                slot.result = EncodeItem(m_items[index], m_members, m_options);
            } catch (...) {
                slot.error = std::current_exception();
            }
            slot.done = true;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_slots[index] = std::move(slot);
            }
            m_changed.notify_all();
        }
    }

    const std::vector<Item>& m_items;
    const std::vector<const WriterInput*>& m_members;
    const WriterOptions& m_options;
    std::vector<Slot> m_slots;
    const std::size_t m_window;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_next = 0;
    std::size_t m_taken = 0;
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

// The six words of an entry in directory order (archive_format.h).
std::array<std::uint32_t, kEntryWords> Words(const WrittenEntry& e) {
    return {e.dataOffset, e.compressed, e.crc, static_cast<std::uint32_t>(e.fileTime),
            static_cast<std::uint32_t>(e.fileTime >> 32), static_cast<std::uint32_t>(e.name.size() + 1)};
}

// The entries laid out by columns, as a compressed directory holds them: offsets and filetimes
// mostly grow a little from one entry to the next, so their differences compress far better.
std::vector<unsigned char> Columns(const std::vector<WrittenEntry>& entries) {
    std::vector<unsigned char> bytes;
    for (std::size_t w = 0; w < kEntryWords; ++w) {
        const bool difference = w * 4 == kEntryDataOffset || w * 4 == kEntryTimeLow;
        std::uint32_t previous = 0;
        for (const WrittenEntry& e : entries) {
            const std::uint32_t word = Words(e)[w];
            AppendLe32(bytes, difference ? word - previous : word);
            previous = word;
        }
    }
    for (const WrittenEntry& e : entries)
        bytes.insert(bytes.end(), e.name.c_str(), e.name.c_str() + e.name.size() + 1);
    return bytes;
}

// The directory, compressed when asked and that makes it smaller (LZMA where this build has it,
// else zlib), and the trailer.
std::vector<unsigned char> DirectoryAndTrailer(const std::vector<WrittenEntry>& entries, bool compress) {
    std::vector<unsigned char> bytes;
    for (const WrittenEntry& e : entries) {
        for (std::uint32_t word : Words(e))
            AppendLe32(bytes, word);
        bytes.insert(bytes.end(), e.name.c_str(), e.name.c_str() + e.name.size() + 1);
    }
    std::uint32_t count = static_cast<std::uint32_t>(entries.size());
    const std::vector<unsigned char> columns = Columns(entries);
    const std::uint32_t method = CanEncode(kMethodLzma).empty() ? kMethodLzma : kMethodZlib;
    if (compress && columns.size() <= kMaxExpandedDirectory) {
        const std::vector<unsigned char> packed = Encode(method, MaxLevel(method), columns.data(), columns.size());
        if (kDirectoryHeaderSize + packed.size() < bytes.size()) {
            bytes.clear();
            AppendLe32(bytes, method);
            AppendLe32(bytes, static_cast<std::uint32_t>(columns.size()));
            bytes.insert(bytes.end(), packed.begin(), packed.end());
            count |= kDirectoryCompressed;
        }
    }
    const std::uint32_t directorySize = static_cast<std::uint32_t>(bytes.size() + kTrailerSize);
    AppendLe32(bytes, count);
    AppendLe32(bytes, directorySize);
    bytes.insert(bytes.end(), kInstallerMark, kInstallerMark + kMarkSize);
    return bytes;
}

}  // namespace

void CheckEntryName(const std::string& name, LeadByteTest leadBytes) {
    if (name.empty())
        throw ArchiveWriteError("an entry name is empty");
    if (name.size() + 1 > kMaxNameLength)
        throw ArchiveWriteError("entry name " + name + " is longer than " + std::to_string(kMaxNameLength - 1) + " bytes");
    if (name == "." || name == "..")
        throw ArchiveWriteError("entry name " + name + " is not a file name");
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (leadBytes && leadBytes(c) && i + 1 < name.size())
            ++i;  // a trail byte may look like "\" and is none
        else if (c < 0x20 || std::strchr("\\/:*?\"<>|", c))
            throw ArchiveWriteError("entry name " + name + " is not a plain Windows file name");
    }
}

void CheckEntryPath(const std::string& name, LeadByteTest leadBytes) {
    if (name.size() + 1 > kMaxNameLength)
        throw ArchiveWriteError("entry name " + name + " is longer than " + std::to_string(kMaxNameLength - 1) + " bytes");
    std::size_t start = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && leadBytes && leadBytes(static_cast<unsigned char>(name[i])) && i + 1 < name.size()) {
            ++i;
        } else if (i == name.size() || name[i] == '\\') {
            try {
                CheckEntryName(name.substr(start, i - start), leadBytes);
            } catch (const ArchiveWriteError&) {
                throw ArchiveWriteError("entry name " + name + " is not a path of plain Windows file names");
            }
            start = i + 1;
        }
    }
}

std::vector<WriterInput> ArchiveOrder(std::vector<WriterInput> inputs, LeadByteTest leadBytes) {
    for (const WriterInput& input : inputs)
        CheckEntryPath(input.name, leadBytes);
    std::stable_sort(inputs.begin(), inputs.end(), [leadBytes](const WriterInput& a, const WriterInput& b) {
        return CompareEntryNames(a.name.c_str(), b.name.c_str(), leadBytes) < 0;
    });
    for (std::size_t i = 1; i < inputs.size(); ++i) {
        if (CompareEntryNames(inputs[i - 1].name.c_str(), inputs[i].name.c_str(), leadBytes) == 0)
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
    const std::vector<WriterInput> ordered = ArchiveOrder(inputs, options.leadBytes);
    // The solid block takes its members in the order given: the order of installation.
    std::vector<const WriterInput*> members;
    std::unordered_set<std::string> outsiders;
    if (options.solid) {
        for (const WriterInput& input : inputs) {
            if (!input.solidMember)
                continue;
            if (options.method == kMethodStored || BelongsInBlock(input))
                members.push_back(&input);
            else
                outsiders.insert(input.name);
        }
    }
    std::vector<Item> items;
    for (const WriterInput& input : ordered) {
        const bool outsider = outsiders.count(input.name) != 0;
        items.push_back({&input, input.name, options.solid && input.solidMember && !outsider ? kKindSolidMember : 0,
                         outsider});
    }
    std::vector<Item> extra = {{nullptr, kDigestName, kKindDigest, false}};
    if (!members.empty())
        extra.push_back({nullptr, kSolidBlockName, kKindSolidBlock, false});
    for (const Item& item : extra) {
        const auto at = std::upper_bound(items.begin(), items.end(), item, [&](const Item& a, const Item& b) {
            return CompareEntryNames(a.name.c_str(), b.name.c_str(), options.leadBytes) < 0;
        });
        items.insert(at, item);
    }

    WrittenArchive archive;
    HashingOutput output(out);
    const std::uint64_t programSize = CopyProgram(programPath, output);
    archive.programSize = static_cast<std::uint32_t>(programSize);

    unsigned threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, items.size()));
    EncodePipeline pipeline(items, members, options, threads);

    std::unordered_map<std::string, std::size_t> memberIndex;
    for (std::size_t m = 0; m < members.size(); ++m)
        memberIndex[members[m]->name] = m;
    std::vector<std::pair<std::size_t, std::size_t>> placedMembers;  // entry, member
    std::uint64_t offset = programSize;
    Encoded block;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        WrittenEntry entry;
        entry.name = item.name;
        entry.fileTime = item.input ? item.input->fileTime : 0;
        entry.dataOffset = static_cast<std::uint32_t>(offset);
        Encoded encoded = pipeline.Take(i);
        if (item.kind == kKindDigest) {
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
            // The block's time words carry the length of its content.
            entry.fileTime = encoded.size;
            block = std::move(encoded);
        }
        if (item.kind == kKindSolidMember)
            placedMembers.push_back({archive.entries.size(), memberIndex.at(item.name)});
        offset += entry.storedSize;
        archive.entries.push_back(entry);
    }
    // Members learn where they start and their CRCs from the block, wherever it sorts.
    CheckFits(block.size, "the solid block");
    for (const auto& [e, m] : placedMembers) {
        WrittenEntry& entry = archive.entries[e];
        entry.dataOffset = static_cast<std::uint32_t>(block.memberStarts[m]);
        entry.crc = block.memberCrcs[m];
        const std::uint64_t end = m + 1 < members.size() ? block.memberStarts[m + 1] : block.size;
        entry.size = end - block.memberStarts[m];
    }

    const std::vector<unsigned char> directory = DirectoryAndTrailer(archive.entries, options.compressDirectory);
    CheckFits(offset + directory.size(), "the directory");
    output.Write(directory.data(), directory.size());
    output.FinishDigest();
    archive.fileSize = static_cast<std::uint32_t>(offset + directory.size());
    return archive;
}

}  // namespace archive
