// The placeholders of project-file and catalogue texts (%MAINDIR%, %APPNAME%, ...) and the
// expansion rule shared by the setup program and the builder's project check. Where the values
// come from is the caller's business: the setup program asks the system, the check uses
// stand-ins.
#pragma once

#include <stddef.h>

// In the order in which they are tried.
enum PlaceholderId {
    PLACEHOLDER_PERCENT,
    PLACEHOLDER_PROGRAMFILES,
    PLACEHOLDER_WINDOWS,
    PLACEHOLDER_MAINDIR,
    PLACEHOLDER_PROGRAMS,
    PLACEHOLDER_STARTUP,
    PLACEHOLDER_SYSTEM,
    PLACEHOLDER_DESKTOP,
    PLACEHOLDER_MYDOCUMENTS,
    PLACEHOLDER_TEMP,
    PLACEHOLDER_SOURCEDIR,
    PLACEHOLDER_SOURCEDRIVE,
    PLACEHOLDER_APPNAME,
    PLACEHOLDER_LOCALAPPDATA,
    PLACEHOLDER_COMMONPROGRAMS,
    PLACEHOLDER_COMMONDESKTOP,
    PLACEHOLDER_COMMONAPPDATA,
    PLACEHOLDER_PROGRAMFILESX86,
    PLACEHOLDER_SYSTEMX86,
    PLACEHOLDER_UNINSTALLER,
    // The run's private temporary folder, which only administrators can change in an elevated
    // run and which goes at the end of the run: for a prerequisite that [Files] puts there and
    // [Execute] starts from there. Nothing written there is recorded for the uninstaller.
    PLACEHOLDER_SETUPTEMP,
    // %TEXT:KEY%: the text of KEY in the catalogue of the language the run speaks, for the
    // project's own visible texts (a shortcut's name, the uninstall entry's DisplayName).
    PLACEHOLDER_TEXT,
    PLACEHOLDER_COUNT
};

// "%%", "%PROGRAMFILES%", ...; "%TEXT:KEY%" stands for every %TEXT: placeholder.
const char* PlaceholderName(PlaceholderId id);

// How %TEXT: begins, and the longest KEY it takes: 1 to 64 ASCII letters, digits and "_",
// then the closing "%". Its text is at most kProjectTextSize bytes with the NUL, as a
// catalogue text is.
const char kTextPlaceholderStart[] = "%TEXT:";
const unsigned int kProjectTextKeySize = 65;
const unsigned int kProjectTextSize = 2001;

// The first placeholder, in table order, that text begins with; PLACEHOLDER_COUNT for none (a
// %TEXT: with no well-formed key and closing "%" too). length, when given, receives the
// number of bytes the placeholder takes in text.
PlaceholderId MatchPlaceholder(const char* text, size_t* length = nullptr);

// The first placeholder in text for which wanted holds (any, when wanted is null); each name is
// skipped whole, so "%%PROGRAMFILES%%" names only "%%". PLACEHOLDER_COUNT when there is none.
// at, when given, receives its offset in text.
PlaceholderId FindPlaceholder(const char* text, bool (*wanted)(PlaceholderId), size_t* at = nullptr);

// Folder values are followed by a "\" unless the result so far ends with "\" or "/";
// "%%", %APPNAME%, %UNINSTALLER% (a file) and %TEXT: are not.
bool PlaceholderIsFolder(PlaceholderId id);

// True for the folders shared by every user of the machine (%PROGRAMFILES%, %WINDOWS%,
// %SYSTEM%, %COMMONPROGRAMS%, %COMMONDESKTOP%, %COMMONAPPDATA%, %PROGRAMFILESX86%,
// %SYSTEMX86%), which only administrators may write to.
bool PlaceholderIsAllUsersFolder(PlaceholderId id);

// Size of the buffer a value is fetched into, NUL included.
const unsigned int kPlaceholderValueSize = 260;

// The setup program keeps the application name in this many bytes, NUL included: the builder
// names entries with the same name, so the check refuses a longer one.
const unsigned int kAppNameSize = 256;

// Writes the value of id into value (kPlaceholderValueSize bytes; kProjectTextSize for
// PLACEHOLDER_TEXT, whose catalogue key is key, null for the others); returns 1, or 0 when the
// placeholder has no value now (which makes the whole expansion fail).
typedef int (*PlaceholderValueFn)(PlaceholderId id, const char* key, char* value, void* context);

// Expands every placeholder of text. Returns a new string that the caller releases with free(),
// or null when text is null, a "%" starts no known placeholder ('100%', '%FOO%', lower-case
// names), a value cannot be had, or memory runs out. The result has no length limit. When
// failedAt is given and the expansion failed at a "%", it receives that "%"'s offset in text.
char* ExpandPlaceholdersWith(const char* text, PlaceholderValueFn getValue, void* context,
                             size_t* failedAt);

// True when the first length bytes of path end with the character "\" or "/" (never a trail
// byte that looks like one).
bool EndsWithPathSeparator(const char* path, size_t length);
