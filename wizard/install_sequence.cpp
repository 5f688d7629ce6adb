#include "wizard/install_sequence.h"

// Placeholders until the install sequence is built.
HANDLE g_installThread;
volatile LONG g_cancelInstall;
HWND g_wizardWindow;

void StartInstallation(HWND)
{
}

INT_PTR OnInstallProgress(HWND, WPARAM, LPARAM)
{
    return TRUE;
}

INT_PTR OnInstallDone(HWND, WPARAM)
{
    return TRUE;
}

void AskToCancelInstallation(HWND)
{
}

void FinishInstallation(HWND)
{
}
