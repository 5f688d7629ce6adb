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
    PLACEHOLDER_COUNT
};

// "%%", "%PROGRAMFILES%", ...
const char* PlaceholderName(PlaceholderId id);

// The first placeholder, in table order, that text begins with; PLACEHOLDER_COUNT for none.
PlaceholderId MatchPlaceholder(const char* text);

// The first placeholder in text for which wanted holds (any, when wanted is null); each name is
// skipped whole, so "%%PROGRAMFILES%%" names only "%%". PLACEHOLDER_COUNT when there is none.
PlaceholderId FindPlaceholder(const char* text, bool (*wanted)(PlaceholderId));

// Folder values are followed by a "\" unless the result so far ends with "\" or "/";
// "%%", %APPNAME% and %UNINSTALLER% (a file) are not.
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

// Writes the value of id into value (kPlaceholderValueSize bytes); returns 1, or 0 when the
// placeholder has no value now (which makes the whole expansion fail).
typedef int (*PlaceholderValueFn)(PlaceholderId id, char* value, void* context);

// Expands every placeholder of text. Returns a new string that the caller releases with free(),
// or null when text is null, a "%" starts no known placeholder ('100%', '%FOO%', lower-case
// names), a value cannot be had, or memory runs out. The result has no length limit. When
// failedAt is given and the expansion failed at a "%", it receives that "%"'s offset in text.
char* ExpandPlaceholdersWith(const char* text, PlaceholderValueFn getValue, void* context,
                             size_t* failedAt);

// True when the first length bytes of path end with the character "\" or "/" (never a trail
// byte that looks like one).
bool EndsWithPathSeparator(const char* path, size_t length);
