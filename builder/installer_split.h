// Splits an installer for removable media: the executable part, a runnable copy of the setup
// program that ends with neither mark, and the parts NAME.001, NAME.002, ... of which only the
// last ends with the installer mark. Joined in order they give back the installer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace builder {

// The joining asks for at most this many parts: a fourth digit would overwrite the dot.
constexpr std::size_t kMaxSplitParts = 999;

// Where to cut an installer of total bytes whose program image is programSize bytes: the first
// piece holds at most firstSize bytes, every further one at most partSize. Empty when the
// installer fits the first piece. endsWithMark(cut) tells whether the 16 bytes before a cut
// are a mark: the joining stops at the first part ending with the installer mark and takes
// the executable part's role from its end, so no piece but the last may end with a mark, and
// the last part keeps the whole mark (at least 16 bytes). Cuts move earlier to keep that.
// Throws BuildError when no cut can satisfy it or more than 999 parts would be needed.
std::vector<std::uint64_t> PlanSplit(std::uint64_t total, std::uint64_t programSize,
                                     std::uint64_t firstSize, std::uint64_t partSize,
                                     const std::function<bool(std::uint64_t)>& endsWithMark);

// The path of part n beside the executable part: its path without extension, then ".001"...
std::string PartPath(const std::string& executablePart, std::size_t n);

// Writes the executable part to executablePart and the further parts beside it; returns the
// paths written, the executable part first. With no cut needed, the installer is copied whole.
std::vector<std::string> SplitInstaller(const std::string& installer, const std::string& executablePart,
                                        std::uint64_t firstSize, std::uint64_t partSize);

}  // namespace builder
