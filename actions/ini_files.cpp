// [INIFiles]: one entry per line, "INI file, section, key, value"; the value runs to the end of
// the line, blanks inside it kept and those at its end dropped.
#include "actions/install_steps.h"

#include "actions/step_support.h"
#include "common/path_helpers.h"
#include "common/win_owners.h"
#include "project/file_parser.h"
#include "startup/globals.h"
#include "uninstall/uninstall_logger.h"

namespace {

const int kNoMemory = 0;
const int kBadLine = 1;  // a placeholder that cannot be expanded, or a missing field
const int kNoFolder = 2;
const int kNotCreated = 3;
const int kNotWritten = 4;

const StepError kIniErrors[] = {
    {"Failed to create/modidify INI files due to memory allocation error.\nInstallation will be aborted.", nullptr},
    {"Failed to create/modidify INI files: Unable to realize RVX file placeholders.\nInstallation will be aborted.",
     nullptr},
    {nullptr, "COULD_NOT_CREATE_INI_FILE_DIR_PATH"},
    {nullptr, "COULD_NOT_CREATE_INI_FILE"},
    {nullptr, "COULD_NOT_WRITE_TO_INI_FILE"},
};

enum IniField { kIniFile, kSection, kKey, kValue, kIniFieldCount };

}  // namespace

int WriteIniEntries()
{
    HeapString line;
    char* fields[kIniFieldCount] = {};
    char folder[MAX_PATH] = "";
    try {
        int count = g_fileParser.GetLineCount("INIFiles");
        for (int i = 0; i < count; ++i) {
            line.Reset(ReadFieldLine("INIFiles", i, fields, kIniFieldCount, TrimTrailingBlanks, kNoMemory, kBadLine, kBadLine));
            const char* file = fields[kIniFile];
            // Only a file this line creates is recorded, so uninstalling leaves an existing one
            // in place and removes just the entries.
            if (!FileExists(file)) {
                if (!GetFolderOfPath(file, folder) || CreateFolderPath(folder, &g_uninstallLogger) != 1)
                    throw kNoFolder;
                FileHandle created(CreateFileA(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                               NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL));
                if (!created.IsOpen())
                    throw kNotCreated;
                created.Reset();
                g_uninstallLogger.LogFileCreated(file);
            }
            if (!WritePrivateProfileStringA(fields[kSection], fields[kKey], fields[kValue], file))
                throw kNotWritten;
            g_uninstallLogger.LogIniFileEntryAdded(file, fields[kSection], fields[kKey]);
        }
        return 1;
    } catch (int error) {
        const char* args[] = {error == kNoFolder && folder[0] ? folder : fields[kIniFile]};
        ShowStepMessage(kIniErrors, error, args, 1);
        return 0;
    }
}
