// [Shortcuts]: one shell link per line, "shortcut file, target, arguments, working folder,
// description, icon file, icon index", made through the shell's link object.
#include "actions/install_steps.h"

#include <shlobj.h>

#include "actions/step_support.h"
#include "common/path_helpers.h"
#include "common/path_rules.h"
#include "common/replaced_files.h"
#include "common/wide_calls.h"
#include "common/win_owners.h"
#include "project/file_parser.h"
#include "startup/globals.h"
#include "uninstall/uninstall_logger.h"

namespace {

// The codes index kShortcutErrors, so each value must match the position of its message in that
// table.
const int kNoMemory = 0;
const int kBadLine = 1;
const int kNotCreated = 2;
const int kBadPlaceholder = 3;
const int kNoFolder = 4;
const int kThroughLink = 5;
const int kNotProtected = 6;

// Entries with a null first string are shown by their key instead, with the args the catch handler
// passes in.
const StepError kShortcutErrors[] = {
    {"Failed to create shortcuts due to memory allocation error.\nInstallation will be aborted.", nullptr},
    {"Failed to create shortcuts due to errors in RVX file.\nInstallation will be aborted.", nullptr},
    {nullptr, "COULD_NOT_CREATE_SHORTCUT"},
    {"Failed to create shortcuts: Unable to realize RVX file placeholders.\nInstallation will be aborted.", nullptr},
    {nullptr, "COULD_NOT_CREATE_SHORTCUT_DIR_PATH"},
    {nullptr, "DESTINATION_IS_A_LINK"},
    {nullptr, "DESTINATION_NOT_PROTECTED"},
};

// The fields' order within a [Shortcuts] line; the count sizes the fields array and tells
// ReadFieldLine how many fields to cut.
enum ShortcutField {
    kLinkFile,
    kTarget,
    kArguments,
    kWorkingFolder,
    kDescription,
    kIconFile,
    kIconIndex,
    kShortcutFieldCount
};

// Creates the folder that holds path, recording each new level. False when it cannot.
bool CreateFolderOf(const char* path, char* folder, IInstallRecorder* recorder)
{
    // Cleared first, so a caller can tell a path whose folder could not be taken (still empty)
    // from a folder that could not be created.
    folder[0] = '\0';
    return GetFolderOfPath(path, folder) && CreateFolderPath(folder, recorder) == 1;
}

}  // namespace

HRESULT CreateShellLink(const char* target, const char* shortcutPath, const char* iconFile, int iconIndex,
                        const char* description, const char* arguments, const char* workingDirectory,
                        IInstallRecorder* recorder)
{
    char folder[MAX_PATH];
    if (!CreateFolderOf(shortcutPath, folder, recorder))
        return E_FAIL;

    ComPtr<IShellLinkW> link;
    // Needs COM already initialised on the calling thread.
    HRESULT result = CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.Receive());
    if (FAILED(result))
        return result;
    // The chain stops at the first failing setter, and result keeps that HRESULT. Each WideText
    // temporary lives until the end of its full expression, so the pointer it gives stays valid
    // for the call.
    if (FAILED(result = link->SetPath(WideText(target).Get())) ||
        FAILED(result = link->SetIconLocation(WideText(iconFile).Get(), iconIndex)) ||
        FAILED(result = link->SetDescription(WideText(description).Get())) ||
        FAILED(result = link->SetArguments(WideText(arguments).Get())) ||
        FAILED(result = link->SetWorkingDirectory(WideText(workingDirectory).Get())))
        return result;

    ComPtr<IPersistFile> file;
    if (FAILED(result = link->QueryInterface(IID_IPersistFile, file.Receive())))
        return result;
    const WideText widePath(shortcutPath);
    // A shortcut of an earlier installation comes back if this one is rolled back.
    char kept[MAX_PATH] = "";
    // With a null recorder nothing is set aside, and Save overwrites any file of that name.
    if (recorder && !MoveAsideForReplacing(shortcutPath, kept, recorder))
        return HRESULT_FROM_WIN32(GetLastError());
    // TRUE makes the saved path the link object's current file.
    result = file->Save(widePath.Get(), TRUE);
    // Creation is recorded only while kept is still empty, since a file set aside into kept is put
    // back by the roll-back instead.
    if (SUCCEEDED(result) && recorder && !kept[0])
        recorder->LogFileCreated(shortcutPath);
    return result;
}

int CreateShortcuts()
{
    HeapString line;
    char* fields[kShortcutFieldCount] = {};
    char folder[MAX_PATH] = "";
    char part[MAX_PATH] = "";
    try {
        int count = g_fileParser.GetLineCount("Shortcuts");
        for (int i = 0; i < count; ++i) {
            // A bad placeholder and a missing field get separate codes and so separate messages.
            line.Reset(
                ReadFieldLine("Shortcuts", i, fields, kShortcutFieldCount, CutAtBlank, kNoMemory, kBadPlaceholder, kBadLine));
            // Recorded as the system reads it, so the uninstaller finds it.
            if (NormalizeInstallPath(fields[kLinkFile]) != PATH_REVERSIBLE)
                throw kBadLine;
            // On failure this throws one of the two codes and leaves the offending part of the
            // path in part for the message.
            WalkBeforeWriting(fields[kLinkFile], part, kThroughLink, kNotProtected);
            // Creating the folder here fills folder for the message; CreateShellLink creating it
            // again then finds it in place.
            if (!CreateFolderOf(fields[kLinkFile], folder, &g_uninstallLogger))
                throw kNoFolder;
            HRESULT result = CreateShellLink(fields[kTarget], fields[kLinkFile], fields[kIconFile],
                                             LeadingInteger(fields[kIconIndex]), fields[kDescription],
                                             fields[kArguments], fields[kWorkingFolder], &g_uninstallLogger);
            if (FAILED(result))
                throw kNotCreated;
        }
        return 1;
    } catch (int error) {
        // A path too long to take its folder from is named whole.
        const char* args[] = {fields[kLinkFile], fields[kTarget]};
        // folder stays empty when no folder could be taken from the path, and then the whole path
        // is shown.
        if (error == kNoFolder && folder[0])
            args[0] = folder;
        if (error == kThroughLink || error == kNotProtected)
            args[0] = part;
        // Both the shortcut path and its target are passed, whichever of them the chosen message
        // uses.
        ShowStepMessage(kShortcutErrors, error, args, 2);
        return 0;
    }
}
