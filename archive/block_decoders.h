// Decoding of an archive's solid blocks ahead of the installation, on threads of their own: as
// many as the machine has processors, each block decoded whole into memory, a bounded number of
// blocks ahead of the one the installation reads. The installation still writes every file
// itself, in its order; it takes the blocks' contents from here instead of decoding them.
//
// Memory stays bounded for a 32-bit process: blocks larger than kMaxBlockAhead are left to the
// installation to decode as it reads, and no more blocks are held (decoded or being decoded)
// than fit kAheadMemory beside the dictionaries of the decoders at work.
#pragma once

#include <windows.h>

// One solid block as the directory gives it: its stored bytes, their method and the length of
// its content.
struct BlockSource {
    DWORD dataOffset;
    DWORD storedSize;
    DWORD method;
    DWORD length;
};

// How many decoders run and how many blocks they may hold at once (decoded, or being decoded),
// for the blocks of an archive on a machine with the given number of processors: as many
// decoders as processors (never more than blocks), and as many blocks as fit the memory left
// beside the decoders' dictionaries, so that the decoders run ahead through the whole archive
// where it fits, however long the installation spends on files outside the blocks. No decoder
// and no block when none of the blocks is decoded ahead.
struct DecodingPlan {
    DWORD decoders;
    DWORD held;
};
DecodingPlan PlanDecoding(const BlockSource* blocks, DWORD count, DWORD processors);

class CBlockDecoders {
public:
    static constexpr DWORD kMaxBlockAhead = 64u << 20;
    static constexpr DWORD kAheadMemory = 192u << 20;
    // Decoded in pieces of this size, so that Stop is heard soon.
    static constexpr DWORD kPiece = 0x40000;

    enum Outcome {
        NOT_AHEAD,  // not decoded here: the caller decodes it
        READY,
        DAMAGED,      // the block's data does not decode to its content, exactly
        READ_FAILED,  // its bytes could not be read
    };

    CBlockDecoders();
    ~CBlockDecoders();
    CBlockDecoders(const CBlockDecoders&) = delete;
    CBlockDecoders& operator=(const CBlockDecoders&) = delete;

    // Starts decoding the count blocks (in file order) of archive, which must stay open until
    // Stop; blocks is copied. False, with nothing started, when no thread could be started.
    bool Start(HANDLE archive, const BlockSource* blocks, DWORD count);
    bool Running() const { return m_threadCount != 0; }
    // Block index, waiting until it is decoded: READY with *content its whole content, which
    // stays valid until a later block is taken or Stop. Taking a block lets go of every block
    // before it, so blocks behind the last one taken are NOT_AHEAD.
    Outcome Take(DWORD index, const unsigned char** content);
    // Stops the decoders where they are, waits for them and frees every block.
    void Stop();

private:
    struct Block {
        BlockSource source;
        unsigned char* content;
        HANDLE decoded;  // set once outcome is known
        Outcome outcome;
        bool holdsSlot;
        bool seen;  // Take has found decoded set
    };

    static DWORD WINAPI DecodeThread(LPVOID self);
    void DecodeBlocks();
    void Decode(Block& block);
    void Let(Block& block);

    HANDLE m_archive;
    Block* m_blocks;
    DWORD m_count;
    HANDLE m_slots;  // blocks that may still be held
    HANDLE m_threads[MAXIMUM_WAIT_OBJECTS];
    DWORD m_threadCount;
    volatile LONG m_next;  // the next block a decoder takes
    volatile LONG m_stopping;
    DWORD m_taken;  // blocks before it are let go
};
