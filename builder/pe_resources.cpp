/*
 * Reads and rewrites the resource tree of a Windows program image held in memory. ReadLayout finds
 * the headers, the data directories and the sections, sorted by address, and ResourceSection picks
 * the section where the resource directory starts. TreeReader walks the tree's three levels of
 * type, name and language into a ResourceTable, and WriteTree lays a table out again as a new
 * section body. ReplaceResources joins them: it copies the image up to the resource section, puts
 * the new tree there, moves any later section behind it, patches the header fields that depend on
 * sizes and addresses, drops a trailing signature and recomputes a nonzero checksum.
 */
#include "builder/pe_resources.h"

#include <algorithm>

namespace builder {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads are little-endian and checked: a read past the end throws ResourceError instead of
// touching memory beyond the buffer, and Read32 gets its check from its two Read16 calls.
std::uint32_t Read16(const Bytes& b, std::size_t at)
{
    if (at + 2 > b.size())
        throw ResourceError("the program image is cut short");
    return b[at] | b[at + 1] << 8;
}

std::uint32_t Read32(const Bytes& b, std::size_t at)
{
    return Read16(b, at) | Read16(b, at + 2) << 16;
}

// Writes are not bounds-checked, so the caller must already have sized the buffer to cover at + 2
// (at + 4 for Write32).
void Write16(Bytes& b, std::size_t at, std::uint32_t value)
{
    b[at] = static_cast<std::uint8_t>(value);
    b[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void Write32(Bytes& b, std::size_t at, std::uint32_t value)
{
    Write16(b, at, value & 0xFFFF);
    Write16(b, at + 2, value >> 16);
}

// Rounds up to a multiple of alignment, which must be nonzero: AlignUp(13, 8) = 16 and AlignUp(16,
// 8) = 16.
std::uint32_t AlignUp(std::uint32_t value, std::uint32_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// Indexes into the data directory array, where each entry is 8 bytes: an address followed by a
// size.
enum { kDirectoryResource = 2, kDirectorySecurity = 4, kDirectoryRelocations = 5 };

struct Section {
    std::size_t header;  // offset of its header in the image
    // These are copied from the section header at offsets 8, 12, 16 and 20.
    std::uint32_t virtualSize, virtualAddress, rawSize, rawPointer;
};

// Where the headers keep what a rewrite reads and changes.
struct Layout {
    // Offsets into the image and values read from it; only ReadLayout fills them.
    std::size_t optionalHeader = 0;
    std::size_t dataDirectories = 0;
    std::uint32_t directoryCount = 0;
    std::uint32_t sectionAlignment = 0, fileAlignment = 0;
    std::vector<Section> sections;  // in address order

    // Reads the address half of a directory entry; a directory beyond the count the headers
    // declare reads as 0, the same as an absent one.
    std::uint32_t DirectoryRva(const Bytes& image, unsigned index) const
    {
        return index < directoryCount ? Read32(image, dataDirectories + 8 * index) : 0;
    }
    // The section that holds rva; sections.size() when none does.
    std::size_t SectionOf(std::uint32_t rva) const
    {
        // A section covers the larger of its virtual and raw sizes, so an rva inside its raw
        // padding still counts as inside it.
        for (std::size_t i = 0; i < sections.size(); ++i)
            if (rva >= sections[i].virtualAddress &&
                rva < sections[i].virtualAddress + std::max(sections[i].virtualSize, sections[i].rawSize))
                return i;
        return sections.size();
    }
};

// Validates only what later steps rely on: the signature, a known optional-header magic, nonzero
// alignments, a directory array that fits in the optional header, and section data that lies
// inside the image.
Layout ReadLayout(const Bytes& image)
{
    if (image.size() < 64 || image[0] != 'M' || image[1] != 'Z')
        throw ResourceError("not a Windows program");
    Layout layout;
    // Offset 0x3C of the DOS header holds the file offset of the PE signature.
    const std::size_t pe = Read32(image, 0x3C);
    if (Read32(image, pe) != 0x4550)
        throw ResourceError("not a Windows program (no PE header)");
    const std::size_t sectionCount = Read16(image, pe + 6);
    const std::size_t optionalSize = Read16(image, pe + 20);
    layout.optionalHeader = pe + 24;
    const std::uint32_t magic = Read16(image, layout.optionalHeader);
    if (magic != 0x10B && magic != 0x20B)
        throw ResourceError("unknown kind of program image");
    // The two optional-header formats that the magic distinguishes keep the directory array at
    // different offsets; the directory count is the field just before the array.
    const std::size_t directoriesAt = magic == 0x10B ? 96 : 112;
    layout.sectionAlignment = Read32(image, layout.optionalHeader + 32);
    layout.fileAlignment = Read32(image, layout.optionalHeader + 36);
    layout.directoryCount = Read32(image, layout.optionalHeader + directoriesAt - 4);
    layout.dataDirectories = layout.optionalHeader + directoriesAt;
    // Only the first 16 directories are checked against the optional header's size, the same bound
    // the rewrite uses when it moves directories.
    if (layout.sectionAlignment == 0 || layout.fileAlignment == 0 ||
        directoriesAt + 8 * std::min<std::uint32_t>(layout.directoryCount, 16) > optionalSize)
        throw ResourceError("the program's headers are damaged");
    for (std::size_t i = 0; i < sectionCount; ++i) {
        // Section headers are 40 bytes each and follow the optional header at its declared size.
        const std::size_t at = layout.optionalHeader + optionalSize + 40 * i;
        layout.sections.push_back(
            {at, Read32(image, at + 8), Read32(image, at + 12), Read32(image, at + 16), Read32(image, at + 20)});
        const Section& s = layout.sections.back();
        // The sum is widened to 64 bits so a huge pointer plus size cannot wrap around and pass
        // the check.
        if (s.rawSize != 0 && (std::uint64_t)s.rawPointer + s.rawSize > image.size())
            throw ResourceError("the program image is cut short");
    }
    // After this sort, SectionOf returns the first match in address order, and every section index
    // used later refers to this order, not to header order.
    std::sort(layout.sections.begin(), layout.sections.end(),
              [](const Section& a, const Section& b) { return a.virtualAddress < b.virtualAddress; });
    return layout;
}

// The resource section: the one the resource directory starts.
const Section& ResourceSection(const Bytes& image, const Layout& layout)
{
    // The resource data must begin exactly at a section's start, because a rewrite replaces that
    // whole section body from its raw pointer on.
    const std::uint32_t rva = layout.DirectoryRva(image, kDirectoryResource);
    const std::size_t index = layout.SectionOf(rva);
    if (rva == 0 || index == layout.sections.size() || layout.sections[index].virtualAddress != rva)
        throw ResourceError("the program has no resource section of its own");
    return layout.sections[index];
}

// Reading the tree: offsets inside it are relative to the section's start.
class TreeReader {
public:
    // Holds references only, so the image and the section must outlive the reader.
    TreeReader(const Bytes& image, const Section& section) : m_image(image), m_section(section) {}

    void Read(ResourceTable* table)
    {
        // Three nested walks: root entries name types, their directories hold names, and those
        // hold languages, whose targets are data entries.
        ForEachEntry(0, [&](const ResourceId& type, std::uint32_t typeDir) {
            ForEachEntry(Directory(typeDir), [&](const ResourceId& name, std::uint32_t nameDir) {
                ForEachEntry(Directory(nameDir), [&](const ResourceId& language, std::uint32_t leaf) {
                    // A language entry must be a number and must point at a data entry (high bit
                    // clear); when a key repeats, the data seen last is kept.
                    if (leaf & 0x80000000u || !language.name.empty())
                        throw ResourceError("the resource tree is damaged");
                    (*table)[{type, name, language.number}] = Data(leaf);
                });
            });
        });
    }

private:
    // Turns a section-relative offset into an image offset after checking that offset + size fits
    // the section's raw data; the check is done in 64 bits so it cannot wrap.
    std::size_t At(std::uint32_t offset, std::uint32_t size) const
    {
        if ((std::uint64_t)offset + size > m_section.rawSize)
            throw ResourceError("the resource tree is damaged");
        return m_section.rawPointer + offset;
    }

    // An entry that leads to a subdirectory carries the high bit; anything else at the type or
    // name level is malformed.
    std::uint32_t Directory(std::uint32_t entryTarget) const
    {
        if (!(entryTarget & 0x80000000u))
            throw ResourceError("the resource tree is damaged");
        return entryTarget & 0x7FFFFFFFu;
    }

    template <typename Visit>
    void ForEachEntry(std::uint32_t directory, Visit visit)
    {
        // Caps the number of directories visited across the whole read, so a tree whose entries
        // point back at their own directories ends in an error instead of recursing forever.
        if (++m_directories > 100000)
            throw ResourceError("the resource tree is damaged");
        const std::size_t at = At(directory, 16);
        // A directory header is 16 bytes and ends with the counts of named and numbered entries;
        // the 8-byte entries follow it and are all bounds-checked at once before the loop.
        const std::uint32_t count = Read16(m_image, at + 12) + Read16(m_image, at + 14);
        At(directory + 16, 8 * count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t id = Read32(m_image, at + 16 + 8 * i);
            visit(Id(id), Read32(m_image, at + 20 + 8 * i));
        }
    }

    // With the high bit clear, the field is the number itself and must fit in 16 bits; with it
    // set, the rest is an offset to a 16-bit length followed by that many UTF-16 units.
    ResourceId Id(std::uint32_t field) const
    {
        ResourceId id;
        if (!(field & 0x80000000u)) {
            if (field > 0xFFFF)
                throw ResourceError("the resource tree is damaged");
            id.number = static_cast<std::uint16_t>(field);
            return id;
        }
        const std::uint32_t offset = field & 0x7FFFFFFFu;
        const std::uint32_t length = Read16(m_image, At(offset, 2));
        const std::size_t at = At(offset + 2, 2 * length);
        for (std::uint32_t i = 0; i < length; ++i)
            id.name.push_back(static_cast<char16_t>(Read16(m_image, at + 2 * i)));
        return id;
    }

    // A data entry holds the data's rva (not a section offset) and its size; the bytes are copied
    // out, so the table never refers back to the image.
    Bytes Data(std::uint32_t leaf) const
    {
        const std::size_t at = At(leaf, 16);
        const std::uint32_t rva = Read32(m_image, at), size = Read32(m_image, at + 4);
        if (rva < m_section.virtualAddress)
            throw ResourceError("the resource tree is damaged");
        const std::size_t from = At(rva - m_section.virtualAddress, size);
        return Bytes(m_image.begin() + from, m_image.begin() + from + size);
    }

    const Bytes& m_image;
    const Section& m_section;
    unsigned m_directories = 0;
};

// Writing the tree: the directories of all three levels first, then the leaves, the names and
// the data, each piece of data on an 8-byte boundary.
Bytes WriteTree(const ResourceTable& table, std::uint32_t sectionRva)
{
    // Regroups the flat table into the three levels; the maps use ResourceId's order, which puts
    // named entries before numbered ones as a directory needs. Data is held by pointer into table,
    // which must outlive the call.
    std::map<ResourceId, std::map<ResourceId, std::map<std::uint16_t, const Bytes*>>> tree;
    for (const auto& [key, data] : table)
        tree[key.type][key.name][key.language] = &data;

    // The first pass sizes each region: a directory is 16 bytes plus 8 per entry, a leaf 16 bytes,
    // a distinct name 2 bytes plus 2 per unit. For one numbered type, name and language,
    // directories = 24 + 24 + 24 = 72 and leaves = 16, so names start at 88 and, with no names,
    // the data does too.
    std::uint32_t directories = 16 + 8 * tree.size(), leaves = 0, names = 0;
    std::map<std::u16string, std::uint32_t> nameOffsets;
    auto countName = [&](const ResourceId& id) {
        // Names are shared: a string used both as a type and as a name is stored once, and emplace
        // keeps its first offset.
        if (!id.name.empty() && nameOffsets.emplace(id.name, names).second)
            names += 2 + 2 * id.name.size();
    };
    for (const auto& [type, byName] : tree) {
        countName(type);
        directories += 16 + 8 * byName.size();
        for (const auto& [name, byLanguage] : byName) {
            countName(name);
            directories += 16 + 8 * byLanguage.size();
            leaves += 16 * byLanguage.size();
        }
    }
    const std::uint32_t namesStart = directories + leaves;
    std::uint32_t dataAt = AlignUp(namesStart + names, 8);
    // The buffer covers directories, leaves and names; data is appended past dataAt as it is
    // written.
    Bytes out(dataAt);
    for (const auto& [name, offset] : nameOffsets) {
        Write16(out, namesStart + offset, static_cast<std::uint32_t>(name.size()));
        for (std::size_t i = 0; i < name.size(); ++i)
            Write16(out, namesStart + offset + 2 + 2 * i, name[i]);
    }

    // Directories are handed out depth first, and a parent's entry points at nextDirectory just
    // before the child is created, so each pointer equals the offset the child then receives.
    std::uint32_t nextDirectory = 0, nextLeaf = directories;
    // Writes one directory's header and returns where its entries start.
    auto directory = [&](std::size_t named, std::size_t numbered) {
        const std::uint32_t at = nextDirectory;
        Write16(out, at + 12, static_cast<std::uint32_t>(named));
        Write16(out, at + 14, static_cast<std::uint32_t>(numbered));
        nextDirectory += 16 + 8 * static_cast<std::uint32_t>(named + numbered);
        return at + 16;
    };
    auto idField = [&](const ResourceId& id) {
        // A named id points at its string with the high bit set; a numbered id is written as the
        // number itself.
        return id.name.empty() ? id.number : 0x80000000u | (namesStart + nameOffsets[id.name]);
    };
    auto namedCount = [](const auto& level) {
        return static_cast<std::size_t>(std::count_if(level.begin(), level.end(),
                                                      [](const auto& item) { return !item.first.name.empty(); }));
    };

    // The named and numbered counts come from the same order the loop writes in, so named entries
    // fill the first slots.
    std::uint32_t rootEntry = directory(namedCount(tree), tree.size() - namedCount(tree));
    for (const auto& [type, byName] : tree) {
        Write32(out, rootEntry, idField(type));
        Write32(out, rootEntry + 4, 0x80000000u | nextDirectory);
        rootEntry += 8;
        std::uint32_t typeEntry = directory(namedCount(byName), byName.size() - namedCount(byName));
        for (const auto& [name, byLanguage] : byName) {
            Write32(out, typeEntry, idField(name));
            Write32(out, typeEntry + 4, 0x80000000u | nextDirectory);
            typeEntry += 8;
            std::uint32_t languageEntry = directory(0, byLanguage.size());
            for (const auto& [language, data] : byLanguage) {
                // The language entry points at its leaf with the high bit clear, which marks a
                // data entry rather than a directory.
                Write32(out, languageEntry, language);
                Write32(out, languageEntry + 4, nextLeaf);
                languageEntry += 8;
                // The leaf's address is absolute (section rva plus offset) because the loader
                // reads it as an rva; at this point dataAt is the padded end of everything written
                // so far.
                Write32(out, nextLeaf, sectionRva + dataAt);
                Write32(out, nextLeaf + 4, static_cast<std::uint32_t>(data->size()));
                nextLeaf += 16;
                out.insert(out.end(), data->begin(), data->end());
                // Pads after each piece so the next one starts on an 8-byte boundary: 5 bytes
                // written at 88 end at 93, and the next piece starts at 96.
                dataAt = AlignUp(static_cast<std::uint32_t>(out.size()), 8);
                out.resize(dataAt);
            }
        }
    }
    return out;
}

// The file's checksum as the image loader computes it: 16-bit words added with end-around
// carry, the checksum field itself left out, plus the file's length.
std::uint32_t ImageChecksum(const Bytes& image, std::size_t checksumAt)
{
    std::uint64_t sum = 0;
    for (std::size_t at = 0; at < image.size(); at += 2) {
        // The checksum field must sit at an even offset for these two skipped steps to cover
        // exactly its two halves.
        if (at == checksumAt || at == checksumAt + 2)
            continue;
        // An odd last byte pairs with zero: bytes 01 02 03 give words 0x0201 and 0x0003, sum
        // 0x0204, and adding length 3 gives 0x0207.
        sum += image[at] | (at + 1 < image.size() ? image[at + 1] << 8 : 0);
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    // The per-step fold can leave 0x10000, so one more fold brings the sum to 16 bits before the
    // length is added.
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint32_t>(sum + image.size());
}

}  // namespace

bool ResourceId::operator<(const ResourceId& other) const
{
    // Named entries come before numbered ones in a resource directory, each group sorted.
    if (name.empty() != other.name.empty())
        return !name.empty();
    // Names compare by UTF-16 code units and numbers compare numerically.
    return name.empty() ? number < other.number : name < other.name;
}

// Orders by type, then name, then language, so a ResourceTable iterates grouped the way WriteTree
// nests it.
bool ResourceKey::operator<(const ResourceKey& other) const
{
    if (!(type == other.type))
        return type < other.type;
    if (!(name == other.name))
        return name < other.name;
    return language < other.language;
}

// Throws ResourceError for a malformed image or tree, so a table is never returned half filled.
ResourceTable ReadResources(const Bytes& image)
{
    const Layout layout = ReadLayout(image);
    ResourceTable table;
    TreeReader(image, ResourceSection(image, layout)).Read(&table);
    return table;
}

Bytes ReplaceResources(const Bytes& image, const ResourceTable& resources)
{
    const Layout layout = ReadLayout(image);
    const Section& resourceSection = ResourceSection(image, layout);
    // The tree is built for the resource section's current address, which does not move; only its
    // size may change.
    const Bytes tree = WriteTree(resources, resourceSection.virtualAddress);

    // Everything after the last section is a signature or nothing: a signature would no longer
    // match, so it goes; anything else is data of unknown meaning, which stays refused.
    std::uint32_t contentEnd = 0;
    // contentEnd is the end of the furthest section's raw data, where any trailing data begins.
    for (const Section& s : layout.sections)
        contentEnd = std::max(contentEnd, s.rawPointer + s.rawSize);
    const std::uint32_t signature = layout.DirectoryRva(image, kDirectorySecurity);
    // The security directory holds a file offset, and trailing data is accepted only when that
    // offset lies inside it; the tail itself is never copied into out.
    if (image.size() > contentEnd && !(signature >= contentEnd && signature < image.size()))
        throw ResourceError("the program image has data after its last section");

    // Everything before the resource section's raw data, which means the headers and earlier
    // sections, is kept byte for byte.
    Bytes out(image.begin(), image.begin() + resourceSection.rawPointer);
    out.insert(out.end(), tree.begin(), tree.end());
    out.resize(resourceSection.rawPointer + AlignUp(static_cast<std::uint32_t>(tree.size()), layout.fileAlignment));
    // The section's virtual size becomes the exact tree size, its raw size the padded size, and
    // the resource directory's size field the exact size again.
    Write32(out, resourceSection.header + 8, static_cast<std::uint32_t>(tree.size()));
    Write32(out, resourceSection.header + 16, static_cast<std::uint32_t>(out.size()) - resourceSection.rawPointer);
    Write32(out, layout.dataDirectories + 8 * kDirectoryResource + 4, static_cast<std::uint32_t>(tree.size()));

    // The sections after it follow at the next free addresses; only the relocations may move.
    const std::uint32_t relocations = layout.DirectoryRva(image, kDirectoryRelocations);
    // The first later section starts at the next section-aligned address after the tree.
    std::uint32_t nextAddress =
        AlignUp(resourceSection.virtualAddress + static_cast<std::uint32_t>(tree.size()), layout.sectionAlignment);
    std::uint32_t imageEnd = nextAddress;
    for (const Section& s : layout.sections) {
        if (s.virtualAddress <= resourceSection.virtualAddress)
            continue;
        // A later section whose raw data lies before the resource section's would sit inside the
        // copied prefix, so it is refused.
        if (s.rawSize != 0 && s.rawPointer < resourceSection.rawPointer)
            throw ResourceError("the program's sections are not in address order");
        const bool holdsRelocations = relocations != 0 && layout.SectionOf(relocations) ==
                                      static_cast<std::size_t>(&s - layout.sections.data());
        // The subtraction is unsigned, so a shrink wraps, and rva + moveBy below wraps back to the
        // right address.
        const std::uint32_t moveBy = nextAddress - s.virtualAddress;
        // Every section except the one holding the relocations must stay where it was.
        if (moveBy != 0 && !holdsRelocations)
            throw ResourceError("the resources cannot grow: a section that code refers to follows them");
        // Each directory that points into the moving section shifts by the same amount; the
        // security entry is skipped because it is a file offset and is cleared further down.
        for (unsigned d = 0; d < std::min<std::uint32_t>(layout.directoryCount, 16); ++d) {
            const std::uint32_t rva = layout.DirectoryRva(image, d);
            if (d != kDirectorySecurity && rva != 0 && layout.SectionOf(rva) == static_cast<std::size_t>(&s - layout.sections.data()))
                Write32(out, layout.dataDirectories + 8 * d, rva + moveBy);
        }
        Write32(out, s.header + 12, nextAddress);
        // The new raw pointer is wherever out now ends; a section without raw data gets pointer 0.
        Write32(out, s.header + 20, s.rawSize ? static_cast<std::uint32_t>(out.size()) : 0);
        out.insert(out.end(), image.begin() + s.rawPointer, image.begin() + s.rawPointer + s.rawSize);
        // imageEnd ends up as the aligned end of the last section handled, or of the tree when no
        // section follows it.
        imageEnd = AlignUp(nextAddress + std::max(s.virtualSize, s.rawSize), layout.sectionAlignment);
        nextAddress = imageEnd;
    }

    Write32(out, layout.optionalHeader + 56, imageEnd);  // SizeOfImage
    // The field at optional-header offset 8 grows by how far the content now extends past the old
    // contentEnd; because the arithmetic is unsigned, a smaller file lowers it.
    const std::uint32_t initialisedData = Read32(image, layout.optionalHeader + 8);
    Write32(out, layout.optionalHeader + 8,
            initialisedData + static_cast<std::uint32_t>(out.size()) - contentEnd);
    // The signature bytes were not copied, so its directory entry is cleared as well.
    if (signature != 0) {
        Write32(out, layout.dataDirectories + 8 * kDirectorySecurity, 0);
        Write32(out, layout.dataDirectories + 8 * kDirectorySecurity + 4, 0);
    }
    const std::size_t checksumAt = layout.optionalHeader + 64;
    // A zero checksum in the input stays zero; any other value is recomputed over the finished
    // output.
    if (Read32(image, checksumAt) != 0)
        Write32(out, checksumAt, ImageChecksum(out, checksumAt));
    return out;
}

}  // namespace builder
