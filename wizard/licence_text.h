// The licence shown from a file of the archive ([Global] EULAFile) in place of the catalogue's
// EULA_BOX_TEXT: plain text in the system's code page, of any length.
#pragma once

#include <stddef.h>

// The first length bytes of text, up to a NUL, with every line end (LF, CR, or CR LF) written
// CR LF as a multi-line edit control needs. A heap string the caller frees; null when memory
// runs out.
char* WithEditLineEnds(const char* text, size_t length);
