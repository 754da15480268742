#include "graphics/texture/upload_ring_buffer.h"

#include <algorithm>
#include <new>

#include "core/memory/memory_manager.h"

uint64_t UploadRingBuffer::PowerOfTwoAtLeast(uint64_t size)
{
    uint64_t power = 1;
    while (power < size)
        power <<= 1;
    return power;
}

UploadRingBuffer* UploadRingBuffer::Create(uint64_t size, MemoryLabel label)
{
    const uint64_t capacity = PowerOfTwoAtLeast(std::max<uint64_t>(size, 1));
    if (capacity > MaximumCapacity)
        return nullptr;
    void* header = MemAlloc(sizeof(UploadRingBuffer), alignof(UploadRingBuffer), label, AllocOptionAllowFailure);
    if (header == nullptr)
        return nullptr;
    auto* ring = new (header) UploadRingBuffer();
    ring->label = label;
    ring->data = static_cast<uint8_t*>(MemAlloc(size_t(capacity), 16, label, AllocOptionAllowFailure));
    if (ring->data == nullptr) {
        ring->~UploadRingBuffer();
        MemFree(header, label);
        return nullptr;
    }
    ring->capacity = capacity;
    return ring;
}

void UploadRingBuffer::Destroy(UploadRingBuffer* ring)
{
    if (ring == nullptr)
        return;
    const MemoryLabel label = ring->label;
    MemFree(ring->data, label);
    ring->~UploadRingBuffer();
    MemFree(ring, label);
}

uint8_t* UploadRingBuffer::Reserve(uint64_t count)
{
    const uint64_t read = readOffset.load();
    const uint64_t write = writeOffset.load();
    uint64_t start = write;
    if (lap.load() != 0) {
        // Wrapped: the free bytes lie between the writer and the reader, less one so that
        // equal offsets always mean an empty ring.
        if (write >= read || read - write - 1 < count)
            return nullptr;
    } else {
        if (write < read)
            return nullptr;
        if (capacity - write < count) {
            // The space before the reader: the whole ring when both offsets are equal.
            const uint64_t before = write == read ? capacity : read;
            if (before < count)
                return nullptr;
            start = 0;
        }
    }
    if (start == 0 && write != 0) {
        if (write == read) {
            // Nothing is reserved: the reader moves to the start with the writer, no lap.
            readOffset.store(0);
        } else {
            wrapEnd = write;
            lap.fetch_add(1);
        }
    }
    writeOffset.store(start + count);
    return data + start;
}

void UploadRingBuffer::Release(uint64_t count)
{
    uint64_t read = readOffset.load();
    uint64_t amount;
    if (lap.load() != 0) {
        const uint64_t beforeWrap = wrapEnd > read ? wrapEnd - read : 0;
        if (beforeWrap == 0) {
            // The bytes up to the wrap are all given back: continue from offset 0.
            read = 0;
            readOffset.store(0);
            lap.fetch_sub(1);
            amount = std::min(count, writeOffset.load());
        } else {
            amount = std::min(count, beforeWrap);
        }
    } else {
        const uint64_t write = writeOffset.load();
        amount = read < write ? std::min(count, write - read) : 0;
    }
    readOffset.store(read + amount);
}
