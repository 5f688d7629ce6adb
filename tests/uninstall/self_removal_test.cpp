// Self-removal for real under Wine: copies of a program that calls RemoveSelf and exits are run
// from folders with awkward names, and must be gone with their folders once they have ended,
// leaving nothing in the temporary folder. All cases run at once to keep the wait short.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include "support/test_files.h"
#include "support/ui_driver.h"

using namespace testing_support;

namespace {

struct ProbeRun {
    const char* name;
    const char* probe;      // environment variable naming the program to copy
    const char* folder;     // below the scratch folder; "" runs the copy from its temporary folder
    const char* otherFile;  // a file beside the program that is not the program's, or null
    bool undeletable;       // the copy is read-only, so the batch can never delete it
    bool replaced;          // a new file takes the program's name as soon as it has ended
    std::string programFolder;
    std::string program;
    std::string temp;
    ChildProcess process;
};

}  // namespace

TEST(SelfRemoval, TheProgramAndItsEmptyFolderGoAfterItEnds)
{
    ASSERT_TRUE(getenv("SELF_REMOVAL_PROBE") && getenv("SELF_REMOVAL_PROBE_QUICK"))
        << "the test run names the probe programs";
    ScratchFolder scratch;
    ASSERT_TRUE(CreateDirectoryA((scratch / "Program Files").c_str(), NULL));
    ProbeRun runs[] = {
        {"blanks", "SELF_REMOVAL_PROBE", "Program Files\\My App", nullptr, false},
        // Without doubling, cmd would read %PATH% and %1 as variables and delete another path.
        {"percent signs", "SELF_REMOVAL_PROBE", "100% %PATH% %1 done", nullptr, false},
        {"folder with other files", "SELF_REMOVAL_PROBE", "Shared", "notes.txt", false},
        // Code page 1252 writes these names, the interpreter's 437 only the first: the batch
        // names the second through the environment.
        {"code page 1252 name", "SELF_REMOVAL_PROBE", "Caf\xe9 Tools", nullptr, false},
        {"name outside the OEM code page", "SELF_REMOVAL_PROBE", "\x80 Euro \x99 Tools", nullptr, false},
        {"temporary copy", "SELF_REMOVAL_PROBE", "", "other.tmp", false},
        // Built with a limit of three tries instead of sixty, to keep the wait short.
        {"undeletable", "SELF_REMOVAL_PROBE_QUICK", "Stuck", nullptr, true},
        // A reinstallation right after the uninstall: its new Uninstall.exe is not the batch's.
        {"installed again", "SELF_REMOVAL_PROBE", "Again", nullptr, false, true},
    };
    for (ProbeRun& run : runs) {
        SCOPED_TRACE(run.name);
        run.temp = scratch / (std::string(run.name) + " temp");
        ASSERT_TRUE(CreateDirectoryA(run.temp.c_str(), NULL));
        run.programFolder = *run.folder ? scratch / run.folder : run.temp;
        if (*run.folder)
            ASSERT_TRUE(CreateDirectoryA(run.programFolder.c_str(), NULL));
        run.program = run.programFolder + "\\Uninstall.exe";
        ASSERT_TRUE(CopyFileA(getenv(run.probe), run.program.c_str(), FALSE));
        if (run.otherFile)
            ASSERT_TRUE(WriteWholeFile(run.programFolder + "\\" + run.otherFile, "mine"));
        if (run.undeletable)
            ASSERT_TRUE(SetFileAttributesA(run.program.c_str(), FILE_ATTRIBUTE_READONLY));
        ASSERT_TRUE(run.process.Start("\"" + run.program + "\"", {"TMP=" + run.temp, "TEMP=" + run.temp}));
    }

    // The reinstallation is written as soon as its uninstaller has ended, before the others are
    // waited for, as a setup started at once would. Should the batch have taken the empty folder
    // already, the reinstallation makes it again, as any installation does.
    for (bool replaced : {true, false}) {
        for (ProbeRun& run : runs) {
            if (run.replaced != replaced)
                continue;
            SCOPED_TRACE(run.name);
            DWORD exitCode = 1;
            ASSERT_TRUE(run.process.WaitForExit(30000, &exitCode));
            EXPECT_EQ(0u, exitCode);
            if (run.replaced) {
                EXPECT_TRUE(WaitUntil(5000, [&] {
                    CreateDirectoryA(run.programFolder.c_str(), NULL);
                    return WriteWholeFile(run.program, "the next installation's");
                }));
            }
        }
    }
    // The undeletable copy's batch keeps trying for a few seconds. Wine gives the probes
    // administrator rights: it lies where users can change nothing of it, not in the user's
    // temporary folder.
    char windows[MAX_PATH];
    ASSERT_NE(0u, GetWindowsDirectoryA(windows, MAX_PATH));
    const std::string systemTemp = std::string(windows) + "\\Temp";
    EXPECT_TRUE(WaitUntil(10000, [&] { return ListFiles(systemTemp, "DUS*.bat") != ""; })) << ListFiles(systemTemp);
    EXPECT_EQ(ListFiles(runs[6].temp, "DUS*"), "");
    // The batch pauses about a second between tries; the quick probe gives up after three.
    for (ProbeRun& run : runs) {
        SCOPED_TRACE(run.name);
        const std::string left = run.undeletable || run.replaced ? "Uninstall.exe" : run.otherFile ? run.otherFile : "";
        const bool folderStays = run.undeletable || run.replaced || run.otherFile;
        EXPECT_TRUE(WaitUntil(30000, [&] {
            return ListFiles(run.programFolder) == left && PathExists(run.programFolder) == folderStays &&
                   (run.temp == run.programFolder || ListFiles(run.temp) == "");
        })) << "left in the program's folder: " << ListFiles(run.programFolder)
            << "; in the temporary folder: " << ListFiles(run.temp);
    }
    SetFileAttributesA(runs[6].program.c_str(), FILE_ATTRIBUTE_NORMAL);
}
