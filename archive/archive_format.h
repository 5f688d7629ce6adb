// Layout of the archive that closes an installer, shared by the setup program and the builder.
//
//   [program image][entry data ...][directory entries ...][trailer]
//
// trailer (last 24 bytes):   u32 entry count | u32 directory size (directory + 24) | mark[16]
// directory entry:           u32 data offset | u32 compressed | u32 crc32 |
//                            u32 filetime low | u32 filetime high | u32 name length n | name[n]
// All integers are little-endian; the name length counts the terminating NUL.
//
// The "compressed" word: its low byte is the method (kMethod...), its next bits the kind of
// entry (kKind...). Archives of earlier builders hold only 0 and 1, which read as before.
//   method 0  stored: the content as it is
//   method 1  one zlib stream
//   method 2  LZMA: 5 property bytes, then a raw LZMA stream closed by its end marker
//   kind 0x100  the solid block: the contents of all solid members, one after another in
//               installation order, as one stream of the block's method. Its time words hold
//               the length of that content and its CRC is the CRC of all of it.
//   kind 0x200  a solid member: no bytes of its own; its data offset is where its content
//               starts inside the solid block's content and its length runs to the next
//               member's start (the last one's to the block's end). Members do not take part
//               in the order of data offsets.
//   kind 0x400  the archive's SHA-256 (archive_digest.h): 32 bytes, stored
//   kind 0x1000 held in the directory: no bytes in the file; its data offset is where its
//               content starts in the content a compressed directory holds, where these entries
//               lie one after another in directory order: each runs to the next one's start, the
//               last one to that content's end. Stored only.
//   0x800       on the digest entry: the names are UTF-8, ordered by CompareUtf8EntryNames
//               (archive_names.h). Earlier builders wrote names in the ANSI code page of the
//               systems they built for, ordered by CompareEntryNames; readers convert them.
//
// A compressed directory: the trailer's count word carries kDirectoryCompressed, and the
// directory block (all but the trailer) is   u32 method | u32 expanded size | stream,
// one stream of that method (zlib or LZMA) that expands to the entries laid out by columns:
// the six words of every entry, word by word (all data offsets, then all compressed words,
// ...), the data offsets and the filetime low words each as the difference to the previous
// entry's (modulo 2^32), then the names with their NULs. Earlier builders never set the bit,
// as their count stays below 2^31, so their directories read as before. Flags above the
// method's byte in the method word extend the stream (earlier readers refuse them):
//   kDirectoryHoldsContent    behind the names lies the content of the entries of kind
//                             kKindInDirectory: what the names leave of the expanded size,
//                             which is never nothing (and nothing without the flag).
//   kDirectoryTimesInSeconds  every time but the solid blocks' lengths is a count of whole
//                             seconds (a FILETIME divided by 10,000,000), written before the
//                             differences are taken.
//
// Uninstall.exe is the program image followed directly by the uninstaller mark.
#pragma once

#include <cstddef>
#include <cstdint>

namespace archive {

constexpr std::size_t kMarkSize = 16;
constexpr std::size_t kTrailerSize = 24;
constexpr std::size_t kEntryHeaderSize = 24;

// Four little-endian words each; the first three are common to both marks.
constexpr unsigned char kInstallerMark[kMarkSize] = {
    0xDB, 0x72, 0xBC, 0x80, 0x3B, 0x25, 0x62, 0xBB, 0xD2, 0x81, 0x4E, 0xBD, 0x9B, 0x4C, 0xDF, 0x98};
constexpr unsigned char kUninstallerMark[kMarkSize] = {
    0xDB, 0x72, 0xBC, 0x80, 0x3B, 0x25, 0x62, 0xBB, 0xD2, 0x81, 0x4E, 0xBD, 0x17, 0xD6, 0x0F, 0xA0};

// Field offsets inside the trailer and inside a directory entry.
constexpr std::size_t kTrailerCount = 0;
constexpr std::size_t kTrailerDirectorySize = 4;
constexpr std::size_t kTrailerMark = 8;
constexpr std::size_t kEntryDataOffset = 0;
constexpr std::size_t kEntryCompressed = 4;
constexpr std::size_t kEntryCrc = 8;
constexpr std::size_t kEntryTimeLow = 12;
constexpr std::size_t kEntryTimeHigh = 16;
constexpr std::size_t kEntryNameLength = 20;

constexpr std::uint32_t kDirectoryCompressed = 0x80000000u;
constexpr std::size_t kDirectoryHeaderSize = 8;
constexpr std::size_t kDirectoryMethod = 0;
constexpr std::size_t kDirectoryExpandedSize = 4;
// A reader allocates the expanded directory, so a hostile size stops here.
constexpr std::uint32_t kMaxExpandedDirectory = 64u << 20;
// The words of an entry, which a compressed directory lays out by columns.
constexpr std::size_t kEntryWords = kEntryHeaderSize / 4;
constexpr std::uint32_t kDirectoryHoldsContent = 0x100;
constexpr std::uint32_t kDirectoryTimesInSeconds = 0x200;
constexpr std::uint32_t kDirectoryFlags = kDirectoryHoldsContent | kDirectoryTimesInSeconds;
// A FILETIME counts 100 ns.
constexpr std::uint64_t kFileTimeUnitsPerSecond = 10000000u;

constexpr std::uint32_t kMethodMask = 0xFF;
constexpr std::uint32_t kMethodStored = 0;
constexpr std::uint32_t kMethodZlib = 1;
constexpr std::uint32_t kMethodLzma = 2;
// The methods a setup program reads, as a mark in its resources for the builder: the string
// kMethodsStringId of its string table names them, separated by blanks ("stored lzma"). A
// program without the string (every one but the image for LZMA installers) reads all three.
constexpr std::uint16_t kMethodsStringId = 106;
constexpr std::uint32_t MethodBit(std::uint32_t method) { return 1u << method; }
constexpr std::uint32_t kAllMethods = MethodBit(kMethodStored) | MethodBit(kMethodZlib) | MethodBit(kMethodLzma);
constexpr std::uint32_t kKindSolidBlock = 0x100;
constexpr std::uint32_t kKindSolidMember = 0x200;
constexpr std::uint32_t kKindDigest = 0x400;
constexpr std::uint32_t kNamesUtf8 = 0x800;
constexpr std::uint32_t kKindInDirectory = 0x1000;
// Names of the entries that are no files: '<' and '>' never appear in a file name, so they
// cannot meet a [Files] entry.
constexpr char kSolidBlockName[] = "<solid>";
constexpr char kDigestName[] = "<sha256>";

// Entry names are file names extracted into MAX_PATH buffers: at most 260 bytes with the NUL.
constexpr std::size_t kMaxNameLength = 260;

// The reader's GetFileSize reports failure as 0xFFFFFFFF, so an archive file stays below it.
constexpr std::uint32_t kMaxFileSize = 0xFFFFFFFEu;

static_assert(kTrailerSize == 8 + kMarkSize, "trailer is count, directory size and mark");
static_assert(kTrailerMark + kMarkSize == kTrailerSize, "the mark closes the trailer");
static_assert(kEntryNameLength + 4 == kEntryHeaderSize, "the name follows the six fields");

inline std::uint32_t ReadLe32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

inline void WriteLe32(unsigned char* p, std::uint32_t value) {
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
    p[2] = static_cast<unsigned char>(value >> 16);
    p[3] = static_cast<unsigned char>(value >> 24);
}

}  // namespace archive
