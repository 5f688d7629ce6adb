#include "archive/archive_directory.h"

#include <stdlib.h>

#include "archive/archive_format.h"

namespace archive {

bool CheckTrailer(std::uint32_t fileSize, std::uint32_t count, std::uint32_t directorySize) {
    if (directorySize < kTrailerSize || directorySize > fileSize)
        return false;
    if (count & kDirectoryCompressed)
        return directorySize - kTrailerSize > kDirectoryHeaderSize;
    return count <= (directorySize - kTrailerSize) / (kEntryHeaderSize + 1);
}

bool CheckExpansion(std::uint32_t count, const unsigned char* header) {
    const std::uint32_t method = ReadLe32(header + kDirectoryMethod);
    const std::uint32_t size = ReadLe32(header + kDirectoryExpandedSize);
    return (method & ~(kMethodMask | kDirectoryFlags)) == 0 &&
           ((method & kMethodMask) == kMethodZlib || (method & kMethodMask) == kMethodLzma) &&
           size <= kMaxExpandedDirectory && count <= size / (kEntryHeaderSize + 1);
}

bool RowsFromColumns(const unsigned char* columns, std::uint32_t size, std::uint32_t count, std::uint32_t flags,
                     unsigned char* rows, HeldContent* held) {
    // count * kEntryHeaderSize fits size: CheckExpansion holds count to size / 25.
    const std::uint32_t words = count * kEntryHeaderSize;
    *held = {words, 0};
    if (flags & kDirectoryHoldsContent) {
        // What the words and the names leave is the held content; the name lengths say how much
        // the names take, each no more than the whole.
        std::uint32_t names = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t length = ReadLe32(columns + (kEntryNameLength / 4 * count + i) * 4);
            if (length > size - words - names)
                return false;
            names += length;
        }
        held->size = size - words - names;
        if (!held->size)
            return false;
    }
    std::uint32_t names = words + held->size;
    std::uint32_t offset = 0, timeLow = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        for (std::uint32_t b = 0; b < kEntryHeaderSize; ++b)
            rows[b] = columns[(b / 4 * count + i) * 4 + b % 4];
        offset += ReadLe32(rows + kEntryDataOffset);
        timeLow += ReadLe32(rows + kEntryTimeLow);
        WriteLe32(rows + kEntryDataOffset, offset);
        WriteLe32(rows + kEntryTimeLow, timeLow);
        // A block's time words are its length.
        if ((flags & kDirectoryTimesInSeconds) && !(ReadLe32(rows + kEntryCompressed) & kKindSolidBlock)) {
            const std::uint64_t seconds = std::uint64_t(ReadLe32(rows + kEntryTimeHigh)) << 32 | timeLow;
            if (seconds > kMaxFileTimeSeconds)
                return false;
            const std::uint64_t time = seconds * kFileTimeUnitsPerSecond;
            WriteLe32(rows + kEntryTimeLow, static_cast<std::uint32_t>(time));
            WriteLe32(rows + kEntryTimeHigh, static_cast<std::uint32_t>(time >> 32));
        }
        const std::uint32_t nameLength = ReadLe32(rows + kEntryNameLength);
        if (nameLength > size - names)
            return false;
        rows += kEntryHeaderSize;
        for (std::uint32_t c = 0; c < nameLength; ++c)
            *rows++ = columns[names++];
    }
    return names == size;
}

bool ParseDirectoryEntry(const unsigned char* block, std::uint32_t blockSize,
                         std::uint32_t* position, DirectoryEntry* entry) {
    if (blockSize < kTrailerSize || *position > blockSize - kTrailerSize)
        return false;
    const std::uint32_t room = blockSize - kTrailerSize - *position;
    if (room < kEntryHeaderSize)
        return false;
    const unsigned char* p = block + *position;
    const std::uint32_t nameLength = ReadLe32(p + kEntryNameLength);
    if (nameLength == 0 || nameLength > room - kEntryHeaderSize)
        return false;
    const unsigned char* name = p + kEntryHeaderSize;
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
        if (entry.dataOffset < previousOffset || entry.dataOffset > dataEnd)
            return false;
        previousOffset = entry.dataOffset;
    }
    return position == blockSize - kTrailerSize;
}

namespace {

bool KindFits(std::uint32_t compressed) {
    const std::uint32_t method = compressed & kMethodMask;
    if (method > kMethodLzma)
        return false;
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
    return x < y ? -1 : x > y;
}

// Sets the starts and lengths of the pieces of a content of size bytes (a block's, or the
// directory's) that starts where each of the pointers (count of them, in any order) says it
// does: each runs to the next one's start or the content's end. False when the content does not
// start with one, one starts beyond it or two start together.
bool LayOutPieces(EntryExtent** pieces, std::uint32_t count, std::uint32_t size) {
    qsort(pieces, count, sizeof *pieces, CompareStarts);
    if (count && pieces[0]->dataOffset != 0)
        return false;
    for (std::uint32_t m = 0; m < count; ++m) {
        const std::uint32_t start = pieces[m]->dataOffset;
        const std::uint32_t stop = m + 1 < count ? pieces[m + 1]->dataOffset : size;
        if (stop <= start)
            return false;
        pieces[m]->storedSize = stop - start;
    }
    return true;
}

}  // namespace

bool LayOutEntries(EntryExtent* entries, std::uint32_t count, std::uint32_t dataEnd, std::uint32_t heldSize,
                   std::uint32_t* programSize, EntryExtent** members) {
    // Stored sizes run to the next entry with bytes of its own; members have none.
    std::uint32_t next = dataEnd;
    std::uint32_t memberCount = 0;
    for (std::uint32_t i = count; i-- > 0;) {
        EntryExtent& entry = entries[i];
        if (!KindFits(entry.compressed))
            return false;
        if (entry.compressed & (kKindSolidMember | kKindInDirectory)) {
            if (entry.compressed & kKindSolidMember)
                members[memberCount++] = &entry;
            continue;
        }
        entry.storedSize = next - entry.dataOffset;
        next = entry.dataOffset;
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
        const std::uint32_t end = base + entries[i].timeLow;
        if (end < base || m == memberCount || members[m]->dataOffset != base)
            return false;
        const std::uint32_t first = m;
        while (m < memberCount && members[m]->dataOffset < end)
            members[m++]->dataOffset -= base;
        if (!LayOutPieces(members + first, m - first, end - base))
            return false;
        for (std::uint32_t k = first; k < m; ++k)
            members[k]->block = i;
        base = end;
    }
    if (m != memberCount)
        return false;
    // The entries held in the directory, in the pointers' room that the members are done with.
    std::uint32_t held = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (entries[i].compressed & kKindInDirectory)
            members[held++] = &entries[i];
    }
    return (held != 0) == (heldSize != 0) && LayOutPieces(members, held, heldSize);
}

}  // namespace archive
