/*
 * Creates and destroys the counted holder around one device buffer. Creation obtains the device
 * buffer first and the holder's memory second, undoing the first step when the second fails.
 */
#include "modules/terrain/quadtree/terrain_buffer_holder.h"

#include <new>

#include "core/memory/memory_manager.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"

TerrainBufferHolder* TerrainBufferHolder::Create(bool indexBuffer)
{
    GraphicsDevice* device = GetThreadOrRealGraphicsDevice();
    if (device == nullptr)
        return nullptr;
    GraphicsBuffer* made = indexBuffer ? device->CreateIndexBuffer() : device->CreateVertexBuffer();
    if (made == nullptr)
        return nullptr;
    // Allowed to fail, so the caller gets null and must cope with having no buffer.
    void* memory = MemAlloc(sizeof(TerrainBufferHolder), alignof(TerrainBufferHolder), Label16, AllocOptionAllowFailure);
    if (memory == nullptr) {
        device->DeleteBuffer(made);
        return nullptr;
    }
    auto* holder = new (memory) TerrainBufferHolder();
    holder->buffer = made;
    holder->index = indexBuffer;
    return holder;
}

TerrainBufferHolder* TerrainBufferHolder::CreateVertex() { return Create(false); }
TerrainBufferHolder* TerrainBufferHolder::CreateIndex() { return Create(true); }

void TerrainBufferHolder::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    if (references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (buffer != nullptr)
        if (GraphicsDevice* device = GetThreadOrRealGraphicsDevice())
            device->DeleteBuffer(buffer);
    // Placement new built the holder, so the destructor is called by hand before the memory goes
    // back under the same label.
    this->~TerrainBufferHolder();
    MemFree(this, Label16);
}
