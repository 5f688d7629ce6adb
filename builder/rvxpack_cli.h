// rvxpack's command line: a table of subcommands (build, list, verify, extract), each a
// function of the arguments that follow its name.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace builder {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Runs one command line (without the program name); output goes to out, faults to err.
int RunRvxpack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Throws BuildError unless the file can serve as the setup program: an MZ executable that
// does not already end with an installer or uninstaller mark.
void CheckSetupProgram(const std::string& path);

// The setup programs the build makes: the one that reads every method, and the image for LZMA
// installers, which reads stored and LZMA data only.
constexpr char kSetupProgram[] = "setup.exe";
constexpr char kLzmaSetupProgram[] = "setup-lzma.exe";

// The setup program for an archive that may hold data of methods (archive::MethodBit each) when
// --stub names none, from the first of these places that holds one: beside rvxpack (in
// programFolder), where the build trees put them (build/win beside build/win/builder and
// build/native/builder) and where an installed rvxpack (PREFIX/bin) finds them,
// PREFIX/share/quarrix-setup. There it takes the image for LZMA installers where the methods
// hold no zlib, else (or where it is missing) setup.exe. Throws BuildError naming every file it
// looked for when there is none.
std::string DefaultSetupProgram(std::uint32_t methods, const std::string& programFolder);

// The methods (archive::MethodBit each) that a setup program image reads, as the string of its
// mark names them (archive_format.h); all of them for an image without the mark, as every
// earlier one is.
std::uint32_t MethodsRead(const std::vector<std::uint8_t>& image);

}  // namespace builder
