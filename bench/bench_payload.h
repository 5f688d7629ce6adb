// The payloads the benchmarks extract and install: made-up text that compresses about as well
// as prose or source code, and noise that does not compress, in a few large files or in many
// small ones in nested folders.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

struct PayloadFile {
    std::string name;         // unique in the payload, as archive entries are found by name
    std::string destination;  // below the installation folder, "\" between folders
    size_t size;
    bool text;  // text-like, or noise
    unsigned seed;
};

struct Payload {
    std::vector<PayloadFile> files;     // in name order, the order of the archive's directory
    std::vector<std::string> folders;   // every folder below the installation folder, outermost first
    std::vector<size_t> foldersBefore;  // per file: how many of the folders its destination needs
};

// "large": 10 files of 20 MB in one folder, half of them noise.
// "many": 20,000 files of 1 to 16 KB (most of them small, ~110 MB in all) in 20 folders of
// 10 subfolders; one file in four is noise. "many-N": the first N of those files (N up to
// 20,000), for counting what each file costs (a few hundred are enough).
// False for any other name.
bool DescribePayload(const std::string& scenario, Payload* payload);

// The bytes of a file, the same on every call.
std::string PayloadContent(const PayloadFile& file);

// True when the files below folder hold the payload: every file when there are few, an even
// sample of 200 otherwise.
bool MatchesPayload(const Payload& payload, const std::string& folder);

}  // namespace bench
