/*
 * Validates an archive's trailer and directory and derives the layout of its entries. A reader
 * calls CheckTrailer before reading the block. A compressed directory then passes CheckExpansion
 * and is turned from columns into rows by RowsFromColumns. The rows are checked with CheckEntries,
 * which walks them through ParseDirectoryEntry. LayOutEntries finally gives every entry its stored
 * size and places the solid members.
 */
#include "archive/archive_directory.h"

#include <stdlib.h>

#include "archive/archive_format.h"

namespace archive {

bool CheckTrailer(std::uint32_t fileSize, std::uint32_t count, std::uint32_t directorySize) {
    // The block must hold at least the trailer and lie within the file.
    if (directorySize < kTrailerSize || directorySize > fileSize)
        return false;
    // A compressed block must hold more than its header behind the trailer, so at least one stream
    // byte.
    if (count & kDirectoryCompressed)
        return directorySize - kTrailerSize > kDirectoryHeaderSize;
    // Each entry needs a header and at least a one-byte name. Dividing rather than multiplying
    // keeps count from overflowing; room for 100 bytes admits at most 4 entries.
    return count <= (directorySize - kTrailerSize) / (kEntryHeaderSize + 1);
}

bool CheckExpansion(std::uint32_t count, const unsigned char* header) {
    const std::uint32_t method = ReadLe32(header + kDirectoryMethod);
    const std::uint32_t size = ReadLe32(header + kDirectoryExpandedSize);
    // Only method bits and directory flags may be set; the method must be zlib or LZMA.
    return (method & ~(kMethodMask | kDirectoryFlags)) == 0 &&
           ((method & kMethodMask) == kMethodZlib || (method & kMethodMask) == kMethodLzma) &&
           size <= kMaxExpandedDirectory && count <= size / (kEntryHeaderSize + 1);
}

bool RowsFromColumns(const unsigned char* columns, std::uint32_t size, std::uint32_t count, std::uint32_t flags,
                     unsigned char* rows, HeldContent* held) {
    // count * kEntryHeaderSize fits size: CheckExpansion holds count to size / 25.
    std::uint32_t names = count * kEntryHeaderSize;
    std::uint32_t offset = 0, timeLow = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        for (std::uint32_t b = 0; b < kEntryHeaderSize; ++b)
            rows[b] = columns[(b / 4 * count + i) * 4 + b % 4];
        // The data offset and low time word are stored as differences from the previous entry;
        // running sums, wrapping in 32 bits, restore them.
        offset += ReadLe32(rows + kEntryDataOffset);
        timeLow += ReadLe32(rows + kEntryTimeLow);
        WriteLe32(rows + kEntryDataOffset, offset);
        WriteLe32(rows + kEntryTimeLow, timeLow);
        // A block's time words are its length. Seconds beyond any FILETIME wrap around, to a time
        // a plain directory could hold as well.
        if ((flags & kDirectoryTimesInSeconds) && !(ReadLe32(rows + kEntryCompressed) & kKindSolidBlock)) {
            // The product is truncated to 64 bits.
            const std::uint64_t time =
                (std::uint64_t(ReadLe32(rows + kEntryTimeHigh)) << 32 | timeLow) * kFileTimeUnitsPerSecond;
            WriteLe32(rows + kEntryTimeLow, static_cast<std::uint32_t>(time));
            WriteLe32(rows + kEntryTimeHigh, static_cast<std::uint32_t>(time >> 32));
        }
        const std::uint32_t nameLength = ReadLe32(rows + kEntryNameLength);
        // The names follow all header columns, and each one must end before the column data does.
        if (nameLength > size - names)
            return false;
        // The name is copied right behind its header, giving the layout of a plain directory.
        rows += kEntryHeaderSize;
        for (std::uint32_t c = 0; c < nameLength; ++c)
            *rows++ = columns[names++];
    }
    // What the names leave is the held content, which is there exactly when the flags say so.
    *held = {names, size - names};
    return (held->size != 0) == ((flags & kDirectoryHoldsContent) != 0);
}

bool ParseDirectoryEntry(const unsigned char* block, std::uint32_t blockSize,
                         std::uint32_t* position, DirectoryEntry* entry) {
    // blockSize is checked first, so the subtraction cannot wrap.
    if (blockSize < kTrailerSize || *position > blockSize - kTrailerSize)
        return false;
    const std::uint32_t room = blockSize - kTrailerSize - *position;
    if (room < kEntryHeaderSize)
        return false;
    const unsigned char* p = block + *position;
    const std::uint32_t nameLength = ReadLe32(p + kEntryNameLength);
    // An empty name, or one that reaches into the trailer, is refused.
    if (nameLength == 0 || nameLength > room - kEntryHeaderSize)
        return false;
    const unsigned char* name = p + kEntryHeaderSize;
    // No NUL may come before the last byte, and the last byte must be one.
    for (std::uint32_t i = 0; i + 1 < nameLength; ++i) {
        if (name[i] == 0)
            return false;
    }
    if (name[nameLength - 1] != 0)
        return false;

    entry->dataOffset = ReadLe32(p + kEntryDataOffset);
    entry->compressed = ReadLe32(p + kEntryCompressed);
    entry->crc = ReadLe32(p + kEntryCrc);
    entry->timeLow = ReadLe32(p + kEntryTimeLow);
    entry->timeHigh = ReadLe32(p + kEntryTimeHigh);
    entry->nameLength = nameLength;
    entry->name = reinterpret_cast<const char*>(name);
    *position += kEntryHeaderSize + nameLength;
    return true;
}

bool CheckDirectory(const unsigned char* block, std::uint32_t blockSize, std::uint32_t count,
                    std::uint32_t fileSize) {
    // A compressed directory is refused here; plain entry data ends where the directory starts.
    return !(count & kDirectoryCompressed) && CheckTrailer(fileSize, count, blockSize) &&
           CheckEntries(block, blockSize, count, DirectoryStart(fileSize, blockSize));
}

bool CheckEntries(const unsigned char* block, std::uint32_t blockSize, std::uint32_t count, std::uint32_t dataEnd) {
    std::uint32_t position = 0;
    std::uint32_t previousOffset = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        DirectoryEntry entry;
        if (!ParseDirectoryEntry(block, blockSize, &position, &entry))
            return false;
        // A solid member's offset points into the solid block's content, not into the file, and
        // that of an entry held in the directory into the directory's content.
        if (entry.compressed & (kKindSolidMember | kKindInDirectory))
            continue;
        // Offsets may repeat (an empty entry) but never fall or pass dataEnd, so each stored size
        // derived later is non-negative.
        if (entry.dataOffset < previousOffset || entry.dataOffset > dataEnd)
            return false;
        previousOffset = entry.dataOffset;
    }
    // The entries must end exactly at the trailer, with no bytes left over.
    return position == blockSize - kTrailerSize;
}

namespace {

bool KindFits(std::uint32_t compressed) {
    const std::uint32_t method = compressed & kMethodMask;
    if (method > kMethodLzma)
        return false;
    // The bits outside the method give the kind. A plain entry or solid block may use any known
    // method; a member, held entry or digest must be stored.
    switch (compressed & ~kMethodMask) {
        case 0:
        case kKindSolidBlock:
            return true;
        case kKindSolidMember:
        case kKindInDirectory:
        case kKindDigest:
        case kKindDigest | kNamesUtf8:
            return method == kMethodStored;
        default:
            return false;
    }
}

int CompareStarts(const void* a, const void* b) {
    const std::uint32_t x = (*static_cast<EntryExtent* const*>(a))->dataOffset;
    const std::uint32_t y = (*static_cast<EntryExtent* const*>(b))->dataOffset;
    // Returns -1, 0 or 1 rather than a difference, which could overflow.
    return x < y ? -1 : x > y;
}

}  // namespace

bool LayOutEntries(EntryExtent* entries, std::uint32_t count, std::uint32_t dataEnd, std::uint32_t heldSize,
                   std::uint32_t* programSize, EntryExtent** members) {
    // Stored sizes run to the next entry with bytes of its own, and the lengths of the entries
    // held in the directory to the next such entry's start; members have none.
    std::uint32_t next = dataEnd, heldNext = heldSize;
    std::uint32_t memberCount = 0;
    for (std::uint32_t i = count; i-- > 0;) {
        EntryExtent& entry = entries[i];
        if (!KindFits(entry.compressed))
            return false;
        if (entry.compressed & kKindSolidMember) {
            members[memberCount++] = &entry;
            continue;
        }
        if (entry.compressed & kKindInDirectory) {
            // Held entries must start strictly before the next held one, so none is empty.
            if (entry.dataOffset >= heldNext)
                return false;
            entry.storedSize = heldNext - entry.dataOffset;
            heldNext = entry.dataOffset;
            continue;
        }
        entry.storedSize = next - entry.dataOffset;
        next = entry.dataOffset;
        // A solid block's content length is its time words: the high word must be 0 and the low
        // word non-zero, and a stored block's bytes must equal that length.
        if ((entry.compressed & kKindSolidBlock) &&
            (entry.timeHigh || !entry.timeLow ||
             ((entry.compressed & kMethodMask) == kMethodStored && entry.storedSize != entry.timeLow)))
            return false;
    }
    *programSize = next;
    qsort(members, memberCount, sizeof *members, CompareStarts);
    // The blocks in file order, which is directory order for entries with bytes of their own.
    std::uint32_t m = 0;
    std::uint32_t base = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!(entries[i].compressed & kKindSolidBlock))
            continue;
        // Each block covers [base, base + timeLow) of the joined contents; an end below base means
        // the sum reached 4 GiB.
        const std::uint32_t end = base + entries[i].timeLow;
        // The block's first member must start exactly at the block's start.
        if (end < base || m == memberCount || members[m]->dataOffset != base)
            return false;
        for (; m < memberCount && members[m]->dataOffset < end; ++m) {
            const std::uint32_t start = members[m]->dataOffset;
            // A member runs to the next member's start if that lies in the same block, otherwise
            // to the block's end.
            const std::uint32_t stop = m + 1 < memberCount && members[m + 1]->dataOffset < end ? members[m + 1]->dataOffset : end;
            if (stop == start)
                return false;
            // From here on, a member's offset is relative to its own block.
            members[m]->dataOffset = start - base;
            members[m]->storedSize = stop - start;
            members[m]->block = i;
        }
        base = end;
    }
    // The first held entry starts the held content.
    return m == memberCount && heldNext == 0;
}

}  // namespace archive
