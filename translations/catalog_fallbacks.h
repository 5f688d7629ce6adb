// Built-in English texts for the catalogue keys that later versions of the program added: a
// catalogue written before them still gives every window a readable text. Shared by the setup
// program (shown when the key is missing) and the builder's check (which says so).
#pragma once

// The English text for key, with "|" for each line break as in the catalogue; null for a key
// that has none (an older key: the program shows the key itself when it is missing).
const char* CatalogFallback(const char* key);
