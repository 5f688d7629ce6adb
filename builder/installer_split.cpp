/*
 * Cuts a finished installer into an executable part and numbered parts for removable media.
 * SplitInstaller reads the installer's sizes and lets PlanSplit choose the cut offsets, which
 * probes the installer's bytes for marks through a callback. It then copies each byte range into
 * its own temporary output and commits them all only after every piece is written. PartPath names
 * the numbered parts beside the executable part.
 */
#include "builder/installer_split.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "archive/archive_format.h"
#include "builder/binary_file.h"
#include "builder/build_error.h"
#include "builder/installer_reader.h"

namespace builder {

std::vector<std::uint64_t> PlanSplit(std::uint64_t total, std::uint64_t programSize,
                                     std::uint64_t firstSize, std::uint64_t partSize,
                                     const std::function<bool(std::uint64_t)>& endsWithMark) {
    if (firstSize < programSize)
        throw BuildError("the first piece (" + std::to_string(firstSize) +
                         " bytes) cannot hold the setup program (" + std::to_string(programSize) + " bytes)");
    if (partSize < 2 * archive::kMarkSize)
        throw BuildError("a part must hold at least " + std::to_string(2 * archive::kMarkSize) + " bytes");

    std::vector<std::uint64_t> cuts;
    std::uint64_t position = 0;
    std::uint64_t size = firstSize;
    std::uint64_t lowest = programSize;  // the executable part must hold the whole program
    // Loops while what is left exceeds the current piece's limit, and the remainder becomes the
    // last part. Example: total 1000, program 300, first 400, parts 250 gives cuts 400, 650 and
    // 900, and a last part of 100 bytes.
    while (total - position > size) {
        std::uint64_t cut = position + size;
        // A cut within the last kMarkSize bytes is pulled back so the last part keeps the whole
        // mark: total 1000 with a first size of 990 gives a cut at 984.
        if (total - cut < archive::kMarkSize)
            cut = total - archive::kMarkSize;
        // Steps back one byte at a time past offsets that end in a mark, but not below lowest. If
        // lowest itself ends in a mark, the check below throws.
        while (cut > lowest && endsWithMark(cut))
            --cut;
        if (endsWithMark(cut))
            throw BuildError("no cut near offset " + std::to_string(position + size) +
                             " avoids a piece that ends like a finished file");
        cuts.push_back(cut);
        if (cuts.size() > kMaxSplitParts)
            throw BuildError("more than " + std::to_string(kMaxSplitParts) +
                             " parts would be needed; choose larger parts");
        position = cut;
        size = partSize;
        // Each later cut lies past the previous one, so every later piece holds at least one byte.
        lowest = position + 1;
    }
    return cuts;
}

std::string PartPath(const std::string& executablePart, std::size_t n) {
    // With no slash, npos + 1 wraps to 0 and the whole string is the name. A dot counts only
    // inside the name, so "dist.v2/Setup" with n 3 gives "dist.v2/Setup.003".
    const std::size_t nameStart = executablePart.find_last_of('/') + 1;
    const std::size_t dot = executablePart.rfind('.');
    std::string base = (dot != std::string::npos && dot >= nameStart) ? executablePart.substr(0, dot)
                                                                       : executablePart;
    char extension[8];
    std::snprintf(extension, sizeof extension, ".%03zu", n);
    return base + extension;
}

std::vector<std::string> SplitInstaller(const std::string& installer, const std::string& executablePart,
                                        std::uint64_t firstSize, std::uint64_t partSize) {
    const InstallerInfo info = ReadInstaller(installer);
    BinaryFile in(installer, BinaryFile::ForReading);
    auto endsWithMark = [&in](std::uint64_t cut) {
        unsigned char bytes[archive::kMarkSize];
        in.ReadAt(cut - archive::kMarkSize, bytes, sizeof bytes);
        return std::memcmp(bytes, archive::kInstallerMark, sizeof bytes) == 0 ||
               std::memcmp(bytes, archive::kUninstallerMark, sizeof bytes) == 0;
    };
    std::vector<std::uint64_t> bounds = PlanSplit(info.fileSize, info.programSize, firstSize, partSize, endsWithMark);
    // Framed by 0 and the file size, bounds has one more entry than there are pieces, and piece i
    // spans bounds[i] to bounds[i + 1].
    bounds.insert(bounds.begin(), 0);
    bounds.push_back(info.fileSize);

    // Every piece is written aside first, so a failure leaves no half set of parts behind.
    std::vector<std::string> paths;
    std::vector<std::unique_ptr<TemporaryOutput>> pieces;
    std::vector<unsigned char> buffer(64 * 1024);
    in.Seek(0);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        paths.push_back(i == 0 ? executablePart : PartPath(executablePart, i));
        pieces.push_back(std::make_unique<TemporaryOutput>(paths.back()));
        BinaryFile out(pieces.back()->Path(), BinaryFile::ForUpdating);
        // Copies the piece's length in chunks of at most 64 KiB, leaving the input at the next
        // piece's start.
        for (std::uint64_t left = bounds[i + 1] - bounds[i]; left;) {
            const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
            in.ReadExactly(buffer.data(), chunk);
            out.Write(buffer.data(), chunk);
            left -= chunk;
        }
        out.Close();
    }
    for (auto& piece : pieces)
        piece->Commit();
    return paths;
}

}  // namespace builder
