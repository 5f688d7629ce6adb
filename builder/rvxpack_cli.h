// rvxpack's command line: a table of subcommands (build, list, verify, extract), each a
// function of the arguments that follow its name.
#pragma once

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

}  // namespace builder
