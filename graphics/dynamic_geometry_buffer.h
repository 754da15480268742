#pragma once
// DynamicGeometryBuffer: the device's per-frame vertex and index memory for geometry built on
// the CPU every frame (lines, trails, immediate-mode shapes). A producer begins a chunk, gets
// vertex and index pointers, writes, ends the chunk with the counts it really wrote, and draws
// it any number of times while the chunk's frame lasts.
//
// This form keeps the memory in a CPU arena (ChunkMemoryArena): each chunk's vertices and indices
// are pieces of pages that live until BeginFrame, which empties them for the next frame and
// advances the frame counter, so a handle kept from an earlier frame is recognised as stale. The
// pages stay from frame to frame, so a frame like the last one allocates nothing. Back ends that draw for real
// derive from it and override DrawRanges (the recording device to copy what it would draw, the
// OpenGL device to upload the chunk). DeviceGeometryBuffer (graphics/device_geometry_buffer.h)
// keeps chunks in pooled device buffers instead. A device makes its buffer through operation 225
// and owns it.
//
// Back ends read a chunk's memory only inside DrawRanges. So a producer that holds the only handle
// of a drawn chunk and will not draw it again may retire it: when nothing was taken from the arena
// after it, its memory serves the next chunk (immediate mode fills thousands of equal chunks a
// frame, and fresh memory for each costs more in page faults than the writes themselves).
//
// Quads: where the capability record says quads cannot be drawn natively, BeginChunk hands out
// a CPU quad-index array in place of index memory and EndChunk rewrites the chunk as triangles.
//
// Frames: a buffer counts its frames in one of two counter sets, each a frame id and an
// allocation counter. A buffer made on the main thread (or before the main thread is recorded)
// uses the main set, advanced by BeginFrame; one made on another thread uses the second set, which
// that thread sets with BeginRenderThreadFrame (frame index). A handle carries the frame id with
// bit 31 set for the second set, and is valid only while that id is its set's current one. Records
// live in three lists: one for even and one for odd main frame ids, one for the second set.
//
// Threads: allocation ids come from an atomic counter and the records and blocks are guarded by
// the buffer's lock, so several threads may open chunks in one frame; a chunk's memory is
// written only by its producer. BeginFrame and the quad rewrite belong to the rendering thread.

#include <atomic>
#include <cstdint>

#include "core/base/mutex.h"
#include "core/containers/dynamic_array.h"
#include "graphics/chunk_memory_arena.h"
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
// frame id (bit 31: of the second counter set)}. Valid only in the frame that issued it.
constexpr uint32_t ChunkFrameSecondSetBit = 0x80000000u;
struct ChunkHandle {
    void* vertices = nullptr;
    void* indices = nullptr;
    int32_t allocationId = -1;
    uint32_t frameId = 0;
};

// What the buffer keeps per allocation id.
struct ChunkRecord {
    uint8_t hasIndices = 0;
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    int32_t topology = -1;
    // The device buffers the chunk was written to and where in them it starts (device buffers).
    GraphicsBuffer* vertexBuffer = nullptr;
    GraphicsBuffer* indexBuffer = nullptr;
    uint32_t vertexByteOffset = 0;
    uint32_t indexByteOffset = 0;
    // The chunk's memory: in the arena, or the mapped range of the device buffers while the chunk
    // is open (null when it took none).
    void* vertexMemory = nullptr;
    void* indexMemory = nullptr;
};

// Grows records to count entries (capacity doubling), the new ones fresh (zeros, topology -1);
// fewer or equal entries change nothing. False, changing nothing, when memory runs out.
bool FillChunkRecords(DynamicArray<ChunkRecord>& records, uint32_t count);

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
    // memory, when it is the arena's latest, serves a later chunk. Nothing for a stale handle.
    void RetireChunk(const ChunkHandle& chunk);
    // A fresh handle of the current frame of the buffer's counter set: no memory, the next
    // allocation id.
    ChunkHandle NewChunkHandle();
    // Allocation id not -1 and the handle's frame (set bit included) the current one.
    bool IsChunkValid(const ChunkHandle& chunk) const;
    // Reserves stride x vertexCount vertex bytes and 2 x indexCount index bytes (sizes in 64
    // bits); a stale or empty handle is replaced first. 0 vertices and 0 indices succeed without
    // memory. On failure the handle's pointers are null and false is answered.
    bool BeginChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, int32_t topology,
                    ChunkHandle& chunk);
    // Stores the counts written (at most those reserved), rewrites emulated quads as triangles,
    // then ReleaseChunk. Nothing for a stale handle.
    void EndChunk(const ChunkHandle& chunk, uint32_t vertexCount, uint32_t indexCount);
    // Draws a valid, ended chunk: the sub-ranges given, or one range of the whole chunk.
    void DrawChunk(const ChunkHandle& chunk, uint32_t availableChannels, uint32_t neededChannels,
                   VertexDeclaration* declaration, const ChunkSubRange* subRanges, int32_t subRangeCount);
    // The record of a valid handle, else null.
    const ChunkRecord* GetChunkRecord(const ChunkHandle& chunk) const;

    // Ends the frame: its chunks' memory is freed and the main frame id advances (its allocation
    // counter back to 0). Answers the id of the frame that ended. The chunks of the second set
    // are dropped too, as their memory goes.
    virtual uint32_t BeginFrame();
    // The second counter set's frame: allocation counter 0, frame id frameIndex + 1.
    void BeginRenderThreadFrame(uint32_t frameIndex);
    // Hands written geometry to the device; the CPU arena has nothing to hand over.
    virtual void Flush() {}
    // The current frame id of the buffer's counter set (without the set bit).
    uint32_t FrameId() const;
    // Made on a thread other than the recorded main thread: the second counter set is its own.
    bool IsOffMainThread() const { return offMainThread != 0; }

protected:
    // Memory for a chunk's vertices and indices, living until the frame ends; null refuses the
    // chunk. The CPU arena bumps a piece per request (none over 4 GB). Called under the lock.
    virtual void* AllocateVertices(uint64_t bytes, const ChunkHandle& chunk);
    virtual void* AllocateIndices(uint64_t bytes, const ChunkHandle& chunk);
    // Draws the ranges of a chunk; the CPU arena draws nothing.
    virtual void DrawRanges(const ChunkHandle& chunk, const ChunkRecord& record,
                            uint32_t availableChannels, uint32_t neededChannels, VertexDeclaration* declaration,
                            const GeometryDrawRange* ranges, int32_t rangeCount, uint32_t stride);
    // Closes the writes of a chunk; the CPU arena has nothing to close.
    virtual void ReleaseChunk(const ChunkHandle& chunk, uint32_t vertexCount, uint32_t indexCount);

    // The record of a valid handle, made (FillChunkRecords) when create is set; null for a stale
    // handle. Called under RecordLock.
    ChunkRecord* RecordOf(const ChunkHandle& chunk, bool create);
    Mutex& RecordLock() const { return lock; }
    // Advances the main frame id (allocation counter 0); answers the id that ended.
    uint32_t AdvanceMainFrame();
    // Empties the record list of the main frame id's parity, and the second set's list.
    void ClearRecordsOfFrame(uint32_t mainFrameId);

private:
    struct CounterSet {
        std::atomic<uint32_t> frameId{1};
        std::atomic<uint32_t> allocations{0};
    };
    DynamicArray<ChunkRecord>& RecordListOf(uint32_t handleFrameId);
    const CounterSet& Counters() const { return offMainThread != 0 ? secondSet : mainSet; }
    CounterSet& Counters() { return offMainThread != 0 ? secondSet : mainSet; }
    void* AllocateBlock(uint64_t bytes, const ChunkHandle& chunk);
    void ConvertQuadsToTriangles(ChunkRecord& record, const ChunkHandle& chunk);

    mutable Mutex lock;
    // By allocation id: even main frames, odd main frames, the second set.
    DynamicArray<ChunkRecord> records[3];
    ChunkMemoryArena arena;
    // The chunk whose pieces are the arena's latest, and the arena's top before its first one:
    // retiring it rolls the arena back there. Cleared when another chunk takes a piece.
    ChunkHandle latestChunk;
    ChunkMemoryArena::Mark latestChunkStart;
    DynamicArray<uint16_t> quadIndices;  // the open emulated-quads chunk's indices
    CounterSet mainSet;
    CounterSet secondSet;
    uint8_t inChunk = 0;
    uint8_t offMainThread = 0;
};

// Writes the triangles of quads: groups of four quad indices a b c d become a b c a c d; without
// quad indices (null) group k is 4k .. 4k+3. A trailing group of fewer than four is dropped.
// Answers the indices written, (count / 4) x 6.
uint32_t QuadIndicesToTriangles(const uint16_t* quadIndices, uint32_t count, uint16_t* out);
