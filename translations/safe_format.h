// Filling catalogue texts that serve as message formats ("COULD_NOT_CREATE_SHORTCUT" with the
// shortcut and its target, ...). Translators edit those texts, so they are never handed to
// printf: only "%s" (the next argument) and "%%" (a "%") are understood, and a text that holds
// any other conversion, or more "%s" than the caller has arguments, is shown as it stands.
#pragma once

#include <stddef.h>

// Number of "%s" in format; -1 when a "%" starts anything but "%s" or "%%" ("%d", "%-5s",
// "%08s", "%n", a "%" at the very end, ...).
int CountFormatArguments(const char* format);

// True when format can be filled with argCount strings.
bool IsSafeFormat(const char* format, int argCount);

// Writes format into out (outSize bytes) with each "%s" replaced by the next argument (a null
// argument counts as empty) and "%%" by "%". A format that IsSafeFormat refuses is written
// unchanged. The output is always NUL-terminated and, when it does not fit, cut at a character
// boundary. Returns 1 when the format was filled, 0 when the raw text was written instead.
int FormatCatalogText(char* out, size_t outSize, const char* format, const char* const* args,
                      int argCount);
