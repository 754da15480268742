#pragma once
// RendererNode: the render-node part of every renderer: its kind, the bounds it keeps (the
// world matrix and world scale flags of its render transform, its local and world boxes)
// and two dirty bytes, and the queries the render code makes on it. The part's operations
// reach their renderer through `owner`; the bounds update is the renderer class's own
// (Renderer::UpdateBounds).

#include <cstdint>

#include "math/aabb.h"
#include "math/matrix4x4.h"

class Renderer;

class RendererNode {
public:
    RendererNode(Renderer& renderer, int32_t kind) : owner(&renderer), rendererKind(kind) {}
    RendererNode(const RendererNode&) = delete;
    RendererNode& operator=(const RendererNode&) = delete;

    Renderer& GetRenderer() const { return *owner; }

    // The world box; when either dirty byte is set the renderer's bounds update runs first
    // and both bytes are cleared.
    void GetWorldAABB(AABB& out);
    // The number of entries of the renderer's material array, and the entry at an index
    // below that number (not checked).
    uint32_t GetMaterialCount() const;
    int32_t GetMaterialRefAt(uint32_t index) const;
    // The submesh a material slot draws: first + slot, except that in a static batch
    // (count non-zero) slots from count on draw the batch's last submesh.
    uint32_t GetSubmeshIndex(uint32_t slot) const;

    // The previous world matrix becomes the current one (the end-of-frame update).
    void StorePreviousMatrix() { previousWorldMatrix = worldMatrix; }
    // The lightmap index (0 or 1) or -1 for none.
    int32_t GetLightmapIndex(int32_t which) const
    {
        const uint16_t value = lightmapIndices[which & 1];
        return value == 0xFFFF ? -1 : value;
    }

    Renderer* owner;
    int32_t rendererKind;
    uint8_t transformDirty = 1;  // the render transform changed since the last bounds update
    uint8_t boundsDirty = 1;     // the renderer's geometry changed since then
    uint32_t worldScaleFlags = 0;
    Matrix4x4f worldMatrix;
    Matrix4x4f previousWorldMatrix;
    AABB localAABB;
    AABB worldAABB;
    // ((sorting layer value + 0x8000) << 16) | (sorting order + 0x8000).
    uint32_t sortKey = 0x80008000u;
    uint16_t lightmapIndices[2] = {0xFFFF, 0xFFFF};
};
