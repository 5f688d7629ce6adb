// Which registry keys a [SysRegUninstall] line may name. The uninstaller deletes each listed
// key with everything below it, so a key that Windows or other programs share must never be
// listed: its removal would take their settings too.
#pragma once

#include <string>

namespace builder {

struct KeyRemovalRisk {
    enum Level { kOwnKey, kWarning, kError } level;
    std::string reason;  // why, for the check's message; empty for kOwnKey
};

// root: one of the four root names; keyPath: the levels below it, joined by "/" (a "\" also
// separates levels, as the registry reads it). Names are compared without regard to case.
KeyRemovalRisk JudgeKeyRemoval(const std::string& root, const std::string& keyPath);

}  // namespace builder
