// A 32-bit product cannot register a 64-bit DLL: the setup program, a 32-bit process, cannot
// load it, and only a 64-bit product (Architecture = x64) has the native regsvr32 do it. The
// check reads the machine of each [RegisterDlls] DLL that the project installs from its source.
#pragma once

#include <vector>

#include "builder/check.h"

namespace builder {

struct PreparedProject;

// An error for each [RegisterDlls] line of a 32-bit product (Architecture x86 or missing) that
// names, as written, the destination of a [Files] line whose source is a 64-bit image. DLLs the
// project does not install, and sources that cannot be read, are left to the other checks.
std::vector<CheckFinding> CheckDllMachines(const PreparedProject& project);

}  // namespace builder
