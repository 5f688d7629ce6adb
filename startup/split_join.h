// Joining the files of a split installation (see archive/split_parts.h) behind a small dialog
// that asks for each disk in turn, while a thread copies.
#pragma once

#include <windows.h>

#include "archive/split_digests.h"

// Posted by the joining thread to its dialog.
const UINT WM_JOIN_ASK_DISK = WM_USER + 4;  // wParam: the disk whose part the thread waits for
const UINT WM_JOIN_COPYING = WM_USER + 5;   // wParam: the disk whose part the thread copies
const UINT WM_JOIN_DONE = WM_USER + 6;      // the target is complete

// Writes the running program file (g_programFile) into target, an existing file that is
// opened, never created: with mode 1 the whole file; with mode 0 its program image and then
// the parts base.001, base.002, ..., each checked against the digest the program file holds
// for it (archive/split_digests.h), up to the last (in a set without digests, the one that
// ends with the installer mark). 1 when the joining completed; 0 when it was cancelled (target
// deleted, no message) or failed (reported to the user, naming a foreign or damaged part;
// target deleted).
int JoinSplitParts(HINSTANCE instance, const char* target, const char* base, int mode);

// Whom the installation of this executable part's set is for, from the digest block of the
// running program file; SPLIT_SCOPE_UNKNOWN for a set built without it, and when it cannot be
// read.
archive::SplitScope ReadOwnSplitScope();

INT_PTR CALLBACK JoinDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
DWORD WINAPI JoinThreadProc(LPVOID dialog);
