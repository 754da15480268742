#pragma once
// BillboardData: the geometry of a billboard asset, a reference-counted block shared by the
// asset and by the render nodes that draw it. The asset writes it only after unsharing it
// (UnshareRefCounted), so a node being drawn keeps the block it referenced.
//
// The outline's 16-bit indices come from scripts and files: the block records whether every
// index lies below its vertex count (RecheckIndices, run by the asset after every change of
// either array and after every read). The drawing asks IsDrawable and writes nothing of a
// block that fails, so an index can never reach another instance's vertices or past a chunk.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/memory/ref_counted_object.h"
#include "math/vector2.h"
#include "math/vector4.h"

class BillboardData : public RefCountedObject {
public:
    explicit BillboardData(MemoryLabel label)
        : RefCountedObject(label), imageTexCoords(label), vertices(label), indices(label)
    {
    }
    // The copy of an unshare: exact copies of the three arrays under their labels.
    BillboardData(const BillboardData& other);

    // indicesValid := every index is below the vertex count.
    void RecheckIndices();
    // Something to draw: vertices, indices, and every index in range.
    bool IsDrawable() const { return indicesValid != 0 && vertices.Size() != 0 && indices.Size() != 0; }
    uint32_t ImageCount() const { return imageTexCoords.Size(); }

    float width = 0.0f;
    float height = 0.0f;
    float bottom = 0.0f;
    DynamicArray<Vector4f> imageTexCoords;
    DynamicArray<Vector2f> vertices;
    DynamicArray<uint16_t> indices;
    uint8_t indicesValid = 1;
};
