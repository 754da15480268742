/*
 * Turns a set of closed paths into the collider's engine parts and keeps those paths usable.
 * Edits, primitives and outline fitting change the paths first; OnPathsChanged then sanitises them
 * and asks the base class to recreate the shapes, which leads to CreateShapes. There the paths,
 * the collider's offset and the body-relative matrix go through ConvexPieces2D, and the resulting
 * pieces are attached to the body.
 */
#include "modules/physics2d/polygon_collider2d.h"

#include <cmath>

#include "modules/physics2d/engine/attached_shape2d.h"
#include "modules/physics2d/physics2d_settings.h"
#include "modules/physics2d/polygon_decomposition2d.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"
#include "objects/sprite_query_slots.h"
#include "serialize/transfer_rename.h"

namespace {

float SkinRadius()
{
    const Physics2DSettings* settings = Physics2DSettings::Get();
    return settings != nullptr ? settings->GetPolygonSkinRadius() : DefaultSkinRadius;
}

Component* SpriteRendererOf(Entity* entity)
{
    return entity != nullptr ? entity->GetComponentByClassId(SpriteRendererClassId, nullptr) : nullptr;
}

}  // namespace

void PolygonCollider2D::RegisterClass()
{
    RegisterNativeClass<PolygonCollider2D, Collider2D>(
        "PolygonCollider2D", {.flags = ClassFlagFlag2, .initialise = &PolygonCollider2D::InitialiseClass});
}

void PolygonCollider2D::InitialiseClass()
{
    TransferRename::RegisterRenamedField(typeRecord.name, FormerPointsFieldName, PointsFieldName);
}

void PolygonCollider2D::Reset()
{
    Collider2D::Reset();
    paths.Clear();
}

void PolygonCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    paths.Sanitize();
}

void PolygonCollider2D::OnPathsChanged()
{
    paths.Sanitize();
    RecreateShapes(true, nullptr);
}

// The offset parameter hides the collider's own offset: it moves the points of the path, and
// CreateShapes still adds the collider's offset on top. Without rebuild, existing parts keep their
// old shape until OnPathsChanged runs.
void PolygonCollider2D::CreatePrimitive(int32_t sides, const Vector2f& scale, const Vector2f& offset, bool rebuild)
{
    paths.CreatePrimitive(sides, scale, offset);
    if (rebuild)
        OnPathsChanged();
}

void PolygonCollider2D::FitToOutline(const DynamicArray<Vector2f>* outline, uint32_t pathCount)
{
    if (outline == nullptr || pathCount == 0)
        return;
    paths.SetPath(0, outline[0].Data(), outline[0].Size());
    OnPathsChanged();
}

void PolygonCollider2D::FitToRenderer()
{
    Entity* entity = GetEntity();
    SpriteQuerySlots& slots = GetSpriteQuerySlots();
    Component* renderer = SpriteRendererOf(entity);
    if (renderer != nullptr && slots.GetPhysicsOutline != nullptr) {
        Polygon2D outline;
        if (slots.GetPhysicsOutline(renderer, OutlineDetail, OutlineAlphaTolerance, true, outline) &&
            outline.GetPathCount() > 0) {
            paths = outline;
            return;
        }
    }
    // The fallback uses the larger half-extent for both axes, so the pentagon stays regular:
    // extents (0.5, 2) give a scale of (2, 2) around the bounds' centre.
    float size = 1.0f;
    Vector2f centre;
    SpriteMetrics sprite;
    if (renderer != nullptr && slots.GetRendererSprite != nullptr && slots.GetRendererSprite(renderer, sprite) &&
        (sprite.boundsExtents.x > 0.0f || sprite.boundsExtents.y > 0.0f)) {
        const float largest = std::fmax(sprite.boundsExtents.x, sprite.boundsExtents.y);
        size = largest > 0.0f ? largest : 1.0f;
        centre = Vector2f(sprite.boundsCentre.x, sprite.boundsCentre.y);
    }
    paths.CreatePrimitive(5, Vector2f(size, size), centre);
}

void PolygonCollider2D::CreateShapes(const RigidBody2D* excluded)
{
    Entity* entity = GetEntity();
    if (entity == nullptr || !entity->IsActive())
        return;
    // Path 0 decides whether anything is built: with fewer than 3 points there the collider gets
    // no shape, whatever the other paths hold.
    if (paths.GetPathCount() == 0 || paths.GetPath(0).Size() < 3) {
        SetShapeStatus(ShapeStatus2D::NoShape);
        return;
    }
    Matrix4x4f relative;
    Body2D* body = FindBodyAndRelativeMatrix(excluded, relative);
    // The pieces own the shapes handed to the attach call and free them on return, so no pointer
    // from Shapes() may be kept beyond this scope.
    ConvexPieces2D pieces;
    if (!pieces.Decompose(paths, offset, relative, SkinRadius())) {
        SetShapeStatus(ShapeStatus2D::NoShape);
        return;
    }
    PartDefinition2D definition;
    AttachShapesToBody(relative, definition, body, pieces.Shapes(), pieces.Count());
    if (pieces.DroppedAny())
        SetShapeStatus(ShapeStatus2D::PiecesDropped);
}
