// Names of the files of a split installation: the executable part (a runnable copy of the
// setup program that ends with neither mark) and the further parts base.001, base.002, ...,
// the last of which ends with the installer mark. Shared by the setup program, which joins the
// parts, and the builder, which writes them.
#pragma once

#include <stddef.h>

// Part numbers are three digits written over ".000", so a set has at most 999 further parts.
const unsigned kMaxSplitParts = 999;

// Length of path without the extension of its file name (the last "." after the last "\", "/"
// or drive colon): the base path that the part names are built on.
size_t SplitBaseLength(const char* path);

// Writes base, ".000" and the part's decimal digits over the end of it, right-aligned
// (part 12 of "D:\SETUP" is "D:\SETUP.012"), into out. 0 when part is not 1..kMaxSplitParts
// or the name does not fit outSize bytes with its NUL.
int SplitPartName(const char* base, unsigned part, char* out, size_t outSize);
