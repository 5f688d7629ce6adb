// [RegisterDlls]: one DLL path per line, registered through its DllRegisterServer.
// [Execute]: one command line per line, each program run to its end before the next starts.
#include "actions/install_steps.h"

#include "actions/step_support.h"
#include "common/win_owners.h"
#include "project/file_parser.h"
#include "startup/globals.h"
#include "uninstall/uninstall_logger.h"

namespace {

const int kNoMemory = 0;
const int kBadPlaceholder = 1;
const int kNotLoaded = 2;
const int kNotRegistered = 3;
const int kNotStarted = 2;

const StepError kDllErrors[] = {
    {"Failed to register dll file due to memory allocation error.\nInstallation will be aborted.", nullptr},
    {"Failed to register dll file: Unable to realize RVX file placeholders.\nInstallation will be aborted.", nullptr},
    {"Failed to register dll file: The following dll file could not be loaded.\n%s\nInstallation will be aborted.",
     nullptr},
    {"Failed to register dll file: The following dll file could not be registered.\n%s\nInstallation will be "
     "aborted.",
     nullptr},
};

const StepError kExecuteErrors[] = {
    {"Failed to execute file due to memory allocation error.\nInstallation will be aborted.", nullptr},
    {"Failed to execute file: Unable to realize RVX file placeholders.\nInstallation will be aborted.", nullptr},
    {nullptr, "COULD_NOT_EXECUTE_FILE"},
};

typedef HRESULT(STDAPICALLTYPE* RegisterServerFunction)();

}  // namespace

int RegisterDllFiles()
{
    HeapString path;
    try {
        int count = g_fileParser.GetLineCount("RegisterDlls");
        for (int i = 0; i < count; ++i) {
            path.Reset(ReadExpandedLine("RegisterDlls", i, kNoMemory, kBadPlaceholder));
            // The DLL's own dependencies are looked for in its folder, never in the folder the
            // installer was started from (a downloads folder holds whatever was dropped there).
            Library dll(LoadLibraryExA(path.Get(), NULL, LOAD_WITH_ALTERED_SEARCH_PATH));
            if (!dll.IsLoaded())
                throw kNotLoaded;
            RegisterServerFunction registerServer =
                reinterpret_cast<RegisterServerFunction>(GetProcAddress(dll.Get(), "DllRegisterServer"));
            if (!registerServer)
                throw kNotRegistered;
            // Recorded before the call: a registration that fails half-way has written some of
            // its keys, and the roll-back removes them through DllUnregisterServer.
            g_uninstallLogger.LogDllRegistered(path.Get());
            if (registerServer() != S_OK)
                throw kNotRegistered;
        }
        return 1;
    } catch (int error) {
        const char* args[] = {path.Get()};
        ShowStepMessage(kDllErrors, error, args, 1);
        return 0;
    }
}

int RunPrograms()
{
    HeapString commandLine;
    try {
        int count = g_fileParser.GetLineCount("Execute");
        for (int i = 0; i < count; ++i) {
            commandLine.Reset(ReadExpandedLine("Execute", i, kNoMemory, kBadPlaceholder));
            STARTUPINFOA startup = {};
            startup.cb = sizeof startup;
            PROCESS_INFORMATION started = {};
            if (!CreateProcessA(NULL, commandLine.Get(), NULL, NULL, FALSE, 0, NULL, NULL, &startup, &started))
                throw kNotStarted;
            ObjectHandle process(started.hProcess);
            ObjectHandle thread(started.hThread);
            WaitForSingleObject(process.Get(), INFINITE);
        }
        return 1;
    } catch (int error) {
        const char* args[] = {commandLine.Get()};
        ShowStepMessage(kExecuteErrors, error, args, 1);
        return 0;
    }
}
