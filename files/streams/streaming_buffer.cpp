#include "files/streams/streaming_buffer.h"

#include <algorithm>
#include <cstring>

#include "core/memory/memory_manager.h"

namespace {

constexpr uint32_t BlockAlignment = 16;

}  // namespace

StreamingBuffer::StreamingBuffer(MemoryLabel label) : SharedBuffer(label), filled(label), freeBlocks(label) {}

StreamingBuffer::~StreamingBuffer()
{
    writersClosed = true;
    writersReleased = true;
    readersClosed = true;
    readersReleased = true;
    freeSemaphore.Release();
    dataSemaphore.Release();
    MemFree(currentBlock, label);
    for (uint8_t* block : filled)
        MemFree(block, label);
    for (uint8_t* block : freeBlocks)
        MemFree(block, label);
}

bool StreamingBuffer::Map(void*& pointer)
{
    pointer = nullptr;
    return false;
}

void StreamingBuffer::Unmap(void*) {}

bool StreamingBuffer::SetSize(uint64_t) { return false; }

SharedBuffer* StreamingBuffer::Clone() { return nullptr; }

uint8_t* StreamingBuffer::AcquireBlock()
{
    MutexLock lock(freeMutex);
    for (;;) {
        if (freeBlocks.Size() > 0) {
            uint8_t* block = freeBlocks[freeBlocks.Size() - 1];
            freeBlocks.Resize(freeBlocks.Size() - 1);
            return block;
        }
        if (unlimited || allocatedCount < blockLimit) {
            ++allocatedCount;
            return static_cast<uint8_t*>(MemAlloc(BlockSize, BlockAlignment, label, 0));
        }
        if (writersReleased) {
            freeSemaphore.Release();
            return nullptr;
        }
        freeMutex.Unlock();
        WaitForEventAlertable(freeSemaphore);
        freeMutex.Lock();
    }
}

uint64_t StreamingBuffer::Append(uint64_t length, const void* source)
{
    if (finished)
        return 0;
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint64_t taken = 0;
    while (taken < length) {
        if (currentBlock == nullptr) {
            currentBlock = AcquireBlock();
            if (currentBlock == nullptr)
                break;
            currentFill = 0;
        }
        const uint32_t chunk = uint32_t(std::min<uint64_t>(BlockSize - currentFill, length - taken));
        std::memcpy(currentBlock + currentFill, in + taken, chunk);
        currentFill += chunk;
        taken += chunk;
        if (currentFill == BlockSize) {
            {
                MutexLock lock(filledMutex);
                filled.PushBack(currentBlock);
                bytesHeld += BlockSize;
            }
            currentBlock = nullptr;
            currentFill = 0;
            if (!readersReleased)
                dataSemaphore.Release();
        }
    }
    return taken;
}

void StreamingBuffer::Finish()
{
    if (currentBlock != nullptr) {
        MutexLock lock(filledMutex);
        filled.PushBack(currentBlock);
        bytesHeld += currentFill;
        currentBlock = nullptr;
        currentFill = 0;
    }
    finished = true;
    if (!readersReleased)
        dataSemaphore.Release();
}

uint64_t StreamingBuffer::ReadAt(uint64_t offset, uint64_t length, void* destination)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t delivered = 0;
    while (delivered < length) {
        bool copied = false;
        {
            MutexLock lock(filledMutex);
            const uint64_t position = offset + delivered;
            if (position < baseOffset)
                break;
            const uint64_t relative = position - baseOffset;
            if (relative < bytesHeld) {
                const uint32_t inBlock = uint32_t(relative % BlockSize);
                const uint64_t chunk =
                    std::min({uint64_t(BlockSize - inBlock), bytesHeld - relative, length - delivered});
                std::memcpy(out + delivered, filled[uint32_t(relative / BlockSize)] + inBlock, size_t(chunk));
                delivered += chunk;
                copied = true;
            }
        }
        if (copied)
            continue;
        // Released: pass the wake-up on so that every waiting reader returns.
        if (readersReleased) {
            dataSemaphore.Release();
            break;
        }
        // Finished data never grows: stop instead of waiting forever, and pass the wake-up
        // on to the next waiting reader.
        if (finished) {
            dataSemaphore.Release();
            break;
        }
        WaitForEventAlertable(dataSemaphore);
    }
    return delivered;
}

void StreamingBuffer::Discard(uint64_t offset)
{
    DynamicArray<uint8_t*> removed(label);
    {
        MutexLock lock(filledMutex);
        uint32_t count = 0;
        while (count < filled.Size() && bytesHeld >= BlockSize && offset >= baseOffset + BlockSize) {
            removed.PushBack(filled[count]);
            ++count;
            baseOffset += BlockSize;
            bytesHeld -= BlockSize;
        }
        if (count == 0)
            return;
        std::memmove(filled.Data(), filled.Data() + count, size_t(filled.Size() - count) * sizeof(uint8_t*));
        filled.Resize(filled.Size() - count);
    }
    {
        MutexLock lock(freeMutex);
        for (uint8_t* block : removed)
            freeBlocks.PushBack(block);
    }
    if (!writersReleased)
        freeSemaphore.Release();
}

void StreamingBuffer::Drain(Semaphore& semaphore)
{
    while (sem_trywait(semaphore.Handle()) == 0) {
    }
}

void StreamingBuffer::SetBlocking(bool on)
{
    if (!on) {
        writersReleased = true;
        readersReleased = true;
        freeSemaphore.Release();
        dataSemaphore.Release();
        return;
    }
    // Fresh semaphores: wake-ups left over from the released period are dropped.
    Drain(freeSemaphore);
    Drain(dataSemaphore);
    if (!writersClosed)
        writersReleased = false;
    if (!readersClosed)
        readersReleased = false;
}

void StreamingBuffer::SetUnlimited(bool flag) { unlimited = flag; }

void StreamingBuffer::RaiseBlockLimit(uint32_t limit)
{
    MutexLock lock(freeMutex);
    blockLimit = std::max(blockLimit, limit);
}

uint64_t StreamingBuffer::End()
{
    MutexLock lock(filledMutex);
    return baseOffset + bytesHeld;
}

uint32_t StreamingBuffer::AllocatedBlockCount()
{
    MutexLock lock(freeMutex);
    return allocatedCount;
}
