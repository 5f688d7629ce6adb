#include "archive/archive_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "archive/archive_format.h"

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
struct Deflated {
    std::vector<unsigned char> stored;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
};

Deflated Deflate(const WriterInput& entry) {
    InputFile file = OpenInput(entry.path);
    z_stream stream{};
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK)
        throw ArchiveWriteError("zlib cannot start deflating");
    std::unique_ptr<z_stream, int (*)(z_stream*)> end(&stream, deflateEnd);

    Deflated result;
    result.crc = crc32(0, Z_NULL, 0);
    std::vector<unsigned char> input(kChunk);
    int flush = Z_NO_FLUSH;
    do {
        const std::size_t read = ReadChunk(file.get(), entry.path, input.data());
        result.crc = crc32(result.crc, input.data(), static_cast<uInt>(read));
        result.size += read;
        CheckFits(result.size, entry.path);
        flush = read == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = input.data();
        stream.avail_in = static_cast<uInt>(read);
        do {
            const std::size_t used = result.stored.size();
            const std::size_t room = std::max<std::size_t>(deflateBound(&stream, stream.avail_in), 64);
            result.stored.resize(used + room);
            stream.next_out = result.stored.data() + used;
            stream.avail_out = static_cast<uInt>(room);
            if (deflate(&stream, flush) == Z_STREAM_ERROR)
                throw ArchiveWriteError(entry.path + ": zlib failed to deflate");
            result.stored.resize(used + room - stream.avail_out);
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    return result;
}

// Deflates the entries on worker threads, a bounded number ahead of the writer, and hands
// them over strictly in order, so the output is the same for any number of threads.
class DeflatePipeline {
public:
    DeflatePipeline(const std::vector<WriterInput>& inputs, unsigned threads)
        : m_inputs(inputs), m_slots(inputs.size()), m_window(threads + 1) {
        for (unsigned i = 0; i < threads; ++i)
            m_workers.emplace_back([this] { Work(); });
    }

    ~DeflatePipeline() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        for (std::thread& worker : m_workers)
            worker.join();
    }

    DeflatePipeline(const DeflatePipeline&) = delete;
    DeflatePipeline& operator=(const DeflatePipeline&) = delete;

    // Entry index, once deflated; rethrows its failure. Call for 0, 1, 2, ... in turn.
    Deflated Take(std::size_t index) {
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
        Deflated result;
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
                slot.result = Deflate(m_inputs[index]);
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

    const std::vector<WriterInput>& m_inputs;
    std::vector<Slot> m_slots;
    const std::size_t m_window;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_next = 0;
    std::size_t m_taken = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};

// Copies a file to out as it is; returns its size and CRC-32.
std::uint64_t CopyStored(const std::string& path, std::FILE* out, std::uint64_t offset, std::uint32_t* crc) {
    InputFile file = OpenInput(path);
    std::vector<unsigned char> buffer(kChunk);
    std::uint64_t size = 0;
    *crc = crc32(0, Z_NULL, 0);
    while (std::size_t read = ReadChunk(file.get(), path, buffer.data())) {
        size += read;
        CheckFits(offset + size, path);
        *crc = crc32(*crc, buffer.data(), static_cast<uInt>(read));
        WriteOut(out, buffer.data(), read);
    }
    return size;
}

void AppendLe32(std::vector<unsigned char>& bytes, std::uint32_t value) {
    unsigned char word[4];
    WriteLe32(word, value);
    bytes.insert(bytes.end(), word, word + 4);
}

std::vector<unsigned char> DirectoryAndTrailer(const std::vector<WrittenEntry>& entries) {
    std::vector<unsigned char> bytes;
    for (const WrittenEntry& e : entries) {
        AppendLe32(bytes, e.dataOffset);
        AppendLe32(bytes, e.compressed);
        AppendLe32(bytes, e.crc);
        AppendLe32(bytes, static_cast<std::uint32_t>(e.fileTime));
        AppendLe32(bytes, static_cast<std::uint32_t>(e.fileTime >> 32));
        AppendLe32(bytes, static_cast<std::uint32_t>(e.name.size() + 1));
        bytes.insert(bytes.end(), e.name.begin(), e.name.end());
        bytes.push_back(0);
    }
    const std::uint32_t directorySize = static_cast<std::uint32_t>(bytes.size() + kTrailerSize);
    AppendLe32(bytes, static_cast<std::uint32_t>(entries.size()));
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
    const std::vector<WriterInput> ordered = ArchiveOrder(inputs, options.leadBytes);
    WrittenArchive archive;
    std::uint32_t ignoredCrc;
    const std::uint64_t programSize = CopyStored(programPath, out, 0, &ignoredCrc);
    archive.programSize = static_cast<std::uint32_t>(programSize);

    unsigned threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, ordered.size()));
    std::unique_ptr<DeflatePipeline> pipeline;
    if (options.compress && threads)
        pipeline = std::make_unique<DeflatePipeline>(ordered, threads);

    std::uint64_t offset = programSize;
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        WrittenEntry entry;
        entry.name = ordered[i].name;
        entry.fileTime = ordered[i].fileTime;
        entry.dataOffset = static_cast<std::uint32_t>(offset);
        if (pipeline) {
            const Deflated deflated = pipeline->Take(i);
            CheckFits(offset + deflated.stored.size(), ordered[i].path);
            WriteOut(out, deflated.stored.data(), deflated.stored.size());
            entry.compressed = 1;
            entry.crc = deflated.crc;
            entry.size = deflated.size;
            entry.storedSize = static_cast<std::uint32_t>(deflated.stored.size());
        } else {
            entry.size = CopyStored(ordered[i].path, out, offset, &entry.crc);
            entry.storedSize = static_cast<std::uint32_t>(entry.size);
        }
        offset += entry.storedSize;
        archive.entries.push_back(entry);
    }

    const std::vector<unsigned char> directory = DirectoryAndTrailer(archive.entries);
    CheckFits(offset + directory.size(), "the directory");
    WriteOut(out, directory.data(), directory.size());
    archive.fileSize = static_cast<std::uint32_t>(offset + directory.size());
    return archive;
}

}  // namespace archive
