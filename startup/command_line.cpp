#include "startup/command_line.h"

#include <cstring>

#include "project/multibyte.h"

const char kJoinSplitPartsSwitch[] = "-joinsplitparts";
const char kOriginalSourceDirSwitch[] = "-originalsourcedirlocation";
const char kStarterPipeSwitch[] = "-starterpipe";

size_t ArgumentsOffset(const char* commandLine)
{
    const unsigned char* const line = reinterpret_cast<const unsigned char*>(commandLine);
    size_t at = 0;
    bool quoted = false;
    for (; line[at] > ' ' || (line[at] && quoted); ++at) {
        if (line[at] == '"')
            quoted = !quoted;
    }
    while (line[at] && line[at] <= ' ')
        ++at;
    return at;
}

const char* FindSwitchArgument(const char* commandLine, const char* name)
{
    if (!commandLine)
        return nullptr;
    const char* found = std::strstr(commandLine, name);
    if (!found)
        return nullptr;
    const char* after = found + std::strlen(name);
    return *after ? after + 1 : after;
}

// The switches are plain ASCII, and '/', '=', '"' and the blank are below every trail byte of
// the double-byte code pages, so byte-wise scanning never starts a match inside a character.
namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when text (of length bytes) starts with word, ASCII letters compared without case.
bool StartsWithIgnoringCase(const char* text, size_t length, const char* word)
{
    const size_t wordLength = std::strlen(word);
    if (length < wordLength)
        return false;
    for (size_t i = 0; i < wordLength; ++i) {
        if (AsciiLower(text[i]) != AsciiLower(word[i]))
            return false;
    }
    return true;
}

// Position of the first word of text[0, length) that starts with word (case ignored), or
// length when there is none.
size_t FindWordIgnoringCase(const char* text, size_t length, const char* word)
{
    for (size_t i = 0; i < length; ++i) {
        if ((i == 0 || IsBlank(text[i - 1])) && StartsWithIgnoringCase(text + i, length - i, word))
            return i;
    }
    return length;
}

// Whether text[0, length) starts with the whole word (case ignored), a blank or the end after it.
bool IsWord(const char* text, size_t length, const char* word)
{
    const size_t wordLength = std::strlen(word);
    return StartsWithIgnoringCase(text, length, word) && (length == wordLength || IsBlank(text[wordLength]));
}

// Copies value[0, length) into out (kSwitchValueSize bytes); false when it had to be cut.
bool CopyValue(char* out, const char* value, size_t length)
{
    const bool fits = length < kSwitchValueSize;
    if (!fits)
        length = kSwitchValueSize - 1;
    std::memcpy(out, value, length);
    out[length] = '\0';
    return fits;
}

// Copies the value that starts at value and ends at the next blank (or at end) into out.
bool CopyWordValue(char* out, const char* value, const char* end)
{
    size_t length = 0;
    while (value + length < end && !IsBlank(value[length]))
        ++length;
    return CopyValue(out, value, length);
}

size_t WithoutTrailingBlanks(const char* text, size_t length)
{
    while (length > 0 && IsBlank(text[length - 1]))
        --length;
    return length;
}

}  // namespace

bool ParseUserSwitches(const char* commandLine, UserSwitches* switches)
{
    std::memset(switches, 0, sizeof *switches);
    if (!commandLine)
        return true;
    bool fits = true;
    const size_t length = std::strlen(commandLine);

    const size_t destinationAt = FindWordIgnoringCase(commandLine, length, "/D=");
    switches->lengthBeforeDestination = WithoutTrailingBlanks(commandLine, destinationAt);
    if (destinationAt < length) {
        const char* value = commandLine + destinationAt + 3;
        switches->hasDestination = true;
        fits = CopyValue(switches->destination, value,
                         WithoutTrailingBlanks(value, length - destinationAt - 3)) && fits;
    }

    size_t userEnd = switches->lengthBeforeDestination;
    const char* const ownSwitches[] = {kJoinSplitPartsSwitch, kOriginalSourceDirSwitch, kStarterPipeSwitch};
    for (const char* own : ownSwitches) {
        const char* found = std::strstr(commandLine, own);
        if (found && static_cast<size_t>(found - commandLine) < userEnd)
            userEnd = static_cast<size_t>(found - commandLine);
    }

    for (size_t i = 0; i < userEnd; ++i) {
        if (i > 0 && !IsBlank(commandLine[i - 1]))
            continue;
        const char* word = commandLine + i;
        const size_t rest = userEnd - i;
        if (IsWord(word, rest, "/S")) {
            switches->silent = true;
        } else if (IsWord(word, rest, "/NCRC")) {
            switches->skipArchiveCheck = true;
        } else if (IsWord(word, rest, "/ALLUSERS")) {
            switches->allUsers = true;
        } else if (IsWord(word, rest, "/CURRENTUSER")) {
            switches->currentUser = true;
        } else if (StartsWithIgnoringCase(word, rest, "/TASKS=")) {
            switches->hasTasks = true;
            fits = CopyWordValue(switches->tasks, word + 7, word + rest) && fits;
        } else if (StartsWithIgnoringCase(word, rest, "/LANG=")) {
            switches->hasLanguage = true;
            fits = CopyWordValue(switches->language, word + 6, word + rest) && fits;
        } else if (StartsWithIgnoringCase(word, rest, "/LOG=")) {
            const char* value = word + 5;
            const char* end = word + rest;
            const char* valueEnd = value;
            if (value < end && *value == '"') {
                ++value;
                valueEnd = value;
                while (valueEnd < end && *valueEnd != '"')
                    ++valueEnd;
            } else {
                while (valueEnd < end && !IsBlank(*valueEnd))
                    ++valueEnd;
            }
            switches->hasLogFile = true;
            fits = CopyValue(switches->logFile, value, static_cast<size_t>(valueEnd - value)) && fits;
            i = static_cast<size_t>(valueEnd - commandLine);  // a quoted value may hold " /S"
        }
    }
    return fits;
}

namespace {

// Appends text to out (size bytes, *length used); false once it does not fit.
bool Append(char* out, size_t size, size_t* length, const char* text)
{
    const size_t textLength = std::strlen(text);
    if (*length + textLength >= size)
        return false;
    std::memcpy(out + *length, text, textLength + 1);
    *length += textLength;
    return true;
}

// Appends a blank (unless out is still empty) and the word.
bool AppendWord(char* out, size_t size, size_t* length, const char* word)
{
    return (*length == 0 || Append(out, size, length, " ")) && Append(out, size, length, word);
}

// The user's switches in front of the program's own, then the own switch and its argument, and
// /D= last. For an elevated copy, only those that KeepStarterSwitches keeps, and /ALLUSERS also
// when allUsers.
bool AppendSwitches(char* out, size_t size, size_t* length, const char* ownSwitch, const char* argument,
                    const UserSwitches& switches, bool forElevatedCopy = false, bool allUsers = false,
                    const char* pipeHandle = nullptr)
{
    bool fits = true;
    if (switches.silent)
        fits = fits && AppendWord(out, size, length, "/S");
    if (switches.skipArchiveCheck && !forElevatedCopy)
        fits = fits && AppendWord(out, size, length, "/NCRC");
    if (switches.allUsers || allUsers)
        fits = fits && AppendWord(out, size, length, "/ALLUSERS");
    if (switches.currentUser)
        fits = fits && AppendWord(out, size, length, "/CURRENTUSER");
    if (switches.hasTasks)
        fits = fits && AppendWord(out, size, length, "/TASKS=") && Append(out, size, length, switches.tasks);
    if (switches.hasLanguage)
        fits = fits && AppendWord(out, size, length, "/LANG=") && Append(out, size, length, switches.language);
    if (switches.hasLogFile && !forElevatedCopy) {
        fits = fits && AppendWord(out, size, length, "/LOG=\"") && Append(out, size, length, switches.logFile) &&
               Append(out, size, length, "\"");
    }
    if (pipeHandle)
        fits = fits && AppendWord(out, size, length, kStarterPipeSwitch) && AppendWord(out, size, length, pipeHandle);
    if (ownSwitch)
        fits = fits && AppendWord(out, size, length, ownSwitch) && AppendWord(out, size, length, argument);
    if (switches.hasDestination)
        fits = fits && AppendWord(out, size, length, "/D=") && Append(out, size, length, switches.destination);
    return fits;
}

}  // namespace

void KeepStarterSwitches(UserSwitches* switches)
{
    switches->skipArchiveCheck = false;
    switches->hasLogFile = false;
    switches->logFile[0] = '\0';
}

bool BuildElevatedCopyArguments(char* out, size_t size, const char* pipeHandle, const UserSwitches& switches,
                                bool allUsers)
{
    size_t length = 0;
    if (size == 0)
        return false;
    out[0] = '\0';
    const bool fits = AppendSwitches(out, size, &length, kStarterPipeSwitch, pipeHandle, switches, true, allUsers);
    if (!fits)
        out[0] = '\0';
    return fits;
}

bool BuildChainCommandLine(char* out, size_t size, const char* program, const char* ownSwitch,
                           const char* argument, const UserSwitches& switches, const char* pipeHandle)
{
    size_t length = 0;
    if (size == 0)
        return false;
    out[0] = '\0';
    const bool fits = Append(out, size, &length, "\"") && Append(out, size, &length, program) &&
                      Append(out, size, &length, "\"") &&
                      AppendSwitches(out, size, &length, ownSwitch, argument, switches, false, false, pipeHandle);
    if (!fits)
        out[0] = '\0';
    return fits;
}
