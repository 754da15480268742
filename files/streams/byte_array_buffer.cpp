#include "files/streams/byte_array_buffer.h"

#include <algorithm>
#include <cstring>

#include "core/memory/labelled_new.h"
#include "files/file_memory_labels.h"

namespace {

constexpr uint32_t ArrayAlignment = 16;

}  // namespace

ByteArrayBuffer::ByteArrayBuffer(MemoryLabel label, void* callerData, uint64_t callerSize, bool owns)
    : SharedBuffer(label)
{
    if (callerData != nullptr && callerSize > 0) {
        data = static_cast<uint8_t*>(callerData);
        size = callerSize;
        capacity = callerSize;
        borrowed = !owns;
    } else if (callerSize > 0) {
        Grow(callerSize);
        std::memset(data, 0, size_t(callerSize));
        size = callerSize;
    }
}

ByteArrayBuffer::~ByteArrayBuffer()
{
    if (!borrowed)
        MemFree(data, label);
}

bool ByteArrayBuffer::Grow(uint64_t needed)
{
    if (needed <= capacity)
        return true;
    if (borrowed)
        return false;
    const uint64_t newCapacity = std::max(needed, capacity * 2);
    data = static_cast<uint8_t*>(MemRealloc(data, size_t(newCapacity), ArrayAlignment, label, 0));
    capacity = newCapacity;
    return true;
}

uint64_t ByteArrayBuffer::ReadAt(uint64_t offset, uint64_t length, void* destination)
{
    MutexLock lock(mutex);
    if (offset >= size)
        return 0;
    length = std::min(length, size - offset);
    std::memcpy(destination, data + offset, size_t(length));
    return length;
}

uint64_t ByteArrayBuffer::WriteAt(uint64_t offset, uint64_t length, const void* source)
{
    MutexLock lock(mutex);
    if (length == 0)
        return 0;
    if (borrowed) {
        if (offset >= capacity)
            return 0;
        length = std::min(length, capacity - offset);
    }
    if (offset + length < offset)
        return 0;
    const uint64_t end = offset + length;
    if (end > size) {
        Grow(end);
        // Bytes between the old end and the write stay defined.
        if (offset > size)
            std::memset(data + size, 0, size_t(offset - size));
        size = end;
    }
    std::memcpy(data + offset, source, size_t(length));
    return length;
}

bool ByteArrayBuffer::SetSize(uint64_t newSize)
{
    MutexLock lock(mutex);
    if (!Grow(newSize))
        return false;
    if (newSize > size)
        std::memset(data + size, 0, size_t(newSize - size));
    size = newSize;
    return true;
}

uint64_t ByteArrayBuffer::GetSize()
{
    MutexLock lock(mutex);
    return size;
}

bool ByteArrayBuffer::Map(void*& pointer)
{
    mutex.Lock();
    pointer = size == 0 ? nullptr : data;
    return true;
}

void ByteArrayBuffer::Unmap(void*) { mutex.Unlock(); }

SharedBuffer* ByteArrayBuffer::Clone()
{
    MutexLock lock(mutex);
    ByteArrayBuffer* copy = NewLabelled<ByteArrayBuffer>(LabelFileSystem, LabelFileSystem, nullptr, size, false);
    if (size > 0)
        std::memcpy(copy->data, data, size_t(size));
    return copy;
}
