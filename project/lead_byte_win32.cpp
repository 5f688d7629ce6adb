#include "project/multibyte.h"

#include <windows.h>

// Lead bytes are never ASCII: the common case needs no call into the system.
bool IsLeadByte(unsigned char c)
{
    return c >= 0x80 && IsDBCSLeadByte(c) != 0;
}
