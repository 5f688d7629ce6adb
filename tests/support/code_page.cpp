/*
 * Decides whether a test may use double-byte file names. The ANSI code page must be 932, and when
 * a folder is given, a probe folder with such a name must be creatable there; it is removed again.
 */
#include "support/code_page.h"

#include <windows.h>

namespace testing_support {

std::string DoubleByteUnavailable(const std::string& folder)
{
    if (GetACP() != 932)
        return "needs code page 932, this is " + std::to_string(GetACP());
    if (folder.empty())
        return std::string();
    // Wine needs a unix locale that can encode the name.
    const std::string probe = folder + "\\probe\x95\x5C";
    if (!CreateDirectoryA(probe.c_str(), nullptr))
        return "the unix locale cannot name files with double-byte characters";
    RemoveDirectoryA(probe.c_str());
    return std::string();
}

bool DoubleByteRequired()
{
    // With no buffer, the call returns the size needed including the terminator, so even an empty
    // value counts as set.
    return GetEnvironmentVariableA("REQUIRE_CODE_PAGE_932", nullptr, 0) != 0;
}

}  // namespace testing_support
