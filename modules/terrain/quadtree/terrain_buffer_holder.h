#pragma once
// TerrainBufferHolder: one device buffer shared by counted references. A quadtree's pool and
// index table hold one reference each; a patch being drawn takes one more for its draw, so
// that a buffer reused by the pool while a draw is in flight is left to that draw.

#include <atomic>
#include <cstdint>

struct GraphicsBuffer;

class TerrainBufferHolder {
public:
    // A holder of a new device vertex or index buffer, the count at 1; null without a device
    // or when the device makes no buffer.
    static TerrainBufferHolder* CreateVertex();
    static TerrainBufferHolder* CreateIndex();

    void AddReference() { references.fetch_add(1, std::memory_order_relaxed); }
    // The last release deletes the device buffer and frees the holder.
    void Release();
    int32_t References() const { return references.load(std::memory_order_acquire); }
    bool IsIndex() const { return index; }

    GraphicsBuffer* buffer = nullptr;

private:
    static TerrainBufferHolder* Create(bool indexBuffer);
    TerrainBufferHolder() = default;

    std::atomic<int32_t> references{1};
    bool index = false;
};
