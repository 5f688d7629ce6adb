// [Files]: one file per line, "source, destination". The source is where the file lay when the
// installer was built; the archive holds its data under the destination's path below its
// placeholder, or, as archives made before did, under its file name (see MakeEntryPath). A
// destination that ends with a folder separator is a folder to create, empty or not.
#include "actions/install_steps.h"

#include <string.h>

#include "actions/action_lines.h"
#include "actions/step_support.h"
#include "archive/exe_file_system.h"
#include "common/path_helpers.h"
#include "common/path_rules.h"
#include "common/win_owners.h"
#include "project/file_parser.h"
#include "project/multibyte.h"
#include "project/placeholder_expansion.h"
#include "project/placeholders.h"
#include "startup/error_reporting.h"
#include "startup/globals.h"
#include "uninstall/uninstall_logger.h"
#include "wizard/install_sequence.h"

namespace {

const int kNoMemory = 0;
const int kBadLine = 1;  // no destination after the comma, or one that is not a full path
const int kBadPlaceholder = 2;
const int kNotCopied = 3;
const int kNoFolder = 4;
const int kThroughLink = 5;

const StepError kFilesErrors[] = {
    {"Failed to install files due to memory allocation error.\nInstallation will be aborted.", nullptr},
    {"Failed to install files due to errors in RVX file.\nInstallation will be aborted.", nullptr},
    {"Failed to install files: Unable to realize RVX file placeholders.\nInstallation will be aborted.", nullptr},
    {"The embedded file %s could not be found.\nInstallation will be aborted.", nullptr},
    {"The folder %s could not be created.\nInstallation will be aborted.", nullptr},
    {nullptr, "DESTINATION_IS_A_LINK"},
};

enum FilesField { kSource, kDestination, kFilesFieldCount };

const unsigned int kProgressInterval = 500;

// The entry that holds the file of a line: the path below the placeholder when the archive has
// it, else the file name alone. path receives the former (MAX_PATH bytes).
const char* EntryName(const char* written, const char* destination, char* path)
{
    if (const char* rest = EntryPathBelowPlaceholder(written)) {
        HeapString expanded(ExpandPlaceholders(rest));
        if (expanded.Get() && lstrlenA(expanded.Get()) < MAX_PATH) {
            lstrcpyA(path, expanded.Get());
            if (MakeEntryPath(path) && g_exeFileSystem.Exists(path))
                return path;
        }
    }
    return FileNamePart(destination);
}

}  // namespace

int InstallFiles()
{
    HeapString line;
    HeapString destination;
    HeapString target;  // the destination as recorded: a full path, normalised
    const char* entryName = "";
    char entryPath[MAX_PATH];
    try {
        int count = g_fileParser.GetLineCount("Files");
        for (int i = 0; i < count; ++i) {
            line.Reset(ReadSectionLine("Files", i));
            if (!line.Get())
                throw kNoMemory;
            char* fields[kFilesFieldCount];
            if (!SplitFields(line.Get(), fields, kFilesFieldCount))
                throw kBadLine;
            // Only the destination is expanded: the source may hold anything, "%" included.
            destination.Reset(ExpandPlaceholders(fields[kDestination]));
            if (!destination.Get())
                throw kBadPlaceholder;
            target.Reset(_strdup(destination.Get()));
            if (!target.Get())
                throw kNoMemory;
            entryName = destination.Get();
            if (NormalizeInstallPath(target.Get()) != PATH_REVERSIBLE)
                throw kBadLine;
            if (IsInLink(target.Get())) {
                entryName = target.Get();  // the message names the whole path
                throw kThroughLink;
            }
            if (EndsWithPathSeparator(destination.Get(), lstrlenA(destination.Get()))) {
                entryName = target.Get();
                if (!CreateFolderPath(target.Get(), &g_uninstallLogger))
                    throw kNoFolder;
                continue;
            }
            entryName = EntryName(fields[kDestination], destination.Get(), entryPath);

            // A failure that sets no error of its own (a path too long) must not be taken for a
            // full disk left over from an earlier call.
            SetLastError(NO_ERROR);
            if (!g_exeFileSystem.ExtractFileLogged(entryName, target.Get(), 1, InstallProgressCallback,
                                                   kProgressInterval, &g_uninstallLogger)) {
                // The user has asked to stop: nothing to report.
                if (g_cancelInstall)
                    return 0;
                if (GetLastError() != ERROR_DISK_FULL)
                    throw kNotCopied;
                ShowCatalogError(NULL, "DISK_IS_FULL", MB_ICONERROR);
                return 0;
            }
            g_installedBytes += g_exeFileSystem.GetStoredSize(entryName);
        }
        return 1;
    } catch (int error) {
        ShowStepMessage(kFilesErrors, error, &entryName, 1);
        return 0;
    }
}
