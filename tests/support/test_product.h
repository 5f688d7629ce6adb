// A small product that uses every installation step after the files, for the tests of the
// steps in sequence and end to end: two shortcuts (one in a new Programs subfolder, one on the
// desktop), an INI file, DWORD and string values in keys that [SysRegUninstall] lists, a test
// DLL to register and the probe program to run.
#pragma once

#include <string>

namespace testing_support {

// Where the project finds what it registers and runs, as project-file paths (placeholders
// allowed), and the notes file the probe writes (best outside the installation folder, which
// the roll-back removes).
struct TestProductPaths {
    std::string dll;
    std::string probe;
    std::string notes;
};

// A line that stops the step of its section; the steps' order is the order of the array.
struct BadLine {
    const char* section;
    const char* line;
};
extern const BadLine kBadLines[6];

// The product's action sections, badLine added at the end of badSection (nothing when empty).
std::string TestProductSections(const TestProductPaths& paths, const std::string& badSection = "",
                                const std::string& badLine = "");

// The product's things on this machine (the installation folder, the links and their folder,
// the registry keys), one line each; empty when none is there.
std::string TestProductLeftovers(const std::string& mainDir);
// Removes whatever of the product's links and keys an earlier run left.
void RemoveTestProductLeftovers();

}  // namespace testing_support
