// A program for the [Execute] tests: "run_probe NOTES-FILE EXIT-CODE [ARGS...]" pauses a
// moment (so that a caller that does not wait would find nothing yet), appends its whole
// command line and a line feed to NOTES-FILE, and exits with EXIT-CODE. With "hold" for
// EXIT-CODE it stays until a file NOTES-FILE.go exists, then exits with 0: a caller that waits
// for it never returns until the test lets it go. NOTES-FILE.parent then holds the id of the
// process that started it.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void NoteParent(const std::string& path)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    DWORD parent = 0;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId())
            parent = entry.th32ParentProcessID;
    }
    CloseHandle(snapshot);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    const std::string text = std::to_string(parent);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, NULL);
    CloseHandle(file);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    Sleep(300);
    NoteParent(std::string(argv[1]) + ".parent");
    HANDLE notes = CreateFileA(argv[1], FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, NULL);
    if (notes == INVALID_HANDLE_VALUE)
        return 2;
    const char* line = GetCommandLineA();
    DWORD written = 0;
    WriteFile(notes, line, static_cast<DWORD>(std::strlen(line)), &written, NULL);
    WriteFile(notes, "\n", 1, &written, NULL);
    CloseHandle(notes);
    if (std::strcmp(argv[2], "hold") != 0)
        return std::atoi(argv[2]);
    const std::string go = std::string(argv[1]) + ".go";
    while (GetFileAttributesA(go.c_str()) == INVALID_FILE_ATTRIBUTES)
        Sleep(50);
    return 0;
}
