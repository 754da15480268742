/*
 * Moves variable-size records through a circular buffer by advancing three offsets that chase each
 * other. Reserve claims space by moving reserveOffset and stores the length, WritePayload or
 * Commit fills it, and Commit moves commitOffset past it. Read copies the record out and moves
 * readOffset, which gives the space back to Reserve. Each reserved record must be committed,
 * because later commits wait for it.
 */
#include "core/threads/record_ring.h"

#include <cstring>

#include "core/memory/memory_manager.h"
#include "core/threads/sleep.h"

namespace {

constexpr uint32_t HeaderSize = 4;
constexpr uint32_t BufferAlignment = 16;
// The pause between two looks at the commit offset while an earlier record is still being
// filled: 0 yields the rest of the time slice.
constexpr double CommitRetrySeconds = 0.0;

}  // namespace

bool RecordRing::Construct(uint32_t bufferSize)
{
    Destroy();
    if (bufferSize < 8 || (bufferSize & (bufferSize - 1)) != 0)
        return false;
    data = static_cast<uint8_t*>(MemAlloc(bufferSize, BufferAlignment, LabelJobs, 0));
    if (data == nullptr)
        return false;
    size = bufferSize;
    end = data + size;
    readOffset.store(0);
    commitOffset.store(0);
    reserveOffset.store(0);
    return true;
}

void RecordRing::Destroy()
{
    if (data != nullptr)
        MemFree(data, LabelJobs);
    data = end = nullptr;
    size = 0;
}

uint32_t* RecordRing::Reserve(uint32_t n)
{
    // Testing n against size first keeps RoundUp4 from wrapping: 0xFFFFFFFF would round to 0.
    if (data == nullptr || n > size || HeaderSize + RoundUp4(n) >= size)
        return nullptr;
    const uint32_t mask = size - 1;
    for (;;) {
        uint32_t r = reserveOffset.load(std::memory_order_acquire);
        const uint32_t d = readOffset.load(std::memory_order_acquire);
        const uint32_t newEnd = r + HeaderSize + RoundUp4(n);
        const uint32_t wrapped = newEnd & mask;
        if (r < d && newEnd >= d)
            return nullptr;
        // Here the free space runs past the buffer's end and on up to d. With size 16, r 12, d 4
        // and n 4, newEnd is 20 and wrapped is 4, which reaches d, so the record is refused.
        if (r >= d && newEnd != wrapped && wrapped >= d)
            return nullptr;
        if (reserveOffset.compare_exchange_weak(r, wrapped, std::memory_order_acq_rel)) {
            uint32_t* header = reinterpret_cast<uint32_t*>(data + r);
            *header = n;
            return header;
        }
    }
}

void RecordRing::CopyIn(uint32_t offset, const void* source, uint32_t n)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    // With size 16, offset 12 and n 8, four bytes go to the end of the buffer and four to its
    // start.
    const uint32_t first = n < size - offset ? n : size - offset;
    std::memcpy(data + offset, bytes, first);
    if (first < n)
        std::memcpy(data, bytes + first, n - first);
}

void RecordRing::CopyOut(uint32_t offset, void* destination, uint32_t n) const
{
    uint8_t* bytes = static_cast<uint8_t*>(destination);
    const uint32_t first = n < size - offset ? n : size - offset;
    std::memcpy(bytes, data + offset, first);
    if (first < n)
        std::memcpy(bytes + first, data, n - first);
}

void RecordRing::WritePayload(uint32_t* record, const void* source, uint32_t offset, uint32_t n)
{
    if (n == 0)
        return;
    const uint32_t payloadStart = (OffsetOf(record) + HeaderSize + offset) & (size - 1);
    CopyIn(payloadStart, source, n);
}

void RecordRing::Commit(uint32_t* record, const void* source, uint32_t offset, uint32_t n)
{
    if (source != nullptr && n > 0)
        WritePayload(record, source, offset, n);
    const uint32_t start = OffsetOf(record);
    // The length comes from the header Reserve wrote, so that word must be unchanged until here.
    const uint32_t next = (start + HeaderSize + RoundUp4(*record)) & (size - 1);
    for (;;) {
        uint32_t expected = start;
        if (commitOffset.compare_exchange_weak(expected, next, std::memory_order_acq_rel))
            return;
        // A weak exchange may fail although the offset equals start; only a real mismatch means an
        // earlier record is pending and is worth yielding for.
        if (expected != start)
            SleepSeconds(CommitRetrySeconds);
    }
}

int64_t RecordRing::PeekLength() const
{
    const uint32_t r = readOffset.load(std::memory_order_relaxed);
    if (r == commitOffset.load(std::memory_order_acquire))
        return -1;
    return *reinterpret_cast<const uint32_t*>(data + r);
}

bool RecordRing::Read(void* destination)
{
    const uint32_t r = readOffset.load(std::memory_order_relaxed);
    if (data == nullptr || r == commitOffset.load(std::memory_order_acquire))
        return false;
    const uint32_t padded = RoundUp4(*reinterpret_cast<const uint32_t*>(data + r));
    CopyOut((r + HeaderSize) & (size - 1), destination, padded);
    // Stored only after the copy, because a producer that sees the new offset may overwrite these
    // bytes.
    readOffset.store((r + HeaderSize + padded) & (size - 1), std::memory_order_release);
    return true;
}
