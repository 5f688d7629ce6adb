// The elevated copy and the starter without administrator rights that waits for it.
//
// A run that needs administrator rights and lacks them starts its own file again elevated
// (startup/elevation.h) and waits. The copy trusts nothing of that starter: it takes only the
// switches of the allow-list (KeepStarterSwitches, startup/command_line.h) and none of the
// program's own but kStarterPipeSwitch, whose argument names a pipe of the starter's. Through it
// the copy sends, and never receives: its log lines, which the starter writes into the /LOG=
// file it opened with the user's rights, and the programs to run once the installation is
// finished (the Launch box's and "afterfinish" lines), which the starter runs as the user.
#pragma once

#include <windows.h>

#include "common/win_owners.h"

// Whether the process that started this one holds administrator rights. True before Windows
// Vista, where there is no elevation; false when the parent is gone or cannot be asked. In the
// test image, false when kStartedByInvokerHook (common/test_hooks.h) is set. Asked once, on the
// main thread, before any child process starts.
bool StartedByElevatedParent();

// The elevated copy's side: takes the starter's pipe named by the argument of
// kStarterPipeSwitch; from then on the run's log lines go there. False when there is no such
// pipe (the copy then runs without a log). The handle is the starter's, duplicated from the
// parent; inherited: it is this process's own, inherited from the program before it in an
// elevated split chain (HandStarterOn).
bool ConnectToStarter(const char* argument, bool inherited = false);
// Whether a starter takes the programs to run after finishing.
bool HasStarter();
// Lets the next program of an elevated split chain inherit the starter's pipe, whose handle goes
// into argument (room for 16 bytes) as its kStarterPipeSwitch argument; false without a starter.
// Its log lines and the programs it leaves to the user then reach the starter, which serves the
// pipe until the last of them has ended.
bool HandStarterOn(char* argument);
// Asks the starter to run the program as the user, waiting for it or not.
void RunThroughStarter(const char* path, const char* commandLine, const char* folder, bool wait);

// The starter's side: a pipe for the copy, whose write end's handle goes into argument (room
// for 16 bytes) as the copy's kStarterPipeSwitch argument.
class StarterPipe {
public:
    StarterPipe();
    StarterPipe(const StarterPipe&) = delete;
    StarterPipe& operator=(const StarterPipe&) = delete;

    bool IsOpen() const { return m_read.IsOpen() && m_write.IsOpen(); }
    void Argument(char* argument) const;
    // Serves the copy until it, and any program it handed the pipe on to, has ended: writes
    // their lines into this run's log and runs the programs they send. Returns the copy's exit
    // code.
    DWORD Serve(HANDLE process);

private:
    FileHandle m_read;
    FileHandle m_write;  // open until the copy has ended, so that it can take its own
};
