#include "actions/install_steps.h"

#include <stdlib.h>

#include "archive/exe_file_system.h"
#include "common/win_owners.h"
#include "project/file_parser.h"
#include "project/multibyte.h"
#include "project/placeholders.h"
#include "startup/error_reporting.h"
#include "startup/globals.h"
#include "uninstall/uninstall_logger.h"
#include "wizard/install_sequence.h"

namespace {

const char kFilesSection[] = "Files";
const unsigned int kProgressInterval = 500;

const char kNoMemoryText[] = "Failed to install files due to memory allocation error.\nInstallation will be aborted.";
const char kBadLineText[] = "Failed to install files due to errors in RVX file.\nInstallation will be aborted.";
const char kBadPlaceholderText[] =
    "Failed to install files: Unable to realize RVX file placeholders.\nInstallation will be aborted.";
const char kNotCopiedText[] = "The embedded file %s could not be found.\nInstallation will be aborted.";

int Fail(const char* text)
{
    ShowStepError(text, nullptr, 0);
    return 0;
}

// Installs line index of [Files] ("source, destination"); 0 after its message, or silently
// when the user cancelled.
int InstallFileLine(int index)
{
    unsigned int size = g_fileParser.GetLine(kFilesSection, index, nullptr, 0);
    if (size == 0)
        return Fail(kBadLineText);
    HeapString line(static_cast<char*>(malloc(size)));
    if (!line.Get())
        return Fail(kNoMemoryText);
    g_fileParser.GetLine(kFilesSection, index, line.Get(), size);

    // The source is where the file lay when the installer was built; only the destination
    // matters here, and further commas belong to it.
    const char* rawDestination = FindChar(line.Get(), ',');
    if (!rawDestination)
        return Fail(kBadLineText);
    do
        ++rawDestination;
    while (*rawDestination == ' ');
    if (!*rawDestination)
        return Fail(kBadLineText);

    HeapString destination(ExpandPlaceholders(rawDestination));
    if (!destination.Get())
        return Fail(kBadPlaceholderText);
    // The archive holds each file under the name of its destination.
    const char* entryName = FileNamePart(destination.Get());

    // Failures that set no error of their own (a path too long) must not pass for a full disk.
    SetLastError(NO_ERROR);
    if (g_exeFileSystem.ExtractFileLogged(entryName, destination.Get(), 1, InstallProgressCallback,
                                          kProgressInterval, &g_uninstallLogger)) {
        g_installedBytes += g_exeFileSystem.GetStoredSize(entryName);
        return 1;
    }
    if (g_cancelInstall)
        return 0;
    if (GetLastError() == ERROR_DISK_FULL)
        ShowCatalogError(NULL, "DISK_IS_FULL", MB_ICONERROR);
    else
        ShowStepError(kNotCopiedText, &entryName, 1);
    return 0;
}

}  // namespace

int InstallFiles()
{
    int count = g_fileParser.GetLineCount(kFilesSection);
    for (int i = 0; i < count; ++i) {
        if (!InstallFileLine(i))
            return 0;
    }
    return 1;
}
