// rvxpack run inside the test, as a setup author runs it from a shell: its exit code and what it
// printed. For the builder's native tests.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct CommandResult {
    int code;
    std::string out;
    std::string err;
};

// rvxpack with the arguments (without the program's own name).
CommandResult Rvxpack(const std::vector<std::string>& args);

// True when text holds part.
bool Contains(const std::string& text, const std::string& part);

}  // namespace testing_support
