#include "common/trust_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Descriptors as Windows and Wine write them back, and the answer for each.
TEST(TrustRules, OnlyAdministratorsCanChange)
{
    const struct {
        const char* sddl;
        bool adminOnly;
    } cases[] = {
        {kProtectedFolderAccess, true},
        {kAdministratorsOnlyAccess, true},
        // Program Files as Windows has it.
        {"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464G:S-1-5-80-956008885-3418522649-"
         "1831038044-1853292631-2271478464D:PAI(A;;FA;;;S-1-5-80-956008885-3418522649-1831038044-1853292631-"
         "2271478464)(A;CIIO;GA;;;S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464)(A;;0x1301bf;;;SY)"
         "(A;OICIIO;GA;;;SY)(A;;0x1301bf;;;BA)(A;OICIIO;GA;;;BA)(A;;0x1200a9;;;BU)(A;OICIIO;GXGR;;;BU)"
         "(A;OICIIO;GA;;;CO)(A;;0x1200a9;;;AC)(A;OICIIO;GXGR;;;AC)",
         true},
        // The numeric SIDs and a group and a label that grant nothing.
        {"O:S-1-5-32-544G:S-1-5-21-1-2-3-513D:P(A;OICI;0x1f01ff;;;S-1-5-18)(A;OICI;FRFX;;;S-1-5-32-545)"
         "S:(ML;;NW;;;HI)",
         true},
        // A deny entry takes nothing away from the test.
        {"O:BAD:(D;;FA;;;WD)(A;;FA;;;BA)", true},
        {"O:BAD:(A;;FA;;;BA)(A;;0x1200a9;;;WD)", true},
        // A folder the user made unelevated, as Wine reports one made outside the program.
        {"O:S-1-5-21-0-0-0-1000G:S-1-5-21-0-0-0-1000D:(A;;FA;;;S-1-5-21-0-0-0-1000)(A;;0x1200a9;;;WD)", false},
        // Owned by a user, even with an access list like Program Files'.
        {"O:S-1-5-21-1-2-3-1001D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", false},
        // Users, authenticated users or everyone may write, add or change the access.
        {"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)", false},
        {"O:BAD:P(A;OICI;FA;;;BA)(A;;LC;;;AU)", false},
        {"O:BAD:P(A;OICI;FA;;;BA)(A;OICIIO;SD;;;WD)", false},
        {"O:BAD:P(A;OICI;FA;;;BA)(A;;WD;;;BU)", false},
        {"O:BAD:P(A;OICI;FA;;;BA)(A;;GW;;;IU)", false},
        {"O:BAD:P(A;OICI;FA;;;BA)(OA;;0x2;;;BU)", false},
        {"O:BAD:P(A;OICI;FA;;;BA)(A;;2;;;BU)", false},
        // Creator owner and owner rights stand for the owner.
        {"O:BAD:P(A;OICIIO;GA;;;CO)(A;;FA;;;OW)", true},
        // No access list lets everyone in; an empty one lets only the owner.
        {"O:BA", false},
        {"O:BAD:NO_ACCESS_CONTROL", false},
        {"O:BAD:P", true},
        // Text the test cannot read.
        {"", false},
        {"O:BAD:(A;;XY;;;BU)", false},
        {"O:BAD:(A;;FA;;;BA", false},
        {"O:BAD:(A;;FA)", false},
        {"garbage", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OnlyAdministratorsCanChange(c.sddl), c.adminOnly) << c.sddl;
    // The elevated run's own account is trusted as an administrator; others stay outside.
    const char* own = "S-1-5-21-0-0-0-1000";
    EXPECT_TRUE(OnlyAdministratorsCanChange("O:S-1-5-21-0-0-0-1000D:(A;;FA;;;S-1-5-21-0-0-0-1000)(A;;0x1200a9;;;WD)", own));
    EXPECT_FALSE(OnlyAdministratorsCanChange("O:S-1-5-21-0-0-0-1000D:(A;;FA;;;S-1-5-21-0-0-0-1001)", own));
    EXPECT_FALSE(OnlyAdministratorsCanChange("O:S-1-5-21-0-0-0-1000D:(A;;FA;;;BA)(A;OICIIO;SD;;;WD)", own));
}

const char kTrustedInstaller[] = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
const char kWineUser[] = "S-1-5-21-0-0-0-1000";

// Descriptors of folders on the way to a destination, as Windows and Wine write them back: who
// besides administrators could delete, rename, re-own or re-list each one.
TEST(TrustRules, OnlyAdministratorsCanReplace)
{
    const std::string ti = kTrustedInstaller;
    const struct {
        std::string sddl;
        bool root;
        const char* ownAccount;
        bool adminOnly;
    } cases[] = {
        // C:\ as Windows has it: every user may create folders there, and what they create
        // they may change (entries passed on only, "IO"); neither counts for C:\ itself.
        {"O:" + ti + "G:" + ti + "D:PAI(A;;FA;;;BA)(A;OICIIO;GA;;;BA)(A;;FA;;;SY)(A;OICIIO;GA;;;SY)"
                                 "(A;OICI;0x1200a9;;;BU)(A;OICIIO;SDGXGWGR;;;AU)(A;;LC;;;AU)",
         true, nullptr, true},
        // A folder an administrator made in C:\ inherits "modify" for every user: it can be
        // renamed away.
        {"O:BAD:AI(A;ID;FA;;;BA)(A;OICIIOID;GA;;;BA)(A;ID;FA;;;SY)(A;OICIIOID;GA;;;SY)(A;OICIID;0x1200a9;;;BU)"
         "(A;OICIID;SDGXGWGR;;;AU)(A;CIID;LC;;;AU)",
         false, nullptr, false},
        // Program Files, and a folder inside it.
        {"O:" + ti + "G:" + ti + "D:PAI(A;;FA;;;" + ti + ")(A;CIIO;GA;;;" + ti +
             ")(A;;0x1301bf;;;SY)(A;OICIIO;GA;;;SY)(A;;0x1301bf;;;BA)(A;OICIIO;GA;;;BA)(A;;0x1200a9;;;BU)"
             "(A;OICIIO;GXGR;;;BU)(A;OICIIO;GA;;;CO)(A;;0x1200a9;;;AC)(A;OICIIO;GXGR;;;AC)",
         false, nullptr, true},
        {"O:BAD:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;0x1200a9;;;BU)(A;OICIIOID;GA;;;CO)", false, nullptr, true},
        // ProgramData: users may add folders and files to it, but not replace it.
        {"O:SYG:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICIIO;GA;;;CO)(A;OICI;0x1200a9;;;BU)(A;CI;0x116;;;BU)",
         false, nullptr, true},
        // A profile and what it holds: its user has full control.
        {"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;S-1-5-21-1-2-3-1001)", false, nullptr, false},
        {"O:S-1-5-21-1-2-3-1001D:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)", false, nullptr, false},
        // A second drive's root: users may modify it, but a root is never deleted or renamed.
        {"O:BAD:(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;;0x1301bf;;;AU)(A;OICIIO;SDGXGWGR;;;AU)(A;OICI;0x1200a9;;;BU)",
         true, nullptr, true},
        {"O:BAD:(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;;0x1301bf;;;AU)(A;OICIIO;SDGXGWGR;;;AU)(A;OICI;0x1200a9;;;BU)",
         false, nullptr, false},
        {"O:BAD:(A;OICI;FA;;;BA)(A;;WD;;;AU)", true, nullptr, false},
        // Each right that replaces on its own, and those that do not.
        {"O:BAD:P(A;OICI;FA;;;BA)(A;;SD;;;BU)", false, nullptr, false},
        {"O:BAD:P(A;OICI;FA;;;BA)(A;;WO;;;BU)", false, nullptr, false},
        {"O:BAD:P(A;OICI;FA;;;BA)(A;;0x40000;;;WD)", false, nullptr, false},
        {"O:BAD:P(A;OICI;FA;;;BA)(A;;GA;;;IU)", false, nullptr, false},
        {"O:BAD:P(A;OICI;FA;;;BA)(A;;0x2000000;;;BU)", false, nullptr, false},
        {"O:BAD:P(A;OICI;FA;;;BA)(A;;0x120116;;;BU)", false, nullptr, true},
        {"O:BAD:P(A;OICI;FA;;;BA)(A;;GW;;;BU)", false, nullptr, true},
        // The account of the elevated run counts as an administrator: Wine reports it as the owner
        // of every folder; Everyone may write and delete where the Unix mode lets others write.
        {std::string("O:") + kWineUser + "G:" + kWineUser + "D:(A;;FA;;;" + kWineUser + ")(A;;FA;;;SY)(A;;0x1200a9;;;WD)",
         false, kWineUser, true},
        {std::string("O:") + kWineUser + "G:" + kWineUser + "D:(A;;FA;;;" + kWineUser + ")(A;;FA;;;SY)(A;;0x1200a9;;;WD)",
         false, nullptr, false},
        {std::string("O:") + kWineUser + "D:(A;;FA;;;" + kWineUser + ")(A;;FA;;;SY)(A;;0x1301bf;;;WD)", false,
         kWineUser, false},
        {"O:ANG:AND:(A;;FA;;;AN)(A;;FA;;;SY)(A;;0x1200a9;;;WD)", false, kWineUser, false},
        {"O:LAD:P(A;;FA;;;LA)", false, "S-1-5-21-1-2-3-500", true},
        {"O:LAD:P(A;;FA;;;LA)", false, "S-1-5-21-1-2-3-1001", false},
        // No access list, and text the judgement cannot read.
        {"O:BAD:NO_ACCESS_CONTROL", true, nullptr, false},
        {"O:BA", false, nullptr, false},
        {"O:BAD:(A;;XY;;;BU)", false, nullptr, false},
        {"", false, nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OnlyAdministratorsCanReplace(c.sddl.c_str(), c.root, c.ownAccount), c.adminOnly)
            << c.sddl << (c.root ? " (root)" : "");
}

// Who may delete or rename what a folder holds, and so put a link in place of a folder inside.
TEST(TrustRules, OthersMayDeleteChildren)
{
    const struct {
        const char* sddl;
        const char* ownAccount;
        bool others;
    } cases[] = {
        {kProtectedFolderAccess, nullptr, false},
        {"O:BAD:PAI(A;;FA;;;BA)(A;OICI;0x1200a9;;;BU)(A;OICIIO;SDGXGWGR;;;AU)(A;;LC;;;AU)", nullptr, false},
        // "Modify" holds no FILE_DELETE_CHILD; full control does.
        {"O:BAD:(A;OICI;FA;;;BA)(A;;0x1301bf;;;AU)", nullptr, false},
        {"O:BAD:(A;OICI;FA;;;BA)(A;;FA;;;AU)", nullptr, true},
        {"O:BAD:(A;OICI;FA;;;BA)(A;;DT;;;BU)", nullptr, true},
        {"O:BAD:(A;OICI;FA;;;BA)(A;;GA;;;BU)", nullptr, true},
        {"O:BAD:(A;OICI;FA;;;BA)(A;OICIIO;GA;;;BU)", nullptr, false},
        // An owner outside the trusted holders may give itself the right.
        {"O:S-1-5-21-1-2-3-1001D:P(A;OICI;FA;;;BA)", nullptr, true},
        {"O:S-1-5-21-0-0-0-1000D:(A;;FA;;;S-1-5-21-0-0-0-1000)(A;;0x1200a9;;;WD)", "S-1-5-21-0-0-0-1000", false},
        {"O:S-1-5-21-0-0-0-1000D:(A;;FA;;;S-1-5-21-0-0-0-1000)(A;;0x1f01ff;;;WD)", "S-1-5-21-0-0-0-1000", true},
        {"O:BAD:NO_ACCESS_CONTROL", nullptr, true},
        {"garbage", nullptr, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OthersMayDeleteChildren(c.sddl, c.ownAccount), c.others) << c.sddl;
}

// A log that grew by a record, or a catalogue reworded, no longer matches what was recorded.
TEST(TrustRules, DigestMatchesRecord)
{
    const std::string log = "DirectoryCreated=C:\\Program Files\\Notes\nFileCreated=C:\\Program Files\\Notes\\a.txt\n";
    uint8_t digest[SHA256_DIGEST_SIZE];
    Sha256(log.data(), log.size(), digest);
    char hex[SHA256_HEX_SIZE];
    Sha256ToHex(digest, hex);
    std::string upper = hex;
    for (char& c : upper)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));

    const std::string grown = log + "FileCreated=C:\\windows\\victim.txt\n";
    uint8_t grownDigest[SHA256_DIGEST_SIZE];
    Sha256(grown.data(), grown.size(), grownDigest);

    const struct {
        const uint8_t* digest;
        const char* recorded;
        bool matches;
    } cases[] = {
        {digest, hex, true},
        {digest, upper.c_str(), true},
        {grownDigest, hex, false},
        {digest, nullptr, false},
        {digest, "", false},
        {digest, std::string(hex, 63).c_str(), false},
        {digest, (std::string(hex) + "0").c_str(), false},
        {digest, (std::string(hex, 63) + "g").c_str(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DigestMatchesRecord(c.digest, c.recorded), c.matches) << (c.recorded ? c.recorded : "(null)");
}

}  // namespace
