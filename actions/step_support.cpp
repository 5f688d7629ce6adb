/*
 * Helpers shared by the installation steps: reading one line of a section, expanding its
 * placeholders, splitting it into fields, walking a path's folders before a write, and picking a
 * step's error text. Failures are thrown as the integer codes the caller passes in. Each heap
 * string is owned by a HeapString until it is released to the caller, so a throw part-way through
 * frees it.
 */
#include "actions/step_support.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "actions/action_lines.h"
#include "common/path_walk.h"
#include "common/win_owners.h"
#include "project/file_parser.h"
#include "project/placeholders.h"
#include "startup/error_reporting.h"
#include "startup/globals.h"
#include "translations/translations.h"
#include "wizard/destination_check.h"

void WalkBeforeWriting(const char* path, char* part, int linkError, int untrustedError, bool creating)
{
    const bool judge = JudgesFoldersOf(path);
    // Any result other than a link or an untrusted level returns normally. With creating, only the
    // folders above path are walked.
    switch (creating ? WalkForCreating(path, judge, part) : WalkForWriting(path, judge, part)) {
    case WALK_LINK:
        throw linkError;
    case WALK_UNTRUSTED:
        throw untrustedError;
    default:
        return;
    }
}

char* ReadSectionLine(const char* section, int index)
{
    // The first call passes no buffer, and its result becomes the buffer size for the second call.
    // A size of 0 still gets one byte, so an empty line comes back as "" rather than null.
    unsigned int size = g_fileParser.GetLine(section, index, nullptr, 0);
    char* line = static_cast<char*>(malloc(size ? size : 1));
    if (!line)
        return nullptr;
    // The line starts terminated, so it is a valid empty string even if the second call writes
    // nothing.
    line[0] = '\0';
    g_fileParser.GetLine(section, index, line, size);
    return line;
}

char* ReadExpandedLine(const char* section, int index, int allocationError, int placeholderError)
{
    // The raw line is freed when this returns or throws; the expanded copy is a separate heap
    // string.
    HeapString line(ReadSectionLine(section, index));
    if (!line.Get())
        throw allocationError;
    char* expanded = ExpandPlaceholders(line.Get());
    if (!expanded)
        throw placeholderError;
    return expanded;
}

char* ReadFieldLine(const char* section, int index, char** fields, int count, void (*endLast)(char*),
                    int allocationError, int placeholderError, int missingFieldError)
{
    // A message names fields of the failing line only, never of the one before.
    std::fill(fields, fields + count, nullptr);
    // Until Release, the line is freed on any throw, and the fields then point at nothing the
    // caller keeps.
    HeapString line(ReadExpandedLine(section, index, allocationError, placeholderError));
    if (!SplitFields(line.Get(), fields, count))
        throw missingFieldError;
    // count must be at least 1. endLast ends only the last field, in place, inside the line.
    endLast(fields[count - 1]);
    return line.Release();
}

int ShowStepMessage(const StepError* errors, int code, const char* const* args, int argCount, UINT style)
{
    // code is the row in errors; a fixed text takes precedence over the catalogue key.
    const StepError& error = errors[code];
    if (error.fixedText)
        return ShowStepError(error.fixedText, args, argCount, style);
    return ShowFormattedCatalogError(error.catalogKey, args, argCount, style);
}
