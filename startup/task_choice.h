// The run's optional tasks ([Tasks], project/tasks.h): what the project declares, the choice
// each task starts with, the wizard's changes to it, and the choice applied to the project's
// text. A task starts chosen as /TASKS= says when the command line has it; otherwise, in a run
// that upgrades or repairs an installation, as that installation's record says; otherwise, and
// for a task the earlier version did not declare, as the project's default says.
#pragma once

#include <stddef.h>

// Reads [Tasks] once the installed product is known (startup/product_identity.h) and applies
// the starting choice. Nothing for a project without tasks. Throws QVE_UNREPORTED when memory
// runs out.
void ReadTasks();

int TaskCount();
// The catalogue key of the task's check box text.
const char* TaskTextKey(int index);
bool TaskChosen(int index);
void ChooseTask(int index, bool chosen);

// Applies the choice as it stands to the project's text again, and measures the files that
// only unchosen tasks would install. Throws QVE_UNREPORTED when memory runs out.
void ApplyChosenTasks();

// The stored bytes of the archive's files that only the lines of unchosen tasks install, each
// file once, as the last ApplyChosenTasks measured them: the space check leaves them out.
unsigned long long UnchosenTaskBytes();

// The choice as the installation's record keeps it (project/tasks.h, RecordedTaskChoice):
// every declared task, "name" when chosen and "!name" when not, separated by ","; into text
// (size bytes). Empty for a project without tasks, and when the list does not fit (the next
// run then starts from the project's defaults).
void RecordedTaskText(char* text, size_t size);
