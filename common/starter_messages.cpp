/*
 * Encodes and decodes the starter's pipe messages: one kind byte, then as many NUL-terminated
 * texts as StarterMessagePartCount gives for that kind. Both directions take the count from that
 * one function, so a sender and a reader built from it agree on every message's length.
 */
#include "common/starter_messages.h"

#include <string.h>

int StarterMessagePartCount(char kind)
{
    switch (kind) {
    case kStarterLogLine:
    case kStarterOutcome:
    case kStarterAskForRights:
        return 1;
    case kStarterRun:
    case kStarterRunAndWait:
        return 3;
    default:
        return 0;
    }
}

size_t FormatStarterMessage(char* out, size_t size, char kind, const char* const* parts)
{
    const int count = StarterMessagePartCount(kind);
    if (count == 0 || size == 0)
        return 0;
    size_t length = 1;
    out[0] = kind;
    for (int i = 0; i < count; ++i) {
        const size_t partLength = strlen(parts[i]) + 1;
        // length never exceeds size, so the subtraction cannot wrap. For kind 'O' with text "0",
        // the message is three bytes.
        if (partLength > size - length)
            return 0;
        memcpy(out + length, parts[i], partLength);
        length += partLength;
    }
    return length;
}

size_t ReadStarterMessage(const char* buffer, size_t length, char* kind,
                          const char* parts[kStarterMessageMaxParts])
{
    if (length == 0)
        return 0;
    const int count = StarterMessagePartCount(buffer[0]);
    if (count == 0)
        return kStarterMessageBroken;
    size_t at = 1;
    for (int i = 0; i < count; ++i) {
        // When at reaches length, the buffer ends right after the last complete text, so the
        // reader waits for more data.
        const void* end = at < length ? memchr(buffer + at, '\0', length - at) : nullptr;
        if (!end)
            return 0;
        parts[i] = buffer + at;
        at = static_cast<size_t>(static_cast<const char*>(end) - buffer) + 1;
    }
    *kind = buffer[0];
    return at;
}
