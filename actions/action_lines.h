// The line formats of the action sections, split the way the installation steps read them.
// Portable, so that the builder's check splits every line exactly as the setup program will.
// Every function cuts the line in place (NUL bytes where fields end), also when it fails.
#pragma once

// Ends the field that starts at text at its first "," and returns where the next field starts:
// after that comma and the spaces that follow it. Null when text holds no comma.
char* CutField(char* text);

// Splits line into count fields: each "," ends a field and the spaces after it are skipped;
// the last field is the rest of the line, commas included. False when a field is missing: the
// line has fewer than count - 1 commas, or nothing but spaces follow one of them.
bool SplitFields(char* line, char** fields, int count);

// [Files] entry names. An entry is named by the path of its destination below the folder
// placeholder the destination begins with: "%MAINDIR%plugins\x86\System.dll" is the entry
// "plugins\x86\System.dll", so files of one name in different folders are different entries.
// Archives made before hold each file under its file name alone; the setup program falls back
// to that name, and so does every destination that gives no such path.
//
// Where that path starts in a destination as written: right after its leading folder
// placeholder. Null when the destination begins with no folder placeholder, or when the rest
// holds a placeholder other than %APPNAME% and %%, whose value the builder cannot know.
const char* EntryPathBelowPlaceholder(const char* destination);

// Turns the rest, once expanded, into the entry name in place: "/" written "\", leading
// separators dropped. False when it gives no name: empty, ending with a separator, a folder
// that is empty, "." or "..", or longer than 259 bytes.
bool MakeEntryPath(char* path);

// Ends text at its first space, CR or LF: where an icon index or an INI value stops.
void CutAtBlank(char* text);

// A [SysRegInt] or [SysRegString] line: ROOT/key path/value name=data.
struct RegistryValueLine {
    char* root;
    char* keyPath;    // the levels between the first and the last "/" before the "="
    char* valueName;  // empty for the key's default value
    char* data;       // after the first "=", leading spaces skipped; null when there is no "="
                      // or nothing but spaces follow it
};

enum RegistryLineSplit {
    REGISTRY_LINE_SPLIT,
    REGISTRY_LINE_NO_SECTION,  // no "/" after the root name
    REGISTRY_LINE_NO_ENTRY,    // no second "/" before the "=": no value name below a key
};

// The "=" that starts the data is the first one after the first "/", so the data keeps every
// further "=" and "/" ("Path=C:/x=y" names the value "Path" with the data "C:/x=y").
RegistryLineSplit SplitRegistryValueLine(char* line, RegistryValueLine* parts);
