// How failures reach the user: once, in a message box, by the code that can name them.
// Before the catalogue is loaded (and in the joining of split parts, and for internal failures
// of the installation steps) texts are fixed English under the caption "Error"; afterwards they
// are catalogue keys under the catalogue's "ERROR".
#pragma once

#include <windows.h>

// Thrown by value by the installer's start-up and the wizard's finishing steps; caught by the
// installer run's fatal-error path.
enum QVE_EXCEPTION {
    QVE_UNREPORTED = 1,  // nobody has told the user yet
    QVE_REPORTED = 2,    // the thrower has shown its message
};

// The fixed English text of the generic failure, shown before the catalogue is loaded.
extern const char kUnspecifiedErrorText[];

// A fixed English text under the caption "Error".
int ShowFixedError(HWND owner, const char* text, UINT style);
// A fixed English text that holds "%s" placeholders, filled with args the same safe way as
// catalogue formats (no printf); caption "Error".
int ShowFixedFormattedError(HWND owner, const char* format, const char* const* args, int argCount,
                            UINT style);
// A catalogue key under the caption key "ERROR".
int ShowCatalogError(HWND owner, const char* key, UINT style);
// A catalogue format filled with the failing items under the caption key "ERROR", no owner,
// MB_ICONERROR: the messages of the installation steps that name what failed.
int ShowFormattedCatalogError(const char* formatKey, const char* const* args, int argCount,
                              UINT style = MB_ICONERROR);
// A fixed English text (filled like ShowFixedFormattedError when args are given) under the
// catalogue's caption "ERROR", no owner, style (MB_ICONERROR unless a step asks for buttons):
// the installation steps' own texts. Returns the button pressed.
int ShowStepError(const char* format, const char* const* args, int argCount, UINT style = MB_ICONERROR);
// The generic message: the catalogue's "UNSPECIFIED_ERROR_OCCURED" once the catalogue is set,
// the fixed text before; MB_ICONERROR, no owner.
void ShowUnspecifiedError();
// The fatal-error path's message, called inside its catch (...) block: nothing for
// QVE_REPORTED, whose thrower has told the user already; the generic message for any other
// QVE_EXCEPTION value and for an exception of any other type.
void ReportCaughtFailure();

// The outcome of one extraction, for callers that choose their message by it.
enum ExtractionOutcome {
    EXTRACTION_DONE,           // returned 1
    EXTRACTION_DISK_FULL,      // returned 0 with ERROR_DISK_FULL
    EXTRACTION_NOT_COPIED,     // returned 0 otherwise: the caller names what was not copied
    EXTRACTION_CORRUPT,        // threw EFS_CRC_MISMATCH
    EXTRACTION_FAILED,         // threw any other archive error: the generic message
};

// Extracts name to destination with g_exeFileSystem (overwrite, no progress) and classifies
// the result; never throws an archive error.
ExtractionOutcome ExtractClassified(const char* name, const char* destination);
