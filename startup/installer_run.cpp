// The installer's course: the project file and the catalogue out of the archive, the settings,
// the background images, the wizard and the message loop; then the clean-up, or the fatal-error
// path that rolls back whatever the run's log holds.
#include "startup/installer_run.h"

#include <stdlib.h>
#include <string.h>

#include "actions/install_steps.h"
#include "archive/exe_file_system.h"
#include "common/folder_security.h"
#include "common/native_system.h"
#include "common/path_helpers.h"
#include "common/reading_order.h"
#include "common/run_log.h"
#include "common/wide_calls.h"
#include "common/win_owners.h"
#include "project/file_parser.h"
#include "project/architecture.h"
#include "project/multibyte.h"
#include "project/placeholders.h"
#include "actions/step_support.h"
#include "resources/resource.h"
#include "startup/archive_check.h"
#include "startup/command_line.h"
#include "startup/elevation.h"
#include "startup/error_reporting.h"
#include "startup/product_identity.h"
#include "startup/globals.h"
#include "startup/roles.h"
#include "startup/starter_channel.h"
#include "startup/task_choice.h"
#include "startup/unattended.h"
#include "translations/translations.h"
#include "uninstall/run_journal.h"
#include "uninstall/self_removal.h"
#include "uninstall/uninstall_logger.h"
#include "wizard/background_window.h"
#include "wizard/install_sequence.h"
#include "wizard/language_page.h"
#include "wizard/licence_text.h"
#include "wizard/scope_page.h"
#include "wizard/wizard_controls.h"

char g_destinationDir[MAX_PATH];
int g_allowChangeInstallDir;
InstallScope g_installScope;
int g_showEulaPage;
char* g_licenceText;
int g_useBackground;
DWORD g_topColor;
DWORD g_bottomColor;
HBITMAP g_backgroundBitmap;
int g_bitmapWidth;
int g_bitmapHeight;
char* g_bitmapPlacement;
HMETAFILE g_backgroundMetafile;
char g_runLanguage[kLanguageTagSize];
char g_catalogueEntry[kLanguageEntrySize] = "Translations.ini";

namespace {

// The run's copies in the temporary folder. A path that is not empty names a file this run
// created, which it deletes at its end.
char g_projectCopy[MAX_PATH];
char g_catalogCopy[MAX_PATH];
char g_bitmapCopy[MAX_PATH];
char g_metafileCopy[MAX_PATH];
char g_licenceCopy[MAX_PATH];
// The folder of %SETUPTEMP% in the run's private folder, which the run deletes with what the
// installation put there; empty until set.
char g_setupTemp[MAX_PATH];

// The project's languages, the default first; none for a project of one catalogue. A licence is
// the entry of the language's own, "" for [Global] EULAFile.
const int kMaxLanguages = 64;
int g_languageCount;
char g_languageTags[kMaxLanguages][kLanguageTagSize];
char g_languageLicences[kMaxLanguages][MAX_PATH];
int g_language;

// [Global] InstallScope as the project writes it; g_installScope is what the run installs as.
InstallScope g_writtenScope;

// The caption of the run's messages once the project names its product (g_messageCaption).
HeapString g_setupCaption;

// What to tell the user when a copy fails: fixed English texts before the catalogue is set,
// catalogue keys after.
struct CopyMessages {
    bool catalogKeys;
    const char* noTempFile;
    const char* notCopied;
    const char* diskFull;  // null: reported as notCopied
    const char* corrupt;
};

const CopyMessages kProjectMessages = {
    false, "Failed to create temporary RVX file in temporary files directory.",
    "Failed to copy default.rvx to the temp directory.", nullptr,
    "The installation file is corrupt.\nDefault.rvx failed on CRC check."};
const CopyMessages kCatalogMessages = {
    false, "Failed to create temporary Translations.ini file in temporary files directory.",
    "Failed to copy Translations.ini to the temp directory.", nullptr,
    "The installation file is corrupt.\nTranslations.ini failed on CRC check."};
const CopyMessages kBitmapMessages = {true, "CREATE_TEMP_BITMAP_FAILED",
                                      "COPY_EMBEDDED_BITMAP_FAILED", "DISK_IS_FULL",
                                      "INSTALLATION_FILE_IS_CORRUPT"};
const CopyMessages kMetafileMessages = {true, "CREATE_TEMP_WMF_FAILED", "COPY_ENBEDDED_WMF_FAILED",
                                        "DISK_IS_FULL", "INSTALLATION_FILE_IS_CORRUPT"};
const CopyMessages kLicenceMessages = {true, "UNSPECIFIED_ERROR_OCCURED", "UNSPECIFIED_ERROR_OCCURED",
                                       "DISK_IS_FULL", "INSTALLATION_FILE_IS_CORRUPT"};

[[noreturn]] void FailWithFixedText(const char* text)
{
    ShowFixedError(NULL, text, MB_OK);
    throw QVE_REPORTED;
}

[[noreturn]] void FailWithCatalogText(const char* key)
{
    ShowCatalogError(NULL, key, MB_OK);
    throw QVE_REPORTED;
}

[[noreturn]] void Fail(const CopyMessages& messages, const char* text)
{
    if (messages.catalogKeys)
        FailWithCatalogText(text);
    FailWithFixedText(text);
}

// Extracts the archive entry into a new file with the prefix in the temporary folder; its path
// goes to copy.
void CopyToTempFile(const char* tempFolder, const char* prefix, const char* entry, char* copy,
                    const CopyMessages& messages)
{
    if (!GetTempFileNameU(tempFolder, prefix, 0, copy)) {
        copy[0] = '\0';
        Fail(messages, messages.noTempFile);
    }
    switch (ExtractClassified(entry, copy)) {
    case EXTRACTION_DONE:
        return;
    case EXTRACTION_DISK_FULL:
        Fail(messages, messages.diskFull ? messages.diskFull : messages.notCopied);
    case EXTRACTION_NOT_COPIED:
        Fail(messages, messages.notCopied);
    case EXTRACTION_CORRUPT:
        Fail(messages, messages.corrupt);
    case EXTRACTION_FAILED:
        break;
    }
    throw QVE_UNREPORTED;
}

// A project value as a heap string; null for a key that is present without a value.
char* ReadValue(const char* section, const char* key, const char* defaultValue)
{
    unsigned int size = g_fileParser.GetValue(section, key, defaultValue, nullptr, 0);
    if (size == 0)
        return nullptr;
    char* value = static_cast<char*>(malloc(size));
    if (!value)
        throw QVE_UNREPORTED;
    g_fileParser.GetValue(section, key, defaultValue, value, size);
    return value;
}

// Flags hold five characters at most and are set only by "TRUE" exactly.
int ReadFlag(const char* section, const char* key)
{
    char value[6];
    g_fileParser.GetValue(section, key, "FALSE", value, sizeof value);
    return strcmp(value, "TRUE") == 0;
}

// A colour as "%x" reads its first six characters (blue, green, red from left to right); one
// that does not parse stays black.
DWORD ReadColor(const char* key, const char* defaultValue)
{
    char value[7];
    g_fileParser.GetValue("Background", key, defaultValue, value, sizeof value);
    char* end;
    DWORD color = strtoul(value, &end, 16);
    return end == value ? 0 : color;
}

void SetSourceFolder(const char* commandLine)
{
    const char* original = FindSwitchArgument(commandLine, kOriginalSourceDirSwitch);
    if (original) {
        SetSourceDir(original);
        return;
    }
    char folder[MAX_PATH];
    GetFolderOfPath(g_programPath, folder);
    SetSourceDir(folder);
}

// The file name of a [Background] image path is its entry in the archive; "" when the key is
// empty or missing.
void ReadImageEntry(const char* key, char* path)
{
    g_fileParser.GetValue("Background", key, "", path, MAX_PATH);
}

void ExtractBackgroundBitmap(const char* tempFolder)
{
    char path[MAX_PATH];
    ReadImageEntry("Bitmap", path);
    if (!path[0])
        return;
    CopyToTempFile(tempFolder, "BMP", FileNamePart(path), g_bitmapCopy, kBitmapMessages);
    // A file that is no bitmap only leaves the background without one.
    g_backgroundBitmap = static_cast<HBITMAP>(
        LoadImageW(NULL, WideText(g_bitmapCopy).Get(), IMAGE_BITMAP, 0, 0,
                   LR_LOADFROMFILE | LR_DEFAULTSIZE | LR_CREATEDIBSECTION));
    if (!g_backgroundBitmap)
        return;
    DIBSECTION section = {};
    GetObjectA(g_backgroundBitmap, sizeof section, &section);
    g_bitmapWidth = section.dsBm.bmWidth;
    g_bitmapHeight = section.dsBm.bmHeight;
    g_bitmapPlacement = ReadValue("Background", "BitmapPlacement", "STRETCH");
}

void ExtractBackgroundMetafile(const char* tempFolder)
{
    char path[MAX_PATH];
    ReadImageEntry("Metafile", path);
    if (!path[0])
        return;
    CopyToTempFile(tempFolder, "WMF", FileNamePart(path), g_metafileCopy, kMetafileMessages);
    g_backgroundMetafile = LoadBackgroundMetafile(g_metafileCopy, nullptr);
}

// The licence file's entry (the file name of the run's language's licence, else of [Global]
// EULAFile) into g_licenceText, for the licence page.
void LoadLicenceFile(const char* tempFolder)
{
    char path[MAX_PATH];
    if (g_languageCount && g_languageLicences[g_language][0])
        strcpy(path, g_languageLicences[g_language]);
    else
        g_fileParser.GetValue("Global", "EULAFile", "", path, MAX_PATH);
    if (!path[0])
        return;
    CopyToTempFile(tempFolder, "EUL", FileNamePart(path), g_licenceCopy, kLicenceMessages);
    FileHandle file(CreateFileU(g_licenceCopy, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, NULL));
    DWORD size = file.IsOpen() ? GetFileSize(file.Get(), NULL) : INVALID_FILE_SIZE;
    HeapString text(size < 0x10000000 ? static_cast<char*>(malloc(size + 1)) : nullptr);
    DWORD done = 0;
    if (!text.Get() || !ReadFile(file.Get(), text.Get(), size, &done, NULL) || done != size)
        FailWithCatalogText("UNSPECIFIED_ERROR_OCCURED");
    g_licenceText = WithEditLineEnds(text.Get(), size);
    if (!g_licenceText)
        throw QVE_UNREPORTED;
}

// The proposed destination. One that does not fit the field's MAX_PATH buffer, or whose
// placeholders cannot be expanded, is not proposed at all: a cut path would name another
// folder. The wizard then asks for one.
void ProposeDestination()
{
    // The scope's default for a project without DefaultDir; then, per user, the replacement of
    // one the user cannot write to.
    HeapString defaultDir(
        ReadValue("Global", "DefaultDir", ProposedDefaultDir(g_writtenScope, g_installScope, nullptr)));
    const char* proposed = ProposedDefaultDir(g_writtenScope, g_installScope, defaultDir.Get() ? defaultDir.Get() : "");
    HeapString expanded(ExpandPlaceholders(proposed));
    g_destinationDir[0] = '\0';
    // An installed product is upgraded where it is (a silent run without /D= too).
    if (g_installed.found)
        strcpy(g_destinationDir, g_installed.record.folder);
    else if (expanded.Get() && strlen(expanded.Get()) < MAX_PATH)
        strcpy(g_destinationDir, expanded.Get());
}

// [Languages]: the lines the builder packed, each a tag, the catalogue and maybe a licence.
void ReadLanguages()
{
    const int count = g_fileParser.GetLineCount("Languages");
    for (int i = 0; i < count && g_languageCount < kMaxLanguages; ++i) {
        HeapString line(ReadSectionLine("Languages", i));
        LanguageLine fields;
        if (!line.Get() || !SplitLanguageLine(line.Get(), &fields) || !IsValidLanguageTag(fields.tag))
            continue;  // the builder refuses such lines
        const char* licence = fields.licence ? FileNamePart(fields.licence) : "";
        if (strlen(licence) >= MAX_PATH)
            continue;
        strcpy(g_languageTags[g_languageCount], fields.tag);
        strcpy(g_languageLicences[g_languageCount], licence);
        ++g_languageCount;
    }
}

// The catalogue of language index into the run's copy, read from then on; windows mirror for a
// language written from right to left.
void UseLanguage(const char* tempFolder, int index)
{
    g_language = index;
    strcpy(g_runLanguage, g_languageTags[index]);
    LanguageCatalogEntry(g_runLanguage, index == 0, g_catalogueEntry);
    if (g_catalogCopy[0])
        DeleteFileU(g_catalogCopy);
    CopyToTempFile(tempFolder, "TRA", g_catalogueEntry, g_catalogCopy, kCatalogMessages);
    SetRightToLeftLayout(IsRightToLeftLanguage(g_runLanguage));
    LogRunEvent("Language: ", g_runLanguage);
}

// The language /LANG= names, else the user's display language, else the default.
int ChooseRunLanguage()
{
    const char* tags[kMaxLanguages];
    for (int i = 0; i < g_languageCount; ++i)
        tags[i] = g_languageTags[i];
    if (g_userSwitches.hasLanguage) {
        const int requested = FindRequestedLanguage(tags, g_languageCount, g_userSwitches.language);
        if (requested >= 0)
            return requested;
        LogRunEvent("/LANG= names none of the installer's languages: ", g_userSwitches.language);
    }
    return ChooseLanguage(tags, g_languageCount, GetUserDefaultUILanguage());
}

// Each language's own name (LANGUAGE_NAME of its catalogue), or its tag when its catalogue has
// none, into names.
void ReadLanguageNames(const char* tempFolder, HeapString* names)
{
    for (int i = 0; i < g_languageCount; ++i) {
        char entry[kLanguageEntrySize];
        LanguageCatalogEntry(g_languageTags[i], i == 0, entry);
        char copy[MAX_PATH] = "";
        try {
            CopyToTempFile(tempFolder, "TRA", entry, copy, kCatalogMessages);
        } catch (...) {
            if (copy[0])
                DeleteFileU(copy);
            throw;
        }
        CTranslations catalogue;
        catalogue.SetFile(copy);
        names[i].Reset(catalogue.GetString(kLanguageNameKey));
        DeleteFileU(copy);
        if (names[i].Get() && strcmp(names[i].Get(), kLanguageNameKey) == 0)
            names[i].Reset(_strdup(g_languageTags[i]));
        if (!names[i].Get())
            throw QVE_UNREPORTED;
    }
}

// The run's language and its catalogue: an older project's one catalogue; else the language
// chosen by /LANG= or the display language, which the language page, when the project shows
// it, lets the user change. Returns false when the user cancelled on the page.
// From here every message names the product, as the wizard's caption does, in the language of
// the catalogue set.
void CaptionMessagesWithProduct()
{
    g_setupCaption.Reset(ExpandedCatalogText("SETUP_CAPTION"));
    g_messageCaption = g_setupCaption.Get();
}

// The language page's quit question names the product too, when the project does.
bool SetRunLanguage(HINSTANCE instance, const char* tempFolder, bool named)
{
    ReadLanguages();
    if (!g_languageCount) {
        CopyToTempFile(tempFolder, "TRA", g_catalogueEntry, g_catalogCopy, kCatalogMessages);
        return true;
    }
    const int chosen = ChooseRunLanguage();
    UseLanguage(tempFolder, chosen);
    if (g_silentRun || g_userSwitches.hasLanguage || g_languageCount < 2 || !ReadFlag("Global", "ShowLanguagePage"))
        return true;
    if (!g_translations.SetFile(g_catalogCopy))
        FailWithFixedText("Failed initialize translation object.");
    if (named)
        CaptionMessagesWithProduct();
    HeapString names[kMaxLanguages];
    ReadLanguageNames(tempFolder, names);
    const char* shown[kMaxLanguages];
    for (int i = 0; i < g_languageCount; ++i)
        shown[i] = names[i].Get();
    int onPage = chosen;
    if (!ChooseLanguageOnPage(instance, shown, g_languageCount, &onPage))
        return false;
    if (onPage != chosen)
        UseLanguage(tempFolder, onPage);
    return true;
}

void RunMessageLoop(HINSTANCE instance)
{
    HACCEL accelerators = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(IDA_MAIN));
    MSG message;
    while (GetMessageW(&message, NULL, 0, 0) > 0) {
        if (TranslateAcceleratorW(message.hwnd, accelerators, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// An unknown value is read as the default: a per-machine run, which asks for the rights it
// may need rather than failing without them.
void ReadInstallScope()
{
    HeapString scope(ReadValue("Global", "InstallScope", ""));
    if (!ParseInstallScope(scope.Get(), &g_writtenScope))
        LogRunEvent("InstallScope is neither PerMachine, PerUser nor Ask: installing per machine");
    const UserSwitches& switches = g_userSwitches;
    if (g_writtenScope != SCOPE_ASK && (switches.allUsers || switches.currentUser))
        LogRunEvent("/ALLUSERS and /CURRENTUSER ignored: the project does not let the user choose");
    g_installScope = ChooseInstallScope(g_writtenScope, switches.allUsers, switches.currentUser, g_silentRun);
}

// A 64-bit product installs on 64-bit Windows only, in the native folders and registry view; on
// 32-bit Windows it is refused before anything changes (and before any administrator prompt).
// An unknown value is read as x86, as projects were before the setting.
void ReadArchitecture()
{
    HeapString written(ReadValue("Global", "Architecture", ""));
    Architecture architecture = ARCHITECTURE_X86;
    if (!ParseArchitecture(written.Get(), &architecture))
        LogRunEvent("Architecture is neither x86 nor x64: installing a 32-bit product");
    if (architecture != ARCHITECTURE_X64)
        return;
    if (!IsWindows64Bit())
        FailWithCatalogText("NEEDS_64BIT_WINDOWS");
    LogRunEvent("A 64-bit product: native folders and the 64-bit registry view");
    SetNativeTargets(true);
}

// Returns true when the run is over: an elevated copy did it, or the user cancelled the choice
// or refused the administrator prompt of a project that does not let the user choose. A refused
// prompt after the choice page shows the page again.
bool RanElevatedCopy(HINSTANCE instance, HANDLE mutex)
{
    const bool asked = g_installScope == SCOPE_ASK;
    for (;;) {
        if (g_installScope == SCOPE_ASK) {
            InstallScope chosen = IsRunElevated() ? SCOPE_PER_MACHINE : SCOPE_PER_USER;
            if (!ChooseScopeOnPage(instance, &chosen)) {
                g_runOutcome = ERROR_INSTALL_USEREXIT;
                return true;
            }
            g_installScope = chosen;
        }
        LogRunEvent(g_installScope == SCOPE_PER_USER ? "Installation for the current user"
                                                     : "Installation for all users");
        if (!NeedsElevatedRelaunch(g_installScope, IsRunElevated()))
            break;
        // A split chain without the rights: the file the user started, the signed executable
        // part that waits for the chain, asks for them, never this copy in the temporary folder.
        if (HasStarter()) {
            AskStarterForRights(g_runLanguage);
            g_runOutcome = ERROR_SUCCESS;
            return true;
        }
        // The copy must not ask again, whatever the user chose with, nor choose another language.
        const bool passChoice = g_writtenScope == SCOPE_ASK && !g_userSwitches.allUsers;
        if (g_runLanguage[0]) {
            g_userSwitches.hasLanguage = true;
            strcpy(g_userSwitches.language, g_runLanguage);
        }
        bool refused = false;
        g_runOutcome = RunElevatedCopy(mutex, passChoice, asked ? &refused : nullptr);
        if (!refused)
            return true;
        g_installScope = SCOPE_ASK;
    }
    SetPersonalInstallation(g_writtenScope == SCOPE_ASK && g_installScope == SCOPE_PER_USER);
    SetPerUserInstallation(g_installScope == SCOPE_PER_USER);
    return false;
}

// The store that the AppId and the scope name: %UNINSTALLER% is its Uninstall.exe, and a run of
// this product that was killed (or died with the computer) left its journal there, which is
// finished first, before the record is read.
void UseInstallationStore()
{
    char store[MAX_PATH];
    char uninstaller[MAX_PATH];
    if (!StoreFolderPath(g_installScope, g_appId, store) || !JoinPath(uninstaller, store, kStoreUninstaller))
        return;
    SetUninstallerPath(uninstaller);
    TellInterruptedRun(FinishInterruptedRun(g_installScope, g_appId, store, false), "INSTALL_TITLE");
}

void PrepareAndRunWizard(HINSTANCE instance, int showCommand, const char* commandLine,
                         HANDLE mutex, const char* tempFolder)
{
    try {
        g_exeFileSystem.OpenHandle(g_programFile.Get());
    } catch (CExeFileSystem::EFSERROR error) {
        if (error != CExeFileSystem::EFS_DAMAGED)
            throw;
        ShowDamaged(NULL);
        throw QVE_REPORTED;
    }

    // What [Files] puts into %SETUPTEMP% (a prerequisite to run) lies in a folder of its own in
    // the run's private folder, and goes with it.
    if (JoinPath(g_setupTemp, tempFolder, "Files"))
        SetSetupTempDir(g_setupTemp);
    CopyToTempFile(tempFolder, "RVX", "default.rvx", g_projectCopy, kProjectMessages);
    if (g_fileParser.Load(g_projectCopy) != 1)
        FailWithFixedText("Failed to load default.rvx.");

    // The name first: the language page may show it.
    HeapString appName(ReadValue("Global", "ApplicationName", ""));
    const bool named = appName.Get() && appName.Get()[0];
    if (named)
        SetAppName(appName.Get());
    if (!SetRunLanguage(instance, tempFolder, named)) {
        g_runOutcome = ERROR_INSTALL_USEREXIT;
        return;
    }
    if (!g_translations.SetFile(g_catalogCopy))
        FailWithFixedText("Failed initialize translation object.");
    if (!named)
        FailWithCatalogText("NO_APP_NAME_DEFINED");
    CaptionMessagesWithProduct();
    ReadProductIdentity();
    ReadInstallScope();
    ReadArchitecture();
    if (RanElevatedCopy(instance, mutex))
        return;
    UseInstallationStore();
    FindInstalledProduct();
    // Before DefaultDir, which may use %APPNAME%, %SOURCEDIR% and %SOURCEDRIVE%.
    SetSourceFolder(commandLine);
    ReadTasks();

    g_allowChangeInstallDir = ReadFlag("Global", "AllowChangeInstallDir");
    g_showEulaPage = ReadFlag("Global", "ShowEULAPage");
    if (g_showEulaPage)
        LoadLicenceFile(tempFolder);
    g_useBackground = ReadFlag("Background", "UseBackground");
    if (g_useBackground) {
        g_topColor = ReadColor("TopColor", "0000FF");
        g_bottomColor = ReadColor("BottomColor", "000000");
        ExtractBackgroundBitmap(tempFolder);
        ExtractBackgroundMetafile(tempFolder);
    }

    ProposeDestination();
    if (g_userSwitches.hasDestination)
        strcpy(g_destinationDir, g_userSwitches.destination);  // kept shorter than MAX_PATH

    if (g_silentRun) {
        // The blocks decode while the digest is checked; nothing is changed before it matches.
        StartArchiveCheck();
        g_exeFileSystem.StartDecoding();
        if (!ArchiveIsSound(NULL))
            throw QVE_REPORTED;
        InstallWithoutWizard();
    } else {
        StartArchiveCheck();
        if (!RunWizard(instance, showCommand))
            throw QVE_UNREPORTED;
        RunMessageLoop(instance);
    }
    // Programs that need the complete installation (Uninstall.exe included) run once the wizard
    // has gone; nothing is rolled back after this, so a failure is only told.
    if (g_runOutcome == ERROR_SUCCESS)
        RunProgramsAfterFinish(g_launchProduct);
}

void ReleaseImages()
{
    if (g_backgroundBitmap) {
        DeleteObject(g_backgroundBitmap);
        g_backgroundBitmap = NULL;
    }
    free(g_bitmapPlacement);
    g_bitmapPlacement = nullptr;
    if (g_backgroundMetafile) {
        DeleteMetaFile(g_backgroundMetafile);
        g_backgroundMetafile = NULL;
    }
    free(g_licenceText);
    g_licenceText = nullptr;
}

void DeleteTempCopies()
{
    static char* const copies[] = {g_projectCopy, g_catalogCopy, g_bitmapCopy, g_metafileCopy, g_licenceCopy};
    for (char* copy : copies) {
        if (copy[0])
            DeleteFileU(copy);
        copy[0] = '\0';
    }
}

}  // namespace

void RunInstaller(HINSTANCE instance, int showCommand, const char* commandLine, HANDLE mutex,
                  const char* tempFolder)
{
    bool failed = true;
    try {
        PrepareAndRunWizard(instance, showCommand, commandLine, mutex, tempFolder);
        failed = false;
    } catch (...) {
        ReportCaughtFailure();
    }

    ReleaseImages();
    // The roll-back may ask about folders, in the catalogue's words: its copy goes afterwards.
    g_exeFileSystem.StopDecoding();
    if (failed) {
        g_runOutcome = ERROR_INSTALL_FAILURE;
        RollBackInstallation();
        if (g_installationBegun)
            TellInstallationUndone(NULL, false);
    }
    DeleteTempCopies();
    if (g_setupTemp[0] && !DeleteFolderTree(g_setupTemp))
        LogRunEvent("Not removed, as a program still uses it: ", g_setupTemp);

    CoUninitialize();
    // A joined split installation runs from its copy in the temporary folder, which goes now.
    if (FindSwitchArgument(commandLine, kOriginalSourceDirSwitch)) {
        g_programFile.Reset();
        RemoveSelf();
    }
}
