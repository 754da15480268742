/*
 * Builds a sprite's geometry from a rect of a texture and answers queries about its margins, UVs
 * and bounds. Initialize stores the rect, pivot offset and scale, then traces an outline or falls
 * back to a quad; OverrideGeometry can replace the result later. The queries work from those
 * stored values, so the sprite must be initialized or read from storage first. UVs are not
 * recomputed here, only marked through uvDirty. Renderers using the sprite hang in its users list,
 * which is emptied before the sprite goes away.
 */
#include "render/renderers/sprite.h"

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "graphics/texture/texture2d.h"
#include "objects/native_class_registration.h"
#include "objects/object_queries.h"
#include "render/renderers/sprite_outline_mesh.h"
#include "render/renderers/sprite_renderer.h"

namespace {

// The mirror of ComputeBounds' flips.
constexpr float MirrorFactor = -1.0f;

}  // namespace

void Sprite::RegisterClass() { RegisterNativeClass<Sprite, NamedObject>("Sprite"); }

Sprite::~Sprite() { DropUsers(); }

void Sprite::WillDestroy()
{
    DropUsers();
    NamedObject::WillDestroy();
}

// Runs from both WillDestroy and the destructor; the second run finds the list empty. Each node is
// unlinked before its owner is told, so the loop always moves on to a new first node.
void Sprite::DropUsers()
{
    while (!users.IsEmptyHead()) {
        auto& node = static_cast<SpriteUserNode&>(*users.Next());
        ListNode::Unlink(node);
        node.owner->ForgetSprite();
    }
}

void Sprite::MarkAllUVsDirty()
{
    // Collects ids rather than pointers, and each is looked up again, so one that no longer
    // resolves is skipped.
    DynamicArray<int32_t> ids(LabelTempThread);
    FindObjectIdsOfType(typeRecord, ids, false);
    for (const int32_t id : ids) {
        NativeObject* object = ObjectRef::Dereference(id);
        if (object != nullptr && object->IsDerivedFrom(typeRecord))
            static_cast<Sprite*>(object)->renderData.uvDirty = 1;
    }
}

void Sprite::Initialize(Texture2D* texture, const Rectf& rectValue, const Vector2f& pivotValue, float ppu,
                        uint32_t extrudeValue, MeshType meshType, const Vector4f& borderValue, float detail,
                        bool useGivenOutline, const DynamicArray<DynamicArray<Vector2f>*>* paths)
{
    rect = rectValue;
    pivot = pivotValue;
    // The rect's position cancels out, leaving the distance from its centre to the pivot in
    // pixels. With x 10, width 100 and pivot 0.25 this is 35 - 60 = -25.
    offset = Vector2f((rect.x + rect.width * pivot.x) - (rect.width * SpriteConstants::Half + rect.x),
                      (rect.y + rect.height * pivot.y) - (rect.height * SpriteConstants::Half + rect.y));
    // Zero or a negative value keeps the former scale, which ComputeBounds divides by.
    if (ppu > 0.0f)
        pixelsPerUnit = ppu;
    extrude = extrudeValue;
    border = borderValue;
    polygonMesh = useGivenOutline ? 1 : 0;
    renderData.texture.instanceId = NativeObject::InstanceIdOrZero(texture);

    // A given outline skips the size and pixel tests; a traced one needs a large enough rect and
    // readable pixels.
    const bool tight = useGivenOutline ||
                       (meshType == MeshType::Tight && rect.width >= MinimumTightMeshSize &&
                        rect.height >= MinimumTightMeshSize && texture != nullptr && texture->GetPixelData() != nullptr);
    bool built = false;
    if (tight) {
        // Unshared before writing, so that other holders of the same geometry keep theirs.
        SpriteGeometry* geometry = renderData.UnshareGeometry();
        SpritePixelRect used;
        SpriteOutlineRequest request;
        request.texture = texture;
        request.pixelsPerUnit = pixelsPerUnit;
        request.rect = rect;
        request.offset = offset;
        request.detail = detail;
        request.alphaTolerance = 0;
        request.simplifyMode = 1;
        request.extrude = extrude;
        request.detectHoles = true;
        request.useGivenOutline = useGivenOutline;
        request.paths = const_cast<SpriteOutlinePaths*>(paths);
        request.vertices = &geometry->vertices;
        request.indices = &geometry->indices;
        request.usedRect = &used;
        request.uvTransform = &renderData.uvTransform;
        if (GenerateSpriteOutline(request)) {
            // The used rect is relative to the sprite's rect: with rect.x 10 and used x from 4 to
            // 20, the texture rect starts at 14 and is 16 wide.
            renderData.textureRect = Rectf(float(used.x0) + rect.x, float(used.y0) + rect.y, float(used.x1 - used.x0),
                                           float(used.y1 - used.y0));
            renderData.settings |= SpriteConstants::TightMeshBit;
            built = true;
        }
    }
    // Also reached when tracing fails. The tight bit then records the requested mesh type, so a
    // sprite can carry it and still be a quad.
    if (!built) {
        renderData.BuildQuad(rect, offset, pixelsPerUnit);
        renderData.textureRect = rect;
        renderData.settings = (renderData.settings & ~SpriteConstants::TightMeshBit) |
                              (meshType == MeshType::Tight ? SpriteConstants::TightMeshBit : 0u);
    }
    renderData.textureRectOffset =
        Vector2f(renderData.textureRect.x - rect.x, renderData.textureRect.y - rect.y);
    renderData.uvDirty = 1;
}

// Takes vertices in pixels from the rect's corner. All checks come before the first write, so a
// refused call leaves the old geometry intact.
bool Sprite::OverrideGeometry(const Vector2f* vertices, uint32_t vertexCount, const uint16_t* indices,
                              uint32_t indexCount)
{
    if (vertexCount > MaxVertexCount) {
        ReportAt(FormatString("Sprite.OverrideGeometry: %u vertices are more than the most a sprite can hold, %u",
                              vertexCount, MaxVertexCount)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return false;
    }
    if (indexCount % 3 != 0) {
        ReportAt(FormatString("Sprite.OverrideGeometry: %u indices do not make whole triangles", indexCount).c_str(),
                 ReportMode::Error, GetInstanceId());
        return false;
    }
    for (uint32_t i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount) {
            ReportAt(FormatString("Sprite.OverrideGeometry: of the %u indices, one is not below the vertex count %u",
                                  indexCount, vertexCount)
                         .c_str(),
                     ReportMode::Error, GetInstanceId());
            return false;
        }
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const Vector2f& v = vertices[i];
        // Written as a negated test so that NaN is refused as well, since each comparison with it
        // is false.
        if (!(v.x >= 0.0f && v.y >= 0.0f && v.x <= rect.width && v.y <= rect.height)) {
            ReportAt(FormatString("Sprite.OverrideGeometry: a vertex lies outside the sprite's rect of %g x %g",
                                  double(rect.width), double(rect.height))
                         .c_str(),
                     ReportMode::Error, GetInstanceId());
            return false;
        }
    }
    const Vector2f base = renderData.IsAtlasPacked() ? renderData.atlasRectOffset : offset;
    // A scale and a bias for x, then the same for y. The bias is the pivot in texture pixels:
    // rect.x 10, width 100 and offset -25 give 10 + 50 - 25 = 35. A packed sprite uses its atlas
    // offset instead.
    renderData.uvTransform =
        Vector4f(pixelsPerUnit, rect.x + rect.width * SpriteConstants::Half + base.x, pixelsPerUnit,
                 rect.y + rect.height * SpriteConstants::Half + base.y);
    renderData.SetVerticesFromPixels(vertices, vertexCount, pivot, rect, pixelsPerUnit);
    renderData.SetIndices(indices, indexCount);
    return true;
}

// The order is left, bottom, right, top. A rect 100 wide whose texture rect is 80 wide at offset 5
// has 15 left on the right.
Vector4f Sprite::GetMargins() const
{
    const Vector2f& o = renderData.textureRectOffset;
    const Rectf& tr = renderData.textureRect;
    return Vector4f(o.x, o.y, rect.width - (tr.width + o.x), rect.height - (tr.height + o.y));
}

Vector4f Sprite::GetOuterUV() const
{
    const Texture2D* texture = renderData.GetTexture();
    if (texture == nullptr)
        return Vector4f(0.0f, 0.0f, SpriteConstants::Unit, SpriteConstants::Unit);
    const Rectf& tr = renderData.textureRect;
    const float tw = texture->GetTexelWidth();
    const float th = texture->GetTexelHeight();
    return Vector4f(tr.x * tw, tr.y * th, (tr.x + tr.width) * tw, (tr.y + tr.height) * th);
}

Vector4f Sprite::GetInnerUV() const
{
    const Texture2D* texture = renderData.GetTexture();
    if (texture == nullptr)
        return Vector4f(0.0f, 0.0f, SpriteConstants::Unit, SpriteConstants::Unit);
    const Vector4f margins = GetMargins();
    const Rectf& tr = renderData.textureRect;
    const float tw = texture->GetTexelWidth();
    const float th = texture->GetTexelHeight();
    // Borders are measured from the full rect, but the texture rect is already inset by the
    // margins, so these are taken off again. A border of 8 with a margin of 5 lies 3 pixels inside
    // the texture rect.
    return Vector4f((tr.x + border.x - margins.x) * tw, (tr.y + border.y - margins.y) * th,
                    (tr.x + tr.width - border.z + margins.z) * tw, (tr.y + tr.height - border.w + margins.w) * th);
}

AABB Sprite::ComputeBounds(float pivotX, float pivotY, bool flipX, bool flipY) const
{
    const float halfW = rect.width / pixelsPerUnit * SpriteConstants::Half;
    const float halfH = rect.height / pixelsPerUnit * SpriteConstants::Half;
    const float ox = offset.x / pixelsPerUnit;
    const float oy = offset.y / pixelsPerUnit;
    // With width 100, 100 pixels per unit, offset -25 and pivotX 0, x runs from -0.25 to 0.75.
    float minX = pivotX - (ox + halfW);
    float maxX = pivotX + halfW - ox;
    float minY = pivotY - (oy + halfH);
    float maxY = pivotY + halfH - oy;
    if (flipX) {
        minX *= MirrorFactor;
        maxX *= MirrorFactor;
    }
    if (flipY) {
        minY *= MirrorFactor;
        maxY *= MirrorFactor;
    }
    const Vector3f a(minX, maxY, BoundsFarDepth);
    const Vector3f b(maxX, minY, BoundsNearDepth);
    // A flip negates both ends and so swaps their order, -0.25 and 0.75 becoming 0.25 and -0.75.
    // Sorting them again keeps the extents positive.
    const Vector3f low(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
    const Vector3f high(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
    const float h = SpriteConstants::Half;
    return AABB(Vector3f(h * (high.x + low.x), h * (high.y + low.y), h * (high.z + low.z)),
                Vector3f(h * (high.x - low.x), h * (high.y - low.y), h * (high.z - low.z)));
}

void Sprite::AfterFieldsRead()
{
    NamedObject::AfterFieldsRead();
    SpriteGeometry* geometry = renderData.GetGeometry();
    const uint32_t vertexCount = geometry->vertices.Size();
    // Indices read from storage are checked here because drawing would use them to reach into the
    // vertices. One bad index empties both arrays, and the loop must stop there, as it walks the
    // array just emptied.
    for (const uint16_t index : geometry->indices)
        if (index >= vertexCount) {
            ReportAt(FormatString("The sprite %s names vertex %u of %u: its geometry is dropped", GetName(),
                                  uint32_t(index), vertexCount)
                         .c_str(),
                     ReportMode::Error, GetInstanceId());
            geometry->vertices.Resize(0);
            geometry->indices.Resize(0);
            break;
        }
    renderData.uvDirty = 1;
}
