// Extraction benchmark, run on demand under Wine:
//
//   extract_bench.exe [--work FOLDER] [--scenario large|many|all] [--rounds N]
//
// Writes a payload installer, then times in one process, side by side, the archive reader
// (ExtractFileLogged with a logger and a progress callback, as the Files step calls it) against
// the floor: the same stored streams read through one handle and the entry reader, checked with
// crc32 and written to the same destinations, with nothing else. The two take turns batch by
// batch (which one goes first alternates), so that both see the same load on the machine, and
// each round compares the sums; the median round is reported.
//
// The payloads are those of the install benchmark (bench/bench_payload.h); text is stored
// compressed and noise stored as it is.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/exe_file_system.h"
#include "archive/test_archive_writer.h"
#include "bench/bench_clock.h"
#include "bench/bench_floor.h"
#include "bench/bench_payload.h"
#include "support/test_files.h"
#include "uninstall/uninstall_logger.h"

namespace {

using bench::Payload;

std::string ProgramImage()
{
    return "MZ" + std::string(60000, '\x90');
}

bool WritePayload(const std::string& path, const Payload& payload)
{
    archive_test::ArchiveFileWriter writer(path, ProgramImage());
    for (const bench::PayloadFile& file : payload.files) {
        archive_test::TestEntry entry;
        entry.name = file.name;
        entry.content = bench::PayloadContent(file);
        entry.compressed = file.text;
        writer.Add(entry);
    }
    return writer.Finish();
}

int IgnoreProgress(unsigned int, unsigned int, const char*)
{
    return 1;
}

bool RunReader(CExeFileSystemLogged& reader, CUninstallLogger& logger, const Payload& payload,
               size_t first, size_t end, const std::string& output)
{
    for (size_t i = first; i < end; ++i) {
        const std::string destination = output + "\\" + payload.files[i].destination;
        if (reader.ExtractFileLogged(payload.files[i].name.c_str(), destination.c_str(), 1,
                                     IgnoreProgress, 500, &logger) != 1)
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
    const size_t batch = payload.files.size() > 1000 ? 250 : 1;
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        testing_support::RemoveTree(readerOut);
        testing_support::RemoveTree(floorOut);
        CreateDirectoryA(readerOut.c_str(), nullptr);
        CreateDirectoryA(floorOut.c_str(), nullptr);
        CUninstallLogger logger;
        bench::Floor floor(reader, payload, archivePath, floorOut);
        if (!logger.CreateTempLog())
            return 1;
        double readerSeconds = 0;
        double floorSeconds = 0;
        for (size_t first = 0; first < payload.files.size(); first += batch) {
            const size_t end = std::min(first + batch, payload.files.size());
            for (int turn = 0; turn < 2; ++turn) {
                const bool readerTurn = (first / batch + turn) % 2 == 0;
                const bench::Stopwatch turnTime;
                const bool ok = readerTurn ? RunReader(reader, logger, payload, first, end, readerOut)
                                           : floor.Run(first, end);
                (readerTurn ? readerSeconds : floorSeconds) += turnTime.Seconds();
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
    if (!bench::MatchesPayload(payload, readerOut) || !bench::MatchesPayload(payload, floorOut))
        return 1;
    std::sort(ratios.begin(), ratios.end());
    printf("%s: median ratio reader/floor %.3f over %d rounds\n", scenario, ratios[ratios.size() / 2],
           rounds);
    return 0;
}

int RunScenario(const std::string& work, const char* scenario, int rounds)
{
    const std::string archivePath = work + "\\payload-" + scenario + ".exe";
    Payload payload;
    bench::DescribePayload(scenario, &payload);
    const bench::Stopwatch writing;
    int result = 1;
    if (WritePayload(archivePath, payload)) {
        printf("%s: payload of %u entries written in %.1f s\n", scenario,
               static_cast<unsigned>(payload.files.size()), writing.Seconds());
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
