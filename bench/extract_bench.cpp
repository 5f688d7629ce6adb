// Extraction benchmark, run on demand under Wine:
//
//   extract_bench.exe [--work FOLDER] [--scenario large|many|all] [--rounds N]
//
// Writes a payload installer, then times in one process, side by side, the archive reader
// (ExtractFileLogged with a logger and a progress callback, as the Files step calls it) against
// the floor: the same stored streams read through one handle, inflated with zlib, checked with
// crc32 and written to the same destinations, with nothing else. The two take turns batch by
// batch (which one goes first alternates), so that both see the same load on the machine, and
// each round compares the sums; the median round is reported.
//
//   large: ~100 MB of text-like data in compressed entries and ~100 MB of noise in stored ones.
//   many:  20,000 files of 1 to 16 KB in nested folders.
#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/exe_file_system.h"
#include "archive/test_archive_writer.h"
#include "support/test_files.h"
#include "uninstall/uninstall_logger.h"

namespace {

struct Payload {
    std::string installer;
    std::vector<std::string> names;         // in archive order
    std::vector<std::string> destinations;  // relative to the output folder
    std::vector<std::string> folders;       // every folder below the output folder, outermost first
    std::vector<size_t> foldersBefore;      // per entry: how many folders its destination needs
};

// A vocabulary of made-up words drawn with a skewed distribution compresses about as well as
// prose or source code does (three to four times).
class TextSource {
public:
    explicit TextSource(unsigned seed) : m_seed(seed)
    {
        for (int i = 0; i < 3000; ++i) {
            std::string word;
            int length = 2 + Next() % 9;
            for (int j = 0; j < length; ++j)
                word += static_cast<char>('a' + Next() % 26);
            m_words.push_back(word);
        }
    }

    std::string Make(size_t size)
    {
        std::string text;
        text.reserve(size + 16);
        int column = 0;
        while (text.size() < size) {
            unsigned r = Next();
            // Squaring the draw favours the first words, as in real text.
            unsigned index = static_cast<unsigned>((static_cast<unsigned long long>(r % 3000) * (r % 3000)) / 3000);
            const std::string& word = m_words[index];
            text += word;
            column += static_cast<int>(word.size()) + 1;
            if (r % 17 == 0) {
                char number[16];
                snprintf(number, sizeof number, " %u", Next() % 100000);
                text += number;
            }
            if (column > 72) {
                text += "\r\n";
                column = 0;
            } else {
                text += ' ';
            }
        }
        text.resize(size);
        return text;
    }

private:
    unsigned Next()
    {
        m_seed = m_seed * 1103515245u + 12345u;
        return m_seed >> 8;
    }

    unsigned m_seed;
    std::vector<std::string> m_words;
};

std::string Noise(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    unsigned long long state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t i = 0; i < size; i += 4) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const unsigned word = static_cast<unsigned>(state);
        for (size_t j = 0; j < 4 && i + j < size; ++j)
            bytes[i + j] = static_cast<char>(word >> (8 * j));
    }
    return bytes;
}

std::string ProgramImage()
{
    return "MZ" + std::string(60000, '\x90');
}

bool WritePayload(const std::string& path, const char* scenario, Payload* payload)
{
    archive_test::ArchiveFileWriter writer(path, ProgramImage());
    TextSource text(7);
    char name[64];
    if (strcmp(scenario, "large") == 0) {
        // Names sort "noise" before "text": archive order is the order written here.
        for (int i = 0; i < 10; ++i) {
            snprintf(name, sizeof name, "noise%02d.bin", i);
            archive_test::TestEntry entry;
            entry.name = name;
            entry.content = Noise(10 * 1024 * 1024, i + 1);
            entry.compressed = false;
            writer.Add(entry);
            payload->names.push_back(name);
            payload->destinations.push_back(std::string("large\\") + name);
            payload->foldersBefore.push_back(1);
        }
        for (int i = 0; i < 10; ++i) {
            snprintf(name, sizeof name, "text%02d.txt", i);
            archive_test::TestEntry entry;
            entry.name = name;
            entry.content = text.Make(10 * 1024 * 1024);
            writer.Add(entry);
            payload->names.push_back(name);
            payload->destinations.push_back(std::string("large\\") + name);
            payload->foldersBefore.push_back(1);
        }
        payload->folders.push_back("large");
    } else {
        // 20 folders of 10 subfolders of 100 files; one file in four is stored noise.
        unsigned sizeSeed = 1;
        for (int i = 0; i < 20000; ++i) {
            const int top = i / 1000;
            const int sub = (i / 100) % 10;
            char folder[32];
            if (i % 1000 == 0) {
                snprintf(folder, sizeof folder, "many\\d%02d", top);
                if (i == 0)
                    payload->folders.push_back("many");
                payload->folders.push_back(folder);
            }
            snprintf(folder, sizeof folder, "many\\d%02d\\s%d", top, sub);
            if (i % 100 == 0)
                payload->folders.push_back(folder);
            sizeSeed = sizeSeed * 1103515245u + 12345u;
            const size_t size = 1024 + (sizeSeed >> 8) % (15 * 1024 + 1);
            snprintf(name, sizeof name, "f%05d.dat", i);
            archive_test::TestEntry entry;
            entry.name = name;
            entry.compressed = i % 4 != 3;
            entry.content = entry.compressed ? text.Make(size) : Noise(size, i);
            writer.Add(entry);
            payload->names.push_back(name);
            payload->destinations.push_back(std::string(folder) + "\\" + name);
            payload->foldersBefore.push_back(payload->folders.size());
        }
    }
    return writer.Finish();
}

int IgnoreProgress(unsigned int, unsigned int, const char*)
{
    return 1;
}

double Seconds(LARGE_INTEGER start)
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart - start.QuadPart) / frequency.QuadPart;
}

bool RunReader(CExeFileSystemLogged& reader, CUninstallLogger& logger, const Payload& payload,
               size_t first, size_t end, const std::string& output)
{
    for (size_t i = first; i < end; ++i) {
        const std::string destination = output + "\\" + payload.destinations[i];
        if (reader.ExtractFileLogged(payload.names[i].c_str(), destination.c_str(), 1, IgnoreProgress,
                                     500, &logger) != 1)
            return false;
    }
    return true;
}

// The least an extraction must do: read the stored bytes, inflate, check, write.
bool ExtractPlain(HANDLE archive, const ArchiveEntry& entry, const std::string& destination,
                  unsigned char* input, unsigned char* output)
{
    HANDLE file = CreateFileA(destination.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    z_stream stream;
    memset(&stream, 0, sizeof stream);
    if (entry.compressed)
        inflateInit(&stream);
    unsigned long crc = 0;
    DWORD done = 0;
    bool ok = true;
    int status = Z_OK;
    while (ok && (entry.compressed ? status != Z_STREAM_END : done < entry.storedSize)) {
        DWORD chunk = 0x8000 - stream.avail_in;
        if (chunk > entry.storedSize - done)
            chunk = entry.storedSize - done;
        OVERLAPPED at;
        memset(&at, 0, sizeof at);
        at.Offset = entry.dataOffset + done;
        DWORD count = 0;
        ok = ReadFile(archive, input + stream.avail_in, chunk, &count, &at) && count == chunk;
        done += chunk;
        if (!ok)
            break;
        const unsigned char* data = input;
        DWORD size = chunk;
        if (entry.compressed) {
            stream.next_in = input;
            stream.avail_in += chunk;
            stream.next_out = output;
            stream.avail_out = 0x10000;
            status = inflate(&stream, Z_SYNC_FLUSH);
            ok = status == Z_OK || status == Z_STREAM_END;
            data = output;
            size = 0x10000 - stream.avail_out;
            memmove(input, stream.next_in, stream.avail_in);
        }
        crc = crc32(crc, data, size);
        DWORD written = 0;
        ok = ok && WriteFile(file, data, size, &written, nullptr) && written == size;
    }
    if (entry.compressed)
        inflateEnd(&stream);
    CloseHandle(file);
    return ok && crc == entry.crc;
}

// The floor opens the archive once and creates each folder once, when the first file needs it.
class Floor {
public:
    Floor(CExeFileSystemLogged& reader, const Payload& payload, const std::string& archivePath,
          const std::string& output)
        : m_reader(reader), m_payload(payload), m_output(output), m_folders(0),
          m_archive(CreateFileA(archivePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr)),
          m_input(0x8000), m_outputBuffer(0x10000)
    {
    }
    ~Floor() { CloseHandle(m_archive); }
    Floor(const Floor&) = delete;
    Floor& operator=(const Floor&) = delete;

    bool Run(size_t first, size_t end)
    {
        for (size_t i = first; i < end; ++i) {
            for (; m_folders < m_payload.foldersBefore[i]; ++m_folders)
                CreateDirectoryA((m_output + "\\" + m_payload.folders[m_folders]).c_str(), nullptr);
            if (!ExtractPlain(m_archive, *m_reader.FindEntry(m_payload.names[i].c_str()),
                              m_output + "\\" + m_payload.destinations[i], m_input.data(),
                              m_outputBuffer.data()))
                return false;
        }
        return true;
    }

private:
    CExeFileSystemLogged& m_reader;
    const Payload& m_payload;
    std::string m_output;
    size_t m_folders;
    HANDLE m_archive;
    std::vector<unsigned char> m_input;
    std::vector<unsigned char> m_outputBuffer;
};

bool SameOutput(const Payload& payload, const std::string& a, const std::string& b)
{
    for (size_t i = 0; i < payload.destinations.size(); i += payload.destinations.size() / 50 + 1) {
        std::string x, y;
        if (!testing_support::ReadWholeFile(a + "\\" + payload.destinations[i], &x) ||
            !testing_support::ReadWholeFile(b + "\\" + payload.destinations[i], &y) || x != y)
            return false;
    }
    return true;
}

// Times the reader against the floor on a written payload; the reader holds the payload open
// until it is destroyed here.
int Measure(const std::string& work, const std::string& archivePath, const Payload& payload,
            const char* scenario, int rounds)
{
    CExeFileSystemLogged reader;
    try {
        reader.Open(archivePath.c_str());
    } catch (CExeFileSystem::EFSERROR error) {
        fprintf(stderr, "cannot open the payload: error %d\n", error);
        return 1;
    }
    printf("%s: %.1f MB stored, %u entries\n", scenario, reader.GetTotalStoredSize() / 1048576.0,
           reader.GetCount());

    const std::string readerOut = work + "\\out-reader";
    const std::string floorOut = work + "\\out-floor";
    const size_t batch = payload.names.size() > 1000 ? 250 : 1;
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        testing_support::RemoveTree(readerOut);
        testing_support::RemoveTree(floorOut);
        CreateDirectoryA(readerOut.c_str(), nullptr);
        CreateDirectoryA(floorOut.c_str(), nullptr);
        CUninstallLogger logger;
        Floor floor(reader, payload, archivePath, floorOut);
        if (!logger.CreateTempLog())
            return 1;
        double readerSeconds = 0;
        double floorSeconds = 0;
        for (size_t first = 0; first < payload.names.size(); first += batch) {
            const size_t end = std::min(first + batch, payload.names.size());
            for (int turn = 0; turn < 2; ++turn) {
                const bool readerTurn = (first / batch + turn) % 2 == 0;
                LARGE_INTEGER start;
                QueryPerformanceCounter(&start);
                const bool ok = readerTurn ? RunReader(reader, logger, payload, first, end, readerOut)
                                           : floor.Run(first, end);
                (readerTurn ? readerSeconds : floorSeconds) += Seconds(start);
                if (!ok) {
                    fprintf(stderr, "%s failed\n", readerTurn ? "reader" : "floor");
                    return 1;
                }
            }
        }
        printf("  round %d: reader %7.3f s, floor %7.3f s, ratio %.3f\n", round + 1, readerSeconds,
               floorSeconds, readerSeconds / floorSeconds);
        ratios.push_back(readerSeconds / floorSeconds);
    }
    if (!SameOutput(payload, readerOut, floorOut)) {
        fprintf(stderr, "the reader and the floor wrote different files\n");
        return 1;
    }
    std::sort(ratios.begin(), ratios.end());
    printf("%s: median ratio reader/floor %.3f over %d rounds\n", scenario, ratios[ratios.size() / 2],
           rounds);
    return 0;
}

int RunScenario(const std::string& work, const char* scenario, int rounds)
{
    const std::string archivePath = work + "\\payload-" + scenario + ".exe";
    Payload payload;
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    int result = 1;
    if (WritePayload(archivePath, scenario, &payload)) {
        printf("%s: payload of %u entries written in %.1f s\n", scenario,
               static_cast<unsigned>(payload.names.size()), Seconds(start));
        result = Measure(work, archivePath, payload, scenario, rounds);
    } else {
        fprintf(stderr, "cannot write %s\n", archivePath.c_str());
    }
    testing_support::RemoveTree(work + "\\out-reader");
    testing_support::RemoveTree(work + "\\out-floor");
    DeleteFileA(archivePath.c_str());
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string work = std::string(temp) + "extract_bench";
    std::string scenario = "all";
    int rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--work") == 0)
            work = argv[i + 1];
        else if (strcmp(argv[i], "--scenario") == 0)
            scenario = argv[i + 1];
        else if (strcmp(argv[i], "--rounds") == 0)
            rounds = atoi(argv[i + 1]);
    }
    CreateDirectoryA(work.c_str(), nullptr);
    int result = 0;
    if (scenario == "all" || scenario == "large")
        result |= RunScenario(work, "large", rounds);
    if (scenario == "all" || scenario == "many")
        result |= RunScenario(work, "many", rounds);
    return result;
}
