#include "startup/command_line.h"

#include <cstring>

const char kJoinSplitPartsSwitch[] = "-joinsplitparts";
const char kOriginalSourceDirSwitch[] = "-originalsourcedirlocation";

const char* FindSwitchArgument(const char* commandLine, const char* name)
{
    if (!commandLine)
        return nullptr;
    const char* found = std::strstr(commandLine, name);
    if (!found)
        return nullptr;
    const char* after = found + std::strlen(name);
    return *after ? after + 1 : after;
}
