// Split installers: the executable part (the setup program alone, a runnable file that ends
// with neither mark) and the rest of the installer cut into OUT.001, OUT.002, ... of at most a
// given size, the last of which ends with the installer mark. Concatenated they are the
// installer; the setup program joins them from the media in the temporary folder.
#pragma once

#include "archive/split_digests.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_names.h"
#include "builder/binary_file.h"
#include "builder/installer_reader.h"
#include "common/sha256.h"

namespace builder {

// A number of bytes given with an optional K, M or G suffix (1024, 1024², 1024³) for option:
// "65536", "64K", "1M". Throws BuildError naming option for anything else.
std::uint64_t ParseByteCount(const std::string& option, const std::string& text);
// A part size given as bytes with an optional K, M or G suffix (1024, 1024², 1024³): "65536",
// "64K", "1M". Throws BuildError for anything else, or for less than the 16 bytes of the mark
// that the last part must hold whole.
std::uint64_t ParseSplitSize(const std::string& text);

// The path without the extension of its file name, on which the part names are built.
std::string SplitBase(const std::string& path);
// Path of part 1 to 999: "OUT" and 12 give "OUT.012".
std::string SplitPartPath(const std::string& base, unsigned part);

// Sizes of the parts that the bytes of installer after its program image are cut into: each at
// most partSize, the last holding the whole installer mark and no other ending with it, since
// the setup program takes the first part that ends with the mark for the last. Throws
// BuildError when that takes more than 999 parts.
std::vector<std::uint64_t> PlanSplitParts(InputFile& installer, std::uint64_t programSize, std::uint64_t partSize);

// Writes the program image of installer, followed by the digest block of the parts with the
// installation's scope (archive/split_digests.h), to executablePath and the parts beside it,
// replacing all at once when every file is written, and removes the parts of an earlier, longer
// set. Returns the paths written, the executable part first.
std::vector<std::string> WriteSplitSet(InputFile& installer, std::uint64_t programSize,
                                       const std::vector<std::uint64_t>& partSizes, const std::string& executablePath,
                                       archive::SplitScope scope);

// True when path is a file of a split set: a part (.001 to .999) or a program ending with
// neither mark that has a .001 beside it.
bool IsSplitSetMember(const std::string& path);

// The files of the set that path belongs to, the executable part first, then the parts up to
// the first that ends with the installer mark. Throws BuildError naming a missing part.
std::vector<std::string> FindSplitSet(const std::string& path);

typedef std::array<std::uint8_t, SHA256_DIGEST_SIZE> Digest;

// The executable part without its signature: its program image and the digests of the parts
// it was built with (none for a set built before they were written). Throws BuildError for a
// digest block that does not fit the file.
struct ExecutablePart {
    std::uint64_t imageSize = 0;
    std::vector<Digest> digests;
};
ExecutablePart ReadExecutablePart(const std::string& path);

// The files of a set read as the installer they make: the executable part's program image,
// then the parts.
InputFile OpenSplitSet(const std::vector<std::string>& files);

// The directory of the joined set (from OpenSplitSet), after checking each part against the
// executable part's digests and that the parts fit together; throws BuildError naming the part
// that does not belong.
InstallerInfo ReadSplitSet(InputFile& set, const std::vector<std::string>& files);

// VerifyInstaller for a set: the first fault, naming the part it lies in, or an empty string.
std::string VerifySplitSet(const std::vector<std::string>& files);

}  // namespace builder
