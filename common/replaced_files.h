// Files that an installation replaces are first moved aside, on the same volume and in the same
// folder, under a hidden name, so that a roll-back can put them back as they were (bytes, times,
// attributes) and a finished installation can let them go.
#pragma once

class IInstallRecorder;

// Moves the file at path aside, recording it through recorder (may be null) before the move.
// 1 and the kept copy's path in kept (MAX_PATH bytes) when it was moved; 1 and an empty kept
// when there is no file at path; 0 with the system's last error when the file is in use, may
// not be written (read-only, access denied) or cannot be moved.
int MoveAsideForReplacing(const char* path, char* kept, IInstallRecorder* recorder);

// The same for a file that is about to be changed in place: a copy with the file's bytes and
// times is kept, and recorded through recorder with LogFileKept.
int CopyAsideForChanging(const char* path, char* kept, IInstallRecorder* recorder);

// The same for a file that an upgrade takes away, recorded with LogFileRemoved.
int MoveAsideForRemoving(const char* path, char* kept, IInstallRecorder* recorder);
