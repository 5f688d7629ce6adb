// Entries of a list-valued environment variable such as PATH: texts separated by ";". Entries
// are compared without regard to the case of ASCII letters, and a "\" at the end of one makes
// no difference ("C:\Tools\" is the entry "C:\Tools"), as Windows finds programs either way.
// Portable, so that the rules are tested natively.
#pragma once

#include <stddef.h>

// Whether list holds entry.
bool ListHoldsEntry(const char* list, const char* entry);

// list with entry added at its end (append) or its start, one ";" between them and nothing
// else changed, into out, which holds strlen(list) + strlen(entry) + 2 bytes. An empty list
// gives the entry alone.
void AddListEntry(const char* list, const char* entry, bool prepend, char* out);

// Takes the first entry equal to entry out of list, in place, with the ";" that separated it
// from its neighbour; every other entry, empty ones included, stays as it was. False when
// list holds no such entry.
bool RemoveListEntry(char* list, const char* entry);
