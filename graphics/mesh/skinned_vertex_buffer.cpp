#include "graphics/mesh/skinned_vertex_buffer.h"

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"

SkinnedVertexBuffer* SkinnedVertexBuffer::Create(GraphicsBuffer* deviceBuffer)
{
    return CreateRefCounted<SkinnedVertexBuffer>(SkinnedVertexBufferLabel, deviceBuffer);
}

SkinnedVertexBuffer::~SkinnedVertexBuffer()
{
    if (buffer == nullptr)
        return;
    if (GraphicsDevice* device = GetThreadGraphicsDevice())
        device->DeleteBuffer(buffer);
}
