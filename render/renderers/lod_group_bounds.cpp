/*
 * Fits a LOD group's reference point and size to the boxes of the renderers in its levels. Both
 * bounds methods pass a callback to one shared walk, which resolves each slot and hands over the
 * renderer, the matrix from world to group space and the running union box. They differ in where a
 * renderer's box and matrix come from. The fitted result reaches the group only through its two
 * setters, and nothing here touches the manager's record directly.
 */
#include "render/renderers/lod_group.h"

#include <algorithm>

#include "graphics/mesh/mesh.h"
#include "math/aabb_transform.h"
#include "math/minmax_aabb.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "render/renderers/billboard_asset.h"
#include "render/renderers/billboard_renderer.h"
#include "render/renderers/mesh_holder.h"
#include "render/renderers/mesh_renderer.h"
#include "render/renderers/renderer.h"
#include "render/renderers/renderer_bounds.h"

namespace {

// Because an empty box has its corners inverted at infinity, the first low and high simply replace
// them and no first-time flag is needed.
void Grow(LodBoundsBox& box, const Vector3f& low, const Vector3f& high)
{
    box.min = Vector3f(std::min(box.min.x, low.x), std::min(box.min.y, low.y), std::min(box.min.z, low.z));
    box.max = Vector3f(std::max(box.max.x, high.x), std::max(box.max.y, high.y), std::max(box.max.z, high.z));
}

// The mesh's box of a mesh renderer whose entity holds a mesh, the asset's box of a billboard
// renderer whose asset resolves; false for other renderers.
bool PrototypeLocalBox(Renderer& renderer, AABB& out)
{
    // A billboard renderer is settled here and never falls through to the mesh test. Each cast
    // below follows a type check, since a reference may resolve to an object of another type.
    if (renderer.IsDerivedFrom(BillboardRenderer::typeRecord)) {
        NativeObject* asset = static_cast<BillboardRenderer&>(renderer).GetAsset().Dereference();
        if (asset == nullptr || !asset->IsDerivedFrom(BillboardAsset::typeRecord))
            return false;
        out = static_cast<BillboardAsset*>(asset)->GetBounds();
        return true;
    }
    if (!renderer.IsDerivedFrom(MeshRenderer::typeRecord))
        return false;
    auto* holder = static_cast<MeshHolder*>(renderer.GetEntity()->QueryComponentByTypeRange(MeshHolder::typeRecord));
    if (holder == nullptr)
        return false;
    NativeObject* object = holder->GetMesh().Dereference();
    if (object == nullptr || !object->IsDerivedFrom(Mesh::typeRecord))
        return false;
    out = static_cast<Mesh*>(object)->GetBounds();
    return true;
}

}  // namespace

// Walks the entries rather than the claimed list, so it does not depend on registration. A
// renderer listed in two levels is visited twice, which leaves a union unchanged.
template <class BoxOf>
LodBoundsBox LodGroup::WalkRenderers(BoxOf boxOf) const
{
    LodBoundsBox box;
    Entity* entity = GetEntity();
    Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr;
    Matrix4x4f worldToLocal;
    worldToLocal.SetIdentity();
    if (transform != nullptr)
        worldToLocal = transform->GetWorldToLocalMatrix();
    for (const LodEntry& entry : lods) {
        for (const LodRendererRef& slot : entry.renderers) {
            Renderer* renderer = ResolveRenderer(slot.renderer);
            // The callbacks dereference the renderer's entity without a check of their own, so
            // this test must stay.
            if (renderer == nullptr || renderer->GetEntity() == nullptr)
                continue;
            boxOf(*renderer, worldToLocal, box);
        }
    }
    return box;
}

LodBoundsBox LodGroup::ComputeRendererBounds() const
{
    return WalkRenderers([](Renderer& renderer, const Matrix4x4f& worldToLocal, LodBoundsBox& box) {
        AABB local;
        if (!GetRendererBoundsForObject(*renderer.GetEntity(), local))
            return;
        Transform* renderTransform = renderer.GetRenderTransform();
        // Without a render transform the box is taken as being in world space already; otherwise
        // the product maps renderer space to world and then to the group.
        Matrix4x4f toGroup = worldToLocal;
        if (renderTransform != nullptr)
            Matrix4x4f::Multiply(worldToLocal, renderTransform->GetLocalToWorldMatrix(), toGroup);
        const AABB mapped = TransformAABBByCorners(local, toGroup);
        Grow(box, mapped.center - mapped.extents, mapped.center + mapped.extents);
    });
}

void LodGroup::ComputeReferencePointAndSize(Vector3f& center, float& outSize) const
{
    const LodBoundsBox box = ComputeRendererBounds();
    const bool noMin = box.min.x == Maths::InfinityVector.x && box.min.y == Maths::InfinityVector.y &&
                       box.min.z == Maths::InfinityVector.z;
    const bool noMax = box.max.x == -Maths::InfinityVector.x && box.max.y == -Maths::InfinityVector.y &&
                       box.max.z == -Maths::InfinityVector.z;
    // Untouched infinite corners mean no renderer gave a box. The origin and size 1 then stand in,
    // as infinity minus infinity would give no usable center.
    if (noMin || noMax) {
        center = Vector3f();
        outSize = 1.0f;
        return;
    }
    center = (box.min + box.max) * 0.5f;
    // The size is the longest edge: corners (-1, 0, -2) and (1, 4, 2) give center (0, 2, 0) and
    // size 4.
    outSize = std::max(box.max.x - box.min.x, std::max(box.max.y - box.min.y, box.max.z - box.min.z));
}

void LodGroup::RecalculateBounds()
{
    Vector3f center;
    float fitted = 1.0f;
    ComputeReferencePointAndSize(center, fitted);
    SetLocalReferencePoint(center);
    SetSize(fitted);
}

LodBoundsBox LodGroup::ComputePrototypeBounds() const
{
    return WalkRenderers([](Renderer& renderer, const Matrix4x4f& worldToLocal, LodBoundsBox& box) {
        RendererNode& node = renderer.GetNode();
        // Clearing both flags after the update spares a renderer listed in several levels a second
        // update in this walk.
        if (node.transformDirty != 0 || node.boundsDirty != 0) {
            renderer.UpdateBounds();
            node.transformDirty = 0;
            node.boundsDirty = 0;
        }
        AABB local;
        // One box that is not finite would spoil the union for the whole group, so it is left out.
        if (!PrototypeLocalBox(renderer, local) || !local.IsFinite())
            return;
        const MinMaxAABB corners(local.center - local.extents, local.center + local.extents);
        Matrix4x4f toGroup;
        Matrix4x4f::Multiply(worldToLocal, node.worldMatrix, toGroup);
        const MinMaxAABB mapped = TransformMinMaxAABB(corners, toGroup);
        Grow(box, mapped.min, mapped.max);
    });
}
