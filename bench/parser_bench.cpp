// Reads every line of a [Files] section the way the installation does (size query, allocate,
// read) for a section of 5,000 and one of 50,000 lines. With the parser's line index the time
// grows with the file: the ratio should be near 10, where rescanning per line would give 100.
//   cmake --build build/native --target parser_bench && build/native/bench/parser_bench
//   (in a Windows tree: scripts/winerun.sh --root BUILD BUILD/bench/parser_bench.exe)
#include "project/file_parser.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string ProjectWithFiles(int lines)
{
    std::string text = "RVX40\r\n[Global]\r\nApplicationName = Bench\r\nDefaultDir = %PROGRAMFILES%Bench\r\n"
                       "[Files]\r\n";
    for (int i = 0; i < lines; ++i) {
        text += "C:\\build\\bench\\data\\file" + std::to_string(i) + ".dat, %MAINDIR%data\\file" +
                std::to_string(i) + ".dat\r\n";
    }
    return text + "[Shortcuts]\r\n%DESKTOP%Bench.lnk,%MAINDIR%bench.exe,,,,,0\r\n";
}

// Best of a few rounds, in seconds: load the text and read every [Files] line.
double ReadAllLines(const std::string& text, int expectedLines)
{
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        auto start = std::chrono::steady_clock::now();
        CFileParser parser;
        if (parser.LoadText(text.data(), static_cast<unsigned int>(text.size())) != 1) {
            std::fprintf(stderr, "the generated project does not load\n");
            std::exit(1);
        }
        int count = parser.GetLineCount("Files");
        size_t bytes = 0;
        for (int i = 0; i < count; ++i) {
            unsigned int size = parser.GetLine("Files", i, nullptr, 0);
            char* line = static_cast<char*>(std::malloc(size));
            parser.GetLine("Files", i, line, size);
            bytes += size;
            std::free(line);
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (count != expectedLines || bytes == 0) {
            std::fprintf(stderr, "read %d lines, expected %d\n", count, expectedLines);
            std::exit(1);
        }
        best = seconds < best ? seconds : best;
    }
    return best;
}

}  // namespace

int main()
{
    const int small = 5000;
    const int large = 50000;
    double smallSeconds = ReadAllLines(ProjectWithFiles(small), small);
    double largeSeconds = ReadAllLines(ProjectWithFiles(large), large);
    std::printf("%6d lines: %8.3f ms\n", small, smallSeconds * 1000);
    std::printf("%6d lines: %8.3f ms\n", large, largeSeconds * 1000);
    std::printf("ratio: %.1f (10 is linear, 100 quadratic)\n", largeSeconds / smallSeconds);
    return 0;
}
