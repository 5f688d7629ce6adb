// [Files]: one file per line, "source, destination". The source is where the file lay when the
// installer was built; the archive holds its data under the destination's path below its
// placeholder, or, as archives made before did, under its file name (see MakeEntryPath). A
// destination that ends with a folder separator is a folder to create, empty or not.
#include "actions/install_steps.h"

#include <string.h>

#include "actions/action_lines.h"
#include "actions/step_support.h"
#include "archive/exe_file_system.h"
#include "common/native_system.h"
#include "common/path_helpers.h"
#include "common/path_rules.h"
#include "common/run_log.h"
#include "common/test_hooks.h"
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
const int kNotFound = 3;
const int kInUse = 4;
const int kTooLong = 5;
const int kAccessDenied = 6;
const int kNotWritten = 7;
const int kNoFolder = 8;
const int kThroughLink = 9;
const int kNotProtected = 10;

const StepError kFilesErrors[] = {
    {"Failed to install files due to memory allocation error.\nInstallation will be aborted.", nullptr},
    {"Failed to install files due to errors in RVX file.\nInstallation will be aborted.", nullptr},
    {"Failed to install files: Unable to realize RVX file placeholders.\nInstallation will be aborted.", nullptr},
    {nullptr, "EMBEDDED_FILE_NOT_FOUND"},
    {nullptr, "FILE_IN_USE"},
    {nullptr, "PATH_TOO_LONG"},
    {nullptr, "ACCESS_DENIED"},
    {nullptr, "FILE_NOT_WRITTEN"},
    {"The folder %s could not be created.\nInstallation will be aborted.", nullptr},
    {nullptr, "DESTINATION_IS_A_LINK"},
    {nullptr, "DESTINATION_NOT_PROTECTED"},
};

enum FilesField { kSource, kDestination, kFilesFieldCount };

const unsigned int kProgressInterval = 500;

// The entry that holds the file of a line: the path below the placeholder when the archive has
// it, else the file name alone. path receives the former (MAX_PATH bytes). destination is null
// while it cannot be expanded (the wizard's space line comes before the destination is set):
// null when the path below the placeholder does not tell then.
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
    return destination ? FileNamePart(destination) : nullptr;
}

// A silent run cannot ask anybody to close a program: it tries again this often, a second
// apart, before it gives up.
const int kSilentRetries = 3;
const DWORD kRetryPause = 1000;

bool IsInUse(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// The message for a failed extraction by the system's error; a full disk has its own.
int FailureOf(DWORD error)
{
    switch (error) {
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
        return kTooLong;
    case ERROR_ACCESS_DENIED:
        return kAccessDenied;
    default:
        return kNotWritten;
    }
}

// What InstallFile gives when it may not replace and something is at the destination already.
const int kSomethingThere = 2;

// Extracts one file, asking to try again while another program holds it. 1 when installed;
// 0 when cancelled or given up (after the message); without replace, kSomethingThere when a
// file (or anything else) is at destination, which is left as it was; or throws the failure's
// code. With replace, a file there is set aside for the roll-back and replaced.
int InstallFile(const char* entryName, const char* destination, bool replace)
{
    for (int attempt = 0;; ++attempt) {
        // A failure that sets no error of its own must not be taken for one left over from an
        // earlier call.
        SetLastError(NO_ERROR);
        bool extracted;
        {
            // No progress reports in the native system folder: their clock loads winmm the first
            // time, which must not come from the native System32.
            NativeFileSystemScope scope(NativeTargets(), destination);
            const ProgressCallback progress = scope.IsOff() ? nullptr : InstallProgressCallback;
            // Not recorded in the run's private temporary folder either.
            extracted = IsInSetupTempDir(destination)
                            ? g_exeFileSystem.ExtractFile(entryName, destination, replace, progress, kProgressInterval)
                            : g_exeFileSystem.ExtractFileLogged(entryName, destination, replace, progress,
                                                                kProgressInterval, &g_uninstallLogger);
        }
        if (extracted)
            return 1;
        // The user has asked to stop: nothing to report.
        if (g_cancelInstall)
            return 0;
        const DWORD error = GetLastError();
        if (!replace && error == ERROR_FILE_EXISTS)
            return kSomethingThere;
        if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
            ShowCatalogError(NULL, "DISK_IS_FULL", MB_ICONERROR);
            return 0;
        }
        if (!IsInUse(error))
            throw FailureOf(error);
        if (g_silentRun && attempt < kSilentRetries) {
            LogRunEvent("In use by another program, trying again: ", destination);
            Sleep(kRetryPause);
            continue;
        }
        if (ShowStepMessage(kFilesErrors, kInUse, &destination, 1, MB_RETRYCANCEL | MB_ICONWARNING) != IDRETRY)
            return 0;
    }
}

}  // namespace

int InstallFiles()
{
    HeapString line;
    HeapString destination;
    HeapString target;  // the destination as recorded: a full path, normalised
    const char* named = "";  // what a message names: the entry, or the destination
    char entryPath[MAX_PATH];
    char part[MAX_PATH];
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
            named = destination.Get();
            if (NormalizeInstallPath(target.Get()) != PATH_REVERSIBLE)
                throw kBadLine;
            named = target.Get();  // the message names the whole path
            const bool folder = EndsWithPathSeparator(destination.Get(), lstrlenA(destination.Get()));
            const char* entryName = nullptr;
            // A file is first created only where nothing is: the file itself is walked when
            // something turns out to be there, before it is replaced.
            for (bool replace = folder;; replace = true) {
                {
                    NativeFileSystemScope scope(NativeTargets(), target.Get());
                    named = part;
                    WalkBeforeWriting(target.Get(), part, kThroughLink, kNotProtected, !replace);
                    named = target.Get();
                    // Nothing in the run's private temporary folder (%SETUPTEMP%) is recorded:
                    // the run empties it at its end, and the uninstaller never sees it.
                    if (folder &&
                        !CreateFolderPath(target.Get(), IsInSetupTempDir(target.Get()) ? nullptr : &g_uninstallLogger))
                        throw kNoFolder;
                }
                if (folder)
                    break;
                if (!entryName) {
                    entryName = EntryName(fields[kDestination], destination.Get(), entryPath);
                    named = entryName;
                    if (!g_exeFileSystem.FindEntry(entryName))
                        throw kNotFound;
                    named = target.Get();
                }
                const int installed = InstallFile(entryName, target.Get(), replace);
                if (!installed)
                    return 0;
                if (installed != kSomethingThere)
                    break;
            }
            if (folder)
                continue;
            g_installedBytes += g_exeFileSystem.GetStoredSize(entryName);
            TestKillPoint("file");
            TestPausePoint("file", &g_cancelInstall);
        }
        return 1;
    } catch (int error) {
        ShowStepMessage(kFilesErrors, error, &named, 1);
        return 0;
    }
}

void ForEachInstalledEntry(void (*found)(ArchiveEntry* entry, void* context), void* context)
{
    char path[MAX_PATH];
    const int count = g_fileParser.GetLineCount("Files");
    for (int i = 0; i < count; ++i) {
        HeapString line(ReadSectionLine("Files", i));
        char* fields[kFilesFieldCount];
        if (!line.Get() || !SplitFields(line.Get(), fields, kFilesFieldCount))
            continue;
        HeapString destination(ExpandPlaceholders(fields[kDestination]));
        if (destination.Get() && (EndsWithPathSeparator(destination.Get(), lstrlenA(destination.Get())) ||
                                  IsInSetupTempDir(destination.Get())))
            continue;
        const char* name = EntryName(fields[kDestination], destination.Get(), path);
        if (ArchiveEntry* entry = name ? g_exeFileSystem.FindEntry(name) : nullptr)
            found(entry, context);
    }
}
