#include "common/test_hooks.h"

#include <windows.h>

#include <stdlib.h>
#include <string.h>

#ifdef QUARRIX_TEST_BUILD

namespace {

// One value per name a test image reads: few hooks, read a few times each.
struct HookValue {
    const char* name;
    char* value;
};
HookValue g_values[8];

}  // namespace

const char* TestHookValue(const char* name)
{
    HookValue* slot = nullptr;
    for (HookValue& each : g_values) {
        if (each.name == name || !each.name || strcmp(each.name, name) == 0) {
            slot = &each;
            break;
        }
    }
    if (!slot)
        return nullptr;
    slot->name = name;
    free(slot->value);
    slot->value = nullptr;
    const DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
    if (size == 0)
        return nullptr;
    slot->value = static_cast<char*>(malloc(size));
    if (slot->value && GetEnvironmentVariableA(name, slot->value, size) != size - 1) {
        free(slot->value);
        slot->value = nullptr;
    }
    return slot->value;
}

namespace {

// True the time (NAME, or NAME:N for the Nth time) that the hook names this point; passed counts
// the passes. Only one point is named in a run, so each hook needs one count.
bool ReachesHookPoint(const char* hook, const char* name, unsigned long* passed)
{
    const char* value = TestHookValue(hook);
    const size_t length = strlen(name);
    if (!value || strncmp(value, name, length) != 0 || (value[length] && value[length] != ':'))
        return false;
    const unsigned long wanted = value[length] ? strtoul(value + length + 1, nullptr, 10) : 1;
    return ++*passed == wanted;
}

}  // namespace

void TestKillPoint(const char* name)
{
    static unsigned long passed;
    if (ReachesHookPoint(kKillAtHook, name, &passed))
        TerminateProcess(GetCurrentProcess(), kKilledExitCode);
}

void TestPausePoint(const char* name, volatile long* cancelled)
{
    static unsigned long passed;
    if (!ReachesHookPoint(kPauseAtHook, name, &passed))
        return;
    for (int waited = 0; !*cancelled && waited < 60000; waited += 10)
        Sleep(10);
}

void SetTestHook(const char* name)
{
    SetEnvironmentVariableA(name, "1");
}

void ClearTestHook(const char* name)
{
    SetEnvironmentVariableA(name, nullptr);
}

#else

const char* TestHookValue(const char*)
{
    return nullptr;
}

void TestKillPoint(const char*) {}

void TestPausePoint(const char*, volatile long*) {}

void SetTestHook(const char*) {}

void ClearTestHook(const char*) {}

#endif

bool TestHookIsOn(const char* name)
{
    const char* value = TestHookValue(name);
    return value && strcmp(value, "1") == 0;
}
