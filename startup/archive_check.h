// The installer's check of its own archive against the SHA-256 digest the builder wrote, so
// that a damaged or cut download is told apart before anything is changed: on a thread of its
// own while the wizard's first pages show, or in place before a silent run's first change.
// "/NCRC" on the command line skips it.
#pragma once

#include <windows.h>

// Starts the check on a thread of its own (wizard runs); the archive must be open.
void StartArchiveCheck();
// Waits for the check that StartArchiveCheck started, or runs it here when none was. True for
// a sound archive (or one without a digest, or a skipped check); false after showing the
// "installer is damaged" message, owned by owner.
bool ArchiveIsSound(HWND owner);

// True for a program file (g_programFile) without mark that holds more than its program image:
// an installer whose download was cut short, not the executable part of a split installation,
// which is the image alone or the image and its parts' digests. Shows the "installer is
// damaged" message then.
bool IsCutInstaller();

// Shows the "installer is damaged" message, owned by owner: in the catalogue's words once it is
// loaded, before that in its built-in English text.
void ShowDamaged(HWND owner);
