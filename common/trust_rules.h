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

// The judgements below read a security descriptor as SDDL text with its owner and access list.
// Trusted holders are Administrators, SYSTEM and TrustedInstaller, as alias or as SID, and
// ownAccount (a SID as text, or null): the account an elevated run works as, which is an
// administrator itself. Creator owner and owner rights stand for the owner, judged on its own.
// A missing access list or "D:NO_ACCESS_CONTROL" lets everyone do everything; text these
// judgements cannot read is judged the worst way.

// True when nobody but the trusted holders can change the folder or what it holds: they own it,
// and no entry, including those only passed on to what is created inside, allows anyone else to
// write, add, delete or change its access. The test for a folder an installation puts its files
// into.
bool OnlyAdministratorsCanChange(const char* sddl, const char* ownAccount = nullptr);

// True when nobody but the trusted holders can delete, rename, re-own or re-list the folder: they
// own it, and no entry that applies to the folder itself gives anyone else DELETE, WRITE_DAC or
// WRITE_OWNER. A drive or share root (root) cannot be deleted or renamed, so DELETE does not
// count there; neither does the right to add folders or files, which every user has in C:\.
// Whoever may delete what the folder above holds can replace this one too: see
// OthersMayDeleteChildren.
bool OnlyAdministratorsCanReplace(const char* sddl, bool root, const char* ownAccount);

// True when someone outside the trusted holders may delete or rename what the folder holds
// (FILE_DELETE_CHILD, or owning it), and so replace any folder inside with one of their own.
bool OthersMayDeleteChildren(const char* sddl, const char* ownAccount);

// True when recordedHex (64 hexadecimal digits, either case) is the digest given.
bool DigestMatchesRecord(const uint8_t digest[SHA256_DIGEST_SIZE], const char* recordedHex);
