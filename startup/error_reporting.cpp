#include "startup/error_reporting.h"

#include <stdlib.h>

#include "archive/exe_file_system.h"
#include "common/run_log.h"
#include "common/win_owners.h"
#include "startup/globals.h"
#include "translations/safe_format.h"
#include "translations/translations.h"

const char kUnspecifiedErrorText[] = "An unspecified error occured. The installation will be terminated.";

namespace {
const char kFixedCaption[] = "Error";
const char kCatalogCaption[] = "ERROR";
}  // namespace

int ShowFixedError(HWND owner, const char* text, UINT style)
{
    return RunMessageBox(owner, text, kFixedCaption, style);
}

int ShowFixedFormattedError(HWND owner, const char* format, const char* const* args, int argCount,
                            UINT style)
{
    // On the heap: a whole message is too big for a stack frame.
    HeapString message(static_cast<char*>(malloc(kFormattedMessageSize)));
    if (message.Get())
        FormatCatalogText(message.Get(), kFormattedMessageSize, format, args, argCount);
    return ShowFixedError(owner, message.Get() ? message.Get() : format, style);
}

int ShowCatalogError(HWND owner, const char* key, UINT style)
{
    return g_translations.ShowMessage(owner, key, kCatalogCaption, style);
}

int ShowFormattedCatalogError(const char* formatKey, const char* const* args, int argCount)
{
    return g_translations.ShowFormattedMessage(NULL, formatKey, kCatalogCaption, MB_ICONERROR, args,
                                               argCount);
}

int ShowStepError(const char* format, const char* const* args, int argCount)
{
    // On the heap: a whole message is too big for a stack frame.
    HeapString message(static_cast<char*>(malloc(kFormattedMessageSize)));
    if (message.Get())
        FormatCatalogText(message.Get(), kFormattedMessageSize, format, args, argCount);
    HeapString caption(g_translations.GetString(kCatalogCaption));
    return RunMessageBox(NULL, message.Get() ? message.Get() : format,
                         caption.Get() ? caption.Get() : kCatalogCaption, MB_ICONERROR);
}

void ShowUnspecifiedError()
{
    if (g_translations.IsLoaded())
        ShowCatalogError(NULL, "UNSPECIFIED_ERROR_OCCURED", MB_ICONERROR);
    else
        ShowFixedError(NULL, kUnspecifiedErrorText, MB_ICONERROR);
}

void ReportCaughtFailure()
{
    try {
        throw;
    } catch (QVE_EXCEPTION reported) {
        if (reported == QVE_REPORTED)
            return;
    } catch (...) {
    }
    ShowUnspecifiedError();
}

ExtractionOutcome ExtractClassified(const char* name, const char* destination)
{
    // A failure that sets no error of its own (an entry that is missing) must not be taken
    // for a full disk left over from an earlier call.
    SetLastError(NO_ERROR);
    try {
        if (g_exeFileSystem.ExtractFile(name, destination, 1, nullptr, 0))
            return EXTRACTION_DONE;
        return GetLastError() == ERROR_DISK_FULL ? EXTRACTION_DISK_FULL : EXTRACTION_NOT_COPIED;
    } catch (CExeFileSystem::EFSERROR error) {
        return error == CExeFileSystem::EFS_CRC_MISMATCH ? EXTRACTION_CORRUPT : EXTRACTION_FAILED;
    }
}
