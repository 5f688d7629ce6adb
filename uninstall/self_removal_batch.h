// The text of the batch file that removes a program once it has ended: it deletes the program
// file, retrying with a pause of about a second while the file is still in use, gives up after
// `tries` pauses, removes the program's folder if that is then empty, and deletes itself.
#pragma once

#include <stddef.h>

// Writes the batch for the program at programPath, kept at batchPath, into out (outSize bytes,
// NUL-terminated). Every "%" of the paths is doubled, since cmd expands "%" in batch files.
// foldersAfter, when not null, lists folders (each NUL-terminated, an empty one ends the list)
// that the batch removes after the program's folder, in that order, each only if empty.
// Returns 0, with out empty, when the text does not fit.
int FormatSelfRemovalBatch(char* out, size_t outSize, const char* programPath,
                           const char* batchPath, unsigned int tries,
                           const char* foldersAfter = nullptr);
