/*
 * Builds, finds and checks split installers. On the writing side, PlanSplitParts chooses where to
 * cut the bytes after the program image. WriteSplitSet then writes the executable part, with a
 * digest block and trailer, and the numbered parts to temporary outputs, and puts them in place
 * together. On the reading side, FindSplitSet gathers the executable part and the parts up to the
 * first installer, and OpenSplitSet reads them as one input in which the executable part adds only
 * its image. ReadSplitSet checks that input against the part digests and the installer's own
 * program size, and VerifySplitSet turns any BuildError on that path into its returned message.
 */
#include "builder/split_set.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>

#include "archive/archive_format.h"
#include "archive/split_digests.h"
#include "archive/split_parts.h"
#include "builder/binary_file.h"
#include "builder/build_error.h"

namespace builder {

namespace {

namespace fs = std::filesystem;

// The part number of a path whose extension is .001 to .999, else 0.
unsigned PartNumber(const std::string& path) {
    // Only an extension of exactly a dot and three digits counts: for "OUT.012" the base "OUT" has
    // 3 characters, the path 7, so 0, 1 and 2 give 12. "OUT.exe" stops at the first non-digit, and
    // "OUT.000" gives 0, the same as no part.
    const std::size_t base = SplitBase(path).size();
    if (path.size() != base + 4 || path[base] != '.')
        return 0;
    unsigned number = 0;
    for (std::size_t i = base + 1; i < path.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(path[i])))
            return 0;
        number = number * 10 + static_cast<unsigned>(path[i] - '0');
    }
    return number;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    // The sizes are compared first so std::equal never reads past the end of b; letters are folded
    // one byte at a time by std::tolower.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool EndsWithInstallerMark(InputFile& file, std::uint64_t end) {
    unsigned char mark[archive::kMarkSize];
    // The caller must leave at least the mark's size before end; PlanSplitParts keeps end - start
    // at or above it.
    file.ReadAt(end - sizeof mark, mark, sizeof mark);
    return std::memcmp(mark, archive::kInstallerMark, sizeof mark) == 0;
}

// The executable part beside the numbered parts of base: the program, ending with neither
// mark, whose name is base with any extension but a part number; OUT.exe where there are
// several.
std::string FindExecutablePart(const std::string& base) {
    const fs::path basePath(base);
    const fs::path folder = basePath.has_parent_path() ? basePath.parent_path() : fs::path(".");
    const std::string stem = basePath.filename().string();
    std::vector<std::string> found;
    std::error_code error;
    // With the error code, a folder that cannot be listed yields no entries, so the search ends in
    // the "no executable part" error instead of an exception from the iterator.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // The path keeps the form of base: a base without a folder gives "OUT.exe", not one
        // prefixed with ".".
        const std::string path = (basePath.has_parent_path() ? folder / name : fs::path(name)).string();
        // A candidate shares the stem regardless of case, is not itself a numbered part, and is a
        // plain program without either mark.
        if (entry.is_regular_file(error) && EqualIgnoringCase(SplitBase(name), stem) && !PartNumber(name) &&
            KindOf(path) == FileKind::Plain)
            found.push_back(path);
    }
    // Among several candidates only the .exe ones stay; if that leaves none or still several, the
    // check below throws.
    if (found.size() > 1) {
        std::vector<std::string> programs;
        for (const std::string& path : found) {
            if (EqualIgnoringCase(fs::path(path).extension().string(), ".exe"))
                programs.push_back(path);
        }
        found.swap(programs);
    }
    if (found.size() != 1)
        throw BuildError(base + ".001: " +
                         (found.empty() ? std::string("no executable part beside it (") + stem + ".exe)"
                                        : "more than one executable part beside it"));
    return found.front();
}

Digest DigestRange(InputFile& file, std::uint64_t offset, std::uint64_t size) {
    CSha256 sha;
    // The range is hashed chunk by chunk as ReadRange delivers it, so a large part is never held
    // whole in memory.
    file.ReadRange(offset, size, [&](const unsigned char* data, std::size_t chunk) { sha.Update(data, chunk); });
    Digest digest;
    sha.Finish(digest.data());
    return digest;
}

// Each part against the digest that the executable part holds for it, in order, so that the
// first foreign or damaged one is named.
void CheckPartDigests(const std::vector<std::string>& files, const ExecutablePart& executable) {
    // A set written without digests skips the check altogether.
    if (executable.digests.empty())
        return;
    // files[0] is the executable part, so files[part] pairs with digests[part - 1]. The loop stops
    // at the shorter list so that a foreign part is named before any mismatch in counts.
    for (std::size_t part = 1; part < files.size() && part <= executable.digests.size(); ++part) {
        InputFile file(files[part]);
        if (DigestRange(file, 0, file.Size()) != executable.digests[part - 1])
            throw BuildError(files[part] + ": not part " + std::to_string(part) + " of the set of " + files.front() +
                             " (its SHA-256 digest differs from the one the executable part holds): a part of "
                             "another installer, or damaged");
    }
    // Only once every pairable part matches is a differing count reported.
    if (files.size() - 1 != executable.digests.size())
        throw BuildError(files.front() + ": holds the digests of " + std::to_string(executable.digests.size()) +
                         " parts, but the set has " + std::to_string(files.size() - 1));
}

// How messages name the joined set: by its last part, whose trailer describes the whole.
std::string JoinedName(const std::vector<std::string>& files) {
    return files.back() + " (joined with the parts before it)";
}

}  // namespace

// The check before each digit keeps size * 10 + 9 within 64 bits. "64K" reads 64, takes shift 10
// and returns 65536. An empty text, "K" alone or "-1" reads no digits and fails below.
std::uint64_t ParseByteCount(const std::string& option, const std::string& text) {
    std::size_t digits = 0;
    std::uint64_t size = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) {
        if (size > (UINT64_MAX - 9) / 10)
            throw BuildError(option + " " + text + ": too large");
        size = size * 10 + static_cast<unsigned>(text[digits++] - '0');
    }
    const std::string suffix = text.substr(digits);
    int shift = 0;
    if (suffix == "K" || suffix == "k")
        shift = 10;
    else if (suffix == "M" || suffix == "m")
        shift = 20;
    else if (suffix == "G" || suffix == "g")
        shift = 30;
    else if (!suffix.empty())
        throw BuildError(option + " " + text + ": give bytes, with an optional K, M or G suffix");
    if (!digits)
        throw BuildError(option + " " + text + ": give bytes, with an optional K, M or G suffix");
    // Shifting left must lose no bits, so size may be at most the largest value divided by
    // 2^shift.
    if (size > (UINT64_MAX >> shift))
        throw BuildError(option + " " + text + ": too large");
    return size << shift;
}

std::uint64_t ParseSplitSize(const std::string& text) {
    const std::uint64_t size = ParseByteCount("--split", text);
    // Smaller parts could not hold the whole mark that ends the last part.
    if (size < archive::kMarkSize)
        throw BuildError("--split " + text + ": at least 16 bytes, so that the last part holds the installer mark");
    return size;
}

std::string SplitBase(const std::string& path) {
    return path.substr(0, SplitBaseLength(path.c_str()));
}

std::string SplitPartPath(const std::string& base, unsigned part) {
    // The room holds the dot, three digits and the terminating null after base.
    std::vector<char> name(base.size() + 5);
    if (!SplitPartName(base.c_str(), part, name.data(), name.size()))
        throw BuildError(base + ": no part " + std::to_string(part) + "; parts are numbered 1 to 999");
    return name.data();
}

std::vector<std::uint64_t> PlanSplitParts(InputFile& installer, std::uint64_t programSize, std::uint64_t partSize) {
    const std::uint64_t total = installer.Size();
    std::vector<std::uint64_t> sizes;
    // The parts cover the bytes from programSize to the end; when programSize is at least the
    // size, the plan is empty.
    for (std::uint64_t start = programSize; start < total;) {
        std::uint64_t end = start + std::min(partSize, total - start);
        if (end < total) {
            // The last part must hold the whole mark. With total 1000, start 0 and partSize 990,
            // end 990 would leave 10 bytes, so end moves back to 984 and the last part gets 16.
            if (total - end < archive::kMarkSize)
                end = total - archive::kMarkSize;
            // A part that is not the last must not end with the mark, or the setup program would
            // take it for the last. End moves back one byte at a time until the window no longer
            // matches, stopping before the part drops below the mark's size.
            while (end - start >= archive::kMarkSize && EndsWithInstallerMark(installer, end))
                --end;
        }
        // The error comes only once 999 parts are planned and bytes remain. For 10,000,000
        // remaining bytes it suggests ceil(10,000,000 / 999) + 16 = 10011 + 16 = 10027.
        if (sizes.size() == kMaxSplitParts) {
            const std::uint64_t rest = total - programSize;
            throw BuildError("--split " + std::to_string(partSize) + ": the installer would need more than " +
                             std::to_string(kMaxSplitParts) + " parts; give at least " +
                             std::to_string((rest + kMaxSplitParts - 1) / kMaxSplitParts + archive::kMarkSize) +
                             " bytes");
        }
        sizes.push_back(end - start);
        start = end;
    }
    return sizes;
}

std::vector<std::string> WriteSplitSet(InputFile& installer, std::uint64_t programSize,
                                       const std::vector<std::uint64_t>& partSizes, const std::string& executablePath,
                                       archive::SplitScope scope) {
    // An executable part named like a part would collide with the part names built from the same
    // base.
    if (PartNumber(executablePath))
        throw BuildError(executablePath + ": a part's name; give the executable part another extension, such as .exe");
    const std::string base = SplitBase(executablePath);
    std::vector<std::string> paths = {executablePath};
    // The parts sit beside the executable part: "dist/OUT.exe" gives "dist/OUT.001" onward.
    for (unsigned part = 1; part <= partSizes.size(); ++part)
        paths.push_back(SplitPartPath(base, part));

    // The executable part closes with the digests of the parts, which the joining checks, and
    // whom the installation is for, by which it asks for administrator rights before joining.
    std::vector<unsigned char> block;
    // The digests cover the same ranges the parts will be cut from, starting right after the
    // program image.
    std::uint64_t offset = programSize;
    for (const std::uint64_t size : partSizes) {
        const Digest digest = DigestRange(installer, offset, size);
        block.insert(block.end(), digest.begin(), digest.end());
        offset += size;
    }
    // Room after the digests for the scope and trailer, which WriteScopedSplitTrailer fills with
    // the part count and scope.
    const std::size_t trailerSize = archive::kSplitScopeSize + archive::kSplitTrailerSize;
    block.resize(block.size() + trailerSize);
    archive::WriteScopedSplitTrailer(static_cast<std::uint32_t>(partSizes.size()), scope,
                                     block.data() + block.size() - trailerSize);

    // Every file is written before any is put in place, so a failure leaves the old set whole.
    std::vector<std::unique_ptr<TemporaryOutput>> outputs;
    offset = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Entry 0 is the executable part, covering bytes 0 to programSize; each part takes the
        // next partSizes range, so offset walks the installer contiguously.
        const std::uint64_t size = i ? partSizes[i - 1] : programSize;
        outputs.push_back(std::make_unique<TemporaryOutput>(paths[i]));
        CopyRange(installer, offset, size, *outputs.back());
        // Only the executable part carries the digest block, after its image.
        if (!i)
            outputs.back()->Write(block.data(), block.size());
        outputs.back()->Close();
        offset += size;
    }
    // Commit begins only after every output is closed.
    for (const auto& output : outputs)
        output->Commit();
    // Leftovers of an earlier, longer set are removed in order from the first number past the new
    // set. The first number that cannot be removed, missing or not, ends the cleanup, so parts
    // past a gap stay.
    for (unsigned part = static_cast<unsigned>(partSizes.size()) + 1; part <= kMaxSplitParts; ++part) {
        std::error_code error;
        if (!fs::remove(SplitPartPath(base, part), error))
            break;
    }
    return paths;
}

bool IsSplitSetMember(const std::string& path) {
    // A numbered extension is enough; otherwise the file must be a plain program with a .001
    // beside it.
    if (PartNumber(path))
        return true;
    std::error_code error;
    return KindOf(path) == FileKind::Plain && fs::is_regular_file(SplitPartPath(SplitBase(path), 1), error);
}

std::vector<std::string> FindSplitSet(const std::string& path) {
    const std::string base = SplitBase(path);
    const unsigned given = PartNumber(path);
    // When a part was given, its executable part is looked up beside it; otherwise the given path
    // is the executable part.
    std::vector<std::string> files = {given ? FindExecutablePart(base) : path};
    for (unsigned part = 1; part <= kMaxSplitParts; ++part) {
        const std::string name = SplitPartPath(base, part);
        std::error_code error;
        if (!fs::is_regular_file(name, error))
            throw BuildError(name + ": missing; the parts before it hold no installer mark, so the set goes on");
        files.push_back(name);
        // The first part that reads as a whole installer ends the set.
        if (KindOf(name) == FileKind::Installer) {
            // A given part numbered past the end lies outside the set: OUT.005 when OUT.003
            // already ends with the mark.
            if (given > part)
                throw BuildError(path + ": not part of the set, which ends with " + name);
            return files;
        }
    }
    throw BuildError(base + ".001 to .999: no part ends with the installer mark");
}

ExecutablePart ReadExecutablePart(const std::string& path) {
    InputFile file(path);
    const std::uint64_t end = ContentEnd(file);
    ExecutablePart executable;
    // Without a valid digest block the whole content counts as the image and no digests are
    // returned, as for a file too short or too large for a trailer.
    executable.imageSize = end;
    if (end < archive::kSplitTrailerSize || end > archive::kMaxFileSize)
        return executable;
    unsigned char trailer[archive::kSplitTrailerSize];
    file.ReadAt(end - sizeof trailer, trailer, sizeof trailer);
    archive::SplitLayout layout;
    switch (archive::ReadSplitTrailer(trailer, static_cast<std::uint32_t>(end), &layout)) {
        case archive::SPLIT_NO_DIGESTS:
            return executable;
        case archive::SPLIT_BLOCK_BROKEN:
            throw BuildError(path + ": the digest block of the parts does not fit the file");
        case archive::SPLIT_DIGESTS:
            break;
    }
    // The digest block starts right where the image ends, one 32-byte digest per part.
    executable.imageSize = layout.imageSize;
    executable.digests.resize(layout.partCount);
    file.ReadAt(layout.imageSize, executable.digests.data(), layout.partCount * sizeof(Digest));
    return executable;
}

InputFile OpenSplitSet(const std::vector<std::string>& files) {
    // Only the image bytes of the executable part join the stream, so its digest block and trailer
    // never appear inside the joined installer.
    return InputFile(files, ReadExecutablePart(files.front()).imageSize);
}

InstallerInfo ReadSplitSet(InputFile& set, const std::vector<std::string>& files) {
    const ExecutablePart executable = ReadExecutablePart(files.front());
    // The digests are checked before the directory is read, so a foreign part is named by its file
    // instead of by a parse error.
    CheckPartDigests(files, executable);
    InstallerInfo info;
    try {
        info = ReadInstaller(set, JoinedName(files));
    } catch (const BuildError& e) {
        throw BuildError(std::string(e.what()) + "; it or a part before it belongs to another installer");
    }
    // The installer records the program size it was split after, which must equal the image of
    // this executable part.
    if (executable.imageSize != info.programSize)
        throw BuildError(files.front() + ": " + std::to_string(executable.imageSize) +
                         " bytes, but the parts expect an executable part of " + std::to_string(info.programSize) +
                         " bytes: it or a part belongs to another installer");
    return info;
}

std::string VerifySplitSet(const std::vector<std::string>& files) {
    // Any BuildError from opening, reading or checking becomes the returned message; otherwise
    // VerifyInstaller's result is returned.
    try {
        InputFile set = OpenSplitSet(files);
        ReadSplitSet(set, files);
        return VerifyInstaller(set, JoinedName(files));
    } catch (const BuildError& e) {
        return e.what();
    }
}

}  // namespace builder
