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
    // take (lc + lp above 4, a dictionary above kLzmaMaxDictionary), no memory or no input.
    bool Start(LzmaRead read, void* context);
    // Writes up to size decoded bytes to out and returns how many: fewer only at the end of the
    // stream or on failure.
    size_t Decode(unsigned char* out, size_t size);
    // True once the end-of-stream marker was read and the range coder closed cleanly.
    bool Finished() const { return m_finished; }
    bool Failed() const { return m_failed; }

private:
    unsigned NextByte();
    void Normalize();
    unsigned Bit(uint16_t* probability);
    unsigned Tree(uint16_t* probabilities, unsigned bits);
    unsigned ReverseTree(uint16_t* probabilities, unsigned bits);
    unsigned Length(uint16_t* coder, unsigned posState);
    void Put(unsigned char byte);
    unsigned char Back(uint32_t distance) const;
    // Decodes the next literal (into the dictionary, returning 1) or match (setting m_pending,
    // returning 0); -1 at the end of the stream or on failure.
    int Step();
    void Release();

    LzmaRead m_read;
    void* m_context;
    unsigned char* m_input;  // kInputSize bytes, on the heap: the setup program keeps frames small
    size_t m_inputPos, m_inputSize;
    uint32_t m_range, m_code;

    uint16_t* m_probabilities;
    unsigned m_lc, m_lp, m_pb;
    unsigned char* m_dictionary;
    uint32_t m_dictionarySize, m_dictionaryPos;
    bool m_dictionaryFull;
    uint32_t m_total;  // bytes decoded, modulo 2^32: only its low bits pick states
    uint32_t m_state, m_reps[4];
    uint32_t m_pending;  // bytes of the current match still to copy
    bool m_finished, m_failed;
};

}  // namespace archive
