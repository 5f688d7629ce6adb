// Install benchmark, run on demand under Wine by bench/install_bench.sh:
//
//   install_bench.exe payload SCENARIO FOLDER
//       writes the payload's files below FOLDER\files, the project FOLDER\bench.rvx for
//       rvxpack and the script FOLDER\bench.nsi for makensis
//   install_bench.exe measure SCENARIO FOLDER ROUNDS INSTALLER...
//       times FOLDER\INSTALLER /S /D=... for each installer (ours and NSIS's alike) and the
//       floor, each a process of its own installing into the same folder, in rounds whose
//       order rotates; prints each round and the medians side by side
//   install_bench.exe floor SCENARIO INSTALLER DESTINATION
//       the floor: the payload extracted from our installer's archive with nothing else done
//
// The scenarios are those of bench/bench_payload.h.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/exe_file_system.h"
#include "bench/bench_clock.h"
#include "bench/bench_floor.h"
#include "bench/bench_payload.h"
#include "support/test_files.h"

namespace {

using bench::Payload;

bool WriteText(const std::string& path, const std::string& text)
{
    return testing_support::WriteWholeFile(path, text);
}

bool WritePayload(const Payload& payload, const std::string& folder)
{
    const std::string files = folder + "\\files";
    CreateDirectoryA(files.c_str(), nullptr);
    for (const std::string& sub : payload.folders)
        CreateDirectoryA((files + "\\" + sub).c_str(), nullptr);

    // The same product for both installers: the files, nothing else. Per user, as the NSIS
    // installer asks for no rights: a per-machine installation refuses a folder below /dev/shm,
    // which every user can change.
    std::string project = "RVX40\r\n[Global]\r\nApplicationName = Bench\r\nDefaultDir = C:\\Bench\r\n"
                          "InstallScope = PerUser\r\n[Files]\r\n";
    for (const bench::PayloadFile& file : payload.files) {
        if (!WriteText(files + "\\" + file.destination, bench::PayloadContent(file)))
            return false;
        project += "files\\" + file.destination + ", %MAINDIR%" + file.destination + "\r\n";
    }
    // makensis stores each file deflated when that makes it smaller, as our builder deflates
    // every file; NSIS checks the CRC of the whole installer before it starts, as it always does.
    const std::string script = "Name \"Bench\"\r\nOutFile \"nsis.exe\"\r\nSetCompressor zlib\r\n"
                               "InstallDir \"C:\\Bench\"\r\nRequestExecutionLevel user\r\n"
                               "Section\r\n  SetOutPath \"$INSTDIR\"\r\n  File /r \"files\\*.*\"\r\n"
                               "  WriteUninstaller \"$INSTDIR\\Uninstall.exe\"\r\nSectionEnd\r\n"
                               "Section \"Uninstall\"\r\n  RMDir /r \"$INSTDIR\"\r\nSectionEnd\r\n";
    return WriteText(folder + "\\bench.rvx", project) && WriteText(folder + "\\bench.nsi", script);
}

int RunFloor(const Payload& payload, const std::string& installer, const std::string& destination)
{
    CExeFileSystemLogged reader;
    try {
        reader.Open(installer.c_str());
    } catch (CExeFileSystem::EFSERROR error) {
        std::fprintf(stderr, "cannot open %s: error %d\n", installer.c_str(), error);
        return 1;
    }
    CreateDirectoryA(destination.c_str(), nullptr);
    bench::Floor floor(reader, payload, installer, destination);
    return floor.Run(0, payload.files.size()) ? 0 : 1;
}

// Runs a command line to its end; the seconds it took, or a negative value when it could not
// be started or did not end with exit code 0.
double TimeProcess(const std::string& commandLine)
{
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::string line = commandLine;
    const bench::Stopwatch elapsed;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    const double seconds = elapsed.Seconds();
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (exitCode != 0) {
        std::fprintf(stderr, "%s ended with exit code %lu\n", commandLine.c_str(), exitCode);
        return -1;
    }
    return seconds;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int Measure(const Payload& payload, const char* scenario, const std::string& folder, int rounds,
            const std::vector<std::string>& installers)
{
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string destination = folder + "\\installed";
    struct Contestant {
        std::string name;
        std::string commandLine;
        std::vector<double> seconds;
    };
    std::vector<Contestant> contestants;
    for (const std::string& installer : installers)
        contestants.push_back({installer, "\"" + folder + "\\" + installer + "\" /S /D=" + destination, {}});
    // The floor reads the first installer's archive, whatever its method.
    contestants.push_back({"floor", "\"" + std::string(self) + "\" floor " + scenario + " \"" + folder + "\\" +
                                        installers[0] + "\" \"" + destination + "\"", {}});
    const size_t count = contestants.size();
    for (int round = 0; round < rounds; ++round) {
        std::printf("  round %d:", round + 1);
        for (size_t turn = 0; turn < count; ++turn) {
            Contestant& contestant = contestants[(round + turn) % count];
            testing_support::RemoveTree(destination);
            const double seconds = TimeProcess(contestant.commandLine);
            if (seconds < 0 || !bench::MatchesPayload(payload, destination)) {
                std::fprintf(stderr, "%s did not install the payload\n", contestant.name.c_str());
                testing_support::RemoveTree(destination);
                return 1;
            }
            contestant.seconds.push_back(seconds);
            std::printf("  %s %.3f s", contestant.name.c_str(), seconds);
        }
        testing_support::RemoveTree(destination);
        std::printf("\n");
        std::fflush(stdout);
    }
    // Medians side by side, each against the first installer, against NSIS zlib (nsis.exe, when
    // it takes part) and against the floor.
    const double first = Median(contestants[0].seconds);
    const double floor = Median(contestants[count - 1].seconds);
    double nsisZlib = 0;
    for (const Contestant& contestant : contestants)
        if (contestant.name == "nsis.exe")
            nsisZlib = Median(contestant.seconds);
    std::printf("%s: median of %d rounds\n", scenario, rounds);
    for (const Contestant& contestant : contestants) {
        const double median = Median(contestant.seconds);
        std::printf("  %-16s %8.3f s  %.3f of %s  %.3f of the floor", contestant.name.c_str(), median,
                    median / first, installers[0].c_str(), median / floor);
        if (nsisZlib > 0)
            std::printf("  %.3f of nsis.exe", median / nsisZlib);
        std::printf("\n");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    Payload payload;
    if (argc < 4 || !bench::DescribePayload(argv[2], &payload)) {
        std::fprintf(stderr, "usage: install_bench.exe payload|measure|floor large|many ...\n");
        return 2;
    }
    if (mode == "payload")
        return WritePayload(payload, argv[3]) ? 0 : 1;
    if (mode == "measure" && argc >= 6)
        return Measure(payload, argv[2], argv[3], std::atoi(argv[4]), std::vector<std::string>(argv + 5, argv + argc));
    if (mode == "floor" && argc == 5)
        return RunFloor(payload, argv[3], argv[4]);
    std::fprintf(stderr, "unknown mode or wrong arguments: %s\n", mode.c_str());
    return 2;
}
