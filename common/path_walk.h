// The folders of every path the run writes into or deletes from, walked from the root down
// without following links (common/folder_walk.h) and held open while the run uses them: a folder
// held without delete sharing cannot be renamed or replaced, so the path goes on naming the
// folders that were looked at. One walk is kept per process; the installation, its roll-back and
// the uninstall use it one after the other.
#pragma once

#include "common/folder_walk.h"

// Before a file is written, created or replaced at path, or a folder created there: every
// existing folder of path is walked and held (path itself too when it is a folder), and a file
// at path that is a link is refused as well. judge refuses folders that users other than
// administrators could replace; it is honoured only in a run that protects what it installs
// (ProtectsInstalledFolders). On a refusal part (MAX_PATH bytes, may be null) names the level
// that caused it.
WalkVerdict WalkForWriting(const char* path, bool judge, char* part);

// Before a file is created at path where nothing is yet, by a call that fails for anything
// found there, a link included (CreateFile with CREATE_NEW): only the folders above path are
// walked, held and judged as by WalkForWriting, as nothing at path can be written through. Should
// something be there after all, WalkForWriting comes before it is replaced. Looking for a name
// that is not there costs as much as creating it (under Wine, a search of its whole folder).
WalkVerdict WalkForCreating(const char* path, bool judge, char* part);

// Before what is at path (a file, a link, a folder) is deleted or put back: the folders above it
// are walked and held, path itself is not held (a link there goes as itself).
WalkVerdict WalkForDeleting(const char* path, char* part);

// Before a DLL that the run registers or unregisters is loaded (its code then runs with the
// run's rights, and its imports come from its folder): the folders above it are walked and held,
// and the DLL itself may not be a link. In a run that protects what it installs
// (ProtectsInstalledFolders), none of those folders may be one that users other than
// administrators could replace, and nobody but administrators may change the DLL's folder (add
// a DLL beside it) or the DLL. On a refusal part (MAX_PATH bytes) names the level that caused it.
WalkVerdict WalkForLoading(const char* path, char* part);

// Before an elevated run leaves its own folder to be deleted by path once it has ended: that
// folder (a full path, its trailing "\" allowed) and every folder above it are walked and held, and
// judged in every elevated run, whomever it installs for.
WalkVerdict WalkForRemovingSelf(const char* folder, char* part);

// Lets go of every held folder: before the run removes or hands on folders it held, and at its end.
void ReleaseHeldFolders();
