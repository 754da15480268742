#pragma once
// DynamicGeometryBuffer: the device's per-frame vertex memory for geometry built on the CPU
// every frame (lines, trails). This form is a CPU arena: each allocation is one block under
// LabelTempShared that lives until the frame ends; BeginFrame frees the frame's blocks and advances
// the frame counter, so a chunk handle kept from an earlier frame is recognised as stale. A device
// makes its buffer through its CreateDynamicGeometryBuffer operation and owns it.
//
// Threads: Allocate, BeginFrame and the handle checks belong to the thread that renders;
// build jobs only write into the memory of the chunk they were given, which stays put
// until the next BeginFrame.

#include <cstdint>

#include "core/containers/dynamic_array.h"

// The handle of one allocation: {byte offset, byte size, allocation id (-1 none), frame id}.
struct DynamicGeometryChunk {
    uint32_t offset = 0;
    uint32_t size = 0;
    int32_t allocationId = -1;
    uint32_t frameId = 0;
};
static_assert(sizeof(DynamicGeometryChunk) == 16, "the chunk handle is four words");

class DynamicGeometryBuffer {
public:
    DynamicGeometryBuffer();
    ~DynamicGeometryBuffer();
    DynamicGeometryBuffer(const DynamicGeometryBuffer&) = delete;
    DynamicGeometryBuffer& operator=(const DynamicGeometryBuffer&) = delete;

    // A block of byteSize bytes for the current frame, 16-byte aligned; its handle goes to
    // outChunk. Null, with the handle {0, 0, -1, frame}, when memory runs out (reported).
    void* Allocate(uint32_t byteSize, DynamicGeometryChunk& outChunk);
    // True only for an allocation of the current frame.
    bool IsChunkValid(const DynamicGeometryChunk& chunk) const;
    // The memory of a valid chunk, else null.
    const void* ChunkData(const DynamicGeometryChunk& chunk) const;
    // Ends the frame: its allocations are freed and the frame counter advances. Answers the
    // number of the frame that ended.
    uint32_t BeginFrame();
    // Hands written geometry to the device; the CPU arena has nothing to hand over.
    void Flush() {}
    uint32_t FrameId() const { return frameId; }

private:
    void FreeAllocations();

    DynamicArray<void*> allocations;  // of the current frame, by allocation id
    uint32_t frameId = 1;
};
