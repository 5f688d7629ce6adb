// The elevated copy and the starter without administrator rights that waits for it.
//
// A run that needs administrator rights and lacks them starts its own file again elevated
// (startup/elevation.h) and waits. The copy trusts nothing of that starter: it takes only the
// switches of the allow-list (KeepStarterSwitches, startup/command_line.h) and none of the
// program's own but kStarterPipeSwitch, whose argument names a pipe of the starter's. Through it
// the copy sends, and never receives: its log lines, which the starter writes into the /LOG=
// file it opened with the user's rights, and the programs to run once the installation is
// finished (the Launch box's and "afterfinish" lines), which the starter runs as the user.
//
// The executable part of a split installation is such a starter for its whole chain: the pipe
// goes from program to program, and the executable part serves it until the last has ended. The
// program that ends the chain tells it the outcome, which becomes the executable part's exit
// code. A chain that runs without the rights (for a set that lets the user choose) may end by
// asking its executable part to start itself again with them (AskStarterForRights).
#pragma once

#include <windows.h>

#include "common/win_owners.h"
#include "translations/language_choice.h"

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
// This program has started the next one of the chain with the pipe (HandStarterOn): the outcome
// is that program's to tell, not this one's.
void NoteChainHandedOn();
// Tells the starter the run's exit code, unless the chain was handed on; nothing without one.
void ReportOutcomeToStarter(DWORD exitCode);
// The installer of a split chain without administrator rights, whose installation is for all
// users: asks the executable part to start itself again with the rights, in the language the
// run chose ("" for none), and to run the installation in that elevated chain.
void AskStarterForRights(const char* language);

// The starter's side: a pipe for the copy, whose write end's handle goes into argument (room
// for 16 bytes) as the copy's kStarterPipeSwitch argument.
class StarterPipe {
public:
    StarterPipe();
    StarterPipe(const StarterPipe&) = delete;
    StarterPipe& operator=(const StarterPipe&) = delete;

    bool IsOpen() const { return m_read.IsOpen() && m_write.IsOpen(); }
    void Argument(char* argument) const;
    // The same for a program this process starts itself, which inherits the handle; false when
    // it cannot be made inheritable.
    bool InheritableArgument(char* argument) const;
    // Serves the copy until it, and any program it handed the pipe on to, has ended: writes
    // their lines into this run's log and runs the programs they send. Returns the outcome the
    // chain told; without one, the copy's exit code, or ERROR_INSTALL_FAILURE when that says
    // only that the copy handed the chain on.
    DWORD Serve(HANDLE process);
    // After Serve: whether the chain asked for administrator rights (AskStarterForRights), and
    // the language it chose then.
    bool RightsAsked() const { return m_rightsAsked; }
    const char* Language() const { return m_language; }

private:
    FileHandle m_read;
    FileHandle m_write;  // open until the copy has ended, so that it can take its own
    bool m_hasOutcome = false;
    DWORD m_outcome = 0;
    bool m_rightsAsked = false;
    char m_language[kLanguageTagSize] = "";
};
