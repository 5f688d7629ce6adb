/*
 * Reads the setup program's path, or its test image's path, from environment variables, and writes
 * a copy of either image with a tail appended.
 */
#include "e2e/e2e_environment.h"

#include <windows.h>

#include "support/test_files.h"

namespace {

std::string EnvironmentPath(const char* name)
{
    // Starts empty, so an unset variable gives an empty path.
    char path[MAX_PATH] = "";
    GetEnvironmentVariableA(name, path, sizeof path);
    return path;
}

}  // namespace

std::string SetupProgramPath()
{
    return EnvironmentPath("SETUP_EXE");
}

std::string TestSetupProgramPath()
{
    return EnvironmentPath("SETUP_TEST_EXE");
}

bool CopySetupProgram(const std::string& path, const std::string& tail, bool testImage)
{
    std::string image;
    // An empty image counts as failure, so the written copy is never only the tail.
    return testing_support::ReadWholeFile(testImage ? TestSetupProgramPath() : SetupProgramPath(), &image) &&
           !image.empty() &&
           testing_support::WriteWholeFile(path, image + tail);
}
