// The journal of a run under way: Journal.log in the installation's store (docs/uninstall-log.md).
// The installer writes its roll-back records there as it makes its changes, and the uninstaller
// notes there that it has begun, so that a run that is killed, or dies with the computer, leaves
// what the next run of the product's installer or uninstaller needs to finish its work first: a
// killed installation is rolled back, a killed uninstallation completed. The journal is found
// by the product's AppId and scope alone, which name the store, so a first installation that
// dies before it has a record is found too.
#pragma once

#include <stddef.h>

#include "project/install_scope.h"
#include "uninstall/installation_store.h"

// The installer, before its first change: the store of appId in scope is made (as the finish
// makes it), and the run's records go to its Journal.log from now on. False when either cannot
// be made; refused (MAX_PATH) as for CreateStoreFolder: the existing level that is a link or
// one users can change, else empty.
bool StartInstallationJournal(InstallScope scope, const char* appId, char* refused);
// The end of a phase of the run: the journal goes through to the disk.
void FlushJournal();
// Before the finish writes the record: the record as it was (null: there was none) and as the
// run writes it.
void JournalRecordChange(const InstallationRecord* before, const InstallationRecord& after);
// The record is written: the installation is complete, and a finish that dies from here on is
// finished by the next run rather than rolled back.
void JournalInstallationComplete();
// A failed or cancelled installation: its records undone, the journal deleted, and the store
// made for the journal removed when it is empty.
void RollBackInstallation();
// The uninstaller, before its first change: the journal in the store says that an
// uninstallation of the installation in folder is under way.
void StartUninstallationJournal(const char* store, const char* folder);
// The run has ended, whatever its outcome: its journal is deleted.
void EndJournal();

// The installation's records in the journal's text (size bytes, less by what is left out): the
// journal's own first line (the run's temporary folder, when it has one) left out.
const char* JournalRecords(const char* text, size_t* size);

// The copies that a finished installation's records name ("FileReplaced=", "FileKept=",
// "FileRemoved="), whatever their attributes, and then the folders it took away: the run's
// records in text.
void DiscardKeptCopies(const char* text, size_t size);

enum InterruptedRun {
    NO_INTERRUPTED_RUN,
    INTERRUPTED_INSTALLATION_UNDONE,       // rolled back
    INTERRUPTED_INSTALLATION_FINISHED,     // killed once recorded: its kept copies let go
    INTERRUPTED_UNINSTALLATION_COMPLETED,  // completed by the installer
    INTERRUPTED_UNINSTALLATION_FOUND,      // the uninstaller completes it as it runs
};
// Finishes what a killed run of the product (appId in scope) left in its store (with its
// trailing "\"): a killed installation is rolled back, one killed once its record was written
// is finished; a killed uninstallation is completed (by the installer; the uninstaller, which
// is about to do just that, only hears of it). The run's log says what was found and done. A
// journal that another process holds open belongs to a run under way and is left alone; per
// machine, so is one in a store that users without administrator rights could change.
InterruptedRun FinishInterruptedRun(InstallScope scope, const char* appId, const char* store, bool uninstaller);
// Tells the user what FinishInterruptedRun undid or completed (in a silent run, the log), with the
// caption of captionKey; an installation finished there changed nothing the user would see, and
// only the log says so.
void TellInterruptedRun(InterruptedRun run, const char* captionKey);
