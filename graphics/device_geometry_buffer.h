#pragma once
// DeviceGeometryBuffer: the dynamic geometry buffer over pools of device vertex and index buffers.
// A chunk's memory is a mapped range of a pooled buffer, written by the producer and unmapped when
// the chunk ends; a draw is one DrawBuffers over the chunk's buffers (ranges moved to where the
// chunk starts) with the device's default streams for channels the draw needs and the chunk lacks.
//
// Buffer modes (passed to the device with every resize): 2 appends chunks one after another in
// the current buffer (each aligned to its vertex stride) and moves to the next pool entry when a
// chunk does not fit, growing a buffer to the next power of two; 1 and 4 give every chunk a pool
// entry of its own, sized exactly. Buffers are reused frame after frame and released through the
// device when the buffer is destroyed.
//
// A chunk's place is taken when its memory is mapped, not when it ends, so two chunks open at
// once never share bytes. Threads: the pools are guarded by the record lock of the base, so
// producers on several threads may open chunks; BeginFrame belongs to the thread that renders.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "graphics/dynamic_geometry_buffer.h"

class GraphicsDevice;

namespace GeometryBufferMode {
constexpr int32_t Exact = 1;
constexpr int32_t Append = 2;
constexpr int32_t ExactDiscard = 4;
}  // namespace GeometryBufferMode

class DeviceGeometryBuffer final : public DynamicGeometryBuffer {
public:
    DeviceGeometryBuffer(GraphicsDevice& device, int32_t bufferMode, uint32_t minimumVertexBytes,
                         uint32_t minimumIndexBytes);
    // Releases every pooled buffer through the device.
    ~DeviceGeometryBuffer() override;

    // The main frame: the counters advance, the list of the new frame's parity and the second
    // set's list empty, and the pools start again at their first entry.
    uint32_t BeginFrame() override;
    // A frame of the second counter set (a buffer living on a rendering thread): the same, with the
    // second set's frame id frameIndex + 1 and the list of frameIndex's parity emptied.
    void BeginFrame(uint32_t frameIndex);

    uint32_t PooledVertexBuffers() const { return vertexPool.buffers.Size(); }
    uint32_t PooledIndexBuffers() const { return indexPool.buffers.Size(); }

protected:
    void* AllocateVertices(uint64_t bytes, const ChunkHandle& chunk) override;
    void* AllocateIndices(uint64_t bytes, const ChunkHandle& chunk) override;
    void DrawRanges(const ChunkHandle& chunk, const ChunkRecord& record, uint32_t availableChannels,
                    uint32_t neededChannels, VertexDeclaration* declaration, const GeometryDrawRange* ranges,
                    int32_t rangeCount, uint32_t stride) override;
    void ReleaseChunk(const ChunkHandle& chunk, uint32_t vertexCount, uint32_t indexCount) override;

private:
    struct Pool {
        explicit Pool(uint32_t minimum) : minimumBytes(minimum) {}
        DynamicArray<GraphicsBuffer*> buffers{LabelCoreRecords};
        uint32_t offset = 0;
        int32_t current = -1;
        uint32_t minimumBytes;
        bool index = false;
    };
    // Maps bytes of the pool for the chunk, aligned to alignment in append mode; stores the buffer
    // and the offset through out. Null when no buffer could be made or mapped.
    void* Allocate(Pool& pool, uint64_t bytes, uint32_t alignment, GraphicsBuffer*& outBuffer, uint32_t& outOffset);
    void ResetPools();

    GraphicsDevice& device;
    int32_t bufferMode;
    Pool vertexPool;
    Pool indexPool;
};
