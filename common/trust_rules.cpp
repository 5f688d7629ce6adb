#include "common/trust_rules.h"

#include <stdlib.h>
#include <string.h>

const char kProtectedFolderAccess[] = "O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)";
const char kAdministratorsOnlyAccess[] = "O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";

namespace {

// The rights that let a holder change a folder or its content: write or append data (add a
// file or a folder), write attributes or extended attributes, delete it or a child, change its
// access list or owner, and the generic and maximum rights that include them.
const uint32_t kChangingRights = 0x2 | 0x4 | 0x10 | 0x40 | 0x100 | 0x10000 | 0x40000 | 0x80000 |
                                 0x2000000 | 0x10000000 | 0x40000000;

// The two-letter rights of SDDL.
const struct {
    char name[3];
    uint32_t mask;
} kRightNames[] = {
    {"GA", 0x10000000}, {"GR", 0x80000000}, {"GW", 0x40000000}, {"GX", 0x20000000}, {"RC", 0x20000},
    {"SD", 0x10000},    {"WD", 0x40000},    {"WO", 0x80000},    {"RP", 0x10},       {"WP", 0x20},
    {"CC", 0x1},        {"DC", 0x2},        {"LC", 0x4},        {"SW", 0x8},        {"LO", 0x80},
    {"DT", 0x40},       {"CR", 0x100},      {"FA", 0x1f01ff},   {"FR", 0x120089},   {"FW", 0x120116},
    {"FX", 0x1200a0},   {"KA", 0xf003f},    {"KR", 0x20019},    {"KW", 0x20006},    {"KX", 0x20019},
};

// Rights that let a holder replace a folder: delete (or rename) it, change its access list or
// owner, and the generic and maximum rights that include them.
const uint32_t kDeleteRight = 0x10000;
const uint32_t kReplacingRights = kDeleteRight | 0x40000 | 0x80000 | 0x2000000 | 0x10000000;
// FILE_DELETE_CHILD, and the rights that include it.
const uint32_t kDeleteChildRights = 0x40 | 0x2000000 | 0x10000000;

// Owners and holders that may change the folder: Administrators, SYSTEM and TrustedInstaller,
// as alias or as SID; creator owner and owner rights stand for the owner or a creator, whose
// own rights are judged on their own.
const char* const kTrustedSids[] = {
    "BA", "S-1-5-32-544", "SY", "S-1-5-18",
    "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
};
const char* const kOwnerStandIns[] = {"CO", "S-1-3-0", "OW", "S-1-3-4"};

bool IsOneOf(const char* text, size_t length, const char* const* names, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (strlen(names[i]) == length && memcmp(names[i], text, length) == 0)
            return true;
    }
    return false;
}

// What a judgement asks of a descriptor: which rights count, whether entries that only pass on
// to what is created inside ("IO") count, and which account besides the trusted ones is trusted.
struct Question {
    uint32_t rights;
    bool inheritOnlyCounts;
    const char* ownAccount;
};

bool IsTrustedSid(const char* sid, size_t length, const char* ownAccount)
{
    if (IsOneOf(sid, length, kTrustedSids, sizeof kTrustedSids / sizeof kTrustedSids[0]))
        return true;
    if (!ownAccount)
        return false;
    const size_t ownLength = strlen(ownAccount);
    if (ownLength == length && memcmp(ownAccount, sid, length) == 0)
        return true;
    // Windows writes the machine's own Administrator account (RID 500) as "LA".
    return length == 2 && memcmp(sid, "LA", 2) == 0 && ownLength > 4 &&
           memcmp(ownAccount + ownLength - 4, "-500", 4) == 0;
}

// The rights field of an ACE: a number (hexadecimal with 0x) or two-letter names run together.
// False for anything else.
bool ParseRights(const char* text, size_t length, uint32_t* mask)
{
    if (length == 0)
        return false;
    if (text[0] >= '0' && text[0] <= '9') {
        char* end;
        *mask = static_cast<uint32_t>(strtoul(text, &end, 0));
        return end == text + length;
    }
    if (length % 2)
        return false;
    *mask = 0;
    for (size_t at = 0; at < length; at += 2) {
        bool known = false;
        for (const auto& right : kRightNames) {
            if (text[at] == right.name[0] && text[at + 1] == right.name[1]) {
                *mask |= right.mask;
                known = true;
                break;
            }
        }
        if (!known)
            return false;
    }
    return true;
}

// True when the flags of an ACE ("OICIIOID", two letters each) hold "IO": the entry is only
// passed on to what is created inside and does not apply to the folder itself.
bool IsInheritOnly(const char* flags, size_t length)
{
    for (size_t at = 0; at + 1 < length; at += 2) {
        if (flags[at] == 'I' && flags[at + 1] == 'O')
            return true;
    }
    return false;
}

// One ACE between its parentheses: "type;flags;rights;object;inherited object;sid[;...]".
// False when it gives someone outside the trusted holders one of the rights asked about, or
// cannot be read.
bool AceKeepsOthersOut(const char* ace, size_t length, const Question& question)
{
    const char* fields[7];
    size_t lengths[7];
    size_t count = 0;
    const char* start = ace;
    for (const char* p = ace;; ++p) {
        if (p == ace + length || *p == ';') {
            if (count == 7)
                return false;
            fields[count] = start;
            lengths[count] = static_cast<size_t>(p - start);
            ++count;
            if (p == ace + length)
                break;
            start = p + 1;
        }
    }
    if (count < 6)
        return false;
    // Deny entries only take rights away; audit, alarm and label entries grant none.
    static const char* const kAllowTypes[] = {"A", "OA", "XA", "ZA"};
    if (!IsOneOf(fields[0], lengths[0], kAllowTypes, 4))
        return true;
    if (!question.inheritOnlyCounts && IsInheritOnly(fields[1], lengths[1]))
        return true;
    uint32_t rights;
    if (!ParseRights(fields[2], lengths[2], &rights))
        return false;
    if (!(rights & question.rights))
        return true;
    return IsTrustedSid(fields[5], lengths[5], question.ownAccount) ||
           IsOneOf(fields[5], lengths[5], kOwnerStandIns, sizeof kOwnerStandIns / sizeof kOwnerStandIns[0]);
}

// Where a component ("O:", "G:", "D:", "S:") ends: at the next component's tag, which no SID,
// right or flag of an entry looks like.
const char* ComponentEnd(const char* text)
{
    const char* p = text;
    while (*p && !(p[1] == ':' && (*p == 'O' || *p == 'G' || *p == 'D' || *p == 'S')))
        ++p;
    return p;
}

bool AccessListKeepsOthersOut(const char* list, const char* end, const Question& question)
{
    const char* p = list;
    // The list's flags before its first entry: P, AI, AR; NO_ACCESS_CONTROL lets anyone in.
    while (p < end && *p != '(')
        ++p;
    static const char kNoAccessControl[] = "NO_ACCESS_CONTROL";
    const size_t tagLength = sizeof kNoAccessControl - 1;
    for (const char* flag = list; flag + tagLength <= p; ++flag) {
        if (memcmp(flag, kNoAccessControl, tagLength) == 0)
            return false;
    }
    while (p < end) {
        if (*p != '(')
            return false;
        const char* close = static_cast<const char*>(memchr(p, ')', static_cast<size_t>(end - p)));
        if (!close || !AceKeepsOthersOut(p + 1, static_cast<size_t>(close - p - 1), question))
            return false;
        p = close + 1;
    }
    return true;
}

// True when a trusted holder owns the folder and the access list gives nobody else the rights
// asked about.
bool KeepsOthersOut(const char* sddl, const Question& question)
{
    bool trustedOwner = false;
    bool protectedList = false;
    for (const char* p = sddl; p && *p;) {
        if (p[1] != ':')
            return false;
        const char* body = p + 2;
        const char* end = ComponentEnd(body);
        if (*p == 'O')
            trustedOwner = IsTrustedSid(body, static_cast<size_t>(end - body), question.ownAccount);
        else if (*p == 'D')
            protectedList = AccessListKeepsOthersOut(body, end, question);
        p = end;
    }
    return trustedOwner && protectedList;
}

}  // namespace

bool OnlyAdministratorsCanChange(const char* sddl, const char* ownAccount)
{
    return KeepsOthersOut(sddl, {kChangingRights, true, ownAccount});
}

bool OnlyAdministratorsCanReplace(const char* sddl, bool root, const char* ownAccount)
{
    return KeepsOthersOut(sddl, {root ? kReplacingRights & ~kDeleteRight : kReplacingRights, false, ownAccount});
}

bool OthersMayDeleteChildren(const char* sddl, const char* ownAccount)
{
    return !KeepsOthersOut(sddl, {kDeleteChildRights, false, ownAccount});
}

bool DigestMatchesRecord(const uint8_t digest[SHA256_DIGEST_SIZE], const char* recordedHex)
{
    uint8_t recorded[SHA256_DIGEST_SIZE];
    return recordedHex && Sha256FromHex(recordedHex, recorded) &&
           memcmp(recorded, digest, SHA256_DIGEST_SIZE) == 0;
}
