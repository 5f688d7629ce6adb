// [INIFiles]: one entry per line, "INI file, section, key, value"; the value runs to the end of
// the line, blanks inside it kept and those at its end dropped.
#include "actions/install_steps.h"

#include "actions/step_support.h"
#include "common/ini_file.h"
#include "common/native_system.h"
#include "common/path_helpers.h"
#include "common/path_rules.h"
#include "common/replaced_files.h"
#include "common/unicode_text.h"
#include "common/wide_calls.h"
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
const int kThroughLink = 5;
const int kNotProtected = 6;

const StepError kIniErrors[] = {
    {"Failed to create/modidify INI files due to memory allocation error.\nInstallation will be aborted.", nullptr},
    {"Failed to create/modidify INI files: Unable to realize RVX file placeholders.\nInstallation will be aborted.",
     nullptr},
    {nullptr, "COULD_NOT_CREATE_INI_FILE_DIR_PATH"},
    {nullptr, "COULD_NOT_CREATE_INI_FILE"},
    {nullptr, "COULD_NOT_WRITE_TO_INI_FILE"},
    {nullptr, "DESTINATION_IS_A_LINK"},
    {nullptr, "DESTINATION_NOT_PROTECTED"},
};

// Longest value read from a UTF-16 INI file, which only the system reads.
const DWORD kIniValueLength = 4096;

enum IniField { kIniFile, kSection, kKey, kValue, kIniFieldCount };

bool BeyondAscii(const char* text)
{
    for (; *text; ++text) {
        if (static_cast<unsigned char>(*text) >= 0x80)
            return true;
    }
    return false;
}

}  // namespace

int WriteIniEntries()
{
    HeapString line;
    char* fields[kIniFieldCount] = {};
    char folder[MAX_PATH] = "";
    char lastFile[MAX_PATH] = "";
    char kept[MAX_PATH];
    char part[MAX_PATH] = "";
    HeapString earlier;
    try {
        int count = g_fileParser.GetLineCount("INIFiles");
        for (int i = 0; i < count; ++i) {
            line.Reset(ReadFieldLine("INIFiles", i, fields, kIniFieldCount, TrimTrailingBlanks, kNoMemory, kBadLine, kBadLine));
            const char* file = fields[kIniFile];
            // Recorded as the system reads it, so the uninstaller finds it; a relative name would
            // land in the Windows folder.
            folder[0] = '\0';
            if (NormalizeInstallPath(fields[kIniFile]) != PATH_REVERSIBLE)
                throw kNoFolder;
            // An INI file in a 64-bit product's system folder is the native one.
            NativeFileSystemScope scope(NativeTargets(), file);
            WalkBeforeWriting(file, part, kThroughLink, kNotProtected);
            // An INI file that was there is copied, bytes and times, before its first change, so
            // that a roll-back puts it back exactly; lines of one file usually follow each other,
            // and a second copy of a file only costs room (the earliest is restored last).
            const bool another = CompareFolded(file, lastFile) != 0;
            if (another && lstrlenA(file) < MAX_PATH)
                lstrcpyA(lastFile, file);
            if (another && FileExists(file) && !CopyAsideForChanging(file, kept, &g_uninstallLogger))
                throw kNotWritten;
            // Only a file this line creates is recorded, so uninstalling leaves an existing one
            // in place and removes just the entries.
            if (!FileExists(file)) {
                if (!GetFolderOfPath(file, folder) || CreateFolderPath(folder, &g_uninstallLogger) != 1)
                    throw kNoFolder;
                FileHandle created(CreateFileU(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                               NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL));
                if (!created.IsOpen())
                    throw kNotCreated;
                // Windows writes a new INI file in the system's code page, which may lack the
                // entry's characters; one that begins with the UTF-16 mark it writes in UTF-16.
                DWORD written = 0;
                if (BeyondAscii(fields[kSection]) || BeyondAscii(fields[kKey]) || BeyondAscii(fields[kValue]))
                    WriteFile(created.Get(), "\xFF\xFE", 2, &written, NULL);
                created.Reset();
                g_uninstallLogger.LogIniFileCreated(file);
            }
            // A value that was there is recorded with its text as the file holds it (quotes and
            // all) before it changes, so that a roll-back and the uninstaller put it back as it
            // was; no value holds a line feed. Only the system reads a UTF-16 file.
            char* value = nullptr;
            bool sectionFound = false;
            IniValueRead read = ReadIniValueAsWritten(file, fields[kSection], fields[kKey], &value, &sectionFound);
            earlier.Reset(value);
            if (read == INI_VALUE_UNKNOWN) {
                earlier.Reset(static_cast<char*>(malloc(kIniValueLength)));
                if (!earlier.Get())
                    throw kNoMemory;
                GetPrivateProfileStringU(fields[kSection], fields[kKey], "\n", earlier.Get(), kIniValueLength, file);
                read = earlier.Get()[0] != '\n' ? INI_VALUE_FOUND : INI_VALUE_MISSING;
                sectionFound = true;
            }
            if (!sectionFound)
                g_uninstallLogger.LogIniSectionAdded(file, fields[kSection]);
            if (read == INI_VALUE_FOUND)
                g_uninstallLogger.LogIniValueReplaced(file, fields[kSection], fields[kKey], earlier.Get());
            else
                g_uninstallLogger.LogIniFileEntryAdded(file, fields[kSection], fields[kKey]);
            if (!WritePrivateProfileStringU(fields[kSection], fields[kKey], fields[kValue], file))
                throw kNotWritten;
            g_uninstallLogger.LogIniValueWritten(file, fields[kSection], fields[kKey], fields[kValue]);
        }
        return 1;
    } catch (int error) {
        const char* args[] = {error == kNoFolder && folder[0]                  ? folder
                              : error == kThroughLink || error == kNotProtected ? part
                                                                                : fields[kIniFile]};
        ShowStepMessage(kIniErrors, error, args, 1);
        return 0;
    }
}
