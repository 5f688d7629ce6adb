// Authenticode signatures on program files, as pure functions shared by the setup program and
// the builder.
//
// Signing appends a certificate table to the file, aligned to 8 bytes with zeros, and names it
// in the PE security directory (data directory 4, whose address is a file offset):
//
//   [program image][archive ... mark][0-7 zero bytes][certificate table]
//
// so the mark that gives a file its role is looked for just before the table.
#pragma once

#include <cstdint>

namespace archive {

// Reads size bytes at offset of an open file into buffer; false when it cannot.
typedef bool (*ReadAtFunction)(void* file, std::uint32_t offset, void* buffer, std::uint32_t size);

// Where the content of a file of fileSize bytes ends: the start of its certificate table, less
// the zeros that align it, when the PE security directory names a table that ends the file;
// otherwise fileSize (also when the headers cannot be read).
std::uint32_t SignedContentEnd(ReadAtFunction read, void* file, std::uint32_t fileSize);

// Bytes from the start of a program image that hold its PE headers up to the security
// directory, in the images this program is built as.
constexpr std::uint32_t kImageHeadSize = 512;

// Empties the security directory in the first size bytes of an image, so that a copy of a
// signed image without its certificate table names no table. Returns false, changing nothing,
// when those bytes hold no PE headers with a security directory.
bool ClearSecurityDirectory(unsigned char* head, std::uint32_t size);

// Where the last section of the program image at the start of a file of fileSize bytes ends:
// the bytes after it are no part of the program (an archive, a signature). 0 when the headers
// cannot be read or describe no sections inside the file.
std::uint32_t ImageSectionsEnd(ReadAtFunction read, void* file, std::uint32_t fileSize);

// Where the fields that signing rewrites lie in the first size bytes of an image: the PE
// checksum and the security directory entry, as offsets from the file's start. False when
// those bytes hold no PE headers with a security directory.
bool SigningFields(const unsigned char* head, std::uint32_t size, std::uint32_t* checksum,
                   std::uint32_t* securityEntry);

}  // namespace archive
