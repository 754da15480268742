/*
 * Ties each buffer object to a device handle and forwards transfers and counter calls through it.
 * Construction links the object into the live list first, then checks the size, takes an id and
 * creates the device buffer; Release undoes this. A handle of 0 marks an object without a device
 * buffer, whether its size was refused or no device was there.
 */
#include "graphics/compute/compute_buffer.h"

#include <algorithm>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"

namespace {

ListNode& LiveBuffers()
{
    // The head is linked up on first use, so it is ready whichever buffer comes first.
    static ListNode head;
    if (!head.IsInList())
        head.InitEmptyHead();
    return head;
}

GraphicsDevice* CurrentDevice() { return GetThreadOrRealGraphicsDevice(); }

}  // namespace

ComputeBuffer* ComputeBuffer::OwnerOf(const ListNode* node)
{
    // The list is a ring, so reaching the head ends the walk. The head is a bare ListNode without
    // an owner and must not be cast to Link.
    return node == &LiveBuffers() ? nullptr : static_cast<const Link*>(node)->owner;
}

ComputeBuffer* ComputeBuffer::First() { return OwnerOf(LiveBuffers().Next()); }

ComputeBuffer* ComputeBuffer::Next() const { return link.IsInList() ? OwnerOf(link.Next()) : nullptr; }

ComputeBuffer::ComputeBuffer(int32_t elementCount, int32_t elementStride, uint32_t flags)
    : count(elementCount), stride(elementStride), typeFlags(flags)
{
    link.owner = this;
    ListNode::MoveToFront(LiveBuffers(), link);
    // Negative values count as 0 here and are refused below. 65536 elements of 65536 bytes give
    // 4294967296, one past the limit, where a 32-bit product would wrap to 0.
    const uint64_t bytes = uint64_t(uint32_t(std::max(count, 0))) * uint64_t(uint32_t(std::max(stride, 0)));
    if (count < 0 || stride < 0 || bytes > MaximumByteSize) {
        ReportAt(FormatString("A compute buffer of %d elements of %d bytes cannot be made: it passes the %llu bytes "
                              "a device buffer holds",
                              count, stride, static_cast<unsigned long long>(MaximumByteSize))
                     .c_str(),
                 ReportMode::Error);
        return;
    }
    GraphicsDevice* main = GetMainGraphicsDevice();
    GraphicsDevice* current = CurrentDevice();
    if (main == nullptr || current == nullptr)
        return;
    // Ids come from the main device, while the buffer is created on the calling thread's device.
    // Release keeps the same split and destroys the buffer before its id can be handed out again.
    handle = main->NewComputeBufferId();
    if (handle != 0)
        current->CreateComputeBuffer(handle, uint32_t(count), uint32_t(stride), typeFlags);
}

ComputeBuffer::~ComputeBuffer() { Release(); }

void ComputeBuffer::Release()
{
    if (handle != 0) {
        if (GraphicsDevice* current = CurrentDevice())
            current->DestroyComputeBuffer(handle);
        if (GraphicsDevice* main = GetMainGraphicsDevice())
            main->FreeComputeBufferId(handle);
        handle = 0;
    }
    ListNode::Unlink(link);
}

uint32_t ComputeBuffer::TransferSize(uint32_t byteCount) const
{
    // Guards the remainder below against division by zero.
    if (stride <= 0)
        return 0;
    const uint64_t whole = uint64_t(uint32_t(count)) * uint64_t(uint32_t(stride));
    const uint64_t passed = std::min<uint64_t>(whole, byteCount);
    // With 10 elements of 12 bytes and 50 bytes asked, min(120, 50) is 50 and the remainder 2 is
    // dropped, leaving 48. A request shorter than one element gives 0.
    return uint32_t(passed - passed % uint32_t(stride));
}

void ComputeBuffer::SetData(const void* source, uint32_t byteCount)
{
    if (source == nullptr || byteCount == 0 || handle == 0)
        return;
    if (GraphicsDevice* current = CurrentDevice())
        current->SetComputeBufferData(handle, source, TransferSize(byteCount));
}

void ComputeBuffer::GetData(void* destination, uint32_t byteCount)
{
    if (destination == nullptr || byteCount == 0 || handle == 0)
        return;
    if (GraphicsDevice* current = CurrentDevice())
        current->GetComputeBufferData(handle, destination, TransferSize(byteCount));
}

void ComputeBuffer::SetCounterValue(uint32_t value)
{
    if (handle == 0 || (typeFlags & CounterTypeMask) == 0)
        return;
    if (GraphicsDevice* current = CurrentDevice())
        current->SetComputeBufferCounter(handle, value);
}

void ComputeBuffer::CopyCount(const ComputeBuffer* source, const ComputeBuffer* destination, uint32_t byteOffset)
{
    // Only the source needs a counter; the destination just receives the value at byteOffset.
    if (source == nullptr || destination == nullptr || source->handle == 0 || destination->handle == 0 ||
        (source->typeFlags & CounterTypeMask) == 0)
        return;
    if (GraphicsDevice* current = CurrentDevice())
        current->CopyComputeBufferCounter(source->handle, destination->handle, byteOffset);
}
