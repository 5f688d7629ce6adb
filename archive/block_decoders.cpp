#include "archive/block_decoders.h"

#include <stdlib.h>
#include <string.h>

#include "archive/archive_format.h"
#include "archive/entry_reader.h"

DecodingPlan PlanDecoding(const BlockSource* blocks, DWORD count, DWORD processors)
{
    // A held block takes its content; a decoder at work its dictionary besides (an LZMA one is
    // cut to its block's content, zlib's is 32 KiB, with its state) and a piece of input.
    DWORD largest = 0;
    DWORD dictionary = 0x10000;
    DWORD ahead = 0;
    for (DWORD i = 0; i < count; ++i) {
        if (blocks[i].length > CBlockDecoders::kMaxBlockAhead)
            continue;
        ++ahead;
        if (blocks[i].length > largest)
            largest = blocks[i].length;
        if (blocks[i].method == archive::kMethodLzma && blocks[i].length > dictionary)
            dictionary = blocks[i].length;
    }
    if (!largest)
        return {0, 0};
    const DWORD working = dictionary + CBlockDecoders::kPiece;
    DWORD decoders = processors ? processors : 1;
    if (decoders > ahead)
        decoders = ahead;
    if (decoders > MAXIMUM_WAIT_OBJECTS)
        decoders = MAXIMUM_WAIT_OBJECTS;
    while (decoders > 1 && decoders * (largest + working) > CBlockDecoders::kAheadMemory)
        --decoders;
    // At least one block each: even alone, a decoder and its block take no more than 129 MiB.
    DWORD held = (CBlockDecoders::kAheadMemory - decoders * working) / largest;
    if (held > ahead)
        held = ahead;
    return {decoders, held};
}

CBlockDecoders::CBlockDecoders()
    : m_archive(INVALID_HANDLE_VALUE), m_blocks(nullptr), m_count(0), m_slots(nullptr), m_threadCount(0), m_next(0),
      m_stopping(0), m_taken(0)
{
}

CBlockDecoders::~CBlockDecoders()
{
    Stop();
}

bool CBlockDecoders::Start(HANDLE archive, const BlockSource* blocks, DWORD count)
{
    Stop();
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const DecodingPlan plan = PlanDecoding(blocks, count, system.dwNumberOfProcessors);
    if (!plan.decoders)
        return false;
    m_blocks = static_cast<Block*>(calloc(count, sizeof(Block)));
    m_slots = CreateSemaphoreA(nullptr, static_cast<LONG>(plan.held), 0x7FFFFFFF, nullptr);
    if (!m_blocks || !m_slots) {
        free(m_blocks);
        m_blocks = nullptr;
        if (m_slots)
            CloseHandle(m_slots);
        m_slots = nullptr;
        return false;
    }
    m_archive = archive;
    m_count = count;
    m_next = 0;
    m_stopping = 0;
    m_taken = 0;
    for (DWORD i = 0; i < count; ++i) {
        m_blocks[i].source = blocks[i];
        m_blocks[i].decoded = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        // Without its event a block is left to the caller.
        if (!m_blocks[i].decoded)
            m_blocks[i].outcome = NOT_AHEAD;
    }
    CEntryReader::PrepareInflate();
    for (DWORD i = 0; i < plan.decoders; ++i) {
        DWORD id;
        HANDLE thread = CreateThread(nullptr, 0, DecodeThread, this, 0, &id);
        if (!thread)
            break;
        // Below the wizard's window, as the installation's own thread is.
        SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL);
        m_threads[m_threadCount++] = thread;
    }
    if (m_threadCount)
        return true;
    Stop();
    return false;
}

DWORD WINAPI CBlockDecoders::DecodeThread(LPVOID self)
{
    static_cast<CBlockDecoders*>(self)->DecodeBlocks();
    return 0;
}

void CBlockDecoders::DecodeBlocks()
{
    for (;;) {
        WaitForSingleObject(m_slots, INFINITE);
        if (m_stopping)
            return;
        const LONG index = InterlockedIncrement(&m_next) - 1;
        if (index >= static_cast<LONG>(m_count)) {
            // For the next decoder, which ends the same way.
            ReleaseSemaphore(m_slots, 1, nullptr);
            return;
        }
        Block& block = m_blocks[index];
        if (block.decoded)
            Decode(block);
        block.holdsSlot = block.outcome == READY;
        if (!block.holdsSlot)
            ReleaseSemaphore(m_slots, 1, nullptr);
        if (block.decoded)
            SetEvent(block.decoded);
    }
}

void CBlockDecoders::Decode(Block& block)
{
    const BlockSource& source = block.source;
    block.outcome = NOT_AHEAD;
    unsigned char* content = source.length <= kMaxBlockAhead ? static_cast<unsigned char*>(malloc(source.length)) : nullptr;
    if (!content)
        return;
    CEntryReader reader;
    DWORD done = 0;
    int produced = 0;
    if (reader.Start(m_archive, source.dataOffset, source.storedSize, source.method)) {
        while (done < source.length && !m_stopping) {
            const DWORD ask = source.length - done < kPiece ? source.length - done : kPiece;
            produced = reader.Read(content + done, ask);
            if (produced <= 0)
                break;
            done += static_cast<DWORD>(produced);
        }
        // The stream must end with the block's content.
        unsigned char more;
        if (done == source.length && !m_stopping)
            produced = reader.Read(&more, 1);
    } else if (reader.Damaged()) {
        produced = -1;
    } else {
        // No memory for the decoder: the caller tries in its turn.
        produced = 1;
        done = 0;
    }
    if (done == source.length && produced == 0) {
        block.content = content;
        block.outcome = READY;
        return;
    }
    free(content);
    if (m_stopping || (produced > 0 && done == 0))
        return;
    block.outcome = produced < 0 && !reader.Damaged() ? READ_FAILED : DAMAGED;
}

void CBlockDecoders::Let(Block& block)
{
    if (block.decoded)
        WaitForSingleObject(block.decoded, INFINITE);
    free(block.content);
    block.content = nullptr;
    if (block.holdsSlot)
        ReleaseSemaphore(m_slots, 1, nullptr);
    block.holdsSlot = false;
    block.outcome = NOT_AHEAD;
}

CBlockDecoders::Outcome CBlockDecoders::Take(DWORD index, const unsigned char** content)
{
    *content = nullptr;
    if (!m_threadCount || index >= m_count || index < m_taken)
        return NOT_AHEAD;
    for (; m_taken < index; ++m_taken)
        Let(m_blocks[m_taken]);
    Block& block = m_blocks[index];
    // The event, once set, stays set: waiting for it again for each member of the block would
    // ask the system every time.
    if (block.decoded && !block.seen) {
        WaitForSingleObject(block.decoded, INFINITE);
        block.seen = true;
    }
    *content = block.content;
    return block.outcome;
}

void CBlockDecoders::Stop()
{
    if (m_threadCount) {
        InterlockedExchange(&m_stopping, 1);
        // Wakes every decoder that waits for a slot.
        ReleaseSemaphore(m_slots, static_cast<LONG>(m_threadCount), nullptr);
        WaitForMultipleObjects(m_threadCount, m_threads, TRUE, INFINITE);
        for (DWORD i = 0; i < m_threadCount; ++i)
            CloseHandle(m_threads[i]);
        m_threadCount = 0;
    }
    for (DWORD i = 0; i < m_count; ++i) {
        free(m_blocks[i].content);
        if (m_blocks[i].decoded)
            CloseHandle(m_blocks[i].decoded);
    }
    free(m_blocks);
    m_blocks = nullptr;
    m_count = 0;
    if (m_slots)
        CloseHandle(m_slots);
    m_slots = nullptr;
}
