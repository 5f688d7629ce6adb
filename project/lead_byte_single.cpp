#include "project/multibyte.h"

// The builder and the native tests read project files as single-byte text.
bool IsLeadByte(unsigned char)
{
    return false;
}
