/*
 * Builds and edits the vertices and indices a sprite draws, and maps its vertices to texture
 * coordinates. The writers take a geometry of their own through UnshareGeometry, resize it, then
 * fill it, and return early when memory runs out. Positions are kept in local units and
 * uvTransform carries them back to texture pixels, so it must be in place before RefreshUVs hands
 * both to ComputeSpriteUVs. BuildQuad sets that transform itself, while SetVerticesFromPixels
 * relies on the one already stored.
 */
#include "render/renderers/sprite_geometry.h"

#include "graphics/texture/texture2d.h"

namespace {

template <class T>
void CopyElements(const DynamicArray<T>& source, DynamicArray<T>& target)
{
    if (!target.Resize(source.Size()))
        return;
    // An empty array may have no block behind Data(), so memcpy is not called for it.
    if (source.Size() != 0)
        std::memcpy(static_cast<void*>(target.Data()), source.Data(), size_t(source.Size()) * sizeof(T));
}

}  // namespace

SpriteGeometry::SpriteGeometry(const SpriteGeometry& other)
    : RefCountedObject(other), vertices(other.vertices.Label()), indices(other.indices.Label())
{
    CopyElements(other.vertices, vertices);
    CopyElements(other.indices, indices);
}

SpriteRenderData::SpriteRenderData() { geometry = CreateRefCounted<SpriteGeometry>(Label68); }

SpriteRenderData::~SpriteRenderData() { ReleaseRefCounted(geometry); }

Texture2D* SpriteRenderData::GetTexture() const
{
    // The reference can resolve to an object of another class, so the type is checked before the
    // cast.
    NativeObject* object = texture.Dereference();
    return object != nullptr && object->IsDerivedFrom(Texture2D::typeRecord) ? static_cast<Texture2D*>(object)
                                                                             : nullptr;
}

SpriteGeometry* SpriteRenderData::GetGeometry()
{
    if (geometry == nullptr)
        geometry = CreateRefCounted<SpriteGeometry>(Label68);
    return geometry;
}

SpriteGeometry* SpriteRenderData::RetainGeometry()
{
    SpriteGeometry* held = GetGeometry();
    if (held != nullptr)
        held->Retain();
    return held;
}

void SpriteRenderData::ShareGeometry(SpriteRenderData& other)
{
    // Retained before the release: when both sides already hold the same block, releasing first
    // could free the geometry about to be shared.
    SpriteGeometry* shared = other.RetainGeometry();
    ReleaseRefCounted(geometry);
    geometry = shared;
}

SpriteGeometry* SpriteRenderData::UnshareGeometry()
{
    geometry = UnshareRefCounted(GetGeometry());
    return geometry;
}

void SpriteRenderData::BuildQuad(const Rectf& rect, const Vector2f& offset, float pixelsPerUnit)
{
    const float hw = rect.width * SpriteConstants::Half;
    const float hh = rect.height * SpriteConstants::Half;
    // Set before the geometry is touched, so it is right even if the resize fails. With rect (10,
    // 20, 64, 32), no offset and 100 pixels per unit it is (100, 42, 100, 36): the left edge at
    // -0.32 maps to pixel -32 + 42 = 10, the rect's own x.
    uvTransform = Vector4f(pixelsPerUnit, rect.x + hw + offset.x, pixelsPerUnit, rect.y + hh + offset.y);
    SpriteGeometry* own = UnshareGeometry();
    if (own == nullptr || !own->vertices.Resize(4) || !own->indices.Resize(6))
        return;
    const float left = (-hw - offset.x) / pixelsPerUnit;
    const float right = (hw - offset.x) / pixelsPerUnit;
    const float top = (hh - offset.y) / pixelsPerUnit;
    const float bottom = (-hh - offset.y) / pixelsPerUnit;
    own->vertices[0] = SpriteVertex{Vector3f(left, top, 0.0f), Vector2f()};
    own->vertices[1] = SpriteVertex{Vector3f(right, top, 0.0f), Vector2f()};
    own->vertices[2] = SpriteVertex{Vector3f(left, bottom, 0.0f), Vector2f()};
    own->vertices[3] = SpriteVertex{Vector3f(right, bottom, 0.0f), Vector2f()};
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(own->indices.Data(), quad, sizeof(quad));
}

void SpriteRenderData::SetIndices(const uint16_t* values, uint32_t count)
{
    // Indices are not checked against the vertex count here; that is up to the caller.
    SpriteGeometry* own = UnshareGeometry();
    if (own == nullptr || !own->indices.Resize(count))
        return;
    if (count != 0)
        std::memcpy(own->indices.Data(), values, size_t(count) * sizeof(uint16_t));
}

void SpriteRenderData::SetVerticesFromPixels(const Vector2f* points, uint32_t count, const Vector2f& pivot,
                                             const Rectf& rect, float pixelsPerUnit)
{
    const float px = pivot.x * rect.width;
    const float py = pivot.y * rect.height;
    SpriteGeometry* own = UnshareGeometry();
    // Zero filling also clears the old texture coordinates, which stay cleared if the texture does
    // not resolve below.
    if (own == nullptr || !own->vertices.ResizeZeroFilled(count, own->vertices.Label()))
        return;
    for (uint32_t i = 0; i < count; ++i)
        own->vertices[i].position =
            Vector3f((points[i].x - px) / pixelsPerUnit, (points[i].y - py) / pixelsPerUnit, 0.0f);
    // The pivot goes in as a fraction, as every other refresh passes it.
    RefreshUVs(true, pivot, rect);
}

void SpriteRenderData::RefreshUVs(bool force, const Vector2f& pivot, const Rectf& rect)
{
    if (!force && uvDirty == 0)
        return;
    const Texture2D* source = GetTexture();
    // Leaves before the unshare, so no copy is made for nothing, and uvDirty stays as it was, so a
    // dirty sprite tries again on a later call.
    if (source == nullptr)
        return;
    SpriteGeometry* own = UnshareGeometry();
    if (own == nullptr)
        return;
    ComputeSpriteUVs(own->vertices.Data(), own->vertices.Size(), float(source->GetDataWidth()),
                     float(source->GetDataHeight()), pivot, rect, uvTransform, textureRect, textureRectOffset,
                     GetPackingRotation());
    uvDirty = 0;
}

void ComputeSpriteUVs(SpriteVertex* vertices, uint32_t count, float textureWidth, float textureHeight,
                      const Vector2f& pivotScale, const Rectf& rect, const Vector4f& transform,
                      const Rectf& textureRect, const Vector2f& textureRectOffset, SpritePackingRotation rotation)
{
    // The far edges of the texture rect, in texture pixels. With transform.y 42, both widths 64,
    // pivot 0.5 and no offset, l is 42 - 32 + 64 = 74.
    const float l = transform.y - rect.width * pivotScale.x + textureRect.width + textureRectOffset.x;
    const float m = transform.w - rect.height * pivotScale.y + textureRect.height + textureRectOffset.y;
    // Near edge plus far edge, so that uSum - u mirrors u inside the rect. In that example on a
    // 128 pixel wide texture uSum is 84 / 128, and u = 10 / 128 becomes 74 / 128.
    const float uSum = (l - textureRect.width) / textureWidth + l / textureWidth;
    const float vSum = (m - textureRect.height) / textureHeight + m / textureHeight;
    for (uint32_t i = 0; i < count; ++i) {
        const float x = vertices[i].position.x;
        const float y = vertices[i].position.y;
        const float u = (x * transform.x + transform.y) / textureWidth;
        const float v = (y * transform.z + transform.w) / textureHeight;
        Vector2f& uv = vertices[i].uv;
        // The settings field has four bits, so values above 4 can arrive; they match no case and
        // leave uv as it was.
        switch (rotation) {
        case SpritePackingRotation::None: uv = Vector2f(u, v); break;
        case SpritePackingRotation::FlipHorizontal: uv = Vector2f(uSum - u, v); break;
        case SpritePackingRotation::FlipVertical: uv = Vector2f(u, vSum - v); break;
        case SpritePackingRotation::Rotate180: uv = Vector2f(uSum - u, vSum - v); break;
        case SpritePackingRotation::Rotate90:
            uv = Vector2f((y * transform.x + transform.y) / textureWidth, (x * transform.z + transform.w) / textureHeight);
            break;
        }
    }
}
