// Decoder of raw LZMA streams that end with the end-of-stream marker, as the builder writes
// them (archive_format.h, kMethodLzma): small, portable and resumable, so that the setup
// program can hand out a long solid stream in pieces without holding it whole.
//
// Input comes through a read function; output is asked for in pieces of any size. Corrupt,
// truncated or unreadable input ends the stream with Failed() set; nothing is read past the
// memory the decoder owns.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace archive {

// The properties that open a stream: lc/lp/pb in one byte, then the dictionary size (LE32).
constexpr size_t kLzmaPropsSize = 5;
// The decoder refuses dictionaries above this (hostile sizes would only exhaust memory).
constexpr uint32_t kLzmaMaxDictionary = 64u << 20;

// Fills buffer with up to size bytes; returns how many, 0 at the end or on failure.
typedef size_t (*LzmaRead)(void* context, unsigned char* buffer, size_t size);

class LzmaDecoder {
public:
    LzmaDecoder();
    ~LzmaDecoder();
    LzmaDecoder(const LzmaDecoder&) = delete;
    LzmaDecoder& operator=(const LzmaDecoder&) = delete;

    // Reads the properties and the range coder's first bytes. False for properties it does not
    // take (lc + lp above 4, a dictionary above kLzmaMaxDictionary) or no input, with Failed()
    // set, and for no memory, without.
    bool Start(LzmaRead read, void* context);
    // Writes up to size decoded bytes to out and returns how many: fewer only at the end of the
    // stream or on failure.
    size_t Decode(unsigned char* out, size_t size);
    // True once the end-of-stream marker was read, the range coder closed cleanly and the input
    // ended right there; bytes behind the marker make the stream Failed() instead.
    bool Finished() const { return m_finished; }
    bool Failed() const { return m_failed; }

private:
    // Moves the input not yet decoded from next to the buffer's start and reads more behind it;
    // returns the buffer's start.
    const unsigned char* Refill(const unsigned char* next);
    // Decodes into the dictionary up to position limit, or to the stream's end or a failure.
    void DecodeTo(uint32_t limit);
    void Release();

    LzmaRead m_read;
    void* m_context;
    unsigned char* m_input;  // on the heap: the setup program keeps frames small
    const unsigned char* m_next;
    const unsigned char* m_inputEnd;
    bool m_inputDone;  // the read function has given all it has
    uint32_t m_range, m_code;

    uint16_t* m_probabilities;
    unsigned m_lc, m_lp, m_pb;
    unsigned char* m_dictionary;  // the ring of the last bytes decoded, handed out from there
    uint32_t m_dictionarySize, m_dictionaryPos;
    bool m_dictionaryFull;
    uint32_t m_total;  // bytes decoded, modulo 2^32: only its low bits pick states
    uint32_t m_state, m_reps[4];
    uint32_t m_pending;  // bytes of the current match still to copy
    bool m_finished, m_failed;
};

}  // namespace archive
