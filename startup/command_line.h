#pragma once

// Switches the program writes for its own child processes: each is followed by one blank and
// an unquoted argument that runs to the end of the command line.
extern const char kJoinSplitPartsSwitch[];           // "-joinsplitparts"
extern const char kOriginalSourceDirSwitch[];        // "-originalsourcedirlocation"

// The argument of a switch found anywhere in commandLine (case-sensitive), or null when the
// switch is absent. A switch at the very end, with no blank after it, has an empty argument.
const char* FindSwitchArgument(const char* commandLine, const char* name);
