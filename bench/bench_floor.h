// The floor of an extraction: the least any installer must do to put a payload on disk from
// an archive. One handle reads the stored streams, the setup program's entry reader decodes
// them on one thread whatever their method (each solid block in one pass, in the payload's
// order), crc32 checks them, and each file is written once; each folder is created once, when
// its first file needs it. Nothing else: no log, no progress, no uninstall records.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "archive/exe_file_system.h"
#include "bench/bench_payload.h"

namespace bench {

class Floor {
public:
    // reader: the archive at archivePath, opened (its directory gives the entries' places).
    Floor(CExeFileSystemLogged& reader, const Payload& payload, const std::string& archivePath,
          const std::string& output);
    ~Floor();
    Floor(const Floor&) = delete;
    Floor& operator=(const Floor&) = delete;

    // Extracts files [first, end) of the payload; false at the first failure.
    bool Run(size_t first, size_t end);

private:
    bool Extract(const ArchiveEntry& entry, const std::string& destination);

    CExeFileSystemLogged& m_reader;
    const Payload& m_payload;
    std::string m_output;
    size_t m_folders;
    HANDLE m_archive;
    // The solid block that m_solid reads.
    const ArchiveEntry* m_solidBlock;
    CEntryReader m_solid;
    std::vector<unsigned char> m_buffer;
};

}  // namespace bench
