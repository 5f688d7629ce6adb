#include "support/started_programs.h"

#include <tlhelp32.h>

#include <vector>

namespace testing_support {

HANDLE StartedProgramsJob()
{
    static const HANDLE job = [] {
        // Wine starts the program that runs its desktop when a program first asks for the desktop,
        // as that program's child, and it lasts while any program uses the desktop: asked for
        // here, it never joins the job.
        GetDesktopWindow();
        HANDLE made = CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (made && (!SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
                     !AssignProcessToJobObject(made, GetCurrentProcess()))) {
            CloseHandle(made);
            made = nullptr;
        }
        return made;
    }();
    return job;
}

namespace {

// The numbers of the job's programs that run, this one's left out.
std::vector<DWORD> OthersRunning()
{
    std::vector<DWORD> running;
    HANDLE job = StartedProgramsJob();
    if (!job)
        return running;
    // Far more than a test starts at once; a list cut short still names programs that run.
    struct {
        JOBOBJECT_BASIC_PROCESS_ID_LIST list;
        ULONG_PTR more[255];
    } ids = {};
    if (!QueryInformationJobObject(job, JobObjectBasicProcessIdList, &ids, sizeof ids, nullptr) &&
        GetLastError() != ERROR_MORE_DATA)
        return running;
    for (DWORD i = 0; i < ids.list.NumberOfProcessIdsInList; ++i) {
        const DWORD id = static_cast<DWORD>(ids.list.ProcessIdList[i]);
        if (id != GetCurrentProcessId())
            running.push_back(id);
    }
    return running;
}

}  // namespace

bool WaitForStartedProgramsToEnd(DWORD timeoutMs)
{
    for (const DWORD start = GetTickCount(); !OthersRunning().empty(); Sleep(50)) {
        if (GetTickCount() - start >= timeoutMs)
            return false;
    }
    return true;
}

std::string StartedProgramsRunning()
{
    const std::vector<DWORD> running = OthersRunning();
    std::string names;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    for (DWORD id : running) {
        std::string name = "?";
        PROCESSENTRY32 entry = {};
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
            if (entry.th32ProcessID == id)
                name = entry.szExeFile;
        }
        names += (names.empty() ? "" : " ") + name + " (" + std::to_string(id) + ")";
    }
    if (snapshot != INVALID_HANDLE_VALUE)
        CloseHandle(snapshot);
    return names;
}

bool EndStartedPrograms()
{
    // A program may start another while it is being ended: the next round ends that one.
    for (int round = 0; round < 10; ++round) {
        const std::vector<DWORD> running = OthersRunning();
        if (running.empty())
            return true;
        for (DWORD id : running) {
            HANDLE process = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, id);
            if (!process)
                continue;
            // The number belongs to the job's program only while the handle shows it in the job:
            // one that ended since the list was taken may have given its number to another.
            BOOL inJob = FALSE;
            if (IsProcessInJob(process, StartedProgramsJob(), &inJob) && inJob && TerminateProcess(process, 1))
                WaitForSingleObject(process, 10000);
            CloseHandle(process);
        }
    }
    return OthersRunning().empty();
}

}  // namespace testing_support
