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

// SplitFields, each field then ended before the spaces and tabs at its end (TrimTrailingBlanks):
// the fields of a line whose every field is a word or a name.
bool SplitTrimmedFields(char* line, char** fields, int count);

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

// Ends text at its first space, CR or LF: where an icon index stops.
void CutAtBlank(char* text);

// Ends text before the spaces and tabs at its end: an INI value runs to the end of its line.
void TrimTrailingBlanks(char* text);

// What an [Execute] line may ask for in "<...>" before its command line.
enum ExecuteOption {
    EXECUTE_NOWAIT = 1,        // start the program and go on
    EXECUTE_SKIPIFSILENT = 2,  // not in a silent run (/S)
    EXECUTE_AFTERFINISH = 4,   // after Uninstall.exe, its catalogue and its log are written
    EXECUTE_LAUNCH = 8,        // after finishing, if the Finish page's Launch box is checked;
                               // implies nowait and afterfinish
};

// An [Execute] line: "[<options>] program arguments", the program quoted when it holds blanks.
struct ExecuteLine {
    unsigned int options;  // ExecuteOption bits
    char* program;         // without its quotes
    char* arguments;       // the rest of the line, leading blanks skipped; may be empty
};

enum ExecuteLineSplit {
    EXECUTE_LINE_SPLIT,
    EXECUTE_LINE_BAD_OPTION,   // an unknown word between "<" and ">", or no ">"
    EXECUTE_LINE_OPEN_QUOTE,   // a quoted program without its closing quote
    EXECUTE_LINE_NO_PROGRAM,
};

// Splits the line as written, before its placeholders are expanded, so that a folder with
// blanks (%MAINDIR% under C:\Program Files) stays inside the program path. A line that does not
// start with "<" has no options: that is how every line was read before options existed. On
// EXECUTE_LINE_BAD_OPTION, *badOption (when not null) points at the offending word.
ExecuteLineSplit SplitExecuteLine(char* line, ExecuteLine* parts, const char** badOption = nullptr);

// How the setup program finds an [Execute] program.
enum ProgramPathKind {
    PROGRAM_FULL_PATH,    // "X:\..." or "\\server\...": started as it stands
    PROGRAM_SYSTEM_NAME,  // a bare name ("ping", "cmd.exe"): taken from the system folder only,
                          // ".exe" added when it has no extension
    PROGRAM_RELATIVE,     // a relative path ("tools\x.exe", "C:x.exe"): refused
};
ProgramPathKind ClassifyProgramPath(const char* program);

// Whether program, as classified above, needs ".exe" added (a bare name without a ".").
bool ProgramNeedsExtension(const char* program);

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

// An [Environment] line: "User|Machine, NAME, Append|Prepend, ENTRY": the entry added to the
// end or the start of the variable's ";"-separated list, for the user who runs the installer
// or for every user of the machine.
enum EnvironmentScope { ENVIRONMENT_USER, ENVIRONMENT_MACHINE };
struct EnvironmentLine {
    EnvironmentScope scope;
    bool prepend;
    char* name;
    char* entry;
};

enum EnvironmentLineSplit {
    ENVIRONMENT_LINE_SPLIT,
    ENVIRONMENT_LINE_MISSING_FIELD,
    ENVIRONMENT_LINE_BAD_SCOPE,   // neither "User" nor "Machine"
    ENVIRONMENT_LINE_BAD_CHANGE,  // neither "Append" nor "Prepend"
    ENVIRONMENT_LINE_BAD_NAME,    // empty, or holding "=", "/" or "\"
    ENVIRONMENT_LINE_BAD_ENTRY,   // holding ";", which separates the entries
};

// Splits the line in place; the words are written exactly, blanks after them allowed.
EnvironmentLineSplit SplitEnvironmentLine(char* line, EnvironmentLine* parts);

// The key that holds the environment variables of scope, below its root (HKEY_CURRENT_USER or
// HKEY_LOCAL_MACHINE), its levels separated by "/".
const char* EnvironmentKeyPath(EnvironmentScope scope);
