#include "wizard/install_sequence.h"

#include <commctrl.h>
#include <stdlib.h>
#include <string.h>

#include "actions/install_steps.h"
#include "archive/archive_format.h"
#include "archive/program_image.h"
#include "archive/exe_file_system.h"
#include "archive/signed_file.h"
#include "common/native_system.h"
#include "common/folder_security.h"
#include "common/path_helpers.h"
#include "common/path_rules.h"
#include "common/path_walk.h"
#include "common/registry_helpers.h"
#include "common/replaced_files.h"
#include "common/run_log.h"
#include "common/test_hooks.h"
#include "common/unicode_text.h"
#include "common/wide_calls.h"
#include "common/win_owners.h"
#include "project/placeholders.h"
#include "resources/resource.h"
#include "startup/archive_check.h"
#include "startup/error_reporting.h"
#include "startup/globals.h"
#include "startup/installer_run.h"
#include "startup/product_identity.h"
#include "startup/task_choice.h"
#include "startup/unattended.h"
#include "translations/translations.h"
#include "uninstall/log_merge.h"
#include "uninstall/run_journal.h"
#include "uninstall/uninstall_engine.h"
#include "uninstall/uninstall_logger.h"
#include "wizard/destination_check.h"
#include "wizard/disk_space.h"
#include "wizard/wizard_controls.h"
#include "wizard/wizard_dialog.h"

HANDLE g_installThread;
volatile LONG g_cancelInstall;
HWND g_wizardWindow;
bool g_installationBegun;
DWORD g_totalBytes;
unsigned long long g_installedBytes;
bool g_launchProduct;

namespace {

// File copying fills the bar up to here; the later steps move it on in fixed steps to 100.
const unsigned long long kCopyingShare = 82;

// An earlier Uninstall.log longer than this is not one this program wrote.
const DWORD kLongestEarlierLog = 64 * 1024 * 1024;

// The earlier installation's log as EarlierLog read it, once.
CheckedFile s_earlierLog;
CheckedFile::Outcome s_earlierLogOutcome = CheckedFile::MISSING;
bool s_earlierLogRead;

// The controls of the Installing page, created by StartInstallation.
struct ProgressControls {
    HWND bar;
    HWND status;
    HWND group;
    HWND fileName;
    HWND launch;  // the Finish page's Launch box, when a [Execute] line asks for it
};
ProgressControls s_controls;

// Set, except while the Cancel question is open. The thread waits for it before each report,
// so it is held only where it holds no lock (the heap's, above all) that the question or the
// dialog might need; suspended anywhere else it could deadlock them.
HANDLE s_reportsAllowed;

LRESULT Report(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!g_wizardWindow)
        return 0;  // a silent installation: nobody to tell
    WaitForSingleObject(s_reportsAllowed, INFINITE);
    return SendMessageA(g_wizardWindow, message, wParam, lParam);
}

// In 64 bits: a 32-bit product overflows above 50 MB, and the same entry installed under
// several destinations may count more than the archive holds, hence the cap.
WPARAM CopyingPosition(unsigned int bytesRead)
{
    if (g_totalBytes == 0)
        return 0;
    unsigned long long position = (g_installedBytes + bytesRead) * kCopyingShare / g_totalBytes;
    return static_cast<WPARAM>(position < kCopyingShare ? position : kCopyingShare);
}

int WriteDwordValues()
{
    return WriteRegistryValues(0);
}

int WriteStringValues()
{
    return WriteRegistryValues(1);
}

const char* EarlierLog(DWORD* size);

// An upgrade takes away what it no longer installs once everything else is in place, before
// the programs to run see the folder.
int RemoveWhatIsNoLongerInstalled()
{
    DWORD size = 0;
    const char* earlier = EarlierLog(&size);
    return !earlier || RemoveWhatTheUpgradeDrops(earlier, size);
}

// The steps after file copying, the bar's position once each is done (0: none), and the
// section each runs, for the run's log.
const struct {
    int (*run)();
    WPARAM position;
    const char* section;
} kLaterSteps[] = {
    {CreateShortcuts, 85, "[Shortcuts]"},
    {WriteIniEntries, 88, "[INIFiles]"},
    {RecordRegistryUninstallKeys, 0, "[SysRegUninstall]"},
    {WriteDwordValues, 91, "[SysRegInt]"},
    {WriteStringValues, 94, "[SysRegString]"},
    {AddEnvironmentEntries, 0, "[Environment]"},
    {RegisterDllFiles, 97, "[RegisterDlls]"},
    {RemoveWhatIsNoLongerInstalled, 0, "taking away what the earlier installation had and this one has not"},
    {RunPrograms, 100, "[Execute]"},
};

// 1 when every step succeeded; 0 after the failing step has told the user (or the user
// cancelled the copying).
int RunSteps()
{
    LogRunEvent("Step: [Files]");
    if (!InstallFiles())
        return 0;
    FlushJournal();
    // The later steps cannot stop part-way, so Cancel is offered only while files are copied.
    Report(WM_INSTALL_FILES_COPIED, 0, 0);
    for (const auto& step : kLaterSteps) {
        LogRunEvent("Step: ", step.section);
        if (!step.run())
            return 0;
        FlushJournal();
        if (step.position)
            Report(WM_INSTALL_PROGRESS, step.position, 0);
        // A Cancel pressed just before the button went grey: the user has confirmed quitting,
        // so no further step runs (the program ends with the roll-back either way).
        if (g_cancelInstall)
            return 0;
    }
    return 1;
}

// A level of the store that is a link or one users could change, named (its access list is never
// replaced, so the installation cannot go on).
void ShowRefusedStoreLevel(const char* level)
{
    LogRunEvent("The installation's store is refused at ", level);
    ShowFormattedCatalogError(IsLink(level) ? "DESTINATION_IS_A_LINK" : "DESTINATION_NOT_PROTECTED", &level, 1);
}

// An exception out of a step (a corrupt entry, ...) ends the installation like a failed step,
// after its message; none may leave the thread.
int RunStepsReportingExceptions(HWND dialog)
{
    g_wizardWindow = dialog;
    g_totalBytes = g_exeFileSystem.GetTotalStoredSize();
    g_installedBytes = 0;
    // The run's records go to the journal in the store, so that a run that dies half-way is
    // finished by the next.
    char refusedLevel[MAX_PATH];
    if (!StartInstallationJournal(g_installScope, g_appId, refusedLevel)) {
        if (refusedLevel[0])
            ShowRefusedStoreLevel(refusedLevel);
        else
            ShowCatalogError(NULL, "FAILED_TO_CREATE_UNINSTALL_EXE", MB_OK);
        return 0;
    }
    LogRunEvent("Installing into ", g_destinationDir);
    // The solid blocks decode on every processor while the steps write the files; whatever
    // the outcome, the decoders stop with the steps, before any roll-back.
    g_exeFileSystem.StartDecoding();
    struct DecodingEnds {
        ~DecodingEnds() { g_exeFileSystem.StopDecoding(); }
    } decodingEnds;
    try {
        return RunSteps();
    } catch (CExeFileSystem::EFSERROR error) {
        if (error == CExeFileSystem::EFS_CRC_MISMATCH)
            ShowCatalogError(NULL, "INSTALLATION_FILE_IS_CORRUPT", MB_ICONERROR);
        else
            ShowUnspecifiedError();
    } catch (...) {
        ShowUnspecifiedError();
    }
    return 0;
}

// A finishing file's path refused by the walk, told with the part that caused it.
[[noreturn]] void RefuseFinishingPath(const char* key, const char* part)
{
    LogRunEvent("Not written, as its path is refused at ", part);
    ShowFormattedCatalogError(key, &part, 1);
    throw QVE_REPORTED;
}

// A file the finishing steps write into the installation folder. An earlier installation's
// file of that name is moved aside first, and unless every finishing file was written the new
// one is deleted and the earlier one put back, so that a failed finish leaves the folder as the
// roll-back expects and the earlier installation as it was.
class FinishingFile {
public:
    explicit FinishingFile(const char* path) : m_path(path), m_written(false), m_attributes(0) { m_kept[0] = '\0'; }
    ~FinishingFile()
    {
        if (m_written)
            DeleteFileU(m_path);
        if (m_kept[0] && MoveFileExU(m_kept, m_path, MOVEFILE_REPLACE_EXISTING))
            SetFileAttributesU(m_path, m_attributes);
    }
    FinishingFile(const FinishingFile&) = delete;
    FinishingFile& operator=(const FinishingFile&) = delete;

    // Null when the path could not be made.
    const char* Path() const { return m_path; }
    // Moves the earlier file aside; false (with the system's error) when it is in use or may
    // not be replaced. When it or a folder on its way is a link, or a folder on its way could be
    // replaced by users without administrator rights, the message names that part and
    // QVE_REPORTED is thrown.
    bool Prepare()
    {
        if (!m_path)
            return false;
        char part[MAX_PATH];
        switch (WalkForWriting(m_path, true, part)) {
        case WALK_CLEAR:
            break;
        case WALK_LINK:
            RefuseFinishingPath("DESTINATION_IS_A_LINK", part);
        case WALK_UNTRUSTED:
            RefuseFinishingPath("DESTINATION_NOT_PROTECTED", part);
        default:
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        m_attributes = GetFileAttributesU(m_path);
        // In the journal, so that a finish that dies puts the earlier file back too.
        if (!MoveAsideForReplacing(m_path, m_kept, &g_uninstallLogger))
            return false;
        if (!m_kept[0])
            g_uninstallLogger.LogFileCreated(m_path);
        return true;
    }
    void Written() { m_written = true; }
    // The finish is complete: the new file stays and the earlier one is let go.
    void Keep()
    {
        m_written = false;
        if (m_kept[0])
            DeleteFileU(m_kept);
        m_kept[0] = '\0';
    }

private:
    const char* m_path;
    bool m_written;
    DWORD m_attributes;
    char m_kept[MAX_PATH];
};

// The installation's store while the finish writes into it: removed again, when it is then
// empty, unless the finish completes.
class FinishingStore {
public:
    explicit FinishingStore(const char* path) : m_path(path) {}
    ~FinishingStore()
    {
        if (m_path)
            RemoveDirectoryU(m_path);
    }
    FinishingStore(const FinishingStore&) = delete;
    FinishingStore& operator=(const FinishingStore&) = delete;

    void Keep() { m_path = nullptr; }

private:
    const char* m_path;
};

// The program image (this file without its archive, nor its signature) followed by the
// uninstaller mark.
bool WriteUninstaller(FinishingFile& uninstaller)
{
    if (!uninstaller.Prepare())
        return false;
    FileHandle output(CreateFileU(uninstaller.Path(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!output.IsOpen())
        return false;
    uninstaller.Written();
    DWORD size = g_exeFileSystem.GetProgramSize();
    HeapBuffer image(static_cast<unsigned char*>(malloc(size)));
    DWORD done = 0;
    if (!image.Get() || !ReadAt(g_programFile.Get(), 0, image.Get(), size))
        return false;
    // A signed installer's certificate table stays behind, so its copy must not name one.
    archive::ClearSecurityDirectory(image.Get(), size < archive::kImageHeadSize ? size : archive::kImageHeadSize);
    if (!WriteFile(output.Get(), image.Get(), size, &done, nullptr) || done != size)
        return false;
    return WriteFile(output.Get(), archive::kUninstallerMark, archive::kMarkSize, &done, nullptr) &&
           done == archive::kMarkSize;
}

// The uninstaller reads its texts from this copy, the run language's catalogue; throws
// QVE_REPORTED after the message.
void CopyCatalogue(FinishingFile& catalogue)
{
    ExtractionOutcome outcome =
        catalogue.Prepare() ? ExtractClassified(g_catalogueEntry, catalogue.Path()) : EXTRACTION_NOT_COPIED;
    switch (outcome) {
    case EXTRACTION_DONE: {
        catalogue.Written();
        // Not checked: without it the uninstaller's windows show the catalogue's own title.
        HeapString name(ExpandPlaceholders("%APPNAME%"));
        WritePrivateProfileStringU(kProductSection, kProductNameKey, name.Get(), catalogue.Path());
        return;
    }
    case EXTRACTION_DISK_FULL:
        ShowCatalogError(NULL, "DISK_IS_FULL", MB_OK);
        break;
    case EXTRACTION_NOT_COPIED:
        ShowFixedError(NULL, "Failed to copy Translations.ini to the installation directory.", MB_OK);
        break;
    case EXTRACTION_CORRUPT:
        ShowCatalogError(NULL, "INSTALLATION_FILE_IS_CORRUPT", MB_OK);
        break;
    case EXTRACTION_FAILED:
        ShowCatalogError(NULL, "UNSPECIFIED_ERROR_OCCURED", MB_OK);
        break;
    }
    throw QVE_REPORTED;
}

// The earlier installation's Uninstall.log (in its store, or in the folder of an installation
// made before stores), read once, the first time it is needed, and used from that read by the
// upgrade's clean-up and the finish alike: an empty text when there is none, or when it is not
// the log that Setup recorded (what is carried forward is trusted from then on). Null when it
// cannot be read.
const char* EarlierLog(DWORD* size)
{
    if (!s_earlierLogRead && g_installed.logPath[0]) {
        s_earlierLogOutcome = s_earlierLog.Read(g_installed.logPath, g_installed.logDigest);
        // In UTF-8, as this run's records are, whichever version wrote it.
        if (s_earlierLogOutcome == CheckedFile::MATCHES && !s_earlierLog.AsLogText())
            s_earlierLogOutcome = CheckedFile::UNREADABLE;
        if (s_earlierLogOutcome == CheckedFile::DIFFERS)
            LogRunEvent("Not carried forward, as Setup did not record it: ", g_installed.logPath);
    }
    s_earlierLogRead = true;
    *size = 0;
    if (s_earlierLogOutcome == CheckedFile::UNREADABLE ||
        (s_earlierLogOutcome == CheckedFile::MATCHES && s_earlierLog.Size() > kLongestEarlierLog))
        return nullptr;
    if (s_earlierLogOutcome != CheckedFile::MATCHES)
        return "";
    *size = s_earlierLog.Size();
    return s_earlierLog.Text();
}

// Uninstall.log's text: the earlier installation's records that still apply, carried forward,
// and this run's (log_merge.h); a heap string the caller frees, null when it cannot be made.
char* MergedUninstallLog(size_t* size)
{
    DWORD earlierSize = 0;
    unsigned long runSize = 0;
    const char* earlier = EarlierLog(&earlierSize);
    HeapString run(g_uninstallLogger.ReadText(&runSize));
    if (!earlier || !run.Get())
        return nullptr;
    size_t recordsSize = runSize;
    const char* records = JournalRecords(run.Get(), &recordsSize);
    return MergeUninstallLogs(earlier, earlierSize, records, recordsSize, size);
}

// Writes Uninstall.log. Without it the installation could never be uninstalled, so a failure
// fails the finish; throws QVE_REPORTED after the message.
void WriteUninstallLog(HWND dialog, FinishingFile& log, const char* merged, size_t size)
{
    DWORD error = ERROR_NOT_ENOUGH_MEMORY;
    if (merged && log.Prepare()) {
        FileHandle output(CreateFileU(log.Path(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (output.IsOpen()) {
            log.Written();
            DWORD mark = 0;
            DWORD written = 0;
            if (WriteFile(output.Get(), kUtf8Bom, kUtf8BomLength, &mark, nullptr) && mark == kUtf8BomLength &&
                WriteFile(output.Get(), merged, static_cast<DWORD>(size), &written, nullptr) && written == size)
                return;
            if (written != size && GetLastError() == NO_ERROR)
                SetLastError(ERROR_DISK_FULL);
        }
    }
    if (merged)
        error = GetLastError();
    if (error == ERROR_DISK_FULL)
        ShowCatalogError(NULL, "DISK_IS_FULL", MB_OK);
    else
        ShowCatalogError(dialog, "FAILED_TO_CREATE_UNINSTALL_EXE", MB_OK);
    throw QVE_REPORTED;
}

// The files this run replaced or took away were kept for a roll-back; a finished installation
// lets them go, and with them the folders an upgrade took away.
void DiscardRunsKeptCopies()
{
    unsigned long size = 0;
    HeapString run(g_uninstallLogger.ReadText(&size));
    if (run.Get())
        DiscardKeptCopies(run.Get(), size);
}

// The record as this run leaves it, its digests taken over the store's files exactly as the
// uninstaller will find them; the journal has it, and the one it replaces, first. False when a
// file cannot be read or the record not written.
bool RecordInstallation(const char* store, const char* uninstaller, const char* catalogue, const char* log)
{
    // Not on the stack, where the finish keeps its files' paths.
    static InstallationRecord record;
    memset(&record, 0, sizeof record);
    strcpy(record.folder, g_destinationDir);
    record.scope = g_installScope;
    strcpy(record.version, g_appVersion);
    strcpy(record.architecture, NativeTargets() ? "x64" : "x86");
    strcpy(record.store, store);
    strcpy(record.language, g_runLanguage);
    RecordedTaskText(record.tasks, sizeof record.tasks);
    if (!DigestOfFile(uninstaller, record.uninstallerDigest) || !DigestOfFile(catalogue, record.catalogueDigest) ||
        !DigestOfFile(log, record.logDigest))
        return false;
    LogRunEvent("Recording the installation of ", g_appId);
    JournalRecordChange(g_installed.record.store[0] ? &g_installed.record : nullptr, record);
    TestKillPoint("finish-record");
    return WriteInstallationRecord(g_appId, record);
}

// The record as it was before this run: the earlier one back, or none.
void RestoreEarlierRecord()
{
    if (g_installed.record.store[0])
        WriteInstallationRecord(g_appId, g_installed.record);
    else
        DeleteInstallationRecord(g_installScope, g_appId);
}

// An installation made before stores kept its uninstall data in its folder, under digests named
// by their paths: the record and the store have taken over.
void RetireEarlierUninstallData()
{
    if (!g_installed.adopted)
        return;
    char catalogue[MAX_PATH];
    if (!GetFolderOfPath(g_installed.logPath, catalogue) || !JoinPath(catalogue, catalogue, kStoreCatalogue))
        return;
    RegKey key(OpenKeyPath(g_installScope == SCOPE_PER_USER ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE,
                           "SOFTWARE/Quarrix Setup/Uninstall Data", KEY_SET_VALUE));
    const char* const paths[] = {g_installed.logPath, catalogue};
    for (const char* path : paths) {
        DeleteFileU(path);
        if (key.IsOpen())
            RegDeleteValueU(key.Get(), path);
    }
}

// Uninstall.exe, Translations.ini and Uninstall.log into the installation's store, a copy of
// Uninstall.exe that hands over to the store's into the installation folder, and the record,
// which completes the installation; throws QVE_REPORTED after the message when one fails.
// owner: the wizard, or null.
void WriteFinishingFiles(HWND owner)
{
    // Off the stack, which holds the finishing files' kept copies' paths.
    static char store[MAX_PATH];
    static char uninstallerPath[MAX_PATH];
    static char cataloguePath[MAX_PATH];
    static char logPath[MAX_PATH];
    static char refusedLevel[MAX_PATH];
    if (!StoreFolderPath(g_installScope, g_appId, store) || !JoinPath(uninstallerPath, store, kStoreUninstaller) ||
        !JoinPath(cataloguePath, store, kStoreCatalogue) || !JoinPath(logPath, store, kStoreLog) ||
        !CreateStoreFolder(g_installScope, store, refusedLevel)) {
        LogRunEvent("The installation's store cannot be made: ", store);
        if (refusedLevel[0]) {
            ShowRefusedStoreLevel(refusedLevel);
            throw QVE_REPORTED;
        }
        ShowCatalogError(owner, "FAILED_TO_CREATE_UNINSTALL_EXE", MB_OK);
        throw QVE_REPORTED;
    }
    // Made before anything of the finish is recorded: the records of the finishing files go
    // into the journal, not into the log.
    size_t mergedSize = 0;
    HeapString merged(MergedUninstallLog(&mergedSize));
    // Declared before the files, so that it goes after them: a failed finish leaves no empty
    // store behind.
    FinishingStore storeFolder(store);
    // Each path outlives its file's owner, which may delete the file on the way out.
    HeapString handOverPath(ExpandPlaceholders("%MAINDIR%Uninstall.exe"));
    FinishingFile handOver(handOverPath.Get());
    FinishingFile uninstaller(uninstallerPath);
    FinishingFile catalogue(cataloguePath);
    FinishingFile log(logPath);

    LogRunEvent("Writing the uninstaller, its catalogue and its log into ", store);
    if (!WriteUninstaller(uninstaller) || !WriteUninstaller(handOver)) {
        ShowCatalogError(owner, "FAILED_TO_CREATE_UNINSTALL_EXE", MB_OK);
        throw QVE_REPORTED;
    }
    CopyCatalogue(catalogue);
    WriteUninstallLog(owner, log, merged.Get(), mergedSize);
    TestKillPoint("finish-files");
    // Last: over the files exactly as the uninstaller will find them.
    if (!RecordInstallation(store, uninstallerPath, cataloguePath, logPath)) {
        RestoreEarlierRecord();
        ShowCatalogError(owner, "FAILED_TO_CREATE_UNINSTALL_EXE", MB_OK);
        throw QVE_REPORTED;
    }

    // From here the installation is complete: nothing is left to roll back to.
    JournalInstallationComplete();
    TestKillPoint("finish-complete");
    storeFolder.Keep();
    handOver.Keep();
    uninstaller.Keep();
    catalogue.Keep();
    log.Keep();
    DiscardRunsKeptCopies();
    RetireEarlierUninstallData();
    EndJournal();
    g_runOutcome = ERROR_SUCCESS;
}

// Checked at first: the product starts after Finish unless the user unchecks it. It sits under
// the page text.
void CreateLaunchBox(HWND dialog)
{
    // Two lines tall: a long product name wraps rather than being cut.
    s_controls.launch = CreateWizardControl(dialog, 0, "BUTTON", nullptr,
                                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | BS_MULTILINE | BS_TOP,
                                            DialogUnits{105, 138, 203, 22});
    SetExpandedCatalogText(s_controls.launch, "LAUNCH_PRODUCT");
    SendMessageA(s_controls.launch, BM_SETCHECK, BST_CHECKED, 0);
}

}  // namespace

void StartInstallation(HWND dialog)
{
    // In dialog units, under the page text; the file line sits in the frame the destination
    // field had.
    static const struct {
        HWND ProgressControls::*control;
        DWORD exStyle;
        const char* className;
        DWORD style;
        DialogUnits place;
        const char* textKey;
    } kControls[] = {
        {&ProgressControls::bar, WS_EX_STATICEDGE, PROGRESS_CLASSA, 0, {105, 92, 203, 12}, "PROGRESS"},
        {&ProgressControls::status, 0, "STATIC", SS_NOPREFIX, {105, 80, 203, 10}, "INSTALL_PROGRESS"},
        {&ProgressControls::group, 0, "BUTTON", BS_GROUPBOX, {104, 135, 204, 29}, "COPYING_FILE"},
        {&ProgressControls::fileName, 0, "STATIC", SS_NOPREFIX | SS_PATHELLIPSIS, {110, 147, 194, 10}, "COPYING_FILES"},
    };
    for (const auto& made : kControls)
        s_controls.*made.control = CreateWizardControl(dialog, made.exStyle, made.className, made.textKey,
                                                       WS_CHILD | WS_VISIBLE | made.style, made.place);
    SendMessageA(s_controls.bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));

    g_cancelInstall = 0;
    // Next on the Ready page waits for the check of the archive begun at start.
    if (!ArchiveIsSound(dialog)) {
        OnInstallDone(dialog, 1);
        return;
    }
    g_installationBegun = true;
    // Lives as long as the process: the thread may still be leaving its last report when the
    // run ends.
    if (!s_reportsAllowed)
        s_reportsAllowed = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    DWORD threadId;
    g_installThread = CreateThread(nullptr, 0, InstallThreadProc, dialog, 0, &threadId);
    if (!g_installThread) {
        ShowUnspecifiedError();
        OnInstallDone(dialog, 1);
        return;
    }
    SetThreadPriority(g_installThread, THREAD_PRIORITY_BELOW_NORMAL);
}

DWORD WINAPI InstallThreadProc(LPVOID dialogParameter)
{
    HWND dialog = static_cast<HWND>(dialogParameter);
    HRESULT com = CoInitialize(nullptr);  // shortcuts are made through COM
    int installed = RunStepsReportingExceptions(dialog);
    // Cancel stays grey on the Finish page: nothing there may undo a finished installation.
    Report(WM_INSTALL_DONE, installed ? 0 : 1, 0);
    if (SUCCEEDED(com))
        CoUninitialize();
    return 0;
}

int InstallProgressCallback(unsigned int bytesRead, unsigned int, const char* destination)
{
    Report(WM_INSTALL_PROGRESS, CopyingPosition(bytesRead), reinterpret_cast<LPARAM>(destination));
    return g_cancelInstall ? 0 : 1;
}

INT_PTR OnInstallProgress(HWND, WPARAM position, LPARAM fileName)
{
    if (s_controls.bar)
        SendMessageA(s_controls.bar, PBM_SETPOS, position, 0);
    if (s_controls.fileName) {
        if (fileName) {
            SetWindowTextU(s_controls.fileName, reinterpret_cast<const char*>(fileName));
        } else {
            ShowWindow(s_controls.group, SW_HIDE);
            SetCatalogText(s_controls.fileName, "FINALIZING");
        }
    }
    return TRUE;
}

INT_PTR OnInstallDone(HWND dialog, WPARAM failed)
{
    // The thread is still inside its report of this very message: waiting for it here would
    // never end.
    if (g_installThread) {
        CloseHandle(g_installThread);
        g_installThread = nullptr;
    }
    if (failed || g_cancelInstall) {
        if (g_cancelInstall)
            g_runOutcome = ERROR_INSTALL_USEREXIT;
        RollBackInstallation();
        if (g_installationBegun)
            TellInstallationUndone(dialog, g_cancelInstall != 0);
        EndDialog(dialog, failed);
        PostQuitMessage(0);
        return TRUE;
    }
    const HWND progress[] = {s_controls.status, s_controls.bar, s_controls.group, s_controls.fileName};
    for (HWND control : progress)
        ShowWindow(control, SW_HIDE);
    ShowFinishPage(dialog);
    if (HasLaunchLine())
        CreateLaunchBox(dialog);
    return TRUE;
}

INT_PTR OnFilesCopied(HWND dialog)
{
    HWND cancel = GetDlgItem(dialog, IDC_CANCEL);
    // Nothing else can take the focus now: the dialog keeps it, so the keyboard still works.
    if (GetFocus() == cancel)
        SetFocus(dialog);
    EnableWindow(cancel, FALSE);
    return TRUE;
}

void AskToCancelInstallation(HWND dialog)
{
    ResetEvent(s_reportsAllowed);
    if (g_translations.ShowMessage(dialog, "DO_YOU_REALY_WANT_TO_QUIT", "INSTALL_TITLE",
                                   MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES)
        g_cancelInstall = 1;
    SetEvent(s_reportsAllowed);
}

void FinishInstallation(HWND dialog, bool launch)
{
    g_launchProduct = launch && s_controls.launch && SendMessageA(s_controls.launch, BM_GETCHECK, 0, 0) == BST_CHECKED;
    EndDialog(dialog, IDC_NEXT);
    WriteFinishingFiles(dialog);
    PostQuitMessage(0);
}

void TellInstallationUndone(HWND owner, bool cancelled)
{
    HeapString text(ExpandedCatalogText(cancelled ? "INSTALLATION_CANCELLED" : "INSTALLATION_FAILED"));
    HeapString caption(g_translations.GetString("INSTALL_TITLE"));
    RunMessageBox(owner, text.Get(), caption.Get(), cancelled ? MB_ICONINFORMATION : MB_ICONERROR);
}

void InstallWithoutWizard()
{
    // What the destination page would have checked, and more: no page shows a relative path
    // up, so it would depend on the folder the tool happened to start in. A drive that is missing
    // or not ready is told as such; the folders on the way are looked at before any is created for
    // the trial.
    if (NormalizeDestination(g_destinationDir) &&
        (!CheckDestinationDrive(NULL, g_destinationDir) || !CheckDestinationFolders(NULL, g_destinationDir)))
        throw QVE_REPORTED;
    if (!IsUsableDestination(g_destinationDir)) {
        g_translations.ShowMessage(NULL, "PLEASE_ENTER_PATH_TO_INSTALL_DIR", "INSTALL_TITLE",
                                   MB_ICONINFORMATION);
        throw QVE_REPORTED;
    }
    if (!AcceptsInstalledFolder(NULL, g_destinationDir))
        throw QVE_REPORTED;
    if (!CheckDestinationSpace(NULL, g_destinationDir))
        throw QVE_REPORTED;
    SetMainDir(g_destinationDir);
    g_installationBegun = true;
    if (!RunStepsReportingExceptions(NULL))
        throw QVE_REPORTED;
    WriteFinishingFiles(NULL);
}
