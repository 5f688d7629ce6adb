// The rules of [Tasks].
#include "builder/check_rules.h"

namespace builder {
namespace check_rules {

// [Tasks]: each declaration, and each action line marked for a task that [Tasks] declares.
void ProjectChecker::CheckTasks()
{
    // Names declared so far in [Tasks]. This pass must finish before the marks below are checked,
    // since a mark is only valid against this list.
    std::vector<std::string> declared;
    const std::vector<std::string> lines = SectionLines("Tasks");
    for (size_t i = 0; i < lines.size(); ++i) {
        const int number = EntryLine("Tasks", static_cast<int>(i));
        // SplitTaskLine works on a writable, NUL-terminated buffer, so the line is copied into one
        // rather than passed as the string.
        std::vector<char> text(lines[i].begin(), lines[i].end());
        text.push_back('\0');
        TaskDeclaration task;
        if (!SplitTaskLine(text.data(), &task)) {
            Error(number, "a [Tasks] line is \"name, CATALOGUE_KEY, TRUE|FALSE\": the name of 1 to 32 letters, "
                          "digits, \"_\" and \"-\", the catalogue key of its check box's text, and TRUE when the "
                          "box starts checked; the setup program leaves this task out");
            continue;
        }
        // The text after the last comma. A line that parses but is not read as checked gets a
        // warning unless that text contains FALSE. For example "docs, KEY, yes" starts unchecked
        // and is flagged, while "docs, KEY, FALSE" is not.
        const std::string third = lines[i].substr(lines[i].find_last_of(',') + 1);
        if (!task.checked && third.find("FALSE") == std::string::npos) {
            Warning(number, "the third field is neither TRUE nor FALSE: the task starts unchecked");
        }
        // Names are compared without regard to case, so "Docs" after "docs" is a duplicate. The
        // duplicate is still recorded, along with its catalogue key.
        if (std::any_of(declared.begin(), declared.end(),
                        [&task](const std::string& name) { return EqualIgnoringCase(name, task.name); })) {
            Error(number, std::string("the task ") + task.name + " is declared twice");
        }
        declared.push_back(task.name);
        m_taskKeys.push_back(task.textKey);
    }
    // Every list section is scanned, [Tasks] included, so that a mark on a declaration itself is
    // caught.
    for (const char* section : kListSections) {
        const int count = m_parser.GetLineCount(section);
        for (int i = 0; i < count; ++i) {
            // The first call, with no buffer, only asks for the size. The buffer always has at
            // least one byte, so an empty answer still leaves a NUL-terminated string for
            // TaskMark.
            const unsigned int size = m_parser.GetLine(section, i, nullptr, 0);
            std::vector<char> line(std::max(1u, size), '\0');
            m_parser.GetLine(section, i, line.data(), size);
            const char* name = nullptr;
            size_t length = 0;
            if (!TaskMark(line.data(), &name, &length)) {
                continue;
            }
            const std::string task(name, length);
            if (std::string(section) == "Tasks") {
                Error(EntryLine(section, i), "a [Tasks] line cannot itself run only for a task");
            } else if (std::none_of(declared.begin(), declared.end(),
                                    [&task](const std::string& name) { return EqualIgnoringCase(name, task); })) {
                Error(EntryLine(section, i), "the line runs only for the task " + task +
                                                 ", which [Tasks] does not declare: the setup program reads "
                                                 "\"{" + task + "}\" as part of the line, which then fails");
            }
        }
    }
}

}  // namespace check_rules
}  // namespace builder
