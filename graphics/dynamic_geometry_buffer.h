#pragma once
// DynamicGeometryBuffer: the device's per-frame vertex and index memory for geometry built on
// the CPU every frame (lines, trails, immediate-mode shapes). A producer begins a chunk, gets
// vertex and index pointers, writes, ends the chunk with the counts it really wrote, and draws
// it any number of times while the chunk's frame lasts.
//
// This form keeps the memory in a CPU arena: each chunk's vertices and indices are blocks under
// LabelTempShared that live until BeginFrame, which frees them and advances the frame counter,
// so a handle kept from an earlier frame is recognised as stale. Back ends that draw for real
// derive from it and override DrawRanges (the recording device to copy what it would draw, the
// OpenGL device to upload the chunk). A device makes its buffer through operation 225 and owns it.
//
// Back ends read a chunk's memory only inside DrawRanges. So a producer that holds the only handle
// of a drawn chunk and will not draw it again may retire it: its vertex block then serves the next
// chunk of the same size instead of fresh pages (immediate mode fills thousands of equal chunks a
// frame, and fresh memory for each costs more in page faults than the writes themselves).
//
// Quads: where the capability record says quads cannot be drawn natively, BeginChunk hands out
// a CPU quad-index array in place of index memory and EndChunk rewrites the chunk as triangles.
//
// Threads: allocation ids come from an atomic counter and the records and blocks are guarded by
// the buffer's lock, so several threads may open chunks in one frame; a chunk's memory is
// written only by its producer. BeginFrame and the quad rewrite belong to the rendering thread.

#include <atomic>
#include <cstdint>

#include "core/base/mutex.h"
#include "core/containers/dynamic_array.h"
#include "graphics/graphics_device_types.h"

struct VertexDeclaration;

// Topologies of chunks and immediate-mode primitives.
namespace GeometryTopology {
constexpr int32_t Triangles = 0;
constexpr int32_t TriangleStrip = 1;
constexpr int32_t Quads = 2;
constexpr int32_t Lines = 3;
constexpr int32_t LineStrip = 4;
constexpr int32_t Points = 5;
}  // namespace GeometryTopology

// The producer's handle of one chunk: {vertex memory, index memory, allocation id (-1 none),
// frame id}. Valid only in the frame that issued it.
struct DynamicGeometryChunk {
    void* vertices = nullptr;
    void* indices = nullptr;
    int32_t allocationId = -1;
    uint32_t frameId = 0;
};

// What the buffer keeps per allocation id.
struct DynamicGeometryChunkRecord {
    uint8_t hasIndices = 0;
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    int32_t topology = -1;
    // The chunk's memory in the arena (null when it took none).
    void* vertexMemory = nullptr;
    void* indexMemory = nullptr;
};

// A part of a chunk to draw: {stride, vertex start, vertex count, first index byte, index count}.
struct ChunkSubRange {
    uint32_t stride = 0;
    uint32_t vertexStart = 0;
    uint32_t vertexCount = 0;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
};

// One draw of DrawRanges: the device's draw-range record (indexed ranges use the first index
// byte, the index count and the base vertex; the others the first vertex and the vertex count).
using GeometryDrawRange = DeviceDrawRange;

class DynamicGeometryBuffer {
public:
    DynamicGeometryBuffer();
    virtual ~DynamicGeometryBuffer();
    DynamicGeometryBuffer(const DynamicGeometryBuffer&) = delete;
    DynamicGeometryBuffer& operator=(const DynamicGeometryBuffer&) = delete;

    // The producer will not draw the chunk again: a draw of it does nothing from now on, and its
    // vertex block, when it is the arena's latest, serves a later chunk. Nothing for a stale handle.
    void RetireChunk(const DynamicGeometryChunk& chunk);
    // A fresh handle of the current frame: no memory, the next allocation id.
    DynamicGeometryChunk NewChunkHandle();
    // Allocation id not -1 and the handle's frame the current one.
    bool IsChunkValid(const DynamicGeometryChunk& chunk) const;
    // Reserves stride x vertexCount vertex bytes and 2 x indexCount index bytes (sizes in 64
    // bits); a stale or empty handle is replaced first. 0 vertices and 0 indices succeed without
    // memory. On failure the handle's pointers are null and false is answered.
    bool BeginChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, int32_t topology,
                    DynamicGeometryChunk& chunk);
    // Stores the counts written (at most those reserved), rewrites emulated quads as triangles,
    // then ReleaseChunk. Nothing for a stale handle.
    void EndChunk(const DynamicGeometryChunk& chunk, uint32_t vertexCount, uint32_t indexCount);
    // Draws a valid, ended chunk: the sub-ranges given, or one range of the whole chunk.
    void DrawChunk(const DynamicGeometryChunk& chunk, uint32_t availableChannels, uint32_t neededChannels,
                   VertexDeclaration* declaration, const ChunkSubRange* subRanges, int32_t subRangeCount);
    // The record of a valid handle, else null.
    const DynamicGeometryChunkRecord* GetChunkRecord(const DynamicGeometryChunk& chunk) const;

    // Ends the frame: its chunks' memory is freed and the frame counter advances. Answers the
    // number of the frame that ended.
    uint32_t BeginFrame();
    // Hands written geometry to the device; the CPU arena has nothing to hand over.
    virtual void Flush() {}
    uint32_t FrameId() const { return frameId; }

protected:
    // Memory for a chunk's vertices and indices, living until the frame ends; null refuses the
    // chunk. The CPU arena takes a block per request (none over 4 GB). Called under the lock.
    virtual void* AllocateVertices(uint64_t bytes, const DynamicGeometryChunk& chunk);
    virtual void* AllocateIndices(uint64_t bytes, const DynamicGeometryChunk& chunk);
    // Draws the ranges of a chunk; the CPU arena draws nothing.
    virtual void DrawRanges(const DynamicGeometryChunk& chunk, const DynamicGeometryChunkRecord& record,
                            uint32_t availableChannels, uint32_t neededChannels, VertexDeclaration* declaration,
                            const GeometryDrawRange* ranges, int32_t rangeCount, uint32_t stride);
    // Closes the writes of a chunk; the CPU arena has nothing to close.
    virtual void ReleaseChunk(const DynamicGeometryChunk& chunk, uint32_t vertexCount, uint32_t indexCount);

private:
    DynamicGeometryChunkRecord* RecordOf(const DynamicGeometryChunk& chunk, bool create);
    void* AllocateBlock(uint64_t bytes);
    void ConvertQuadsToTriangles(DynamicGeometryChunkRecord& record, const DynamicGeometryChunk& chunk);
    void FreeBlocks();

    struct Block {
        void* memory;
        uint64_t bytes;
    };

    mutable Mutex lock;
    DynamicArray<DynamicGeometryChunkRecord> records;  // of the current frame, by allocation id
    DynamicArray<Block> blocks;                        // of the current frame
    Block spare{nullptr, 0};                           // of a retired chunk, for the next request
    DynamicArray<uint16_t> quadIndices;                // the open emulated-quads chunk's indices
    std::atomic<uint32_t> allocationCounter{0};
    uint32_t frameId = 1;
    uint8_t inChunk = 0;
};

// Writes the triangles of quads: groups of four quad indices a b c d become a b c a c d; without
// quad indices (null) group k is 4k .. 4k+3. A trailing group of fewer than four is dropped.
// Answers the indices written, (count / 4) x 6.
uint32_t QuadIndicesToTriangles(const uint16_t* quadIndices, uint32_t count, uint16_t* out);
