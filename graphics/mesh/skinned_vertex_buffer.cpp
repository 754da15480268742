/*
 * Pairs each device vertex buffer with one counted holder, so that sharing is settled by the
 * count: MakeUnique hands back an unshared holder and swaps a shared one for a fresh holder from
 * CreateOnDevice.
 */
#include "graphics/mesh/skinned_vertex_buffer.h"

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"

SkinnedVertexBuffer* SkinnedVertexBuffer::Create(GraphicsBuffer* deviceBuffer)
{
    return CreateRefCounted<SkinnedVertexBuffer>(SkinnedVertexBufferLabel, deviceBuffer);
}

SkinnedVertexBuffer* SkinnedVertexBuffer::CreateOnDevice(GraphicsDevice& device)
{
    GraphicsBuffer* fresh = device.CreateVertexBuffer();
    SkinnedVertexBuffer* made = fresh != nullptr ? Create(fresh) : nullptr;
    // Without a holder no destructor will ever delete the buffer, so it is deleted here.
    if (made == nullptr && fresh != nullptr)
        device.DeleteBuffer(fresh);
    return made;
}

SkinnedVertexBuffer::~SkinnedVertexBuffer()
{
    if (buffer == nullptr)
        return;
    if (GraphicsDevice* device = GetThreadGraphicsDevice())
        device->DeleteBuffer(buffer);
}

SkinnedVertexBuffer* SkinnedVertexBuffer::MakeUnique(SkinnedVertexBuffer* holder, GraphicsDevice& device)
{
    if (holder->RefCount() == 1)
        return holder;
    SkinnedVertexBuffer* made = CreateOnDevice(device);
    ReleaseRefCounted(holder);
    return made;
}
