// Optional tasks: a project declares them in [Tasks], one per line,
//
//     name, CATALOGUE_KEY, TRUE|FALSE
//
// (the name, the catalogue key of the check box's text, whether the box starts checked), and a
// line of an action section that begins with "{name}" runs only when that task is chosen. The
// choice is applied to the project's text once, before the installation reads it: a chosen
// task's lines lose their mark, the others' lines go, so every installation step reads the
// lines it always read. A mark that names no declared task is no mark: the line stays as it is,
// as it did before tasks existed. Portable, so the builder's check reads marks the same way.
#pragma once

#include <stddef.h>

// A task name: 1 to 32 ASCII letters, digits, "_" and "-".
bool IsTaskName(const char* name, size_t length);

struct TaskDeclaration {
    char* name;
    char* textKey;
    bool checked;  // the third field is "TRUE"
};
// Splits a [Tasks] line in place (blanks after each field ignored); false when a field is
// missing or the name is not a task name.
bool SplitTaskLine(char* line, TaskDeclaration* task);

// The length of the "{name}" mark at the start of line with the blanks after it, and where the
// name is in it; 0 when the line begins with no mark.
size_t TaskMark(const char* line, const char** name, size_t* nameLength);

// Whether the list (names separated by ",", blanks around them ignored) holds name; letters
// compared without regard to case.
bool TaskListHolds(const char* list, const char* name, size_t length);

// The choice of a task as an earlier installation recorded it: its declared tasks separated by
// ",", each chosen one by its name and each other one as "!name". True, with chosen set, when
// recorded names the task (letters compared without regard to case); false for a task that
// recorded does not name, one the earlier version did not declare.
bool RecordedTaskChoice(const char* recorded, const char* name, size_t length, bool* chosen);

// Applies the choice to the text (size bytes and a NUL after them) in place: each line marked
// for a task of declared is kept without its mark when chosen holds the task, and left out when
// it does not. Returns the new size; the text ends with a NUL again.
size_t ApplyTaskChoice(char* text, size_t size, const char* declared, const char* chosen);
