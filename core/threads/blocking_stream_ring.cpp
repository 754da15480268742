/*
 * Passes a byte stream from a writer to a reader through one buffer. Write and Read frame the data
 * with AcquireWrite and AcquireRead, which ask WaitForSpace and WaitForData for a span and then
 * advance an offset private to their side. The other side learns of that progress only when
 * PublishWrite or PublishRead stores the new running total, which also wakes it if it sleeps.
 * Without a second thread the same path never blocks: the buffer grows for the writer, or the call
 * fails.
 */
#include "core/threads/blocking_stream_ring.h"

#include <cassert>
#include <cstring>

#include "core/base/cpu_relax.h"
#include "core/base/semaphore.h"
#include "core/memory/labelled_new.h"
#include "core/memory/memory_manager.h"
#include "core/threads/performance_counter.h"

namespace {

constexpr uint32_t BufferAlignment = 64;
constexpr uint32_t GrownBufferAlignment = 16;
constexpr uint32_t WordSize = 4;
constexpr double SecondsPerNanosecond = 1e-9;

// Takes a multiple that is not zero and need not be a power of two: RoundUp(13, 4) is 16 / 4 * 4 =
// 16.
uint32_t RoundUp(uint32_t value, uint32_t multiple) { return (value + multiple - 1) / multiple * multiple; }

}  // namespace

BlockingStreamRing::BlockingStreamRing() { SetDefaults(); }

BlockingStreamRing::BlockingStreamRing(BlockingStreamRingMode ringMode, uint32_t ringCapacity)
{
    SetDefaults();
    Init(ringMode, ringCapacity);
}

void BlockingStreamRing::SetDefaults()
{
    mode = BlockingStreamRingMode::CallersBuffer;
    buffer = nullptr;
    capacity = 0;
    growStep = DefaultGrowStep;
    spinCount = DefaultSpinCount;
    spaceSemaphore = dataSemaphore = nullptr;
    writerWaiting.store(0);
    readerWaiting.store(0);
    readerBlockedTime = writerBlockedTime = 0;
    readerWaitNotify = writerWaitNotify = nullptr;
    readerPoll = nullptr;
    publishedRead.store(0);
    publishedWrite.store(0);
    readOffset = readLimit = writeOffset = writeLimit = 0;
    readBase = writeBase = 0;
}

void BlockingStreamRing::Init(BlockingStreamRingMode ringMode, uint32_t ringCapacity)
{
    mode = ringMode;
    if (ringCapacity > 0) {
        buffer = static_cast<uint8_t*>(MemAlloc(ringCapacity, BufferAlignment, Label70, 0));
        // A failed allocation leaves capacity at 0, so the limits below never promise bytes that
        // do not exist.
        capacity = buffer != nullptr ? ringCapacity : 0;
    }
    publishedRead.store(0);
    publishedWrite.store(0);
    readOffset = writeOffset = 0;
    readBase = writeBase = 0;
    writeLimit = capacity;
    readLimit = 0;
    if (mode == BlockingStreamRingMode::TwoThreads) {
        spaceSemaphore = NewLabelled<Semaphore>(LabelNewDelete);
        dataSemaphore = NewLabelled<Semaphore>(LabelNewDelete);
    }
}

void BlockingStreamRing::AttachForReading(const void* bytes, uint32_t size)
{
    // Must run before mode changes, because Destroy decides by the old mode whether the old buffer
    // is its own to free.
    Destroy();
    mode = BlockingStreamRingMode::CallersBuffer;
    buffer = static_cast<uint8_t*>(const_cast<void*>(bytes));
    capacity = size;
    // Publishing the full size up front lets WaitForData treat the bytes as already written, with
    // no special case for this mode.
    publishedWrite.store(size);
    readLimit = size;
    writeOffset = writeLimit = size;
}

void BlockingStreamRing::ResetPositions()
{
    readOffset = readLimit = 0;
    readBase = 0;
    writeOffset = 0;
    writeBase = 0;
    writeLimit = capacity;
}

void BlockingStreamRing::Destroy()
{
    if (buffer != nullptr && mode != BlockingStreamRingMode::CallersBuffer)
        MemFree(buffer, Label70);
    DeleteLabelled(spaceSemaphore, LabelNewDelete);
    DeleteLabelled(dataSemaphore, LabelNewDelete);
    SetDefaults();
}

// ---- Waiting -------------------------------------------------------------------------------

void BlockingStreamRing::WakeIfWaiting(std::atomic<uint32_t>& waiting, Semaphore* semaphore)
{
    // The plain load keeps the usual case, nobody asleep, free of an atomic write. The exchange
    // then lets just one party clear the flag, so one announced sleep gets one Release.
    uint32_t expected = 1;
    if (semaphore != nullptr && waiting.load() == 1 && waiting.compare_exchange_strong(expected, 0))
        semaphore->Release();
}

void BlockingStreamRing::Sleep(std::atomic<uint32_t>& waiting, std::atomic<uint64_t>& otherTotal, uint64_t seenTotal,
                               Semaphore* own, std::atomic<uint32_t>& otherWaiting, Semaphore* other,
                               WaitNotify notify, double& blockedTime)
{
    waiting.fetch_add(1);
    // A publish that came between the last look and the flag: take the flag back and let the
    // coming wait return at once (unless the publisher took it and released already).
    if (otherTotal.load() != seenTotal) {
        uint32_t expected = 1;
        if (waiting.compare_exchange_strong(expected, 0))
            own->Release();
    }
    // The other side is woken before this one blocks, so that it checks the totals again and the
    // two do not stay asleep together.
    WakeIfWaiting(otherWaiting, other);
    if (notify != nullptr)
        notify(1);
    const int64_t start = ReadPerformanceCounter();
    WaitForEventAlertable(*own);
    blockedTime += static_cast<double>(TicksToNanoseconds(ReadPerformanceCounter() - start)) * SecondsPerNanosecond;
    if (notify != nullptr)
        notify(0);
}

bool BlockingStreamRing::WaitForData(uint32_t& begin, uint32_t& end)
{
    // A span that would cross the end moves to the next pass. With capacity 64, begin 56 and end
    // 72 become 0 and 16 and readBase grows by 64, so the 8 skipped bytes count as read.
    if (end > capacity) {
        end -= begin;
        begin = 0;
        readBase += capacity;
        readOffset = 0;
    }
    uint32_t spins = 0;
    for (;;) {
        const uint64_t published = publishedWrite.load();
        // The difference is signed because readBase may run ahead after a wrap: with 56 bytes
        // published and readBase 64 it is -8, which means nothing is available yet. It can also
        // exceed the capacity when the writer is already in the next pass, hence the upper bound.
        const int64_t ahead = static_cast<int64_t>(published - readBase);
        const uint32_t available =
            ahead <= 0 ? 0 : (static_cast<uint64_t>(ahead) < capacity ? static_cast<uint32_t>(ahead) : capacity);
        readLimit = available;
        if (end <= available)
            return true;
        if (mode != BlockingStreamRingMode::TwoThreads)
            return false;
        if (spins < spinCount) {
            ++spins;
            if (readerPoll != nullptr && readerPoll())
                spins = 0;
            else
                CpuRelax();
            continue;
        }
        // Passing the total this decision was based on lets Sleep notice a newer one. A wake-up
        // does not promise the span, so the loop checks again; spins is not reset, so a further
        // wait sleeps without spinning.
        Sleep(readerWaiting, publishedWrite, published, dataSemaphore, writerWaiting, spaceSemaphore, readerWaitNotify,
              readerBlockedTime);
    }
}

bool BlockingStreamRing::WaitForSpace(uint32_t& begin, uint32_t& end)
{
    if (mode == BlockingStreamRingMode::Growable) {
        if (end > capacity) {
            // Grows by growStep or by the span, whichever is larger. With capacity 8192, begin
            // 8000 and a span of 10000, the new capacity is 18192, which covers the end at 18000.
            const uint32_t grow = end - begin > growStep ? end - begin : growStep;
            const uint32_t newCapacity = capacity + grow;
            uint8_t* grown = static_cast<uint8_t*>(MemAlloc(newCapacity, GrownBufferAlignment, Label70, 0));
            if (grown == nullptr)
                return false;
            if (buffer != nullptr) {
                std::memcpy(grown, buffer, capacity);
                MemFree(buffer, Label70);
            }
            buffer = grown;
            capacity = newCapacity;
        }
        writeLimit = capacity;
        return true;
    }
    assert(end - begin <= capacity && "a ring span must fit the ring");
    if (end > capacity) {
        end -= begin;
        begin = 0;
        writeBase += capacity;
        writeOffset = 0;
    }
    uint32_t spins = 0;
    for (;;) {
        const uint64_t released = publishedRead.load();
        // Room is measured from the start of the writer's pass. With capacity 64, writeBase 64 and
        // 40 bytes released, the writer may go up to offset 40, where the reader still is; zero or
        // less means the reader has not yet left the previous pass far enough behind.
        const int64_t room = static_cast<int64_t>(capacity + released - writeBase);
        const uint32_t space =
            room <= 0 ? 0 : (static_cast<uint64_t>(room) < capacity ? static_cast<uint32_t>(room) : capacity);
        writeLimit = space;
        if (end <= space)
            return true;
        if (mode != BlockingStreamRingMode::TwoThreads)
            return false;
        if (spins < spinCount) {
            ++spins;
            CpuRelax();
            continue;
        }
        Sleep(writerWaiting, publishedRead, released, spaceSemaphore, readerWaiting, dataSemaphore, writerWaitNotify,
              writerBlockedTime);
    }
}

// The total's store and the other side's flag load are both sequentially consistent, as are
// the sleeper's flag increment and total load: either the publisher sees the flag or the
// sleeper sees the new total, so no wake-up is lost.
void BlockingStreamRing::PublishRead()
{
    // The total includes tails skipped at a wrap, so both sides count the same bytes.
    publishedRead.store(readBase + readOffset);
    WakeIfWaiting(writerWaiting, spaceSemaphore);
}

void BlockingStreamRing::PublishWrite()
{
    publishedWrite.store(writeBase + writeOffset);
    WakeIfWaiting(readerWaiting, dataSemaphore);
}

void BlockingStreamRing::WakeReader() { WakeIfWaiting(readerWaiting, dataSemaphore); }

// ---- Framed access -------------------------------------------------------------------------

uint8_t* BlockingStreamRing::AcquireWrite(uint32_t bytes)
{
    uint32_t begin = writeOffset;
    uint32_t end = begin + bytes;
    if (!WaitForSpace(begin, end))
        return nullptr;
    writeOffset = end;
    // The address is formed only after the wait, which may have replaced buffer by growing it or
    // moved begin to 0.
    return buffer + begin;
}

uint8_t* BlockingStreamRing::AcquireRead(uint32_t bytes)
{
    uint32_t begin = readOffset;
    uint32_t end = begin + bytes;
    if (!WaitForData(begin, end))
        return nullptr;
    readOffset = end;
    return buffer + begin;
}

void BlockingStreamRing::Write(const void* source, uint32_t size, uint32_t alignment, uint32_t chunkSize)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    const uint32_t padding = alignment > WordSize ? alignment : WordSize;
    if (chunkSize == 0)
        chunkSize = size;
    // Ten bytes in chunks of 8 with alignment 4 take 24 bytes: the size word, 8 bytes, a marker, 2
    // bytes padded to 4, and a marker.
    uint8_t* word = AcquireWrite(WordSize);
    if (word == nullptr)
        return;
    std::memcpy(word, &size, WordSize);
    for (uint32_t done = 0; done < size;) {
        const uint32_t chunk = size - done < chunkSize ? size - done : chunkSize;
        if (alignment > WordSize)
            writeOffset = RoundUp(writeOffset, alignment);
        uint8_t* target = AcquireWrite(RoundUp(chunk, padding));
        uint8_t* marker = target != nullptr ? AcquireWrite(WordSize) : nullptr;
        if (marker == nullptr)
            return;
        std::memcpy(target, bytes + done, chunk);
        std::memset(target + chunk, 0, RoundUp(chunk, padding) - chunk);
        std::memcpy(marker, &ChunkMarker, WordSize);
        // Publishing each chunk lets the reader release space while later chunks are still to
        // come, so with two threads a payload may be larger than the ring.
        PublishWrite();
        done += chunk;
    }
    // For size 0 the loop does not run, and this call alone makes the size word visible.
    PublishWrite();
}

bool BlockingStreamRing::Read(void* destination, uint32_t size, uint32_t alignment, uint32_t chunkSize)
{
    uint8_t* bytes = static_cast<uint8_t*>(destination);
    const uint32_t padding = alignment > WordSize ? alignment : WordSize;
    if (chunkSize == 0)
        chunkSize = size;
    // The stored size is not used: the caller must pass the same size, alignment and chunkSize as
    // the matching Write, or the two offsets drift apart.
    if (AcquireRead(WordSize) == nullptr)
        return false;
    for (uint32_t done = 0; done < size;) {
        const uint32_t chunk = size - done < chunkSize ? size - done : chunkSize;
        if (alignment > WordSize)
            readOffset = RoundUp(readOffset, alignment);
        const uint8_t* stored = AcquireRead(RoundUp(chunk, padding));
        if (stored == nullptr || AcquireRead(WordSize) == nullptr)
            return false;
        if (bytes != nullptr)
            std::memcpy(bytes + done, stored, chunk);
        // Only after the copy, since the writer may overwrite the released bytes at once.
        PublishRead();
        done += chunk;
    }
    PublishRead();
    return true;
}
