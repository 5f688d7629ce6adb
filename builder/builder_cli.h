// The builder's command line: build, list, verify, extract and split installers.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "archive/archive_names.h"

namespace builder {

// Exit codes of the command line.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Runs one command (args without the program name); messages go to out, failures to err.
int RunBuilder(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// "1440k", "100M", "65536": a size in bytes with an optional k, M or G (powers of 1024).
std::optional<std::uint64_t> ParseSize(const std::string& text);

// The lead-byte test for the double-byte ANSI code pages (932, 936, 949, 950); null for the rest.
archive::LeadByteTest LeadBytesOfCodePage(int codePage);

}  // namespace builder
