// The text of the batch file that removes a program once it has ended: it deletes the program
// file, retrying with a pause of about a second while the file is still in use, gives up after
// `tries` pauses, removes the program's folder if that is then empty, and deletes itself.
//
// The command interpreter reads a batch file in the OEM code page. A path goes into the text as
// a word: in that code page, in double quotes, with every "%" doubled (BatchPathWord); a path
// that the OEM code page cannot write ("C:\Café Tools" under code pages 1252 and 437 is one)
// goes in as a variable ("%NAME%" in quotes) that the program sets in the environment the batch
// inherits, which passes through Unicode whole.
#pragma once

#include <stddef.h>

// Writes path (in the code page the batch is written in) as a batch word into out (size bytes):
// false when it does not fit.
bool BatchPathWord(const char* path, char* out, size_t size);

// The same for a path passed in the environment variable name.
bool BatchVariableWord(const char* name, char* out, size_t size);

// Writes the batch into out (outSize bytes, NUL-terminated) from the words of the program file,
// its folder, ping.exe in the system folder and the batch file itself. foldersAfter, when not
// null, lists the words of folders (each NUL-terminated, an empty one ends the list) that the
// batch removes after the program's folder, in that order, each only if empty. Returns 0, with
// out empty, when the text does not fit.
int FormatSelfRemovalBatch(char* out, size_t outSize, const char* program, const char* folder,
                           const char* ping, const char* batch, unsigned int tries,
                           const char* foldersAfter = nullptr);
