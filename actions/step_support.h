// What the installation steps share: reading their lines and showing their errors. Inside a
// step, failures are thrown as the step's small integer codes (an index into its error table)
// and turned into one message by the step's handler.
#pragma once

#include <windows.h>

#include "actions/action_lines.h"

// Line index of section as written: a heap string the caller frees, or null when memory runs
// out.
char* ReadSectionLine(const char* section, int index);
// The same line with its placeholders expanded: a heap string the caller frees. Throws
// allocationError when memory runs out, placeholderError when a placeholder cannot be
// expanded.
char* ReadExpandedLine(const char* section, int index, int allocationError, int placeholderError);

// The same line split into count fields (see SplitFields), its last field ended by endLast
// (CutAtBlank for an icon index, TrimTrailingBlanks for an INI value): a heap string that the
// fields point into, which the caller frees. Throws like ReadExpandedLine, and
// missingFieldError when a field is missing.
char* ReadFieldLine(const char* section, int index, char** fields, int count, void (*endLast)(char*),
                    int allocationError, int placeholderError, int missingFieldError);

// Before a step writes at path (a file, or a folder it creates): the folders of the path are
// walked and held (common/path_walk.h), judged where the installation judges them
// (JudgesFoldersOf). Throws linkError when a level of the path is a link, untrustedError when
// users other than administrators could replace one, after copying that level into part
// (MAX_PATH bytes) for the message. With creating, before a file is created where nothing is
// yet (WalkForCreating): only the folders above path are walked, and what is found at path after
// all needs this walk without creating before it is replaced.
void WalkBeforeWriting(const char* path, char* part, int linkError, int untrustedError, bool creating = false);

// One row of a step's error table: a fixed English text for the step's internal failures, or
// the catalogue key of the text; either may hold "%s" for the failing items.
struct StepError {
    const char* fixedText;   // null when the catalogue holds the text
    const char* catalogKey;
};

// The message of errors[code], filled with args, under the catalogue's "ERROR"; returns the
// button pressed.
int ShowStepMessage(const StepError* errors, int code, const char* const* args, int argCount,
                    UINT style = MB_ICONERROR);
