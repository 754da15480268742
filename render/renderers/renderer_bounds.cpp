#include "render/renderers/renderer_bounds.h"

#include "math/aabb_transform.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "render/renderers/renderer.h"

namespace {

Renderer* FindRenderer(const Entity& entity)
{
    return static_cast<Renderer*>(entity.QueryComponentByTypeRange(Renderer::typeRecord));
}

bool HasExtent(const AABB& box) { return box.extents.x != 0.0f || box.extents.y != 0.0f || box.extents.z != 0.0f; }

}  // namespace

bool GetRendererWorldAABB(const Entity& entity, AABB& out)
{
    out = AABB();
    Renderer* renderer = FindRenderer(entity);
    if (renderer == nullptr)
        return false;
    AABB box;
    renderer->GetNode().GetWorldAABB(box);
    if (!HasExtent(box))
        return false;
    out = box;
    return true;
}

bool GetRendererBoundsForObject(const Entity& entity, AABB& out)
{
    out = AABB();
    Renderer* renderer = FindRenderer(entity);
    if (renderer == nullptr)
        return false;
    RendererNode& node = renderer->GetNode();
    AABB refreshed;
    node.GetWorldAABB(refreshed);  // runs the bounds update when either dirty byte is set
    if (!HasExtent(node.localAABB))
        return false;
    // The bounds' own world matrix, then back into the render transform's frame.
    Matrix4x4f toFrame = node.worldMatrix;
    if (Transform* transform = renderer->GetRenderTransform())
        Matrix4x4f::Multiply(transform->GetWorldToLocalMatrix(), node.worldMatrix, toFrame);
    out = TransformAABB(node.localAABB, toFrame);
    return true;
}
