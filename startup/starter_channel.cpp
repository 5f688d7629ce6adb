#include "startup/starter_channel.h"

#include <winternl.h>
#include <stdlib.h>
#include <string.h>

#include "actions/install_steps.h"
#include "common/run_log.h"
#include "common/starter_messages.h"
#include "common/test_hooks.h"
#include "common/win_owners.h"

namespace {

// The copy's end of the starter's pipe; none without a starter.
FileHandle g_starterPipe;
// Whole messages only, from the run's threads.
CRITICAL_SECTION g_sendLock;
bool g_handedOn;

// The process that started this one, from the system's record (a starter that asked for the
// elevation is recorded as the parent of the elevated process); 0 when it cannot be told.
DWORD ParentProcessId()
{
    typedef NTSTATUS(NTAPI * QueryProcedure)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG) noexcept;
    FARPROC procedure = GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationProcess");
    PROCESS_BASIC_INFORMATION basic = {};
    if (!procedure || reinterpret_cast<QueryProcedure>(reinterpret_cast<void (*)()>(procedure))(
                          GetCurrentProcess(), ProcessBasicInformation, &basic, sizeof basic, nullptr) < 0)
        return 0;
    return static_cast<DWORD>(basic.InheritedFromUniqueProcessId);
}

ULONGLONG CreationTime(HANDLE process)
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return ~0ULL;
    return (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// The parent process, opened with access; null when it has gone. A process created after this
// one holds a number that the parent has given up: it is not the parent.
HANDLE OpenParent(DWORD access)
{
    const DWORD id = ParentProcessId();
    HANDLE parent = id ? OpenProcess(access | PROCESS_QUERY_INFORMATION, FALSE, id) : NULL;
    if (parent && CreationTime(parent) > CreationTime(GetCurrentProcess())) {
        CloseHandle(parent);
        parent = NULL;
    }
    return parent;
}

bool ParentTokenIsElevated()
{
    ObjectHandle parent(OpenParent(0));
    HANDLE token = NULL;
    if (!parent.IsOpen() || !OpenProcessToken(parent.Get(), TOKEN_QUERY, &token))
        return false;
    ObjectHandle owner(token);
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    // Before Windows Vista there is no elevation: every process has what it will ever have.
    if (!GetTokenInformation(owner.Get(), TokenElevation, &elevation, sizeof elevation, &size))
        return GetLastError() == ERROR_INVALID_PARAMETER;
    return elevation.TokenIsElevated != 0;
}

void Send(char kind, const char* const* parts)
{
    const size_t size = 4 * MAX_PATH + 8192;
    HeapString message(static_cast<char*>(malloc(size)));
    const size_t length = message.Get() ? FormatStarterMessage(message.Get(), size, kind, parts) : 0;
    if (length == 0)
        return;
    EnterCriticalSection(&g_sendLock);
    DWORD written = 0;
    WriteFile(g_starterPipe.Get(), message.Get(), static_cast<DWORD>(length), &written, NULL);
    LeaveCriticalSection(&g_sendLock);
}

void SendLogLine(const char* line, size_t)
{
    const char* const parts[] = {line};
    Send(kStarterLogLine, parts);
}

}  // namespace

bool StartedByElevatedParent()
{
    static int elevated = -1;
    if (elevated < 0) {
        elevated = !TestHookIsOn(kStartedByInvokerHook) && ParentTokenIsElevated() ? 1 : 0;
        // Not for the processes this one starts, whose parent it is.
        ClearTestHook(kStartedByInvokerHook);
    }
    return elevated != 0;
}

bool ConnectToStarter(const char* argument, bool inherited)
{
    char* end = nullptr;
    const unsigned long value = argument ? strtoul(argument, &end, 10) : 0;
    if (!value || end == argument)
        return false;
    HANDLE named = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(value));
    HANDLE pipe = INVALID_HANDLE_VALUE;
    if (inherited) {
        // Handed on by the program before this one in an elevated chain: this process's own now,
        // and passed on only to the next program of the chain.
        pipe = named;
        if (!SetHandleInformation(pipe, HANDLE_FLAG_INHERIT, 0))
            return false;
    } else {
        ObjectHandle parent(OpenParent(PROCESS_DUP_HANDLE));
        // Whatever the starter names is its own: the copy only ever writes to it, and only a pipe.
        if (!parent.IsOpen() || !DuplicateHandle(parent.Get(), named, GetCurrentProcess(), &pipe, 0, FALSE,
                                                 DUPLICATE_SAME_ACCESS))
            return false;
    }
    g_starterPipe.Reset(pipe);
    if (GetFileType(pipe) != FILE_TYPE_PIPE) {
        g_starterPipe.Reset();
        return false;
    }
    InitializeCriticalSection(&g_sendLock);
    SendRunLogTo(SendLogLine);
    return true;
}

bool HasStarter()
{
    return g_starterPipe.IsOpen();
}

bool HandStarterOn(char* argument)
{
    if (!g_starterPipe.IsOpen() || !SetHandleInformation(g_starterPipe.Get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
        return false;
    wsprintfA(argument, "%lu", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(g_starterPipe.Get())));
    return true;
}

void RunThroughStarter(const char* path, const char* commandLine, const char* folder, bool wait)
{
    LogRunEvent("Left to the starter to run with the user's rights: ", commandLine);
    const char* const parts[] = {path, commandLine, folder};
    Send(wait ? kStarterRunAndWait : kStarterRun, parts);
}

void NoteChainHandedOn()
{
    g_handedOn = true;
}

void ReportOutcomeToStarter(DWORD exitCode)
{
    if (!g_starterPipe.IsOpen() || g_handedOn)
        return;
    char code[16];
    wsprintfA(code, "%lu", static_cast<unsigned long>(exitCode));
    const char* const parts[] = {code};
    Send(kStarterOutcome, parts);
}

void AskStarterForRights(const char* language)
{
    LogRunEvent("Left to the executable part to start the installation again with administrator rights");
    const char* const parts[] = {language};
    Send(kStarterAskForRights, parts);
}

StarterPipe::StarterPipe()
{
    HANDLE read = INVALID_HANDLE_VALUE;
    HANDLE write = INVALID_HANDLE_VALUE;
    if (CreatePipe(&read, &write, nullptr, 0)) {
        m_read.Reset(read);
        m_write.Reset(write);
    }
}

void StarterPipe::Argument(char* argument) const
{
    wsprintfA(argument, "%lu", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(m_write.Get())));
}

bool StarterPipe::InheritableArgument(char* argument) const
{
    if (!SetHandleInformation(m_write.Get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
        return false;
    Argument(argument);
    return true;
}

DWORD StarterPipe::Serve(HANDLE process)
{
    // A log line is the longest message; a program's is three paths and its arguments.
    const size_t size = 16384;
    HeapString buffer(static_cast<char*>(malloc(size)));
    size_t held = 0;
    bool broken = !buffer.Get();
    for (bool ended = false;;) {
        DWORD available = 0;
        const bool open = PeekNamedPipe(m_read.Get(), nullptr, 0, nullptr, &available, nullptr) != 0;
        if (!open)
            available = 0;
        if (available == 0) {
            // Served until every writer has gone: the copy, and the programs of a split chain it
            // handed the pipe on to, whose lines still come after it has ended.
            if (ended && !open)
                break;
            if (ended) {
                Sleep(50);
                continue;
            }
            ended = WaitForSingleObject(process, 50) == WAIT_OBJECT_0;
            if (ended)
                m_write.Reset();
            continue;
        }
        char* const data = buffer.Get();
        DWORD read = 0;
        if (held == size)
            broken = true;  // no message is that long
        const DWORD room = broken ? 0 : static_cast<DWORD>(size - held);
        if (room == 0) {
            // A stream that cannot be read on is drained and dropped.
            char discard[512];
            ReadFile(m_read.Get(), discard, sizeof discard, &read, nullptr);
            continue;
        }
        if (!ReadFile(m_read.Get(), data + held, available < room ? available : room, &read, nullptr))
            break;
        held += read;
        for (;;) {
            char kind = 0;
            const char* parts[kStarterMessageMaxParts];
            const size_t length = ReadStarterMessage(data, held, &kind, parts);
            if (length == kStarterMessageBroken) {
                broken = true;
                held = 0;
            }
            if (length == 0 || length == kStarterMessageBroken)
                break;
            if (kind == kStarterLogLine) {
                WriteRunLogLine(parts[0], strlen(parts[0]));
            } else if (kind == kStarterOutcome) {
                m_hasOutcome = true;
                m_outcome = strtoul(parts[0], nullptr, 10);
            } else if (kind == kStarterAskForRights) {
                // Only a tag passes on to the elevated copy's /LANG=.
                m_rightsAsked = true;
                m_language[0] = '\0';
                if (strlen(parts[0]) < sizeof m_language && IsValidLanguageTag(parts[0]))
                    strcpy(m_language, parts[0]);
            } else {
                RunProgramForElevatedCopy(parts[0], parts[1], parts[2], kind == kStarterRunAndWait);
            }
            memmove(data, data + length, held - length);
            held -= length;
        }
    }
    if (m_hasOutcome)
        return m_outcome;
    DWORD exitCode = ERROR_INSTALL_FAILURE;
    GetExitCodeProcess(process, &exitCode);
    return exitCode == ERROR_SUCCESS ? ERROR_INSTALL_FAILURE : exitCode;
}
