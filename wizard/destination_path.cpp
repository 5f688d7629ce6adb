#include "wizard/destination_path.h"

#include <string.h>

#include "project/multibyte.h"

bool JoinBrowsedFolder(const char* chosen, const char* current, char* result, size_t resultSize)
{
    if (resultSize == 0)
        return false;
    size_t chosenLength = strlen(chosen);
    const char* tail = FindLastChar(current, '\\');
    if (tail) {
        const char* last = LastChar(chosen, chosenLength);
        if (last && *last == '\\')
            ++tail;
    } else {
        tail = "";
    }
    size_t tailLength = strlen(tail);
    bool fits = chosenLength + tailLength < resultSize;
    if (!fits)
        tailLength = 0;
    if (chosenLength >= resultSize)
        chosenLength = 0;
    memcpy(result, chosen, chosenLength);
    memcpy(result + chosenLength, tail, tailLength);
    result[chosenLength + tailLength] = '\0';
    return fits;
}
