#pragma once
// ComputeBuffer: a structured GPU buffer of count elements of stride bytes that compute kernels
// read or write, held by its device handle. Every live buffer is in one list, newest first. The
// script binding makes it with plain memory and deletes it after Release; every call after the
// release finds handle 0 and does nothing.
//
// count x stride is computed in 64 bits: a buffer whose size passes what a device byte count
// holds is refused with one error and never reaches the device (its handle stays 0).
//
// No locks: the list and the device calls belong to the thread that owns the graphics device.

#include <cstdint>

#include "core/base/list_node.h"

class ComputeBuffer {
public:
    // Type flag bits 1 and 2: the buffer carries a counter.
    static constexpr uint32_t CounterTypeMask = 6;
    // The largest buffer, in bytes, a device byte count can hold.
    static constexpr uint64_t MaximumByteSize = UINT32_MAX;

    ComputeBuffer(int32_t count, int32_t stride, uint32_t typeFlags);
    ~ComputeBuffer();
    ComputeBuffer(const ComputeBuffer&) = delete;
    ComputeBuffer& operator=(const ComputeBuffer&) = delete;

    void Release();
    // At most count x stride bytes, cut down to whole elements.
    void SetData(const void* source, uint32_t byteCount);
    void GetData(void* destination, uint32_t byteCount);
    void SetCounterValue(uint32_t value);
    static void CopyCount(const ComputeBuffer* source, const ComputeBuffer* destination, uint32_t byteOffset);

    int32_t GetCount() const { return count; }
    int32_t GetStride() const { return stride; }
    uint32_t GetTypeFlags() const { return typeFlags; }
    uint32_t GetHandle() const { return handle; }

    // The live buffers, newest first: First, then Next until null.
    static ComputeBuffer* First();
    ComputeBuffer* Next() const;

private:
    // The bytes a transfer of byteCount passes on.
    uint32_t TransferSize(uint32_t byteCount) const;

    int32_t count;
    int32_t stride;
    uint32_t typeFlags;
    uint32_t handle = 0;
    // The buffer's link in the list of live buffers; its owner is the buffer.
    struct Link : ListNode {
        ComputeBuffer* owner = nullptr;
    };
    Link link;
    static ComputeBuffer* OwnerOf(const ListNode* node);
};
