#include "files/streams/block_buffer.h"

#include <algorithm>
#include <cstring>

#include "core/memory/labelled_new.h"
#include "files/file_memory_labels.h"

namespace {

constexpr uint32_t BlockAlignment = 16;

}  // namespace

BlockBuffer::BlockBuffer(MemoryLabel label, uint32_t blockSize)
    : SharedBuffer(label), blockSize(std::max<uint32_t>(blockSize, 1)), blocks(label)
{
    blocks.Reserve(ReservedSlots);
}

BlockBuffer::~BlockBuffer() { ResizeBlockList(0); }

void BlockBuffer::ResizeBlockList(uint32_t count)
{
    for (uint32_t slot = count; slot < blocks.Size(); ++slot)
        MemFree(blocks[slot], label);
    const uint32_t oldSize = std::min(blocks.Size(), count);
    if (count > blocks.Capacity())
        blocks.Reserve(std::max(count, blocks.Capacity() * 2));
    blocks.Resize(count);
    for (uint32_t slot = oldSize; slot < count; ++slot)
        blocks[slot] = nullptr;
}

uint64_t BlockBuffer::ReadAt(uint64_t offset, uint64_t length, void* destination)
{
    MutexLock lock(mutex);
    if (offset >= size)
        return 0;
    length = std::min<uint64_t>(length, size - offset);
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t delivered = 0;
    while (delivered < length) {
        const uint64_t position = offset + delivered;
        const uint64_t slot = position / blockSize;
        if (slot >= blocks.Size())
            break;
        const uint32_t inBlock = uint32_t(position % blockSize);
        const uint64_t chunk = std::min<uint64_t>(blockSize - inBlock, length - delivered);
        if (blocks[uint32_t(slot)] != nullptr)
            std::memcpy(out + delivered, blocks[uint32_t(slot)] + inBlock, size_t(chunk));
        else
            std::memset(out + delivered, 0, size_t(chunk));
        delivered += chunk;
    }
    return delivered;
}

uint64_t BlockBuffer::WriteAt(uint64_t offset, uint64_t length, const void* source)
{
    MutexLock lock(mutex);
    if (offset >= MaxSize || length == 0)
        return 0;
    length = std::min(length, MaxSize - offset);
    const uint64_t needed = (offset + length) / blockSize + 1;
    if (needed > blocks.Size())
        ResizeBlockList(uint32_t(needed));
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint64_t written = 0;
    while (written < length) {
        const uint64_t position = offset + written;
        const uint32_t slot = uint32_t(position / blockSize);
        const uint32_t inBlock = uint32_t(position % blockSize);
        if (blocks[slot] == nullptr)
            blocks[slot] = static_cast<uint8_t*>(MemAlloc(blockSize, BlockAlignment, label, 0));
        const uint64_t chunk = std::min<uint64_t>(blockSize - inBlock, length - written);
        std::memcpy(blocks[slot] + inBlock, in + written, size_t(chunk));
        written += chunk;
    }
    size = uint32_t(std::max<uint64_t>(size, offset + written));
    return written;
}

bool BlockBuffer::SetSize(uint64_t newSize)
{
    if (newSize > MaxSize)
        return false;
    MutexLock lock(mutex);
    ResizeBlockList(uint32_t((newSize + blockSize - 1) / blockSize));
    size = uint32_t(newSize);
    return true;
}

uint64_t BlockBuffer::GetSize()
{
    MutexLock lock(mutex);
    return size;
}

bool BlockBuffer::Map(void*& pointer)
{
    mutex.Lock();
    if (size == 0) {
        pointer = nullptr;
    } else if (size > blockSize) {
        pointer = MemAlloc(size, BlockAlignment, label, 0);
        ReadAt(0, size, pointer);
    } else {
        if (blocks[0] == nullptr) {
            blocks[0] = static_cast<uint8_t*>(MemAlloc(blockSize, BlockAlignment, label, 0));
            std::memset(blocks[0], 0, blockSize);
        }
        pointer = blocks[0];
    }
    return true;
}

void BlockBuffer::Unmap(void* pointer)
{
    if (pointer != nullptr && (blocks.Size() == 0 || pointer != blocks[0]))
        MemFree(pointer, label);
    mutex.Unlock();
}

SharedBuffer* BlockBuffer::Clone()
{
    MutexLock lock(mutex);
    BlockBuffer* copy = NewLabelled<BlockBuffer>(LabelFileSystem, LabelFileSystem, blockSize);
    copy->ResizeBlockList(blocks.Size());
    for (uint32_t slot = 0; slot < blocks.Size(); ++slot) {
        if (blocks[slot] == nullptr)
            continue;
        copy->blocks[slot] = static_cast<uint8_t*>(MemAlloc(blockSize, BlockAlignment, copy->label, 0));
        std::memcpy(copy->blocks[slot], blocks[slot], blockSize);
    }
    copy->size = size;
    return copy;
}

uint32_t BlockBuffer::AllocatedBlockCount()
{
    MutexLock lock(mutex);
    uint32_t count = 0;
    for (uint8_t* block : blocks)
        count += block != nullptr ? 1 : 0;
    return count;
}
