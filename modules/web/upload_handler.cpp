#include "modules/web/upload_handler.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "core/memory/labelled_new.h"
#include "core/memory/memory_manager.h"

UploadHandler::~UploadHandler()
{
    // A handler the script never released still holds its object's pinned handle.
    if (ScriptHandle() != InvalidScriptGCHandle)
        ScriptGCHandles::Free(ScriptHandle());
}

void UploadHandler::Release()
{
    if (refCount.fetch_sub(1) == 1) {
        this->~UploadHandler();
        MemFree(this, Label86);
    }
}

bool UploadHandler::Attach(ScriptObjectPtr scriptObject)
{
    (void)scriptObject;
    return true;
}

RawUploadHandler* RawUploadHandler::Create(const void* bytes, uint64_t count)
{
    auto* handler = new (MemAlloc(sizeof(RawUploadHandler), alignof(RawUploadHandler), Label86, 0)) RawUploadHandler();
    if (bytes != nullptr && count != 0 && count <= std::numeric_limits<size_t>::max()) {
        handler->data = static_cast<uint8_t*>(MemAlloc(size_t(count), 16, Label86, 0));
        if (handler->data != nullptr) {
            std::memcpy(handler->data, bytes, size_t(count));
            handler->size = count;
        }
    }
    return handler;
}

RawUploadHandler::~RawUploadHandler() { MemFree(data, Label86); }

size_t RawUploadHandler::Read(char* buffer, size_t elementSize, size_t count)
{
    if (data == nullptr || size == 0)
        return FailureMarker;
    const uint64_t position = readPosition.load(std::memory_order_relaxed);
    if (position >= size)
        return 0;
    const size_t wanted = elementSize != 0 && count > std::numeric_limits<size_t>::max() / elementSize
                              ? std::numeric_limits<size_t>::max()
                              : elementSize * count;
    const size_t copied = size_t(std::min<uint64_t>(wanted, size - position));
    std::memcpy(buffer, data + position, copied);
    readPosition.store(position + copied, std::memory_order_relaxed);
    return copied;
}

uint64_t RawUploadHandler::RemainingBytes() const
{
    const uint64_t position = readPosition.load(std::memory_order_relaxed);
    return position >= size ? 0 : size - position;
}

float RawUploadHandler::Progress() const
{
    if (size == 0)
        return 1.0f;
    return float(double(readPosition.load(std::memory_order_relaxed)) / double(size));
}
