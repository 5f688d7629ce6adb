// The uninstaller: Uninstall.exe asks once, reverses Uninstall.log behind a status window
// that names the product and shows the progress and the item being removed, deletes the log and the catalogue beside it, and leaves its own removal to
// RemoveSelf once the program ends.
#pragma once

#include <windows.h>

// Posted by the worker to the status dialog when it has ended, whatever the outcome.
const UINT WM_UNINSTALL_DONE = WM_USER + 3;
// Sent by the worker before each record it undoes. wParam: the part of the log done, 0 to 100;
// lParam: the item's path, or 0.
const UINT WM_UNINSTALL_PROGRESS = WM_USER + 4;

// Runs Uninstall.exe: 1 after a complete uninstallation, when the program is to remove itself
// (and the created folders above it, see RemoveFolderAfterSelf) as it ends; 0 when the user
// declined or the reversal failed, and Uninstall.exe, Uninstall.log and Translations.ini stay
// for a second run. A per-machine installation's uninstaller without administrator rights
// starts itself again elevated (closing mutex for it) and returns 0 with that copy's exit code.
int RunUninstaller(HINSTANCE instance, HANDLE mutex);

INT_PTR CALLBACK UninstallDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Reverses the log; exit code 0 on success, 1 on failure (already shown to the user).
DWORD WINAPI UninstallWorker(LPVOID dialog);
