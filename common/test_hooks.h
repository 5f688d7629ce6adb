// What the tests need the program to do differently, in one place. The setup program is built
// twice from the same sources: the shipped image (setup.exe) and the test image
// (setup_test.exe), which alone is compiled with QUARRIX_TEST_BUILD. Only the test image reads
// the hooks below from its environment; in the shipped image TestHookValue is null for every
// name, so each hook's code and name fall away at the link (the program_image test checks that
// no hook name is left in setup.exe).
#pragma once

// Hook names, each an environment variable of the test image.
//   QUARRIX_AS_INVOKER=1: the run acts as one started without administrator rights (Wine gives
//   every process the rights and never prompts); the elevated copy it starts does not inherit it.
constexpr char kAsInvokerHook[] = "QUARRIX_AS_INVOKER";
//   QUARRIX_STARTED_BY_INVOKER=1: the run acts as one whose parent process has no administrator
//   rights (as for an elevated copy that its starter started with the hook above, which sets
//   it); read once at the start and not passed on.
constexpr char kStartedByInvokerHook[] = "QUARRIX_STARTED_BY_INVOKER";

//   QUARRIX_KILL_AT=NAME or NAME:N: the process ends at once, as if killed, the first (or Nth)
//   time it passes the kill point NAME (TestKillPoint), so that the tests can see what the next
//   run makes of a run that died there.
constexpr char kKillAtHook[] = "QUARRIX_KILL_AT";
// The exit code of a run that a kill point ended.
constexpr unsigned int kKilledExitCode = 0xDEAD;
//   QUARRIX_PAUSE_AT=NAME or NAME:N: the thread that passes the pause point NAME the first (or
//   Nth) time waits there until the run is cancelled, at most a minute, so that a test can press
//   Cancel at a point of its choosing rather than race the run to it.
constexpr char kPauseAtHook[] = "QUARRIX_PAUSE_AT";

// The value of the hook's environment variable in the test image (kept until the process ends,
// or until the next call for the same name); null when it is not set, and always in the
// shipped image.
const char* TestHookValue(const char* name);

// Sets (value "1") or removes the hook in the environment that child processes inherit
// (test image only).
void SetTestHook(const char* name);
void ClearTestHook(const char* name);

// True in the test image when the hook is set to "1".
bool TestHookIsOn(const char* name);

// A point where the tests may end the run as if it were killed (kKillAtHook); does nothing in
// the shipped image, where the call falls away at the link.
void TestKillPoint(const char* name);

// A point where the tests may hold the run until *cancelled is set (kPauseAtHook); does nothing
// in the shipped image.
void TestPausePoint(const char* name, volatile long* cancelled);
