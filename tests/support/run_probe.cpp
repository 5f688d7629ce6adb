// A program for the [Execute] tests: "run_probe NOTES-FILE EXIT-CODE [ARGS...]" pauses a
// moment (so that a caller that does not wait would find nothing yet), appends its whole
// command line and a line feed to NOTES-FILE, and exits with EXIT-CODE.
#include <windows.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    Sleep(300);
    HANDLE notes = CreateFileA(argv[1], FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, NULL);
    if (notes == INVALID_HANDLE_VALUE)
        return 2;
    const char* line = GetCommandLineA();
    DWORD written = 0;
    WriteFile(notes, line, static_cast<DWORD>(std::strlen(line)), &written, NULL);
    WriteFile(notes, "\n", 1, &written, NULL);
    CloseHandle(notes);
    return std::atoi(argv[2]);
}
