// The null device's compute operations: buffers keep their bytes in CPU memory so that data
// round-trips, kernels are small objects of their own (or none, when the answers say creation
// fails), and constant buffers are fresh handles. Dispatches run nothing.

#include <algorithm>
#include <cstring>

#include "core/memory/labelled_new.h"
#include "core/memory/memory_manager.h"
#include "graphics/null_graphics_device_impl.h"

namespace {

struct NullComputeKernel : DeviceComputeKernel {};

}  // namespace

NullGraphicsDevice::CpuComputeBuffer* NullGraphicsDevice::FindComputeBuffer(uint32_t bufferId)
{
    const auto found = computeBuffers.find(bufferId);
    return found != computeBuffers.end() ? &found->second : nullptr;
}

uint32_t NullGraphicsDevice::NewComputeBufferId() { return ++nextHandle; }

// A buffer whose bytes cannot be had stays, empty: transfers to it pass nothing.
void NullGraphicsDevice::CreateComputeBuffer(uint32_t bufferId, uint32_t elementCount, uint32_t stride, uint32_t)
{
    DestroyComputeBuffer(bufferId);
    CpuComputeBuffer buffer;
    const uint64_t bytes = uint64_t(elementCount) * stride;
    if (bytes != 0 && bytes <= UINT32_MAX) {
        buffer.bytes = static_cast<uint8_t*>(MemAlloc(size_t(bytes), 16, LabelGraphicsDevice, AllocOptionAllowFailure));
        if (buffer.bytes != nullptr) {
            std::memset(buffer.bytes, 0, size_t(bytes));
            buffer.byteSize = bytes;
        }
    }
    computeBuffers[bufferId] = buffer;
}

void NullGraphicsDevice::DestroyComputeBuffer(uint32_t bufferId)
{
    if (CpuComputeBuffer* buffer = FindComputeBuffer(bufferId)) {
        MemFree(buffer->bytes, LabelGraphicsDevice);
        computeBuffers.erase(bufferId);
    }
}

void NullGraphicsDevice::SetComputeBufferData(uint32_t bufferId, const void* data, uint32_t byteCount)
{
    CpuComputeBuffer* buffer = FindComputeBuffer(bufferId);
    if (buffer == nullptr || data == nullptr)
        return;
    const uint64_t count = std::min<uint64_t>(byteCount, buffer->byteSize);
    if (count != 0)
        std::memcpy(buffer->bytes, data, size_t(count));
}

void NullGraphicsDevice::GetComputeBufferData(uint32_t bufferId, void* data, uint32_t byteCount)
{
    CpuComputeBuffer* buffer = FindComputeBuffer(bufferId);
    if (buffer == nullptr || data == nullptr)
        return;
    const uint64_t count = std::min<uint64_t>(byteCount, buffer->byteSize);
    if (count != 0)
        std::memcpy(data, buffer->bytes, size_t(count));
}

void NullGraphicsDevice::SetComputeBufferCounter(uint32_t bufferId, uint32_t counter)
{
    if (CpuComputeBuffer* buffer = FindComputeBuffer(bufferId))
        buffer->counter = counter;
}

// The source's counter as one 32-bit word at the offset, when the word fits the destination.
void NullGraphicsDevice::CopyComputeBufferCounter(uint32_t sourceId, uint32_t destinationId, uint32_t byteOffset)
{
    CpuComputeBuffer* source = FindComputeBuffer(sourceId);
    CpuComputeBuffer* destination = FindComputeBuffer(destinationId);
    if (source == nullptr || destination == nullptr || uint64_t(byteOffset) + 4 > destination->byteSize)
        return;
    std::memcpy(destination->bytes + byteOffset, &source->counter, 4);
}

DeviceComputeKernel* NullGraphicsDevice::CreateComputeKernel(const void*, uint32_t)
{
    if (answers.computeKernelCreationFails)
        return nullptr;
    NullComputeKernel* kernel = NewLabelled<NullComputeKernel>(LabelGraphicsDevice);
    kernel->serial = ++nextHandle;
    return kernel;
}

void NullGraphicsDevice::DestroyComputeKernel(DeviceComputeKernel** kernel)
{
    if (kernel == nullptr || *kernel == nullptr)
        return;
    DeleteLabelled(static_cast<NullComputeKernel*>(*kernel), LabelGraphicsDevice);
    *kernel = nullptr;
}

int32_t NullGraphicsDevice::CreateComputeConstantBuffers(int32_t count, const uint32_t*, uint32_t* outHandles)
{
    if (outHandles == nullptr)
        return 0;
    for (int32_t index = 0; index < count; ++index)
        outHandles[index] = ++nextHandle;
    return count;
}
