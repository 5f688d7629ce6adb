// How the lowest floor (the folder helpers, the archive reader) tells the uninstall log what it
// changed, without knowing the log: the log implements this and is passed in (null records
// nothing).
#pragma once

class IInstallRecorder {
public:
    // A folder was created (one call per level, outermost first).
    virtual int LogDirectoryCreated(const char* path) = 0;
    // A file was created where none was.
    virtual int LogFileCreated(const char* path) = 0;
    // A file is about to be moved aside to kept (same folder, hidden) so that a new one can take
    // its place; attributes are the file's own, which kept no longer shows. Recorded before the
    // move, so that a run that dies in between still knows where to look.
    virtual int LogFileReplaced(const char* path, const char* kept, unsigned long attributes) = 0;
    // The same for a copy of a file that is about to be changed in place (an INI file): a
    // roll-back puts the copy back, a finished installation only lets it go.
    virtual int LogFileKept(const char* path, const char* kept, unsigned long attributes) = 0;
    // The same for a file that an upgrade takes away: a roll-back puts it back, a finished
    // installation lets it go.
    virtual int LogFileRemoved(const char* path, const char* kept, unsigned long attributes) = 0;

protected:
    ~IInstallRecorder() {}
};
