#include "files/streams/memory_stream.h"

#include "core/memory/labelled_new.h"
#include "files/streams/block_buffer.h"
#include "files/streams/byte_array_buffer.h"

MemoryStream::MemoryStream(MemoryLabel label, SharedBuffer* sharedBuffer, MemoryStreamMode mode)
    : mode(mode), label(label)
{
    if (sharedBuffer != nullptr) {
        sharedBuffer->Retain();
        buffer = sharedBuffer;
    } else {
        buffer = NewLabelled<BlockBuffer>(label, label, BlockBuffer::DefaultBlockSize);
    }
}

MemoryStream::~MemoryStream() { Close(); }

bool MemoryStream::Close()
{
    if (buffer != nullptr)
        buffer->Release();
    buffer = nullptr;
    return true;
}

bool MemoryStream::ReadAt(uint64_t offset, uint64_t size, void* destination, uint64_t& read)
{
    if (buffer == nullptr || mode == MemoryStreamMode::WriteOnly)
        return false;
    // The buffer answers 0 bytes at or beyond its size; a streaming buffer first waits
    // for bytes that have not arrived yet.
    read = buffer->ReadAt(offset, size, destination);
    if (read > 0 || offset < buffer->GetSize())
        position = offset + read;
    return true;
}

bool MemoryStream::Read(uint64_t size, void* destination, uint64_t& read)
{
    return ReadAt(position, size, destination, read);
}

bool MemoryStream::WriteAt(uint64_t offset, uint64_t size, const void* source, uint64_t& written)
{
    if (buffer == nullptr || mode == MemoryStreamMode::ReadOnly)
        return false;
    written = buffer->WriteAt(offset, size, source);
    position = offset + written;
    return true;
}

bool MemoryStream::Write(uint64_t size, const void* source, uint64_t& written)
{
    return WriteAt(position, size, source, written);
}

bool MemoryStream::Seek(uint64_t offset, int32_t origin)
{
    const uint64_t size = GetSize();
    uint64_t target;
    if (origin == FileSeekCurrent) {
        if (offset > size || position > size - offset)
            return false;
        target = position + offset;
    } else if (origin == FileSeekEnd) {
        if (offset > size)
            return false;
        target = size - offset;
    } else {
        target = offset;
    }
    if (target > size)
        return false;
    position = target;
    return true;
}

bool MemoryStream::SetSize(uint64_t size)
{
    if (buffer == nullptr || mode == MemoryStreamMode::ReadOnly)
        return false;
    return buffer->SetSize(size);
}

uint64_t MemoryStream::GetSize() { return buffer != nullptr ? buffer->GetSize() : 0; }

void BindBufferToEntry(FileEntry& entry, MemoryLabel label, SharedBuffer* buffer, MemoryStreamMode mode)
{
    BindStreamToEntry(entry, label, NewLabelled<MemoryStream>(label, label, buffer, mode), true);
}

void MakeMemoryFile(FileEntry& entry, MemoryLabel label, MemoryStreamMode mode, void* data, uint64_t size,
                    bool takeOwnership)
{
    ByteArrayBuffer* bytes = NewLabelled<ByteArrayBuffer>(label, label, data, size, takeOwnership);
    BindBufferToEntry(entry, label, bytes, mode);
    bytes->Release();  // the stream holds it now
}
