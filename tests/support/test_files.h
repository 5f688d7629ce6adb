// Small Win32 helpers for tests: scratch folders, whole-file reads and writes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testing_support {

// A fresh empty folder under the temporary folder, deleted with its content on destruction.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return m_path; }
    // Path of a name inside the folder.
    std::string operator/(const std::string& name) const { return m_path + "\\" + name; }

private:
    std::string m_path;
};

// The value of an environment variable (the tests' settings from CMake), empty when unset.
std::string EnvironmentVariable(const char* name);

bool WriteWholeFile(const std::string& path, const std::string& content);
bool ReadWholeFile(const std::string& path, std::string* content);
bool PathExists(const std::string& path);
// Gives the file or folder the access list of the SDDL text, as an administrator might (Wine
// turns it into the Unix mode: "D:P(A;OICI;FA;;;WD)" lets everyone write).
bool SetFileSecurityText(const std::string& path, const char* sddl);
// Removes a folder and everything below it.
void RemoveTree(const std::string& path);
// size bytes that do not compress: the same for the same seed.
std::string Noise(size_t size, unsigned seed);
// The small file system (at most 1 MiB) that the run mounted for disk-full cases, named by the
// environment variable (QUARRIX_SMALL_DISK: 64 KiB and less); empty where none could be mounted.
std::string SmallDiskFolder(const char* variable = "QUARRIX_SMALL_DISK");
// Names (not paths) of the files in a folder that match a wildcard pattern.
std::string ListFiles(const std::string& folder, const char* pattern = "*");
// Everything below a folder, depth first in name order, as paths relative to it joined by
// blanks; folders end in a backslash ("a.txt sub\ sub\b.txt"). Empty for an empty or missing
// folder.
std::string ListTree(const std::string& folder);
// The same names one by one, for names that hold blanks themselves.
std::vector<std::string> TreeEntries(const std::string& folder);

// The lines of a run's log (/LOG=) without their time stamps and in UTF-8, the mark that a new
// log begins with left out; a line without a well-formed stamp is kept whole behind
// "no stamp: ", and an unfinished last line behind "unfinished: ".
std::vector<std::string> RunLogLines(const std::string& path);
// How often the line is among the lines of a log.
size_t CountLogged(const std::vector<std::string>& lines, const std::string& line);
inline bool Logged(const std::vector<std::string>& lines, const std::string& line)
{
    return CountLogged(lines, line) != 0;
}
// True when a line of the log at path holds text.
bool LogHolds(const std::string& log, const std::string& text);
// The lines, each ended with a line feed, for a failure's message.
std::string AsText(const std::vector<std::string>& lines);

}  // namespace testing_support
