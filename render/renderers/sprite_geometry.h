#pragma once
// SpriteGeometry and SpriteRenderData: what a sprite draws. The geometry (vertices with
// texture coordinates, 16-bit triangle indices) is a reference-counted block that sprites may
// share; every writer unshares it first, so the other holders keep what they had. The render
// data holds the texture, the packing of the sprite in it and the transform from local units to
// texture pixels; texture coordinates are recomputed lazily (RefreshUVs) after the texture, the
// packing or the vertices change. Main thread.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/memory/ref_counted_object.h"
#include "math/rect.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "math/vector4.h"
#include "objects/object_ref.h"

class Texture2D;

struct SpriteVertex {
    Vector3f position;
    Vector2f uv;
};

class SpriteGeometry : public RefCountedObject {
public:
    explicit SpriteGeometry(MemoryLabel label) : RefCountedObject(label) {}
    // The copy of an unshare: the same elements under the arrays' labels.
    SpriteGeometry(const SpriteGeometry& other);

    DynamicArray<SpriteVertex> vertices{Label68};
    DynamicArray<uint16_t> indices{Label68};
};

// Packing rotations of the settings word (bits 2 to 5).
enum class SpritePackingRotation : uint32_t {
    None = 0,
    FlipHorizontal = 1,
    FlipVertical = 2,
    Rotate180 = 3,
    Rotate90 = 4,
};

namespace SpriteConstants {
// The share of a size on each side of a centre.
inline constexpr float Half = 0.5f;
// The unit of texture coordinates and of the coordinate transform's scales.
inline constexpr float Unit = 1.0f;
// Marks an atlas rect offset no packer has given.
inline constexpr float NotPacked = -1.0e6f;
inline constexpr uint32_t RotationShift = 2;
inline constexpr uint32_t RotationMask = 0xFu << RotationShift;
inline constexpr uint32_t TightMeshBit = 1u << 6;
}  // namespace SpriteConstants

struct SpriteRenderData {
    SpriteRenderData();
    ~SpriteRenderData();
    SpriteRenderData(const SpriteRenderData&) = delete;
    SpriteRenderData& operator=(const SpriteRenderData&) = delete;

    ObjectRef texture;
    ObjectRef alphaTexture;
    Rectf textureRect;
    Vector2f textureRectOffset;
    Vector2f atlasRectOffset{SpriteConstants::NotPacked, SpriteConstants::NotPacked};
    uint32_t settings = 0;
    // (x scale, x offset, y scale, y offset) from local units to texture pixels.
    Vector4f uvTransform{SpriteConstants::Unit, 0.0f, SpriteConstants::Unit, 0.0f};
    uint8_t uvDirty = 1;

    bool IsUVDirty() const { return uvDirty != 0; }
    SpritePackingRotation GetPackingRotation() const
    {
        return SpritePackingRotation((settings & SpriteConstants::RotationMask) >> SpriteConstants::RotationShift);
    }
    bool IsAtlasPacked() const
    {
        return atlasRectOffset.x != SpriteConstants::NotPacked || atlasRectOffset.y != SpriteConstants::NotPacked;
    }
    // The texture when it resolves to a 2D texture, else null.
    Texture2D* GetTexture() const;

    // The geometry, made empty when missing (null only when memory runs out).
    SpriteGeometry* GetGeometry();
    const SpriteGeometry* PeekGeometry() const { return geometry; }
    // Another holder's reference to the geometry (the caller releases it).
    SpriteGeometry* RetainGeometry();
    // Shares other's geometry (the sprite copies of an atlas).
    void ShareGeometry(SpriteRenderData& other);
    // A geometry held more than once is replaced by a copy of its own.
    SpriteGeometry* UnshareGeometry();

    // Four vertices (near x, far y), (far x, far y), (near x, near y), (far x, near y) around the
    // pivot, in local units, and indices 0, 1, 2, 2, 1, 3; the coordinate transform follows.
    void BuildQuad(const Rectf& rect, const Vector2f& offset, float pixelsPerUnit);
    void SetIndices(const uint16_t* values, uint32_t count);
    // Positions from pixels relative to the rect's corner: (p - pivot x rect size) / ppu; the
    // texture coordinates follow when the texture resolves.
    void SetVerticesFromPixels(const Vector2f* points, uint32_t count, const Vector2f& pivot, const Rectf& rect,
                               float pixelsPerUnit);
    // Recomputes the texture coordinates when dirty (or forced) and the texture resolves.
    void RefreshUVs(bool force, const Vector2f& pivot, const Rectf& rect);

private:
    SpriteGeometry* geometry = nullptr;
};

// Texture coordinates of vertices for a texture of width x height pixels: (x t0 + t1) / W,
// (y t2 + t3) / H, then mirrored inside the texture rect for rotations 1 to 3 or with x and y
// exchanged for rotation 4. pivotScale multiplies the rect's size in the mirrors.
void ComputeSpriteUVs(SpriteVertex* vertices, uint32_t count, float textureWidth, float textureHeight,
                      const Vector2f& pivotScale, const Rectf& rect, const Vector4f& transform,
                      const Rectf& textureRect, const Vector2f& textureRectOffset, SpritePackingRotation rotation);
