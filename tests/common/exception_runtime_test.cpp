// The image's own exception support, built and linked exactly as the program image is (same
// compilers, options, link-time optimisation and linker script) and run under Wine. Each case
// throws the way the program does and checks what must hold afterwards: the right handler ran,
// every destructor in between ran once and in order, the registers and the stack of the
// catching function are intact, and each thread keeps its own handlers.
//
//   exception_runtime_tests             runs every case, exit code 0 when all pass
//   exception_runtime_tests CHILD-CASE  one of the cases that must end the program (exit 3)

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum Failure { kFirst = 1, kSecond = 2, kThird = 3 };
enum Other { kOtherValue = 7 };

int g_failed = 0;

void Check(bool condition, const char* what, int line) {
    if (!condition) {
        std::printf("FAILED line %d: %s\n", line, what);
        ++g_failed;
    }
}
#define CHECK(condition) Check((condition), #condition, __LINE__)

// Records destructor calls in order: "abc" when a, b and c were destroyed in that order.
char g_trace[64];
void ClearTrace() {
    g_trace[0] = '\0';
}

struct Traced {
    char mark;
    explicit Traced(char m) : mark(m) {}
    ~Traced() {
        const std::size_t length = std::strlen(g_trace);
        if (length + 1 < sizeof g_trace) {
            g_trace[length] = mark;
            g_trace[length + 1] = '\0';
        }
    }
};

// Kept out of line so that each call is a real frame for the unwinder.
#define FRAME __attribute__((noinline))

FRAME void ThrowFailure(Failure value) {
    Traced t('t');
    throw value;
}

FRAME void ThrowInt(int value) {
    throw value;
}

FRAME int CatchSameFrame() {
    try {
        throw kSecond;
    } catch (Failure f) {
        return f;
    }
}

FRAME void Middle(Failure value) {
    Traced m('m');
    ThrowFailure(value);
}

FRAME void Outer(Failure value) {
    Traced o('o');
    try {
        Middle(value);
    } catch (Other) {
        CHECK(!"an Other handler caught a Failure");
    }
}

void TestCatchByTypeThroughFrames() {
    CHECK(CatchSameFrame() == kSecond);

    ClearTrace();
    int caught = 0;
    try {
        Outer(kThird);
    } catch (int) {
        CHECK(!"an int handler caught a Failure");
    } catch (const Failure& f) {
        caught = f;
    }
    CHECK(caught == kThird);
    CHECK(std::strcmp(g_trace, "tmo") == 0);

    bool anything = false;
    try {
        ThrowInt(42);
    } catch (Failure) {
        CHECK(!"a Failure handler caught an int");
    } catch (...) {
        anything = true;
    }
    CHECK(anything);

    int value = 0;
    try {
        ThrowInt(-5);
    } catch (int e) {
        value = e;
    }
    CHECK(value == -5);
}

// "throw;" inside a handler, with a handler for another exception opened and closed inside it:
// the rethrow must take the outer exception, and each must be freed once.
FRAME void RethrowAfterInnerHandler() {
    try {
        ThrowFailure(kFirst);
    } catch (...) {
        try {
            ThrowInt(99);
        } catch (int inner) {
            CHECK(inner == 99);
        }
        Traced r('r');
        throw;
    }
}

void TestRethrow() {
    ClearTrace();
    Failure caught = Failure(0);
    try {
        RethrowAfterInnerHandler();
    } catch (Failure f) {
        caught = f;
    }
    CHECK(caught == kFirst);
    CHECK(std::strcmp(g_trace, "tr") == 0);

    // Rethrown twice over, caught by value at the top.
    int value = 0;
    try {
        try {
            try {
                ThrowInt(5);
            } catch (...) {
                throw;
            }
        } catch (int) {
            throw;
        }
    } catch (int e) {
        value = e;
    }
    CHECK(value == 5);
}

// Many registers live across a call that throws: the handler must see them as they were.
FRAME void Scramble(int n) {
    volatile int values[8];
    for (int i = 0; i < 8; ++i) {
        values[i] = n * i;
    }
    int a = values[1], b = values[2], c = values[3], d = values[4];
    asm volatile("" : "+b"(a), "+S"(b), "+D"(c), "+c"(d));  // clobbers ebx, esi, edi
    if (a + b + c + d != 0 || n != 0) {
        ThrowInt(n);
    }
}

FRAME int KeepRegistersAcrossThrow(int n) {
    int a = n * 3, b = n * 5, c = n * 7, d = n * 11;
    asm volatile("" : "+b"(a), "+S"(b), "+D"(c));  // in callee-saved registers across the call
    try {
        Scramble(n);
    } catch (int) {
        asm volatile("" : "+b"(a), "+S"(b), "+D"(c));
        return a + b + c + d;
    }
    return -1;
}

// Five arguments pushed for the call that throws: the handler runs with them popped.
FRAME void FiveArguments(int a, int b, int c, int d, int e) {
    if (a + b + c + d + e > 0) {
        throw kSecond;
    }
}

FRAME int CallWithArguments(int n) {
    Traced t('a');
    try {
        FiveArguments(n, n, n, n, n);
    } catch (Failure f) {
        return f;
    }
    return 0;
}

void TestRegistersAndStack() {
    CHECK(KeepRegistersAcrossThrow(2) == 2 * (3 + 5 + 7 + 11));

    // A stack that drifted by a few bytes a throw would overflow or crash within these rounds.
    char marker;
    char* before = &marker;
    int total = 0;
    for (int i = 1; i <= 100000; ++i) {
        total += CallWithArguments(i) == kSecond;
    }
    char after;
    CHECK(total == 100000);
    CHECK(before - &after < 256);
}

// Deep unwinding: every frame's object destroyed, innermost first.
FRAME int Recurse(int depth, int* destroyed) {
    struct Counted {
        int* count;
        ~Counted() { ++*count; }
    } counted{destroyed};
    if (depth == 0) {
        throw kFirst;
    }
    return Recurse(depth - 1, destroyed) + 1;
}

void TestDeepStack() {
    int destroyed = 0;
    bool caught = false;
    try {
        Recurse(300, &destroyed);
    } catch (Failure) {
        caught = true;
    }
    CHECK(caught);
    CHECK(destroyed == 301);
}

// A frame that realigns the stack, whose caller's registers are found through expressions.
FRAME int Realigned(int n, int m) {
    alignas(64) volatile char buffer[64];
    buffer[0] = char(n);
    Traced t('z');
    ThrowInt(n + m + buffer[0]);
    return 0;
}

FRAME int CatchAboveRealigned(int n) {
    int a = n * 3, b = n * 5, c = n * 7;
    asm volatile("" : "+b"(a), "+S"(b), "+D"(c));
    try {
        Realigned(n, a);
    } catch (int e) {
        asm volatile("" : "+b"(a), "+S"(b), "+D"(c));
        return e + a + b + c;
    }
    return -1;
}

void TestRealignedFrame() {
    ClearTrace();
    CHECK(CatchAboveRealigned(2) == 2 + 6 + 2 + (6 + 10 + 14));
    CHECK(std::strcmp(g_trace, "z") == 0);
}

// Code inside a handler reads the error of the call that failed before the throw.
void TestLastErrorKept() {
    DWORD seen = 0;
    try {
        SetLastError(ERROR_DISK_FULL);
        ThrowInt(1);
    } catch (int) {
        seen = GetLastError();
    }
    CHECK(seen == ERROR_DISK_FULL);
}

// Threads throwing and rethrowing at once, each with a handler open while the others throw.
DWORD WINAPI ThrowInLoop(void* parameter) {
    const int base = *static_cast<int*>(parameter);
    int good = 0;
    for (int i = 0; i < 20000; ++i) {
        try {
            try {
                ThrowInt(base + i);
            } catch (int) {
                Sleep(i % 500 == 0 ? 1 : 0);
                throw;
            }
        } catch (int e) {
            good += e == base + i;
        }
    }
    return DWORD(good);
}

void TestThreads() {
    int bases[3] = {1000000, 2000000, 3000000};
    HANDLE threads[3];
    for (int i = 0; i < 3; ++i) {
        threads[i] = CreateThread(nullptr, 0, ThrowInLoop, &bases[i], 0, nullptr);
        CHECK(threads[i] != nullptr);
    }
    WaitForMultipleObjects(3, threads, TRUE, INFINITE);
    for (HANDLE thread : threads) {
        DWORD good = 0;
        GetExitCodeThread(thread, &good);
        CHECK(good == 20000);
        CloseHandle(thread);
    }
}

// The cases that must end the program.
FRAME void NoThrowAllowed() noexcept {
    ThrowInt(1);
}

int RunChildCase(const char* name) {
    if (std::strcmp(name, "uncaught") == 0) {
        ThrowFailure(kFirst);
    } else if (std::strcmp(name, "noexcept") == 0) {
        NoThrowAllowed();
    } else if (std::strcmp(name, "rethrow-outside-handler") == 0) {
        throw;
    }
    return 0;  // reached only when the case did not end the program
}

// Runs this program with a child case; its exit code.
DWORD RunChild(const char* name) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    char command[MAX_PATH + 64];
    wsprintfA(command, "\"%s\" %s", self, name);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return DWORD(-1);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = DWORD(-1);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

void TestProgramEnds() {
    // abort() ends the program with exit code 3.
    const char* const names[] = {"uncaught", "noexcept", "rethrow-outside-handler"};
    for (const char* name : names) {
        const DWORD code = RunChild(name);
        if (code != 3) {
            std::printf("FAILED: child case %s ended with %lu, not 3\n", name, code);
            ++g_failed;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        return RunChildCase(argv[1]);
    }
    TestCatchByTypeThroughFrames();
    TestRethrow();
    TestRegistersAndStack();
    TestDeepStack();
    TestRealignedFrame();
    TestLastErrorKept();
    TestThreads();
    TestProgramEnds();
    std::printf(g_failed ? "%d checks failed\n" : "all passed\n", g_failed);
    return g_failed ? 1 : 0;
}
