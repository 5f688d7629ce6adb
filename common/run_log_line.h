// The text of one line of the run's log (/LOG=FILE), kept apart from the file so that it can
// be tested anywhere.
#pragma once

#include <stddef.h>

// Writes the parts (null parts are skipped) one after the other into out as one log line:
// each run of line breaks inside them becomes one blank, and the line ends with "\r\n" and a
// NUL. A line that does not fit is cut at a character boundary and still ends with "\r\n".
// outSize must be at least 3. Returns the length written, without the NUL.
size_t FormatRunLogLine(char* out, size_t outSize, const char* const* parts, int partCount);
