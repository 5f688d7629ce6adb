/*
 * Checks the installer's archive against its digest, either on a thread that StartArchiveCheck
 * starts early and ArchiveIsSound later joins, or in place when no thread was started. A failed
 * check shows the damaged-installer message. g_checkThread is the state the two calls share.
 * IsCutInstaller separately flags a program file that has bytes past its image and no split-digest
 * trailer.
 */
#include "startup/archive_check.h"

#include <string.h>

#include "archive/exe_file_system.h"
#include "archive/program_image.h"
#include "archive/signed_file.h"
#include "archive/split_digests.h"
#include "common/run_log.h"
#include "common/thread_wait.h"
#include "common/win_owners.h"
#include "startup/error_reporting.h"
#include "startup/globals.h"
#include "startup/unattended.h"
#include "translations/translations.h"

namespace {

// Null until StartArchiveCheck creates the thread, and null again once ArchiveIsSound has joined
// and closed it.
HANDLE g_checkThread;

DWORD WINAPI CheckThreadProc(LPVOID)
{
    // Exit code 1 means sound; ArchiveIsSound compares the code it waits for against 1.
    return g_exeFileSystem.CheckDigest(nullptr, nullptr) ? 1 : 0;
}

}  // namespace

void ShowDamaged(HWND owner)
{
    if (g_translations.IsLoaded()) {
        ShowCatalogError(owner, "INSTALLER_DAMAGED", MB_ICONERROR);
        return;
    }
    // Before the catalogue is loaded: the built-in English text under "Error".
    HeapString text(g_translations.GetString("INSTALLER_DAMAGED"));
    ShowFixedError(owner, text.Get() ? text.Get() : kUnspecifiedErrorText, MB_ICONERROR);
}

bool IsCutInstaller()
{
    const HANDLE file = g_programFile.Get();
    const DWORD end = ContentEnd(file);
    if (end == INVALID_FILE_SIZE)
        return false;
    // An executable part that carries its parts' digests behind the image is left to the
    // joining, which checks that block.
    unsigned char trailer[archive::kSplitTrailerSize];
    const bool hasTrailer = end >= sizeof trailer && ReadAt(file, end - sizeof trailer, trailer, sizeof trailer);
    archive::SplitLayout layout;
    // Only a file without a digest trailer goes on; any other result leaves the file to the
    // joining.
    if (archive::ReadSplitTrailer(hasTrailer ? trailer : NULL, end, &layout) != archive::SPLIT_NO_DIGESTS)
        return false;
    const DWORD image = archive::ImageSectionsEnd(ReadHandleAt, file, end);
    // Without a known image end, or with nothing after it, the file is not cut.
    if (!image || end <= image)
        return false;
    ShowDamaged(NULL);
    return true;
}

void StartArchiveCheck()
{
    if (g_userSwitches.skipArchiveCheck)
        return;
    DWORD threadId;
    // Without a thread the check runs later, in place.
    g_checkThread = CreateThread(nullptr, 0, CheckThreadProc, nullptr, 0, &threadId);
}

bool ArchiveIsSound(HWND owner)
{
    if (g_userSwitches.skipArchiveCheck) {
        LogRunEvent("archive check skipped (/NCRC)");
        return true;
    }
    bool sound;
    if (g_checkThread) {
        sound = WaitForThreadEnd(g_checkThread) == 1;
        CloseHandle(g_checkThread);
        g_checkThread = NULL;
    } else {
        sound = g_exeFileSystem.CheckDigest(nullptr, nullptr);
    }
    if (!sound)
        ShowDamaged(owner);
    return sound;
}
