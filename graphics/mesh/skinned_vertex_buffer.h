#pragma once
// SkinnedVertexBuffer: a counted holder of one device vertex buffer of deformed vertices. The
// skinned renderer keeps this frame's and the previous frame's; render nodes hold references
// through MeshRenderData, so a buffer still being drawn outlives the renderer's next frame.
//
// Threads: counts change atomically (nodes are released where the frame ends); the last release
// releases the device buffer through the calling thread's device.

#include "core/memory/ref_counted_object.h"
#include "graphics/graphics_device_types.h"

class GraphicsDevice;

// Holders live under Label16, 16-byte aligned.
constexpr MemoryLabel SkinnedVertexBufferLabel = Label16;

class SkinnedVertexBuffer : public RefCountedObject {
public:
    explicit SkinnedVertexBuffer(MemoryLabel label, GraphicsBuffer* deviceBuffer)
        : RefCountedObject(label), buffer(deviceBuffer)
    {
    }
    SkinnedVertexBuffer(const SkinnedVertexBuffer&) = delete;

    // A new holder of count 1 around the buffer (null when memory runs out).
    static SkinnedVertexBuffer* Create(GraphicsBuffer* deviceBuffer);
    // A new holder around a new vertex buffer of device; null, with nothing left behind, when
    // either cannot be made.
    static SkinnedVertexBuffer* CreateOnDevice(GraphicsDevice& device);

    // The holder itself while it is the only reference; otherwise a new holder around a new
    // device vertex buffer (null when either cannot be made), and one reference of holder dropped.
    static SkinnedVertexBuffer* MakeUnique(SkinnedVertexBuffer* holder, GraphicsDevice& device);

    GraphicsBuffer* GetBuffer() const { return buffer; }
    // The usage mode the buffer's storage was last given (0: no storage yet).
    int32_t storageMode = 0;

protected:
    ~SkinnedVertexBuffer() override;

private:
    GraphicsBuffer* buffer = nullptr;
};
