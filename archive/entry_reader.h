// The decoded content of one archive entry, read in pieces, whatever its method (stored, zlib
// or LZMA): the setup program's extraction of files and of the solid block's members reads
// through it.
#pragma once

#include <windows.h>
#include <zlib.h>

#include "archive/lzma_decoder.h"

class CEntryReader {
public:
    // True when this program decodes entries of method: stored, zlib and LZMA, but for the
    // image for LZMA installers (compiled with QUARRIX_LZMA_ONLY), which holds no inflate and
    // takes zlib data for an unknown method.
    static bool Reads(DWORD method);

    CEntryReader();
    ~CEntryReader();
    CEntryReader(const CEntryReader&) = delete;
    CEntryReader& operator=(const CEntryReader&) = delete;

    // Starts reading storedSize bytes at dataOffset of archive as method; false for an unknown
    // method or damaged properties (both Damaged()), no memory or a failed read.
    bool Start(HANDLE archive, DWORD dataOffset, DWORD storedSize, DWORD method);
    // Up to size bytes of content into out, fewer only at its end; -1 for a failed read or
    // damaged data, also when the stored bytes end before the stream or run on after it.
    int Read(unsigned char* out, DWORD size);
    // True once Start or Read failed on stored bytes that were read but do not decode to the
    // content.
    bool Damaged() const { return m_damaged; }
    // Stored bytes taken so far.
    DWORD Consumed() const { return m_consumed; }
    // Decoded bytes handed out since Start.
    DWORDLONG Position() const { return m_position; }
    bool Started() const { return m_archive != INVALID_HANDLE_VALUE; }
    void Stop();

    // The image's zlib builds its fixed Huffman tables at their first use, without a lock:
    // called once before readers inflate on several threads at once.
    static void PrepareInflate();

private:
    static size_t ReadStored(void* context, unsigned char* buffer, size_t size);
    bool StartInflating();
    void StopInflating();
    int Inflate(unsigned char* out, DWORD size);

    HANDLE m_archive;
    DWORD m_dataOffset, m_storedSize, m_consumed, m_method;
    DWORDLONG m_position;
    unsigned char* m_input;  // zlib's input buffer
    z_stream m_zlib;
    bool m_inflating, m_ended, m_readFailed, m_damaged;
    archive::LzmaDecoder m_lzma;
};
