#include "wizard/wizard_dialog.h"

#include <commctrl.h>
#include <shlobj.h>
#include <stdlib.h>
#include <string.h>

#include "common/path_helpers.h"
#include "common/run_log.h"
#include "common/path_rules.h"
#include "common/system_library.h"
#include "common/wide_calls.h"
#include "common/win_owners.h"
#include "project/placeholders.h"
#include "resources/resource.h"
#include "startup/error_reporting.h"
#include "startup/globals.h"
#include "startup/installer_run.h"
#include "startup/product_identity.h"
#include "startup/task_choice.h"
#include "startup/unattended.h"
#include "translations/safe_format.h"
#include "translations/translations.h"
#include "uninstall/run_journal.h"
#include "uninstall/uninstall_logger.h"
#include "wizard/destination_check.h"
#include "wizard/destination_path.h"
#include "wizard/disk_space.h"
#include "wizard/install_sequence.h"
#include "wizard/picture_dpi.h"
#include "wizard/wizard_controls.h"

namespace {

enum WizardPage {
    PAGE_WELCOME,
    PAGE_LICENCE,
    PAGE_DESTINATION,
    PAGE_TASKS,
    PAGE_READY,
    PAGE_INSTALLING,
};

// Where the page text goes on a page, in dialog units: the full height, or above what the page
// shows below it (the licence box, the space line, the progress controls).
const DialogUnits kTallText = {105, 11, 203, 120};

struct PageLayout {
    const char* titleKey;     // shown as it stands
    bool showBack;
    bool showDestination;     // the field, Browse, their frame and the space line
    const char* nextKey;      // expanded
    const char* textKey;      // expanded
    DialogUnits text;
};

const PageLayout kPages[] = {
    {"WELCOME", false, false, "NEXT", "WELCOME_PAGE_TEXT", kTallText},
    {"EULA", true, false, "ACCEPT", "EULA_PAGE_TEXT", {105, 11, 203, 36}},
    {"CHOOSE_DESITNATION_LOCATION", true, true, "NEXT", "CHOOSEDESTINATION_PAGE_TEXT", {105, 11, 203, 98}},
    {"SELECT_TASKS", true, false, "NEXT", "TASKS_PAGE_TEXT", {105, 11, 203, 36}},
    {"START_INSTALLATION", true, false, "INSTALL", "STARTINSTALLATION_PAGE_TEXT", kTallText},
    {"INSTALLING", true, false, "NEXT", "INSTALLING_PAGE_TEXT", {105, 11, 203, 64}},
};
const PageLayout kFinishPage = {"FINISHED", true, false, "FINISH", "PROGRAM_WAS_SUCCESSFULLY_INSTALLED", kTallText};

// The licence box, below the licence page's text and reaching down to the picture's foot.
const DialogUnits kLicenceBox = {105, 50, 203, 120};
// Where the tasks page's check boxes begin, one under the other; each is 10 units tall a line.
const DialogUnits kTaskBoxes = {105, 50, 203, 10};
// The room the box itself takes before a check box's text, with its gap.
const int kCheckRoom = 12;

int g_currentPage;
HWND g_licenceBox;
// The tasks page's check boxes, one per task, while the page shows; null otherwise.
HWND* g_taskBoxes;
WNDPROC g_editProc;
// The picture scaled to the system DPI, deleted once the dialog is gone; null at 96 DPI.
HBITMAP g_scaledPicture;
// What the installation needs on the destination's drive, measured once.
unsigned long long g_requiredSpace;

// A failure of the finishing steps, held until DialogBoxParamW has returned: unwinding through
// the system's frames between this procedure and that call would end the process.
bool g_failed;
QVE_EXCEPTION g_failure;

void ShowControl(HWND dialog, int id, bool shown)
{
    ShowWindow(GetDlgItem(dialog, id), shown ? SW_SHOW : SW_HIDE);
}

void DestroyLicenceBox()
{
    if (!g_licenceBox)
        return;
    ShowWindow(g_licenceBox, SW_HIDE);
    DestroyWindow(g_licenceBox);
    g_licenceBox = NULL;
}

// A multi-line edit asks the dialog for every key, so Tab, Enter and Esc would die in the
// read-only licence box; it keeps only the arrows and the page keys that scroll it.
LRESULT CALLBACK LicenceBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = CallWindowProcW(g_editProc, box, message, wParam, lParam);
    if (message == WM_GETDLGCODE)
        result &= ~(DLGC_WANTALLKEYS | DLGC_WANTTAB);
    return result;
}

// A read-only box under the page text, in the tab order after it.
void CreateLicenceBox(HWND dialog)
{
    DestroyLicenceBox();
    g_licenceBox = CreateWizardControl(
        dialog, WS_EX_STATICEDGE, "EDIT", nullptr,
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_READONLY | ES_AUTOVSCROLL | ES_MULTILINE,
        kLicenceBox);
    SetWindowPos(g_licenceBox, GetDlgItem(dialog, IDC_PAGE_TEXT), 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    g_editProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(g_licenceBox, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LicenceBoxProc)));
    if (!g_licenceText) {
        SetExpandedCatalogText(g_licenceBox, "EULA_BOX_TEXT");
        return;
    }
    // A licence file may be longer than the 32K characters an edit control takes by default.
    SendMessageA(g_licenceBox, EM_LIMITTEXT, 0, 0);
    SetWindowTextU(g_licenceBox, g_licenceText);
}

// The number of lines text takes in the dialog's font, wrapped at width pixels.
int WrappedLines(HWND dialog, const char* text, int width)
{
    HDC dc = GetDC(dialog);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(dialog, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics;
    GetTextMetricsW(dc, &metrics);
    RECT rect = {0, 0, width, 0};
    const WideText wide(text);
    DrawTextW(dc, wide.Get() ? wide.Get() : L"", -1, &rect, DT_CALCRECT | DT_WORDBREAK);
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
    const int line = metrics.tmHeight > 0 ? metrics.tmHeight : 1;
    return rect.bottom > line ? (rect.bottom + line - 1) / line : 1;
}

// A check box for each task, checked as the choice stands, under the page text in the tab
// order; a text too long for one line wraps onto as many as it needs.
void CreateTaskBoxes(HWND dialog)
{
    const int count = TaskCount();
    g_taskBoxes = static_cast<HWND*>(calloc(static_cast<size_t>(count), sizeof *g_taskBoxes));
    if (!g_taskBoxes)
        throw QVE_UNREPORTED;
    RECT textRoom = {0, 0, kTaskBoxes.width - kCheckRoom, 0};
    MapDialogRect(dialog, &textRoom);
    DialogUnits place = kTaskBoxes;
    HWND previous = GetDlgItem(dialog, IDC_PAGE_TEXT);
    for (int i = 0; i < count; ++i) {
        HeapString text(ExpandedCatalogText(TaskTextKey(i)));
        place.height = kTaskBoxes.height * WrappedLines(dialog, text.Get() ? text.Get() : "", textRoom.right);
        HWND box = CreateWizardControl(dialog, 0, "BUTTON", nullptr,
                                       WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | BS_MULTILINE | BS_TOP,
                                       place);
        SetWindowTextU(box, text.Get());
        SendMessageA(box, BM_SETCHECK, TaskChosen(i) ? BST_CHECKED : BST_UNCHECKED, 0);
        SetWindowPos(box, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        g_taskBoxes[i] = previous = box;
        place.y += place.height + 2;
    }
}

// Leaving the tasks page: the boxes' choice is applied to the project, and the space the
// installation needs measured again.
void LeaveTaskBoxes()
{
    if (!g_taskBoxes)
        return;
    for (int i = 0; i < TaskCount(); ++i) {
        ChooseTask(i, SendMessageA(g_taskBoxes[i], BM_GETCHECK, 0, 0) == BST_CHECKED);
        ShowWindow(g_taskBoxes[i], SW_HIDE);
        DestroyWindow(g_taskBoxes[i]);
    }
    free(g_taskBoxes);
    g_taskBoxes = nullptr;
    ApplyChosenTasks();
    g_requiredSpace = RequiredSpace();
}

// Fills one space label: its key takes the size.
void ShowSpace(HWND dialog, int id, const char* key, unsigned long long bytes)
{
    char size[16];
    FormatDiskSize(bytes, size, sizeof size);
    const char* args[] = {size};
    HeapString format(g_translations.GetString(key));
    char text[200];
    FormatCatalogText(text, sizeof text, format.Get(), args, 1);
    SetDlgItemTextU(dialog, id, text);
}

// The space line of the destination page, for the folder in the field.
void UpdateSpace(HWND dialog)
{
    char folder[MAX_PATH];
    GetDlgItemTextU(dialog, IDC_DEST_EDIT, folder, MAX_PATH);
    ShowSpace(dialog, IDC_SPACE_REQUIRED, "SPACE_REQUIRED", g_requiredSpace);
    unsigned long long available;
    const bool driveMissing = DriveOfFolder(folder) != DRIVE_AVAILABLE;
    const bool known = !driveMissing && FreeSpaceOfFolder(folder, &available);
    ShowControl(dialog, IDC_SPACE_AVAILABLE, (known || driveMissing) && kPages[g_currentPage].showDestination);
    if (driveMissing)
        SetCatalogText(GetDlgItem(dialog, IDC_SPACE_AVAILABLE), "SPACE_DRIVE_NOT_AVAILABLE");
    else if (known)
        ShowSpace(dialog, IDC_SPACE_AVAILABLE, "SPACE_AVAILABLE", available);
}

// The page text, with the destination under it on the Ready page.
void ShowPageText(HWND dialog, const PageLayout& page)
{
    HWND text = GetDlgItem(dialog, IDC_PAGE_TEXT);
    PlaceControl(dialog, text, page.text);
    HeapString shown(ExpandedCatalogText(page.textKey));
    // The destination page says what is installed already; the Ready page names the folder.
    const bool destinationPage = &page == &kPages[PAGE_DESTINATION];
    if ((destinationPage || &page == &kPages[PAGE_READY]) && shown.Get()) {
        HeapString destination(destinationPage ? InstalledProductNote() : ExpandedCatalogText("READY_DESTINATION"));
        const size_t length = strlen(shown.Get());
        char* both = destination.Get() ? static_cast<char*>(realloc(shown.Get(), length + strlen(destination.Get()) + 3))
                                       : nullptr;
        if (both) {
            shown.Release();
            shown.Reset(both);
            strcpy(both + length, "\n\n");
            strcpy(both + length + 2, destination.Get());
        }
    }
    SetWindowTextU(text, shown.Get());
}

void ShowPageLayout(HWND dialog, const PageLayout& page)
{
    SetWizardCaption(dialog, page.titleKey);
    HWND next = GetDlgItem(dialog, IDC_NEXT);
    // Away from whatever this page hides or disables, before it does.
    FocusControl(dialog, next);
    ShowControl(dialog, IDC_BACK, page.showBack);
    static const int destinationControls[] = {IDC_BROWSE, IDC_DEST_FRAME, IDC_DEST_EDIT,
                                              IDC_SPACE_REQUIRED, IDC_SPACE_AVAILABLE};
    for (int id : destinationControls)
        ShowControl(dialog, id, page.showDestination);
    SetExpandedCatalogText(next, page.nextKey);
    ShowPageText(dialog, page);
    ShowControl(dialog, IDC_PAGE_TEXT, true);
}

void ShowPage(HWND dialog)
{
    const PageLayout& page = kPages[g_currentPage];
    ShowPageLayout(dialog, page);

    switch (g_currentPage) {
    case PAGE_WELCOME:
        DestroyLicenceBox();
        break;
    case PAGE_LICENCE:
        CreateLicenceBox(dialog);
        break;
    case PAGE_DESTINATION:
        DestroyLicenceBox();
        if (!g_allowChangeInstallDir) {
            EnableWindow(GetDlgItem(dialog, IDC_BROWSE), FALSE);
            SendDlgItemMessageA(dialog, IDC_DEST_EDIT, EM_SETREADONLY, TRUE, 0);
        }
        UpdateSpace(dialog);
        FocusControl(dialog, GetDlgItem(dialog, IDC_DEST_EDIT));
        break;
    case PAGE_TASKS:
        CreateTaskBoxes(dialog);
        break;
    case PAGE_INSTALLING:
        FocusControl(dialog, GetDlgItem(dialog, IDC_CANCEL));
        EnableWindow(GetDlgItem(dialog, IDC_BACK), FALSE);
        EnableWindow(GetDlgItem(dialog, IDC_NEXT), FALSE);
        StartInstallation(dialog);
        break;
    }
}

void OpenWizard(HWND dialog)
{
    InitCommonControlClasses(ICC_PROGRESS_CLASS);
    g_messageOwner = dialog;
    SetProgramIcons(dialog);
    g_scaledPicture = ScalePictureToSystemDpi(GetDlgItem(dialog, IDC_PICTURE));
    g_requiredSpace = RequiredSpace();
    g_currentPage = PAGE_WELCOME;

    SetCatalogText(GetDlgItem(dialog, IDC_BACK), "BACK");
    SetCatalogText(GetDlgItem(dialog, IDC_BROWSE), "BROWSE");
    SetCatalogText(GetDlgItem(dialog, IDC_DEST_FRAME), "DESTINATION_FOLDER");
    SetCatalogText(GetDlgItem(dialog, IDC_CANCEL), "CANCEL");

    // The destination is read back into a MAX_PATH buffer: a longer text would be cut into
    // another folder's path.
    SendDlgItemMessageA(dialog, IDC_DEST_EDIT, EM_LIMITTEXT, MAX_PATH - 1, 0);
    SetDlgItemTextU(dialog, IDC_DEST_EDIT, g_destinationDir);
    // Enter presses Next (I Agree, Install, Finish) wherever the focus is not on another button.
    SendMessageA(dialog, DM_SETDEFID, IDC_NEXT, 0);
    ShowPage(dialog);
}

// Reads the field into g_destinationDir; false (after telling the user) unless it names a
// folder that exists or can be created, by a full path, on a drive with room for the product.
bool AcceptDestination(HWND dialog)
{
    GetDlgItemTextU(dialog, IDC_DEST_EDIT, g_destinationDir, MAX_PATH);
    // In the one form the installation records. A drive that is missing or not ready is told as
    // such; the folders on the way are looked at before any is created for the trial.
    const bool normal = NormalizeDestination(g_destinationDir);
    if (normal && (!CheckDestinationDrive(dialog, g_destinationDir) || !CheckDestinationFolders(dialog, g_destinationDir)))
        return false;
    if (!normal || !CanCreateFolderPath(g_destinationDir)) {
        g_translations.ShowMessage(dialog, "PLEASE_ENTER_PATH_TO_INSTALL_DIR", "INSTALL_TITLE",
                                   MB_ICONINFORMATION);
        return false;
    }
    if (!AcceptsInstalledFolder(dialog, g_destinationDir))
        return false;
    if (!CheckDestinationSpace(dialog, g_destinationDir))
        return false;
    SetMainDir(g_destinationDir);
    return true;
}

// The folder browser opens at the folder in the field, or the nearest one above it that exists.
int CALLBACK BrowseCallback(HWND browser, UINT message, LPARAM, LPARAM start)
{
    if (message == BFFM_INITIALIZED)
        SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(WideText(reinterpret_cast<const char*>(start)).Get()));
    return 0;
}

void Browse(HWND dialog)
{
    HeapString instruction(g_translations.GetString("SELECT_DIRECTORY"));
    char displayName[MAX_PATH];
    wchar_t wideName[MAX_PATH];
    char start[MAX_PATH];
    GetDlgItemTextU(dialog, IDC_DEST_EDIT, start, MAX_PATH);
    NearestExistingFolder(start);
    const WideText title(instruction.Get());
    BROWSEINFOW info = {};
    info.hwndOwner = dialog;
    info.pszDisplayName = wideName;
    info.lpszTitle = title.Get();
    // The new style has the "Make New Folder" button; it needs OLE on this thread.
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    info.lpfn = BrowseCallback;
    info.lParam = reinterpret_cast<LPARAM>(start);
    HRESULT ole = OleInitialize(nullptr);
    LPITEMIDLIST chosen = SHBrowseForFolderW(&info);
    if (SUCCEEDED(ole))
        OleUninitialize();
    if (!chosen)
        return;

    GetDlgItemTextU(dialog, IDC_DEST_EDIT, g_destinationDir, MAX_PATH);
    BOOL found = SHGetPathFromIDListU(chosen, displayName);
    CoTaskMemFree(chosen);
    if (!found)
        return;
    char joined[MAX_PATH];
    JoinBrowsedFolder(displayName, g_destinationDir, joined, sizeof joined);
    if (!joined[0])
        return;
    strcpy(g_destinationDir, joined);
    SetDlgItemTextU(dialog, IDC_DEST_EDIT, g_destinationDir);
}

void Cancel(HWND dialog)
{
    if (g_installThread) {
        AskToCancelInstallation(dialog);
        return;
    }
    // The Finish page: the installation has succeeded, and closing the wizard (Esc, the close
    // box, Alt+F4) finishes it, without starting the product: "close" starts nothing.
    if (g_currentPage == PAGE_INSTALLING) {
        FinishInstallation(dialog, false);
        return;
    }
    if (g_translations.ShowMessage(dialog, "DO_YOU_REALY_WANT_TO_QUIT", "INSTALL_TITLE",
                                   MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    g_runOutcome = ERROR_INSTALL_USEREXIT;
    RollBackInstallation();
    EndDialog(dialog, IDC_CANCEL);
    PostQuitMessage(0);
}

// The page after (step 1) or before (step -1) the current one; the licence page only when the
// project shows it, the tasks page only when it has tasks.
void StepPage(int step)
{
    LeaveTaskBoxes();
    g_currentPage += step;
    if ((g_currentPage == PAGE_LICENCE && !g_showEulaPage) || (g_currentPage == PAGE_TASKS && TaskCount() == 0))
        g_currentPage += step;
}

void OnCommand(HWND dialog, int control, int notification)
{
    // Enter and Esc send the default button's and Cancel's command even when the button is
    // disabled; a person could not press it then. On the Finish page, though, Esc and closing
    // the window finish the installation, as Finish does.
    HWND button = GetDlgItem(dialog, control);
    const bool finishPage = g_currentPage == PAGE_INSTALLING && !g_installThread;
    if (control != IDC_DEST_EDIT && button && !IsWindowEnabled(button) && !(control == IDC_CANCEL && finishPage))
        return;
    switch (control) {
    case IDC_CANCEL:
        Cancel(dialog);
        break;
    case IDC_DEST_EDIT:
        if (notification == EN_CHANGE && g_currentPage == PAGE_DESTINATION)
            UpdateSpace(dialog);
        break;
    case IDC_BROWSE:
        Browse(dialog);
        ShowPage(dialog);
        break;
    case IDC_NEXT:
        if (g_currentPage == PAGE_INSTALLING) {
            // Only the finish state enables Next here; while the thread runs nothing finishes.
            if (!g_installThread)
                FinishInstallation(dialog, true);
            break;
        }
        if (g_currentPage == PAGE_DESTINATION && !AcceptDestination(dialog))
            break;
        // Again with the tasks chosen since, and the drive as it is now.
        if (g_currentPage == PAGE_READY && !CheckDestinationSpace(dialog, g_destinationDir))
            break;
        StepPage(1);
        ShowPage(dialog);
        break;
    case IDC_BACK:
        if (g_currentPage == PAGE_INSTALLING)
            break;
        if (g_currentPage > PAGE_WELCOME)
            StepPage(-1);
        ShowPage(dialog);
        break;
    }
}

INT_PTR HandleWizardMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        OpenWizard(dialog);
        return FALSE;  // the page has set the focus
    case WM_COMMAND:
        OnCommand(dialog, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_SYSCOMMAND:
        // Over the background window, the two are minimised together.
        if ((wParam & 0xFFF0) == SC_MINIMIZE && MinimiseWithOwner(dialog))
            return TRUE;
        return FALSE;
    case WM_CLOSE:
        // The system passes closing on as Cancel's command only while Cancel is enabled, and on
        // the Finish page it is grey; closing there finishes all the same.
        OnCommand(dialog, IDC_CANCEL, BN_CLICKED);
        return TRUE;
    case WM_INSTALL_PROGRESS:
        return OnInstallProgress(dialog, wParam, lParam);
    case WM_INSTALL_DONE:
        return OnInstallDone(dialog, wParam);
    case WM_INSTALL_FILES_COPIED:
        return OnFilesCopied(dialog);
    }
    return FALSE;
}

void KeepFailure(HWND dialog, QVE_EXCEPTION failure)
{
    g_failed = true;
    g_failure = failure;
    EndDialog(dialog, 0);
}

}  // namespace

void ShowFinishPage(HWND dialog)
{
    ShowPageLayout(dialog, kFinishPage);
    HWND finish = GetDlgItem(dialog, IDC_NEXT);
    EnableWindow(finish, TRUE);
    FocusControl(dialog, finish);
}

INT_PTR CALLBACK WizardDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        return HandleWizardMessage(dialog, message, wParam, lParam);
    } catch (QVE_EXCEPTION failure) {
        KeepFailure(dialog, failure);
    } catch (...) {
        KeepFailure(dialog, QVE_UNREPORTED);
    }
    return TRUE;
}

void RunWizardDialog(HINSTANCE instance, HWND owner)
{
    g_wizardInstance = instance;
    g_failed = false;
    INT_PTR result = DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_WIZARD), owner,
                                     WizardDialogProc, 0);
    g_licenceBox = NULL;  // destroyed with the dialog, as the task boxes are
    free(g_taskBoxes);
    g_taskBoxes = nullptr;
    g_messageOwner = NULL;
    if (g_scaledPicture)
        DeleteObject(g_scaledPicture);
    g_scaledPicture = NULL;
    if (g_failed)
        throw g_failure;
    // Nothing would ever end the message loop after a wizard that never opened.
    if (result == -1)
        throw QVE_UNREPORTED;
}
