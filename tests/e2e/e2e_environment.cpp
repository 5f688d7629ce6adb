#include "e2e/e2e_environment.h"

#include <windows.h>

#include "support/test_files.h"

std::string SetupProgramPath()
{
    char path[MAX_PATH] = "";
    GetEnvironmentVariableA("SETUP_EXE", path, sizeof path);
    return path;
}

bool CopySetupProgram(const std::string& path, const std::string& tail)
{
    std::string image;
    return testing_support::ReadWholeFile(SetupProgramPath(), &image) && !image.empty() &&
           testing_support::WriteWholeFile(path, image + tail);
}
