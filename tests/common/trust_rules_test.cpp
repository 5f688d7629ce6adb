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
