#pragma once

#include <string>

// Path of the setup program under test (environment variable SETUP_EXE).
std::string SetupProgramPath();
// Path of its test image, which reads the test hooks (SETUP_TEST_EXE, common/test_hooks.h).
std::string TestSetupProgramPath();
// A copy of the setup program (or of its test image) at `path` with `tail` appended (a mark, an
// archive, ...).
bool CopySetupProgram(const std::string& path, const std::string& tail, bool testImage = false);
