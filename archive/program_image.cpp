#include "archive/program_image.h"

#include <cstring>

#include "archive/archive_format.h"

namespace archive {

namespace {

constexpr std::uint32_t kPeOffsetField = 0x3C;  // e_lfanew in the DOS header
constexpr std::uint32_t kOptionalHeaderStart = 24;  // "PE\0\0" and the COFF header
constexpr std::uint32_t kOptionalHeaderSizeField = 20;  // in the COFF header, from the signature
constexpr std::uint32_t kSecurityDirectory = 4;
// Where the directory count and the directories begin in the optional header: PE32, PE32+.
constexpr std::uint32_t kDirectoryCount32 = 92;
constexpr std::uint32_t kDirectoryCount64 = 108;
constexpr std::uint32_t kCertificateAlignment = 8;
constexpr std::uint32_t kChecksumField = 64;  // in the optional header, PE32 and PE32+ alike

// Everything from the PE signature to the end of the security directory in a PE32+ header.
constexpr std::uint32_t kPeHeaderSpan = kOptionalHeaderStart + kDirectoryCount64 + 4 + 8 * (kSecurityDirectory + 1);

std::uint32_t ReadLe16(const unsigned char* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }

// The offset of the security directory entry within headers that begin with the PE signature,
// or 0 when they are no PE headers or have no such entry.
std::uint32_t SecurityEntryOffset(const unsigned char* pe, std::uint32_t size)
{
    if (size < kOptionalHeaderStart + 2 || std::memcmp(pe, "PE\0\0", 4) != 0)
        return 0;
    const std::uint32_t optionalSize = ReadLe16(pe + kOptionalHeaderSizeField);
    const std::uint32_t magic = ReadLe16(pe + kOptionalHeaderStart);
    const std::uint32_t countField = magic == 0x10B ? kDirectoryCount32 : magic == 0x20B ? kDirectoryCount64 : 0;
    const std::uint32_t entry = countField + 4 + 8 * kSecurityDirectory;
    if (!countField || optionalSize < entry + 8 || size < kOptionalHeaderStart + entry + 8 ||
        ReadLe32(pe + kOptionalHeaderStart + countField) <= kSecurityDirectory)
        return 0;
    return kOptionalHeaderStart + entry;
}

}  // namespace

std::uint32_t SignedContentEnd(ReadAtFunction read, void* file, std::uint32_t fileSize)
{
    unsigned char field[4];
    if (fileSize < kPeOffsetField + 4 || !read(file, kPeOffsetField, field, 4))
        return fileSize;
    const std::uint32_t peOffset = ReadLe32(field);
    if (peOffset >= fileSize || fileSize - peOffset < kOptionalHeaderStart + 2)
        return fileSize;
    unsigned char pe[kPeHeaderSpan];
    const std::uint32_t span = fileSize - peOffset < kPeHeaderSpan ? fileSize - peOffset : kPeHeaderSpan;
    if (!read(file, peOffset, pe, span))
        return fileSize;
    const std::uint32_t entry = SecurityEntryOffset(pe, span);
    if (!entry)
        return fileSize;
    const std::uint32_t table = ReadLe32(pe + entry);
    const std::uint32_t tableSize = ReadLe32(pe + entry + 4);
    if (tableSize == 0 || table < peOffset + span || table > fileSize || fileSize - table != tableSize)
        return fileSize;

    // The mark's last byte is never zero, so the zeros before the table are its alignment.
    unsigned char before[kCertificateAlignment - 1];
    const std::uint32_t padding = table % kCertificateAlignment ? 0 : kCertificateAlignment - 1;
    std::uint32_t end = table;
    if (padding && read(file, table - padding, before, padding))
        while (end > table - padding && before[end - 1 - (table - padding)] == 0)
            --end;
    return end;
}

std::uint32_t ImageSectionsEnd(ReadAtFunction read, void* file, std::uint32_t fileSize)
{
    unsigned char field[4];
    if (fileSize < kPeOffsetField + 4 || !read(file, kPeOffsetField, field, 4))
        return 0;
    const std::uint32_t peOffset = ReadLe32(field);
    unsigned char coff[kOptionalHeaderStart];
    if (peOffset > fileSize - sizeof coff || !read(file, peOffset, coff, sizeof coff) ||
        std::memcmp(coff, "PE\0\0", 4) != 0)
        return 0;
    const std::uint32_t sections = ReadLe16(coff + 6);
    const std::uint64_t table = std::uint64_t(peOffset) + kOptionalHeaderStart + ReadLe16(coff + kOptionalHeaderSizeField);
    std::uint64_t end = 0;
    for (std::uint32_t i = 0; i < sections; ++i) {
        unsigned char section[40];
        const std::uint64_t at = table + 40u * i;
        if (at + sizeof section > fileSize || !read(file, static_cast<std::uint32_t>(at), section, sizeof section))
            return 0;
        const std::uint64_t sectionEnd = std::uint64_t(ReadLe32(section + 20)) + ReadLe32(section + 16);
        if (ReadLe32(section + 16) && sectionEnd > end)
            end = sectionEnd;
    }
    return end <= fileSize ? static_cast<std::uint32_t>(end) : 0;
}

bool SigningFields(const unsigned char* head, std::uint32_t size, std::uint32_t* checksum,
                   std::uint32_t* securityEntry)
{
    if (size < kPeOffsetField + 4)
        return false;
    const std::uint32_t peOffset = ReadLe32(head + kPeOffsetField);
    if (peOffset >= size)
        return false;
    const std::uint32_t entry = SecurityEntryOffset(head + peOffset, size - peOffset);
    if (!entry)
        return false;
    *checksum = peOffset + kOptionalHeaderStart + kChecksumField;
    *securityEntry = peOffset + entry;
    return true;
}

bool ClearSecurityDirectory(unsigned char* head, std::uint32_t size)
{
    std::uint32_t checksum, entry;
    if (!SigningFields(head, size, &checksum, &entry))
        return false;
    std::memset(head + entry, 0, 8);
    return true;
}

}  // namespace archive
