/*
 * Keeps the project's [Tasks] in a heap array that ReadTasks fills. Each task's starting choice
 * comes from /TASKS=, else from the installed record, else from the declared default, and the
 * wizard reads and flips choices by index. ApplyChosenTasks turns the choice into comma lists for
 * the file parser and runs the parser twice, first with every task and then with the chosen ones.
 * Comparing the sorted archive entries of the two passes gives the bytes that only unchosen tasks
 * would install. RecordedTaskText writes the choice back in the record's form, and the index
 * accessors expect ReadTasks to have run with an index below TaskCount.
 */
#include "startup/task_choice.h"

#include <stdlib.h>
#include <string.h>

#include "actions/install_steps.h"
#include "actions/step_support.h"
#include "archive/exe_file_system.h"
#include "common/run_log.h"
#include "common/win_owners.h"
#include "project/file_parser.h"
#include "project/tasks.h"
#include "startup/error_reporting.h"
#include "startup/globals.h"
#include "startup/product_identity.h"
#include "startup/unattended.h"

namespace {

// One declared task: name has room for 32 characters and its terminator.
struct Task {
    char name[33];
    char* textKey;  // heap string
    bool chosen;
};

Task* g_tasks;
int g_taskCount;
unsigned long long g_unchosenBytes;

// The names of the tasks, each followed by ","; every one, or the chosen ones only. A heap
// string the caller frees.
char* TaskList(bool chosenOnly)
{
    // Each task takes at most 33 bytes (32 name characters and a ","), plus one terminator: two
    // tasks need 67. calloc zeroes the buffer, so the first strcat starts on an empty string.
    char* list = static_cast<char*>(calloc(static_cast<size_t>(g_taskCount) * 33 + 1, 1));
    if (!list)
        throw QVE_UNREPORTED;
    for (int i = 0; i < g_taskCount; ++i) {
        if (!chosenOnly || g_tasks[i].chosen)
            strcat(strcat(list, g_tasks[i].name), ",");
    }
    return list;
}

// The archive entries that the [Files] lines install, as the project reads now; the same entry
// may come more than once.
struct EntryList {
    ArchiveEntry** entries = nullptr;
    size_t count = 0;
    size_t room = 0;
    bool complete = true;  // false when memory ran out on the way

    ~EntryList() { free(entries); }
};

// Called once per entry. Room doubles from 64; when realloc fails, the entry is dropped and the
// list is marked incomplete.
void AddEntry(ArchiveEntry* entry, void* context)
{
    EntryList& list = *static_cast<EntryList*>(context);
    if (list.count == list.room) {
        const size_t room = list.room ? list.room * 2 : 64;
        void* grown = realloc(list.entries, room * sizeof *list.entries);
        if (!grown) {
            list.complete = false;
            return;
        }
        list.entries = static_cast<ArchiveEntry**>(grown);
        list.room = room;
    }
    list.entries[list.count++] = entry;
}

// Orders by address, so qsort puts repeats of an entry side by side and bsearch can find an entry
// by pointer.
int CompareEntries(const void* a, const void* b)
{
    const ArchiveEntry* left = *static_cast<ArchiveEntry* const*>(a);
    const ArchiveEntry* right = *static_cast<ArchiveEntry* const*>(b);
    return left < right ? -1 : left > right;
}

void CollectEntries(EntryList* list)
{
    ForEachInstalledEntry(AddEntry, list);
    qsort(list->entries, list->count, sizeof *list->entries, CompareEntries);
}

// The stored bytes of the entries of every task that the chosen ones do not install; 0 when
// that cannot be told.
unsigned long long BytesOnlyInAll(const EntryList& all, const EntryList& chosen)
{
    // A list cut short could count a chosen file as unchosen, so nothing is measured then.
    if (!all.complete || !chosen.complete)
        return 0;
    unsigned long long bytes = 0;
    for (size_t i = 0; i < all.count; ++i) {
        ArchiveEntry* entry = all.entries[i];
        // Only the first of repeated entries counts. With all {A,A,B} and chosen {A}, only B's
        // stored size is added.
        if ((i > 0 && all.entries[i - 1] == entry) ||
            bsearch(&entry, chosen.entries, chosen.count, sizeof *chosen.entries, CompareEntries))
            continue;
        bytes += entry->storedSize;
    }
    return bytes;
}

}  // namespace

void ReadTasks()
{
    const int lines = g_fileParser.GetLineCount("Tasks");
    if (lines == 0)
        return;
    // Lines that do not split into a task are skipped, so g_taskCount may end below lines.
    g_tasks = static_cast<Task*>(calloc(static_cast<size_t>(lines), sizeof *g_tasks));
    if (!g_tasks)
        throw QVE_UNREPORTED;
    const char* recorded = g_installed.found ? g_installed.record.tasks : "";
    for (int i = 0; i < lines; ++i) {
        HeapString line(ReadSectionLine("Tasks", i));
        TaskDeclaration declared;
        if (!line.Get() || !SplitTaskLine(line.Get(), &declared))
            continue;
        Task& task = g_tasks[g_taskCount];
        const size_t length = strlen(declared.name);
        task.textKey = _strdup(declared.textKey);
        if (!task.textKey)
            throw QVE_UNREPORTED;
        strcpy(task.name, declared.name);
        // /TASKS= decides alone. Otherwise a task missing from the record falls back to the
        // declared default.
        if (g_userSwitches.hasTasks)
            task.chosen = TaskListHolds(g_userSwitches.tasks, declared.name, length);
        else if (!RecordedTaskChoice(recorded, declared.name, length, &task.chosen))
            task.chosen = declared.checked;
        ++g_taskCount;
    }
    if (recorded[0] && !g_userSwitches.hasTasks)
        LogRunEvent("Tasks as the installation chose them: ", recorded);
    ApplyChosenTasks();
}

int TaskCount()
{
    return g_taskCount;
}

const char* TaskTextKey(int index)
{
    return g_tasks[index].textKey;
}

bool TaskChosen(int index)
{
    return g_tasks[index].chosen;
}

void ChooseTask(int index, bool chosen)
{
    g_tasks[index].chosen = chosen;
}

void ApplyChosenTasks()
{
    if (g_taskCount == 0)
        return;
    HeapString declared(TaskList(false));
    HeapString chosen(TaskList(true));
    LogRunEvent("Tasks chosen: ", chosen.Get());
    EntryList everyTask;
    EntryList chosenTasks;
    // The second pass, with the chosen tasks only, comes last, so the parser is left on the run's
    // choice.
    if (!g_fileParser.ChooseTasks(declared.Get(), declared.Get()))
        throw QVE_UNREPORTED;
    CollectEntries(&everyTask);
    if (!g_fileParser.ChooseTasks(declared.Get(), chosen.Get()))
        throw QVE_UNREPORTED;
    CollectEntries(&chosenTasks);
    g_unchosenBytes = BytesOnlyInAll(everyTask, chosenTasks);
}

unsigned long long UnchosenTaskBytes()
{
    return g_unchosenBytes;
}

void RecordedTaskText(char* text, size_t size)
{
    size_t length = 0;
    text[0] = '\0';
    for (int i = 0; i < g_taskCount; ++i) {
        const size_t name = strlen(g_tasks[i].name);
        // A separating comma, a "!" for an unchosen task, and the name. After "a", an unchosen
        // "bb" needs 1+1+2=4, giving "a,!bb".
        const size_t needed = (length ? 1 : 0) + (g_tasks[i].chosen ? 0 : 1) + name;
        // The >= keeps a byte for the terminator. A list that does not fit is emptied rather than
        // cut.
        if (length + needed >= size) {
            text[0] = '\0';
            return;
        }
        if (length)
            text[length++] = ',';
        if (!g_tasks[i].chosen)
            text[length++] = '!';
        // The terminator is copied too, so text stays terminated after each task.
        memcpy(text + length, g_tasks[i].name, name + 1);
        length += name;
    }
}
