// What an elevated run trusts, as pure rules over text: the access lists it gives the folders
// it creates, the test that only administrators can change an existing folder, and the check of
// a file's digest against the one recorded where only administrators can write.
#pragma once

#include <stdint.h>

#include "common/sha256.h"

// Folders an installation creates: owned by Administrators, Administrators and SYSTEM full
// control, Users read and execute, nothing inherited from above (as Program Files has it).
extern const char kProtectedFolderAccess[];
// The run's own temporary folder: Administrators and SYSTEM only, so that the same user's
// unelevated processes can neither read nor replace what the elevated run put there.
extern const char kAdministratorsOnlyAccess[];

// True when the security descriptor, as SDDL text with its owner and access list, lets nobody
// but Administrators, SYSTEM and TrustedInstaller change the folder or what it holds: they own
// it, and no entry allows anyone else to write, add, delete or change its access. A missing or
// empty-of-meaning access list ("D:NO_ACCESS_CONTROL"), an owner of any other kind and text
// this test cannot read all give false.
bool OnlyAdministratorsCanChange(const char* sddl);

// True when recordedHex (64 hexadecimal digits, either case) is the digest given.
bool DigestMatchesRecord(const uint8_t digest[SHA256_DIGEST_SIZE], const char* recordedHex);
