// Finding the content of a signed program file, and forgetting a signature in a copy of its
// image: over synthetic PE headers, one case per row.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/program_image.h"

namespace {

// The PE header's file offset, written into the MZ header's pointer at 0x3C; every PE field below
// is placed relative to it.
constexpr std::uint32_t kPeOffset = 0x80;

// A program file: MZ header, PE signature, COFF and optional header with 16 data directories
// (PE32 or PE32+), padded to 1024 bytes as an image.
std::vector<unsigned char> Image(bool pe32Plus = false)
{
    std::vector<unsigned char> image(1024, 0xCC);
    image[0] = 'M';
    image[1] = 'Z';
    archive::WriteLe32(&image[0x3C], kPeOffset);
    unsigned char* pe = &image[kPeOffset];
    std::memcpy(pe, "PE\0\0", 4);
    // Data directories start 96 bytes into a PE32 optional header and 112 into a PE32+ one; with
    // 16 entries of 8 bytes the optional header is 224 or 240 bytes, which fits the low byte of
    // its size field.
    const std::uint32_t directories = pe32Plus ? 112 : 96;
    pe[20] = static_cast<unsigned char>(directories + 16 * 8);  // size of the optional header
    pe[21] = 0;
    // The optional header magic, little-endian: 0x10B for PE32, 0x20B for PE32+.
    pe[24] = 0x0B;
    pe[25] = pe32Plus ? 0x02 : 0x01;
    // The directory count sits in the four bytes just before the directories.
    archive::WriteLe32(pe + 24 + directories - 4, 16);
    std::memset(pe + 24 + directories, 0, 16 * 8);
    return image;
}

// The certificate table is data directory 4, 32 bytes into the directories: for PE32 that is 0x80
// + 24 + 96 + 32 = 280.
std::uint32_t SecurityEntry(bool pe32Plus) { return kPeOffset + 24 + (pe32Plus ? 112 : 96) + 4 * 8; }

// Signs the file as signing tools do: zeros up to a multiple of 8, then the certificate table,
// named in the security directory.
void Sign(std::vector<unsigned char>* file, std::uint32_t tableSize, bool pe32Plus = false)
{
    while (file->size() % 8)
        file->push_back(0);
    // The table's offset is a file offset, taken after the zero padding, and its bytes are all
    // 0x30.
    const std::uint32_t table = static_cast<std::uint32_t>(file->size());
    file->insert(file->end(), tableSize, 0x30);
    archive::WriteLe32(&(*file)[SecurityEntry(pe32Plus)], table);
    archive::WriteLe32(&(*file)[SecurityEntry(pe32Plus) + 4], tableSize);
}

// Refuses any read that runs past the vector; comparing the remaining length with size, not offset
// + size with the length, keeps a large offset from wrapping.
bool ReadVector(void* file, std::uint32_t offset, void* buffer, std::uint32_t size)
{
    const std::vector<unsigned char>& bytes = *static_cast<const std::vector<unsigned char>*>(file);
    if (offset > bytes.size() || bytes.size() - offset < size)
        return false;
    std::memcpy(buffer, bytes.data() + offset, size);
    return true;
}

std::uint32_t ContentEnd(std::vector<unsigned char>& file)
{
    // The whole vector's size is passed as the file size, so an unsigned or unreadable file should
    // come back as exactly that.
    return archive::SignedContentEnd(ReadVector, &file, static_cast<std::uint32_t>(file.size()));
}

void Append(std::vector<unsigned char>* file, const unsigned char* bytes, std::size_t size)
{
    file->insert(file->end(), bytes, bytes + size);
}

TEST(SignedContent, TheMarkIsFoundBeforeTheCertificateTableWhateverItsAlignment)
{
    // The image is 1024 bytes; k archive bytes before the mark leave 0 to 7 bytes of alignment.
    for (std::uint32_t k = 0; k < 8; ++k) {
        for (bool pe32Plus : {false, true}) {
            SCOPED_TRACE(testing::Message() << k << " bytes, PE32+ " << pe32Plus);
            std::vector<unsigned char> file = Image(pe32Plus);
            file.insert(file.end(), k, 0);  // archive bytes that end in zeros, as counts do
            Append(&file, archive::kInstallerMark, archive::kMarkSize);
            // The expected end lies right after the mark, before Sign's zero padding; because the
            // archive bytes also end in zeros, the padding and the content cannot be told apart by
            // zeros alone.
            const std::uint32_t contentEnd = static_cast<std::uint32_t>(file.size());
            EXPECT_EQ(ContentEnd(file), contentEnd) << "unsigned";
            Sign(&file, 1000, pe32Plus);
            EXPECT_EQ(ContentEnd(file), contentEnd);
        }
    }
}

TEST(SignedContent, TheFileSizeWhenNoTableEndsTheFile)
{
    // Each case spoils one thing in a signed file: an offset of 0xFFFFFFF0 plus 600 bytes wraps
    // 32-bit arithmetic, four directories or an optional header of 96 + 32 bytes leave no room for
    // entry 4, and magic 0x050B is neither PE32 nor PE32+.
    struct Case {
        const char* what;
        void (*spoil)(std::vector<unsigned char>*);
    } cases[] = {
        {"table not at the end", [](std::vector<unsigned char>* f) { f->push_back(1); }},
        {"table size zero", [](std::vector<unsigned char>* f) { archive::WriteLe32(&(*f)[SecurityEntry(false) + 4], 0); }},
        {"table past the end", [](std::vector<unsigned char>* f) { archive::WriteLe32(&(*f)[SecurityEntry(false)], 0xFFFFFFF0u); }},
        {"table inside the headers", [](std::vector<unsigned char>* f) {
             // Offset 8 with a size reaching exactly to the file's end: the table ends where a
             // real one would but starts inside the headers.
             archive::WriteLe32(&(*f)[SecurityEntry(false)], 8);
             archive::WriteLe32(&(*f)[SecurityEntry(false) + 4], static_cast<std::uint32_t>(f->size() - 8));
         }},
        {"no PE signature", [](std::vector<unsigned char>* f) { (*f)[kPeOffset] = 'X'; }},
        {"PE offset past the end", [](std::vector<unsigned char>* f) { archive::WriteLe32(&(*f)[0x3C], 0x7FFFFFFFu); }},
        {"unknown optional header", [](std::vector<unsigned char>* f) { (*f)[kPeOffset + 25] = 0x05; }},
        {"four data directories", [](std::vector<unsigned char>* f) { archive::WriteLe32(&(*f)[kPeOffset + 24 + 92], 4); }},
        {"short optional header", [](std::vector<unsigned char>* f) { (*f)[kPeOffset + 20] = 96 + 4 * 8; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> file = Image();
        Append(&file, archive::kUninstallerMark, archive::kMarkSize);
        Sign(&file, 600);
        c.spoil(&file);
        EXPECT_EQ(ContentEnd(file), file.size());
    }
}

TEST(SignedContent, ShortOrUnreadableFilesAreTheirSize)
{
    // Each size cuts the image at another point: 0x3F stops before the whole pointer at 0x3C, 0x40
    // and 0x80 before the PE signature, 0x9A right after the magic, and 0x200 keeps every header
    // but names no table.
    for (std::size_t size : {0, 16, 0x3F, 0x40, 0x80, 0x9A, 0x200}) {
        std::vector<unsigned char> file = Image();
        file.resize(size);
        EXPECT_EQ(ContentEnd(file), size) << size;
    }
    std::vector<unsigned char> file = Image();
    Sign(&file, 100);
    // A reader that always fails, over a signed file, must still yield the file's size rather than
    // the table's offset.
    auto failingRead = [](void*, std::uint32_t, void*, std::uint32_t) { return false; };
    EXPECT_EQ(archive::SignedContentEnd(failingRead, &file, static_cast<std::uint32_t>(file.size())), file.size());
}

TEST(SignedContent, ClearingTheSecurityDirectoryTouchesOnlyItsEightBytes)
{
    for (bool pe32Plus : {false, true}) {
        std::vector<unsigned char> file = Image(pe32Plus);
        Append(&file, archive::kInstallerMark, archive::kMarkSize);
        Sign(&file, 200, pe32Plus);
        // Only the first kImageHeadSize bytes are given; the expected result differs from them in
        // the security entry's 8 bytes alone.
        std::vector<unsigned char> head(file.begin(), file.begin() + archive::kImageHeadSize);
        std::vector<unsigned char> expected = head;
        std::memset(&expected[SecurityEntry(pe32Plus)], 0, 8);
        ASSERT_TRUE(archive::ClearSecurityDirectory(head.data(), archive::kImageHeadSize));
        EXPECT_EQ(head, expected);

        // The image with the uninstaller mark behind it names no table any more.
        head.insert(head.end(), file.begin() + archive::kImageHeadSize, file.begin() + 1024);
        // The 1024-byte image is rebuilt from the cleared head, so its security entry names no
        // table and its content end is its size.
        Append(&head, archive::kUninstallerMark, archive::kMarkSize);
        EXPECT_EQ(ContentEnd(head), head.size());
    }
}

TEST(SignedContent, ClearingRefusesWhatHoldsNoSecurityDirectory)
{
    std::vector<unsigned char> text(archive::kImageHeadSize, 'a');
    EXPECT_FALSE(archive::ClearSecurityDirectory(text.data(), archive::kImageHeadSize));
    // Without an MZ header nothing is written: the buffer is still all 'a'.
    EXPECT_EQ(text, std::vector<unsigned char>(archive::kImageHeadSize, 'a'));
    std::vector<unsigned char> image = Image();
    // kPeOffset + 100 bytes end before the security entry at kPeOffset + 152, and 0x30 bytes end
    // before the PE pointer at 0x3C.
    EXPECT_FALSE(archive::ClearSecurityDirectory(image.data(), kPeOffset + 100)) << "headers cut short";
    EXPECT_FALSE(archive::ClearSecurityDirectory(image.data(), 0x30));
}

}  // namespace
