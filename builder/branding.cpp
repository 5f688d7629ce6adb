/*
 * Reads the [Branding] section of a project and puts it into the setup program's resources.
 * ReadBranding loads the icon and wizard picture, checks each with IconFileProblem or
 * BitmapFileProblem, and collects problems with their project line instead of throwing; it builds
 * a version resource only when a version text key is present. BrandProgramImage then reads the
 * image's resource table, replaces the icon groups, the wizard bitmap and the version resource,
 * and writes the table back. Values are read and written little-endian by small byte helpers, and
 * VersionNode assembles the nested version resource.
 */
#include "builder/branding.h"

#include <fstream>
#include <iterator>

#include "builder/build_error.h"
#include "builder/pe_resources.h"
#include "builder/platform.h"
#include "builder/project_inputs.h"
#include "builder/text_encoding.h"
#include "project/file_parser.h"
#include "resources/resource.h"

namespace builder {

// The seven [Branding] keys, each of which ReadBranding reads.
const char* const kBrandingKeys[7] = {"Icon",        "WizardPicture",   "ProductName",   "ProductVersion",
                                      "CompanyName", "FileDescription", "LegalCopyright"};

namespace {

using Bytes = std::vector<std::uint8_t>;

const char kSection[] = "Branding";

// Little-endian reads with no bounds check; callers test the size first.
std::uint32_t Get16(const Bytes& b, std::size_t at) { return b[at] | b[at + 1] << 8; }
std::uint32_t Get32(const Bytes& b, std::size_t at) { return Get16(b, at) | Get16(b, at + 2) << 16; }

void Put16(Bytes& b, std::uint32_t value)
{
    b.push_back(static_cast<std::uint8_t>(value));
    b.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(Bytes& b, std::uint32_t value)
{
    Put16(b, value & 0xFFFF);
    Put16(b, value >> 16);
}

// The size is asked for first, then the text is cut at its first NUL so the terminator does not
// end up in the string.
std::string Value(const CFileParser& project, const char* key)
{
    const unsigned int size = project.GetValue(kSection, key, "", nullptr, 0);
    std::string value(size, '\0');
    if (size)
        project.GetValue(kSection, key, "", &value[0], size);
    value.resize(value.find('\0') == std::string::npos ? value.size() : value.find('\0'));
    return value;
}

// --- Icons: an .ico file is a directory of images; a group icon resource is the same
// directory with resource numbers in place of file offsets.

enum { kIconHeader = 6, kIconFileEntry = 16, kIconGroupEntry = 14 };

// --- Bitmaps: a .bmp file is a file header and a DIB; the resource is the DIB, with its
// pixels right after the colour table.

enum { kBitmapFileHeader = 14 };

struct DibLayout {
    std::size_t headerAndColours;  // bytes of the info header, masks and colour table
    std::size_t pixels;            // file offset of the pixels
};

std::string ReadDibLayout(const Bytes& file, DibLayout* layout)
{
    if (file.size() < kBitmapFileHeader + 40 || file[0] != 'B' || file[1] != 'M')
        return "not a .bmp file";
    // Offsets from 14 on are the fields of the info header that follows the 14-byte file header; a
    // negative height marks a picture stored top-down.
    const std::uint32_t headerSize = Get32(file, 14);
    const std::int32_t width = static_cast<std::int32_t>(Get32(file, 18));
    const std::int32_t height = static_cast<std::int32_t>(Get32(file, 22));
    const std::uint32_t planes = Get16(file, 26), bits = Get16(file, 28), compression = Get32(file, 30);
    const std::uint32_t coloursUsed = Get32(file, 46);
    if (headerSize < 40 || headerSize > 124 || planes != 1)
        return "a .bmp file of a kind Windows does not load (header of " + std::to_string(headerSize) + " bytes)";
    if (width <= 0 || width > 4096 || height == 0 || height > 4096 || height < -4096)
        return "a picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return "a picture of " + std::to_string(bits) + " bits per pixel";
    if (compression > 3 || (compression == 1 && bits != 8) || (compression == 2 && bits != 4) ||
        (compression == 3 && bits != 16 && bits != 32))
        return "a picture compressed in a way Windows does not load";
    // With no count given, a picture of 8 bits or fewer has 2^bits colours: 8 bits give 256
    // entries of 4 bytes, 1024 bytes.
    const std::size_t colours = coloursUsed ? coloursUsed : (bits <= 8 ? 1u << bits : 0u);
    if (colours > 256)
        return "a colour table of " + std::to_string(colours) + " colours";
    // With bit-field compression, the three 4-byte masks follow a 40-byte header; larger headers
    // hold them inside.
    const std::size_t masks = compression == 3 && headerSize == 40 ? 12 : 0;
    // An 8-bit picture with a 40-byte header gives 40 + 0 + 1024 = 1064 bytes.
    layout->headerAndColours = headerSize + masks + 4 * colours;
    layout->pixels = Get32(file, 10);
    // The pixels must lie after the header and table, which DibOf relies on when it drops any gap
    // between them.
    if (kBitmapFileHeader + layout->headerAndColours > file.size() || layout->pixels >= file.size() ||
        layout->pixels < kBitmapFileHeader + layout->headerAndColours)
        return "a .bmp file that is cut short";
    if (compression == 0 || compression == 3) {
        // Rows are padded to 4 bytes: 3 pixels of 24 bits are (72 + 31) / 32 * 4 = 12 bytes. Only
        // uncompressed data has a size that can be worked out in advance.
        const std::uint64_t row = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
        const std::uint64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
        if (layout->pixels + row * rows > file.size())
            return "a .bmp file that is cut short";
    }
    return std::string();
}

// Drops the 14-byte file header and any gap before the pixels, so that the pixels follow the
// colour table. ReadBranding clears a picture that fails the check and BrandProgramImage skips an
// empty one, so only the offsets are used here.
Bytes DibOf(const Bytes& file)
{
    DibLayout layout;
    ReadDibLayout(file, &layout);
    Bytes dib(file.begin() + kBitmapFileHeader, file.begin() + kBitmapFileHeader + layout.headerAndColours);
    dib.insert(dib.end(), file.begin() + layout.pixels, file.end());
    return dib;
}

// --- The version resource: nested nodes, each a length, a value length, a type (0 binary,
// 1 text), a UTF-16 key and a value, children and values on 4-byte boundaries.

void AlignTo4(Bytes& b)
{
    while (b.size() % 4)
        b.push_back(0);
}

// The 16-bit length goes in as 0 and is patched once the value and children are in; valueLength
// counts characters for text and bytes for binary. For ProductName = Bench: 6 + 24 bytes of key,
// padded to 32, plus 12 bytes of text give 44, with a value length of 6.
Bytes VersionNode(const std::u16string& key, const Bytes& value, std::uint32_t valueLength, std::uint32_t type,
                  const std::vector<Bytes>& children)
{
    Bytes node;
    Put16(node, 0);
    Put16(node, valueLength);
    Put16(node, type);
    for (char16_t c : key)
        Put16(node, c);
    Put16(node, 0);
    AlignTo4(node);
    node.insert(node.end(), value.begin(), value.end());
    for (const Bytes& child : children) {
        AlignTo4(node);
        node.insert(node.end(), child.begin(), child.end());
    }
    // Only the low 16 bits of the size are stored, and no padding follows the last child.
    node[0] = static_cast<std::uint8_t>(node.size());
    node[1] = static_cast<std::uint8_t>(node.size() >> 8);
    return node;
}

Bytes VersionString(const char16_t* key, const std::u16string& text)
{
    Bytes value;
    for (char16_t c : text)
        Put16(value, c);
    Put16(value, 0);
    // The value length counts the characters, terminator included.
    return VersionNode(key, value, static_cast<std::uint32_t>(text.size() + 1), 1, {});
}

// "2.1" -> {2, 1, 0, 0}; false unless one to four numbers up to 65535, separated by dots.
bool ParseVersion(const std::string& text, std::uint16_t parts[4])
{
    std::size_t count = 0, at = 0;
    while (count < 4) {
        std::size_t end = at;
        std::uint32_t number = 0;
        // At most six digits are taken, so the number cannot overflow before the 65535 test:
        // "70000" is rejected, and a seventh digit stops the scan and then fails the dot test.
        while (end < text.size() && text[end] >= '0' && text[end] <= '9' && end - at < 6)
            number = number * 10 + (text[end++] - '0');
        if (end == at || number > 0xFFFF)
            return false;
        parts[count++] = static_cast<std::uint16_t>(number);
        if (end == text.size()) {
            while (count < 4)
                parts[count++] = 0;
            return true;
        }
        if (text[end] != '.')
            return false;
        at = end + 1;
    }
    // Reached after four numbers that are followed by more text, as in "1.2.3.4.5".
    return false;
}

Bytes VersionResource(const std::uint16_t version[4], const std::vector<std::pair<const char16_t*, std::string>>& texts)
{
    Bytes fixed;
    Put32(fixed, 0xFEEF04BD);  // signature
    Put32(fixed, 0x00010000);  // structure version
    for (int i = 0; i < 2; ++i) {  // file version, then product version
        // The same four numbers serve as both file and product version: "2.1" gives 0x00020001 and
        // 0x00000000.
        Put32(fixed, version[0] << 16 | version[1]);
        Put32(fixed, version[2] << 16 | version[3]);
    }
    Put32(fixed, 0x3F);     // flags mask
    Put32(fixed, 0);        // flags
    Put32(fixed, 0x40004);  // Windows NT, 32-bit
    Put32(fixed, 1);        // an application
    Put32(fixed, 0);        // subtype
    Put32(fixed, 0);        // date
    Put32(fixed, 0);
    std::vector<Bytes> strings;
    // Texts left empty get no string entry.
    for (const auto& [key, text] : texts)
        if (!text.empty())
            strings.push_back(VersionString(key, Utf16Text(text)));
    Bytes translation;
    Put16(translation, 0x0409);  // US English, texts in Unicode
    // Code page 1200 is 0x04B0, which together with 0x0409 spells the string table key 040904B0
    // used below.
    Put16(translation, 1200);
    return VersionNode(
        u"VS_VERSION_INFO", fixed, static_cast<std::uint32_t>(fixed.size()), 0,
        {VersionNode(u"StringFileInfo", {}, 0, 1, {VersionNode(u"040904B0", {}, 0, 1, strings)}),
         VersionNode(u"VarFileInfo", {}, 0, 1, {VersionNode(u"Translation", translation, 4, 0, {})})});
}

bool ReadWholeFile(const std::string& path, Bytes* content)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    content->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Reaching the end of the file sets eof and fail, so only bad() marks a failed read.
    return !in.bad();
}

// The resource language the setup program's own resources of a type use.
std::uint16_t LanguageOf(const ResourceTable& resources, std::uint16_t type, std::uint16_t name)
{
    for (const auto& [key, data] : resources)
        if (key.type == ResourceId(type) && key.name == ResourceId(name))
            return key.language;
    // The first matching entry in the table's order decides; with none, US English is used.
    return 0x0409;
}

void ReplaceIcons(ResourceTable& resources, const Bytes& file)
{
    // Taken before the groups are removed, so the new icons keep the language of the old large
    // icon.
    const std::uint16_t language = LanguageOf(resources, kResourceGroupIcon, IDI_LARGE);
    // The images of the replaced groups go, unless another group still shows them.
    for (std::uint16_t group : {IDI_LARGE, IDI_SMALL}) {
        for (auto it = resources.begin(); it != resources.end();) {
            if (!(it->first.type == ResourceId(kResourceGroupIcon) && it->first.name == ResourceId(group))) {
                ++it;
                continue;
            }
            const Bytes& directory = it->second;
            // The image count is at offset 4; entries running past the end of the directory are
            // skipped, and each names its image's resource number at offset 12.
            for (std::size_t i = 0; directory.size() >= kIconHeader && i < Get16(directory, 4); ++i) {
                const std::size_t at = kIconHeader + kIconGroupEntry * i;
                if (at + kIconGroupEntry <= directory.size())
                    resources.erase({kResourceIcon, static_cast<std::uint16_t>(Get16(directory, at + 12)),
                                     it->first.language});
            }
            it = resources.erase(it);
        }
    }
    // New images are numbered past the highest numbered icon still in the table: with icons 1 to 3
    // left, they start at 4.
    std::uint32_t nextId = 1;
    for (const auto& [key, data] : resources)
        if (key.type == ResourceId(kResourceIcon) && key.name.name.empty())
            nextId = std::max<std::uint32_t>(nextId, key.name.number + 1u);

    const std::size_t count = Get16(file, 4);
    // The 6-byte header, count included, is kept; each 16-byte file entry loses its 4-byte file
    // offset and gains a 2-byte resource number, making 14 bytes.
    Bytes group(file.begin(), file.begin() + kIconHeader);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = kIconHeader + kIconFileEntry * i;
        const std::uint32_t size = Get32(file, entry + 8), offset = Get32(file, entry + 12);
        group.insert(group.end(), file.begin() + entry, file.begin() + entry + 12);  // sizes, colours, bits
        // nextId is stored in 16 bits.
        Put16(group, nextId);
        resources[{kResourceIcon, static_cast<std::uint16_t>(nextId), language}] =
            Bytes(file.begin() + offset, file.begin() + offset + size);
        ++nextId;
    }
    // Both of the window class's icons: Windows picks the size it needs from the group.
    resources[{kResourceGroupIcon, IDI_LARGE, language}] = group;
    resources[{kResourceGroupIcon, IDI_SMALL, language}] = group;
}

void ReplaceOne(ResourceTable& resources, std::uint16_t type, std::uint16_t name, const Bytes& data)
{
    const std::uint16_t language = LanguageOf(resources, type, name);
    // Every language of this type and name goes, so exactly one copy remains, in the language the
    // first one had.
    for (auto it = resources.begin(); it != resources.end();)
        it = it->first.type == ResourceId(type) && it->first.name == ResourceId(name) ? resources.erase(it)
                                                                                       : std::next(it);
    resources[{type, name, language}] = data;
}

}  // namespace

std::string IconFileProblem(const Bytes& file)
{
    // Reserved word 0 and type 1, which marks icons rather than cursors.
    if (file.size() < kIconHeader || Get16(file, 0) != 0 || Get16(file, 2) != 1)
        return "not an .ico file";
    const std::size_t count = Get16(file, 4);
    if (count == 0)
        return "an .ico file without images";
    if (kIconHeader + kIconFileEntry * count > file.size())
        return "an .ico file that is cut short";
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = kIconHeader + kIconFileEntry * i;
        // Read into 64 bits, so offset plus size cannot wrap past the file's size.
        const std::uint64_t size = Get32(file, entry + 8), offset = Get32(file, entry + 12);
        if (size < 40 || offset + size > file.size())
            return "an .ico file that is cut short (image " + std::to_string(i + 1) + ")";
    }
    return std::string();
}

std::string BitmapFileProblem(const Bytes& file)
{
    DibLayout layout;
    return ReadDibLayout(file, &layout);
}

Branding ReadBranding(const CFileParser& project, const std::string& projectFolder,
                      std::vector<BrandingProblem>* problems)
{
    Branding branding;
    auto problem = [&](const char* key, const std::string& message) {
        // The project line is the index GetValueLine gives plus one, and the message names the
        // section and key.
        problems->push_back({project.GetValueLine(kSection, key) + 1, "[Branding] " + std::string(key) + ": " + message});
    };
    struct FileKey {
        const char* key;
        std::string* path;
        Bytes* content;
        std::string (*check)(const Bytes&);
    } files[] = {{"Icon", &branding.iconPath, &branding.icon, IconFileProblem},
                 {"WizardPicture", &branding.picturePath, &branding.picture, BitmapFileProblem}};
    // A key left empty is skipped; a path that cannot be resolved is reported and no read is
    // tried.
    for (const FileKey& file : files) {
        const std::string value = Value(project, file.key);
        if (value.empty())
            continue;
        try {
            *file.path = ResolveSourcePath(value, projectFolder);
        } catch (const BuildError& e) {
            problem(file.key, e.what());
            continue;
        }
        if (!ReadWholeFile(*file.path, file.content)) {
            problem(file.key, "cannot read " + *file.path);
        } else if (const std::string fault = file.check(*file.content); !fault.empty()) {
            problem(file.key, *file.path + " is " + fault);
            // A file that fails its check is cleared, so BrandProgramImage leaves that resource as
            // it is, while the path stays recorded.
            file.content->clear();
        }
    }

    const char* const versionKeys[] = {"ProductName", "ProductVersion", "CompanyName", "FileDescription",
                                       "LegalCopyright"};
    bool versionGiven = false;
    // A key that is present counts even when its value is empty, so ProductName = alone still
    // yields a version resource.
    for (const char* key : versionKeys)
        versionGiven = versionGiven || project.GetValueLine(kSection, key) >= 0;
    if (!versionGiven)
        return branding;
    std::string productName = Value(project, "ProductName");
    if (productName.empty()) {
        // ApplicationName from [Global] stands in for a missing product name; c_str() cuts the
        // copy at its terminator.
        const unsigned int size = project.GetValue("Global", "ApplicationName", "", nullptr, 0);
        std::string appName(size, '\0');
        if (size)
            project.GetValue("Global", "ApplicationName", "", &appName[0], size);
        productName = appName.c_str();
    }
    std::string versionText = Value(project, "ProductVersion");
    if (versionText.empty())
        versionText = "1.0.0.0";
    std::uint16_t version[4];
    if (!ParseVersion(versionText, version)) {
        problem("ProductVersion", "\"" + versionText + "\" is not a version: one to four numbers from 0 to 65535, "
                                  "separated by dots (2.1.0)");
        // A bad version drops only the version resource; the icon and picture already read are
        // kept.
        return branding;
    }
    std::string description = Value(project, "FileDescription");
    // With ProductName Bench, the description becomes "Bench Setup".
    if (description.empty() && !productName.empty())
        description = productName + " Setup";
    // FileVersion and ProductVersion keep the text as written, "2.1", while the fixed block holds
    // 2.1.0.0.
    branding.version = VersionResource(version, {{u"CompanyName", Value(project, "CompanyName")},
                                                 {u"FileDescription", description},
                                                 {u"FileVersion", versionText},
                                                 {u"LegalCopyright", Value(project, "LegalCopyright")},
                                                 {u"ProductName", productName},
                                                 {u"ProductVersion", versionText}});
    return branding;
}

Bytes BrandProgramImage(const Bytes& image, const Branding& branding)
{
    // With nothing to change, the image comes back unaltered and its resources are not rebuilt.
    if (branding.Empty())
        return image;
    ResourceTable resources = ReadResources(image);
    if (!branding.icon.empty())
        ReplaceIcons(resources, branding.icon);
    if (!branding.picture.empty())
        ReplaceOne(resources, kResourceBitmap, IDB_WIZARD, DibOf(branding.picture));
    if (!branding.version.empty())
        ReplaceOne(resources, kResourceVersion, 1, branding.version);
    return ReplaceResources(image, resources);
}

}  // namespace builder
