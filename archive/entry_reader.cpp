/*
 * Decodes one entry's stored bytes, read from the archive handle at dataOffset, as stored, zlib or
 * LZMA content. Start sets up the decoder for the method, and Read hands out decoded bytes. Every
 * path pulls its input through ReadStored, which keeps m_consumed. Read sets m_damaged only when
 * the bytes were read but did not decode, so callers can tell damage apart from a failed read.
 * Stop frees the zlib state and its input buffer but does not close the archive handle.
 */
#include "archive/entry_reader.h"

#include <stdlib.h>
#include <string.h>

#include "archive/archive_format.h"
#include "archive/signed_file.h"

bool CEntryReader::Reads(DWORD method)
{
#ifdef QUARRIX_LZMA_ONLY
    return method == archive::kMethodStored || method == archive::kMethodLzma;
#else
    // Relies on the method numbers: every method up to LZMA is accepted.
    return method <= archive::kMethodLzma;
#endif
}

CEntryReader::CEntryReader()
    : m_archive(INVALID_HANDLE_VALUE), m_dataOffset(0), m_storedSize(0), m_consumed(0), m_method(0), m_position(0),
      m_input(nullptr), m_inflating(false), m_ended(false), m_readFailed(false), m_damaged(false)
{
    // Zeroed so that the zlib state is in a known state before any inflateInit_.
    memset(&m_zlib, 0, sizeof m_zlib);
}

CEntryReader::~CEntryReader()
{
    Stop();
}

void CEntryReader::Stop()
{
    StopInflating();
    free(m_input);
    m_input = nullptr;
    m_archive = INVALID_HANDLE_VALUE;
}

// Takes at most size bytes and never more than the stored bytes left. For example, with storedSize
// 100, m_consumed 90 and size 32, it reads 10. A failed read returns 0, which looks like the end
// of input, so m_readFailed records the difference for Read.
size_t CEntryReader::ReadStored(void* context, unsigned char* buffer, size_t size)
{
    CEntryReader* self = static_cast<CEntryReader*>(context);
    DWORD chunk = self->m_storedSize - self->m_consumed;
    if (chunk > size)
        chunk = static_cast<DWORD>(size);
    if (chunk && !ReadAt(self->m_archive, self->m_dataOffset + self->m_consumed, buffer, chunk)) {
        self->m_readFailed = true;
        return 0;
    }
    self->m_consumed += chunk;
    return chunk;
}

bool CEntryReader::Start(HANDLE archive, DWORD dataOffset, DWORD storedSize, DWORD method)
{
    // Frees the buffer and zlib state of any earlier start, so a reader can be reused.
    Stop();
    m_archive = archive;
    m_dataOffset = dataOffset;
    m_storedSize = storedSize;
    m_consumed = 0;
    m_position = 0;
    m_ended = m_readFailed = m_damaged = false;
    m_method = method;
    if (method == archive::kMethodStored)
        return true;
    if (method == archive::kMethodLzma) {
        // The LZMA decoder reads its properties through ReadStored at once.
        if (m_lzma.Start(ReadStored, this))
            return true;
        // Properties it refuses are as damaged as data that does not decode.
        m_damaged = m_lzma.Failed() && !m_readFailed;
        return false;
    }
    // Under QUARRIX_LZMA_ONLY, zlib also fails Reads and is marked damaged like an unknown method.
    if (method != archive::kMethodZlib || !Reads(method)) {
        m_damaged = true;
        return false;
    }
    return StartInflating();
}

#ifdef QUARRIX_LZMA_ONLY

// No inflate: Start refuses zlib data before it would inflate, and no tables are to be built.
bool CEntryReader::StartInflating() { return false; }
void CEntryReader::StopInflating() {}
int CEntryReader::Inflate(unsigned char*, DWORD) { return -1; }
void CEntryReader::PrepareInflate() {}

#else

namespace {

const DWORD kInputBufferSize = 0x8000;

}  // namespace

bool CEntryReader::StartInflating()
{
    m_input = static_cast<unsigned char*>(malloc(kInputBufferSize));
    memset(&m_zlib, 0, sizeof m_zlib);
    // The interface version this reader was written against; zlib checks only its major
    // number and the structure size.
    m_inflating = m_input && inflateInit_(&m_zlib, "1.1.3", sizeof(z_stream)) == Z_OK;
    return m_inflating;
}

void CEntryReader::StopInflating()
{
    if (m_inflating)
        inflateEnd(&m_zlib);
    m_inflating = false;
}

void CEntryReader::PrepareInflate()
{
    // A zlib stream of nothing, in one block of the fixed codes.
    static const unsigned char kEmptyFixedStream[] = {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    z_stream zlib;
    memset(&zlib, 0, sizeof zlib);
    // Inflating the fixed-code stream makes zlib build its tables here, on one thread.
    if (inflateInit_(&zlib, "1.1.3", sizeof(z_stream)) != Z_OK)
        return;
    unsigned char out;
    zlib.next_in = const_cast<unsigned char*>(kEmptyFixedStream);
    zlib.avail_in = sizeof kEmptyFixedStream;
    zlib.next_out = &out;
    zlib.avail_out = sizeof out;
    inflate(&zlib, Z_FINISH);
    inflateEnd(&zlib);
}

int CEntryReader::Inflate(unsigned char* out, DWORD size)
{
    m_zlib.next_out = out;
    m_zlib.avail_out = size;
    while (m_zlib.avail_out && !m_ended) {
        // ReadStored returns 0 at the end of the stored bytes, and then inflate has no input.
        if (m_zlib.avail_in == 0) {
            m_zlib.next_in = m_input;
            m_zlib.avail_in = static_cast<uInt>(ReadStored(this, m_input, kInputBufferSize));
        }
        // With no more input to give, inflate reports Z_BUF_ERROR: a stream cut short ends here.
        const int status = inflate(&m_zlib, Z_SYNC_FLUSH);
        if (status == Z_STREAM_END)
            m_ended = true;
        else if (status != Z_OK)
            return -1;
    }
    // Input left in the buffer, or stored bytes not yet read, mean the stored bytes run on past
    // the stream's end.
    if (m_ended && (m_zlib.avail_in || m_consumed != m_storedSize))
        return -1;
    return static_cast<int>(size - m_zlib.avail_out);
}

#endif

int CEntryReader::Read(unsigned char* out, DWORD size)
{
    int produced;
    if (m_method == archive::kMethodStored) {
        produced = static_cast<int>(ReadStored(this, out, size));
        // Getting nothing before every stored byte was taken means a read failed.
        if (produced == 0 && m_consumed != m_storedSize)
            produced = -1;
    } else if (m_method == archive::kMethodLzma) {
        produced = static_cast<int>(m_lzma.Decode(out, size));
        // An LZMA stream that finishes with stored bytes still unread is as wrong as one that
        // fails.
        if (m_lzma.Failed() || (m_lzma.Finished() && m_consumed != m_storedSize))
            produced = -1;
    } else {
        produced = Inflate(out, size);
    }
    if (produced < 0) {
        // After a failed read the data itself is not known to be bad, so it is not flagged as
        // damaged.
        m_damaged = !m_readFailed;
        return -1;
    }
    m_position += static_cast<DWORD>(produced);
    return produced;
}
