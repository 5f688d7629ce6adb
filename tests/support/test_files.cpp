/*
 * Win32 file helpers for the tests: self-deleting scratch folders, whole-file reads and writes,
 * folder listings, and a run's log read into lines without time stamps. The listings walk folders
 * with FindFirstFileA and skip "." and "..". RemoveTree backs ScratchFolder on creation and
 * destruction, and ReadWholeFile backs RunLogLines, which LogHolds searches.
 */
#include "support/test_files.h"

#include <algorithm>
#include <cstdio>
#include <regex>
#include <vector>

#include <sddl.h>

namespace testing_support {

ScratchFolder::ScratchFolder()
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    static unsigned counter = 0;
    char name[64];
    // The process id and a per-process counter give each folder its own name among tests running
    // at once.
    std::snprintf(name, sizeof name, "qtest_%lu_%u", GetCurrentProcessId(), ++counter);
    m_path = std::string(temp) + name;
    // Clears anything left under the same name, so the folder starts empty.
    RemoveTree(m_path);
    CreateDirectoryA(m_path.c_str(), NULL);
}

ScratchFolder::~ScratchFolder()
{
    RemoveTree(m_path);
}

std::string EnvironmentVariable(const char* name)
{
    char value[MAX_PATH] = "";
    GetEnvironmentVariableA(name, value, sizeof value);
    return value;
}

bool WriteWholeFile(const std::string& path, const std::string& content)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // Empty content skips WriteFile; written stays 0 and equals the size, so an empty file counts
    // as success.
    BOOL ok = content.empty() ||
              WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, NULL);
    CloseHandle(file);
    return ok && written == content.size();
}

bool ReadWholeFile(const std::string& path, std::string* content)
{
    // Shared read and write access lets this read a file that another process still holds open.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD size = GetFileSize(file, NULL);
    content->assign(size, '\0');
    DWORD read = 0;
    BOOL ok = size == 0 || ReadFile(file, &(*content)[0], size, &read, NULL);
    CloseHandle(file);
    // A short read returns false, even though content has already been resized.
    return ok && read == size;
}

bool PathExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool SetFileSecurityText(const std::string& path, const char* sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The conversion allocates the descriptor; it is freed with LocalFree whether or not the set
    // succeeds.
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    // Only the access list changes; owner and group stay as they are.
    const BOOL set = SetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, descriptor);
    LocalFree(descriptor);
    return set != FALSE;
}

std::string Noise(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        // Each byte advances seed by one multiply-add step and keeps its bits from 23 upward, so
        // the same size and seed give the same bytes.
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 23);
    }
    return bytes;
}

void RemoveTree(const std::string& path)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string child = path + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                // Clears a read-only attribute first, which would otherwise make DeleteFileA fail.
                SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(child.c_str());
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // Runs once the contents are gone; for a missing path it simply fails, without any report.
    RemoveDirectoryA(path.c_str());
}

std::string SmallDiskFolder(const char* variable)
{
    char disk[MAX_PATH] = "";
    ULARGE_INTEGER available, total;
    if (!GetEnvironmentVariableA(variable, disk, sizeof disk) ||
        !GetDiskFreeSpaceExA(disk, &available, &total, NULL) || total.QuadPart > 1024 * 1024)
        return "";
    return disk;
}

std::string ListFiles(const std::string& folder, const char* pattern)
{
    std::string names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\" + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        if (!names.empty())
            names += ' ';
        names += name;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

std::vector<std::string> RunLogLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::string text;
    if (!ReadWholeFile(path, &text))
        return lines;
    static const std::regex stamp("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}  ");
    // Skips the three-byte mark a log may begin with.
    size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = text.substr(start, end - start);
        // The stamp is 25 characters long: the date digits, a blank, the time with milliseconds
        // and two blanks, all cut off on a match.
        lines.push_back(std::regex_search(line, stamp) ? line.substr(25) : "no stamp: " + line);
    }
    // Text after the last CRLF is a line not yet ended.
    if (start < text.size())
        lines.push_back("unfinished: " + text.substr(start));
    return lines;
}

namespace {

void CollectTree(const std::string& folder, const std::string& prefix, std::vector<std::string>* names)
{
    std::vector<std::pair<std::string, bool>> entries;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = found.cFileName;
        if (name != "." && name != "..")
            entries.emplace_back(name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    // Pairs sort by name, then by the folder flag; names compare byte by byte, so "B" comes before
    // "a".
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
        if (!entry.second) {
            names->push_back(prefix + entry.first);
            continue;
        }
        // A folder comes before its contents and ends in a backslash: folder a holding c, beside
        // file b.txt, gives a\, a\c, b.txt.
        names->push_back(prefix + entry.first + "\\");
        CollectTree(folder + "\\" + entry.first, prefix + entry.first + "\\", names);
    }
}

}  // namespace

std::vector<std::string> TreeEntries(const std::string& folder)
{
    std::vector<std::string> names;
    CollectTree(folder, "", &names);
    return names;
}

std::string ListTree(const std::string& folder)
{
    std::string tree;
    for (const std::string& name : TreeEntries(folder))
        tree += (tree.empty() ? "" : " ") + name;
    return tree;
}

size_t CountLogged(const std::vector<std::string>& lines, const std::string& line)
{
    // Counts exact whole-line matches only.
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

bool LogHolds(const std::string& log, const std::string& text)
{
    for (const std::string& line : RunLogLines(log)) {
        // The text may match anywhere in a stripped line, including after "no stamp: " or
        // "unfinished: ".
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

std::string AsText(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

}  // namespace testing_support
