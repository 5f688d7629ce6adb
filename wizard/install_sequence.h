// The Installing page: its progress controls, the installation thread that runs the steps,
// the reports it sends the wizard, and the finishing steps behind the Finish button.
#pragma once

#include <windows.h>

// Sent (synchronously) by the installation thread to the wizard. Above WM_APP: the dialog
// manager's own messages (DM_SETDEFID is WM_USER + 1) must reach it.
const UINT WM_INSTALL_PROGRESS = WM_APP + 1;      // wParam: bar position 0..100; lParam: file name or 0
const UINT WM_INSTALL_DONE = WM_APP + 2;          // wParam: 0 success, 1 failure or cancelled
const UINT WM_INSTALL_FILES_COPIED = WM_APP + 3;  // the files are in place: Cancel is no longer offered

extern HANDLE g_installThread;        // set while the thread runs, until its end is handled
extern volatile LONG g_cancelInstall;  // 1 once the user confirmed Cancel during the installation
extern HWND g_wizardWindow;
// Set once the installation has begun to change the computer (the Installing page, or a
// silent run's steps): from then on a failure or a cancel is told, after its roll-back.
extern bool g_installationBegun;
// The bar's measure while files are copied: stored bytes of the whole archive, and of the
// entries installed so far (64 bits: one entry may be installed under several destinations).
extern DWORD g_totalBytes;
extern unsigned long long g_installedBytes;
// Whether the Finish page's Launch box was checked when Finish was pressed; false in a silent
// run, where nobody checks it.
extern bool g_launchProduct;

// The Files step's extraction callback: reports the position (0..82) and the file, holds the
// thread while the Cancel question is open, and returns 0 once the user has cancelled.
int InstallProgressCallback(unsigned int bytesRead, unsigned int storedSize, const char* destination);
// The installation thread (parameter: the dialog); runs the steps and reports their end.
DWORD WINAPI InstallThreadProc(LPVOID dialog);

// Page 4: creates the progress controls and starts the installation thread.
void StartInstallation(HWND dialog);
// The wizard's handlers of the reports; all return TRUE.
INT_PTR OnInstallProgress(HWND dialog, WPARAM position, LPARAM fileName);
INT_PTR OnInstallDone(HWND dialog, WPARAM failed);
// Disables Cancel, taking the focus away from it first.
INT_PTR OnFilesCopied(HWND dialog);
// Cancel pressed while g_installThread is set: holds the thread at its next report while it
// asks, and sets g_cancelInstall on Yes; the thread then stops and reports its end.
void AskToCancelInstallation(HWND dialog);
// Finish (launch: the Launch box decides whether the product starts; false for closing the
// window): ends the dialog, then writes Uninstall.exe, Translations.ini and Uninstall.log into
// the destination and posts the quit message. When that fails it deletes what it wrote and
// throws QVE_REPORTED after its message; the caller must not let it cross the dialog procedure.
void FinishInstallation(HWND dialog, bool launch);
// After the roll-back of a failed or cancelled installation: tells the user so, and that the
// computer is as it was (in a silent run, the log).
void TellInstallationUndone(HWND owner, bool cancelled);
// The installation of a silent run (/S), on this thread and without the wizard: the
// destination (g_destinationDir) checked, the same steps in the same order, then what Finish
// writes. Throws QVE_REPORTED after the message (which a silent run logs) when it fails; the
// installer run then rolls back.
void InstallWithoutWizard();
