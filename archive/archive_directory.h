// Checks and parsing of an archive's trailer and directory block, as pure functions over bytes
// that the setup program's reader and the builder share. The block is the last "directory
// size" bytes of the file: the directory entries followed by the 24-byte trailer.
//
// Nothing in a file is trusted: a count, directory size or name length that does not fit is
// rejected here before anyone allocates by it or copies by it.
#pragma once

#include <cstdint>

namespace archive {

// One directory entry as it lies in the block; name points into the block.
struct DirectoryEntry {
    std::uint32_t dataOffset;
    std::uint32_t compressed;
    std::uint32_t crc;
    std::uint32_t timeLow;
    std::uint32_t timeHigh;
    std::uint32_t nameLength;  // with the terminating NUL
    const char* name;
};

// True when the trailer of a file of fileSize bytes can be believed enough to read the block:
// the directory lies inside the file and has room for count entries with at least a NUL as
// name, so count can neither exceed the block nor overflow an allocation of count entries.
// With kDirectoryCompressed in count, the block need only hold the header and a stream;
// CheckExpansion bounds the count then.
bool CheckTrailer(std::uint32_t fileSize, std::uint32_t count, std::uint32_t directorySize);

// For a compressed directory of count entries (the flag taken off) and the header that opens its
// block: true when its method is zlib or LZMA, with no flags but kDirectoryFlags, and the
// expanded size, at most kMaxExpandedDirectory, has room for count entries with at least a NUL
// as name.
bool CheckExpansion(std::uint32_t count, const unsigned char* header);

// Where the content held in an expanded directory lies in it.
struct HeldContent {
    std::uint32_t start;
    std::uint32_t size;
};

// The expanded columns (archive_format.h) laid out as the entries of a plain directory, into
// rows of the same size less the held content, with their times as FILETIMEs (flags are the
// method word's); *held gets where the content held in the directory lies in the columns. False
// when a name runs past the end, or the names leave held content where the flags say there is
// none, or none where they say there is some.
bool RowsFromColumns(const unsigned char* columns, std::uint32_t size, std::uint32_t count, std::uint32_t flags,
                     unsigned char* rows, HeldContent* held);

// Reads the entry that begins at *position in the block and moves *position past its name.
// False, leaving *position unchanged, when the entry would run into the trailer or its name
// is not exactly one NUL-terminated string of nameLength bytes.
bool ParseDirectoryEntry(const unsigned char* block, std::uint32_t blockSize,
                         std::uint32_t* position, DirectoryEntry* entry);

// True when the block holds count entries that parse and fill the directory exactly, with
// data offsets that never fall and stay within the entry data (solid members aside), so that every derived stored
// size is the real length of an entry's bytes. blockSize is the trailer's directory size.
bool CheckDirectory(const unsigned char* block, std::uint32_t blockSize, std::uint32_t count,
                    std::uint32_t fileSize);
// The same for entries wherever they lie (an expanded directory): blockSize counts a trailer
// behind them, which is not read, and the entries' data ends at dataEnd.
bool CheckEntries(const unsigned char* block, std::uint32_t blockSize, std::uint32_t count, std::uint32_t dataEnd);

// What laying out an archive needs of one entry, filled in directory order from a directory
// that CheckEntries accepted.
struct EntryExtent {
    std::uint32_t dataOffset;  // as in the directory; for a member, set to its start in its block
    std::uint32_t compressed;
    std::uint32_t timeLow, timeHigh;
    std::uint32_t storedSize;  // set: the bytes in the file, for a member the length of its content
    std::uint32_t block;       // set for a member: the index of its solid block
};

// Sets every entry's stored size, and each member's block and place in it, and *programSize to
// where the entry data begins. The solid blocks' contents follow one another, in the order of
// the blocks in the file, in the space that members' data offsets point into; each member runs
// to the next member's start or to its block's end. The entries held in the directory lie one
// after another in directory order in its heldSize bytes of content; each keeps its start there
// and runs to the next one's start, the last one to the content's end. False when the kinds do
// not fit together: an unknown method or kind, a member, a held entry or the digest with a
// method, a block whose content is empty, reaches 4 GiB with the others or (stored) is not as
// long as its time words say, a block that no member starts, a member outside every block, or
// two that start together; held content that the first held entry does not start (or none
// with held entries), or a held entry that does not start before the next one or the
// content's end. members is room for as many pointers as there are members.
bool LayOutEntries(EntryExtent* entries, std::uint32_t count, std::uint32_t dataEnd, std::uint32_t heldSize,
                   std::uint32_t* programSize, EntryExtent** members);

// Where the entry data ends and the directory begins.
inline std::uint32_t DirectoryStart(std::uint32_t fileSize, std::uint32_t directorySize) {
    return fileSize - directorySize;
}

}  // namespace archive
