// The zlib built into setup.exe (cmake/image_zlib.cmake: from binutils-source, tables made at first use) inflates
// every kind of deflate block and computes the CRC-32 of the archive format, as the system's
// zlib that the other tests use does. Streams made by another zlib (Python's), one per row.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <string>

namespace {

// Gives the text each entry of kStreams must inflate to, chosen by its name. Any name other than
// the first two, such as the dynamic block's, gets 40 numbered lines ending in CR LF.
std::string Text(const char* name)
{
    if (std::string(name) == "stored block")
        return "stored bytes, kept as they are";
    if (std::string(name) == "fixed Huffman block")
        return "hello, hello, hello!";
    std::string text;
    for (int i = 0; i < 40; ++i) {
        char line[100];
        std::snprintf(line, sizeof line, "Line %d of the Quarrix Notes readme: install, uninstall, repeat.\r\n", i);
        text += line;
    }
    return text;
}

struct Stream {
    const char* name;
    const char* bytes;
    unsigned size;
};

// Each size is given explicitly because the data hold NUL bytes, which would end a strlen early.
const Stream kStreams[] = {
    {"stored block",
     "\x78\x01\x01\x1e\x00\xe1\xff\x73\x74\x6f\x72\x65\x64\x20\x62\x79\x74\x65\x73\x2c\x20\x6b\x65\x70"
     "\x74\x20\x61\x73\x20\x74\x68\x65\x79\x20\x61\x72\x65\xae\x50\x0a\xff"
     , 41},
    {"fixed Huffman block",
     "\x78\xda\xcb\x48\xcd\xc9\xc9\xd7\x51\xc8\x40\xa2\x14\x01\x4b\x1e\x06\xf6"
     , 18},
    {"dynamic Huffman block",
     "\x78\xda\xa5\xd5\x4d\x0a\xc2\x40\x0c\x86\xe1\xbd\xe0\x1d\x72\x00\x11\x93\xf8\xdb\x33\x14\xa1\x47"
     "\x18\x30\xe2\x40\x9d\xca\x74\x0a\x1e\x5f\xdc\xf4\x02\xef\x2e\xab\x77\xf5\xf0\xa5\xcf\x25\xe4\x20"
     "\xd3\x53\xda\x2b\x64\x58\x52\xad\xf9\x2b\xf7\xa9\xc5\x2c\x35\xd2\xe3\x1d\x9d\xe4\x32\xb7\x34\x8e"
     "\x3b\x59\xca\x7a\xd6\xf8\x44\x6a\xfb\xed\xa6\xff\x07\x94\x06\x8c\x06\x9c\x06\x8e\x34\x70\xa2\x81"
     "\x33\x0d\x5c\x68\xe0\x4a\x03\x37\x0c\x89\x53\xc4\x16\x15\x63\x54\xac\x51\x31\x47\xc5\x1e\x15\x83"
     "\x54\x2c\x52\x31\x49\xc5\x26\x0d\x9b\x34\xbe\x8f\xd8\xa4\x61\x93\x86\x4d\x1a\x36\x69\xd8\xa4\x61"
     "\x93\x86\x4d\x1a\x36\xe9\xd8\xa4\x63\x93\xce\x9f\x36\x36\xe9\xd8\xa4\x63\x93\x8e\x4d\x3a\x36\xe9"
     "\xd8\xa4\x13\x93\x3f\x41\x28\x89\xce"
     , 177},
};

TEST(ImageZlib, InflatesEveryBlockType)
{
    for (const Stream& stream : kStreams) {
        SCOPED_TRACE(stream.name);
        const std::string expected = Text(stream.name);
        // The 16 spare bytes mean extra output would show up in total_out and fail the compare,
        // rather than be cut off unseen.
        std::string output(expected.size() + 16, '\0');
        z_stream z = {};
        // inflateInit_ is the function behind the inflateInit macro; here it is passed the version
        // string and struct size directly.
        ASSERT_EQ(inflateInit_(&z, "1.1.3", sizeof z), Z_OK);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.bytes));
        z.avail_in = stream.size;
        z.next_out = reinterpret_cast<Bytef*>(&output[0]);
        z.avail_out = static_cast<uInt>(output.size());
        // With all the input and enough room, a single call must reach the stream's end, trailing
        // checksum included.
        EXPECT_EQ(inflate(&z, Z_SYNC_FLUSH), Z_STREAM_END);
        output.resize(z.total_out);
        EXPECT_EQ(inflateEnd(&z), Z_OK);
        EXPECT_EQ(output, expected);
    }
}

TEST(ImageZlib, RefusesADamagedStream)
{
    std::string damaged(kStreams[2].bytes, kStreams[2].size);
    // This flips bits in one byte of the compressed data. Any result other than Z_STREAM_END
    // passes, whether a data error or a checksum mismatch.
    damaged[20] ^= 0x55;
    char output[4096];
    z_stream z = {};
    ASSERT_EQ(inflateInit_(&z, "1.1.3", sizeof z), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(&damaged[0]);
    z.avail_in = static_cast<uInt>(damaged.size());
    z.next_out = reinterpret_cast<Bytef*>(output);
    z.avail_out = sizeof output;
    EXPECT_NE(inflate(&z, Z_SYNC_FLUSH), Z_STREAM_END);
    // The result is not checked here; the stream state is freed whatever inflate reported.
    inflateEnd(&z);
}

TEST(ImageZlib, Crc32)
{
    struct Case {
        std::string data;
        uLong crc;
    } cases[] = {
        {"", 0},
        {"123456789", 0xCBF43926},
        {"stored bytes, kept as they are", 0xBF685F09},
        {Text("dynamic Huffman block"), 0x9737C771},
    };
    // The empty input keeps the initial value 0, and "123456789" gives the standard CRC-32 check
    // value.
    for (const Case& c : cases) {
        EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(c.data.data()), static_cast<uInt>(c.data.size())), c.crc)
            << c.data.size() << " bytes";
        // In two pieces, as the reader feeds it.
        uLong half = crc32(0, reinterpret_cast<const Bytef*>(c.data.data()), static_cast<uInt>(c.data.size() / 2));
        EXPECT_EQ(crc32(half, reinterpret_cast<const Bytef*>(c.data.data() + c.data.size() / 2),
                        static_cast<uInt>(c.data.size() - c.data.size() / 2)),
                  c.crc);
    }
}

}  // namespace
