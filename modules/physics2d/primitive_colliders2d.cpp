/*
 * Builds the engine shape for each of the four primitive colliders and guards the numbers it is
 * built from. Setters filter and clamp their input, then ask the base class to recreate the
 * shapes; CheckConsistency applies similar limits to values that were read from data. CreateShapes
 * does nothing for a missing or inactive entity; otherwise it finds the body and the relative
 * matrix, maps the local points with ToBody, and attaches the shape. Sizes and radii are stored
 * unscaled, so scale enters only during a build.
 */
#include "modules/physics2d/primitive_colliders2d.h"

#include <algorithm>
#include <cmath>

#include "modules/physics2d/convex_polygon2d.h"
#include "modules/physics2d/engine/attached_shape2d.h"
#include "modules/physics2d/engine/body2d.h"
#include "modules/physics2d/engine/capsule_shape2d.h"
#include "modules/physics2d/engine/chain_shape2d.h"
#include "modules/physics2d/engine/circle_shape2d.h"
#include "modules/physics2d/engine/polygon_shape2d.h"
#include "modules/physics2d/physics2d_settings.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"

namespace {

bool IsFinite(const Vector2f& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// A NaN fails the comparison and so becomes the minimum as well.
float AtLeastMinimum(float value) { return value > MinimumSize2D ? value : MinimumSize2D; }
Vector2f AtLeastMinimum(const Vector2f& value) { return Vector2f(AtLeastMinimum(value.x), AtLeastMinimum(value.y)); }

// The upper bound is tested first, so positive infinity becomes MaximumValue2D, while NaN falls
// through to the minimum.
float ClampRadius(float value) { return value > MaximumValue2D ? MaximumValue2D : AtLeastMinimum(value); }

float SkinRadius()
{
    const Physics2DSettings* settings = Physics2DSettings::Get();
    return settings != nullptr ? settings->GetPolygonSkinRadius() : DefaultSkinRadius;
}

float Length(const Vector2f& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// The size rule of the box and capsule: a non-finite size resets, each side at least the
// minimum.
Vector2f ConsistentSize(const Vector2f& size) { return IsFinite(size) ? AtLeastMinimum(size) : Vector2f(1.0f, 1.0f); }

}  // namespace

// ---- Box ---------------------------------------------------------------------------------------

void BoxCollider2D::RegisterClass() { RegisterNativeClass<BoxCollider2D, Collider2D>("BoxCollider2D", {.flags = ClassFlagFlag2}); }

void BoxCollider2D::Reset()
{
    Collider2D::Reset();
    size = Vector2f(1.0f, 1.0f);
}

void BoxCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    size = ConsistentSize(size);
}

void BoxCollider2D::SetSize(const Vector2f& value)
{
    // Squared lengths are compared to avoid a root. A change within the tolerance is dropped
    // entirely: neither the stored size nor the parts change.
    const Vector2f delta = value - size;
    if (!IsFinite(value) || delta.x * delta.x + delta.y * delta.y <= OffsetTolerance2D * OffsetTolerance2D)
        return;
    size = AtLeastMinimum(value);
    RecreateShapes(true, nullptr);
}

void BoxCollider2D::CreateShapes(const RigidBody2D* excluded)
{
    Entity* entity = GetEntity();
    if (entity == nullptr || !entity->IsActive())
        return;
    Matrix4x4f relative;
    Body2D* body = FindBodyAndRelativeMatrix(excluded, relative);
    const Vector2f h = size * 0.5f;
    // Every corner is mapped on its own, so the matrix may turn or skew the box. In local space
    // they run counter-clockwise: size (2, 1) without an offset gives (-1, -0.5), (1, -0.5), (1,
    // 0.5), (-1, 0.5).
    const Vector2f corners[4] = {
        ToBody(relative, offset + Vector2f(-h.x, -h.y)),
        ToBody(relative, offset + Vector2f(h.x, -h.y)),
        ToBody(relative, offset + Vector2f(h.x, h.y)),
        ToBody(relative, offset + Vector2f(-h.x, h.y)),
    };
    // Validation follows the mapping because a box that is sound in local space can still be
    // flattened by the matrix.
    if (!ValidateConvexPolygon2D(corners, 4)) {
        SetShapeStatus(ShapeStatus2D::NoShape);
        return;
    }
    PolygonShape2D polygon;
    polygon.SetFromPoints(corners, 4);
    polygon.radius = SkinRadius();
    PartDefinition2D definition;
    // A single shape travels in the definition, with a null array and a count of 0. It is a local
    // object, so it has to outlive the attach call but nothing more.
    definition.shape = &polygon;
    AttachShapesToBody(relative, definition, body, nullptr, 0);
}

void BoxCollider2D::FitToOutline(const DynamicArray<Vector2f>* paths, uint32_t pathCount)
{
    // Takes the bounding box over the points of all paths. Points spanning x 1 to 5 and y 2 to 4
    // give offset (3, 3) and size (4, 2). Without a single point, offset and size stay as they
    // were.
    bool any = false;
    Vector2f low;
    Vector2f high;
    for (uint32_t path = 0; path < pathCount; ++path) {
        for (const Vector2f& point : paths[path]) {
            low = any ? Vector2f(std::min(low.x, point.x), std::min(low.y, point.y)) : point;
            high = any ? Vector2f(std::max(high.x, point.x), std::max(high.y, point.y)) : point;
            any = true;
        }
    }
    if (!any)
        return;
    SetOffset((low + high) * 0.5f);
    SetSize(high - low);
}

// ---- Circle ------------------------------------------------------------------------------------

void CircleCollider2D::RegisterClass()
{
    RegisterNativeClass<CircleCollider2D, Collider2D>("CircleCollider2D", {.flags = ClassFlagFlag2});
}

void CircleCollider2D::Reset()
{
    Collider2D::Reset();
    radius = DefaultCircleRadius2D;
}

void CircleCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    radius = std::isfinite(radius) ? ClampRadius(radius) : DefaultCircleRadius2D;
}

void CircleCollider2D::SetRadius(float value)
{
    if (!std::isfinite(value) || std::fabs(value - radius) <= RadiusTolerance2D)
        return;
    radius = ClampRadius(value);
    // Without parts there is nothing to replace; the new radius is picked up by the next build.
    if (!GetParts().Empty())
        RecreateShapes(true, nullptr);
}

void CircleCollider2D::CreateShapes(const RigidBody2D* excluded)
{
    Entity* entity = GetEntity();
    if (entity == nullptr || !entity->IsActive())
        return;
    Matrix4x4f relative;
    Body2D* body = FindBodyAndRelativeMatrix(excluded, relative);
    const Vector3f scale = entity->GetTransform()->GetWorldScaleDiagonal();
    // A circle cannot become an ellipse, so the larger absolute axis scale is used for both:
    // radius 0.5 under scale (-3, 2) becomes 1.5.
    const float largest = std::max(std::fabs(scale.x), std::fabs(scale.y));
    CircleShape2D circle;
    circle.position = ToBody(relative, offset);
    // Clamped again because the scale can push a valid radius out of range; a scale of 0 therefore
    // yields the minimum radius, not an empty shape.
    circle.radius = ClampRadius(radius * largest);
    PartDefinition2D definition;
    definition.shape = &circle;
    AttachShapesToBody(relative, definition, body, nullptr, 0);
}

// ---- Edge --------------------------------------------------------------------------------------

EdgeCollider2D::EdgeCollider2D(MemoryLabel label, CreateMode mode) : Collider2D(label, mode), points(Label68) {}

void EdgeCollider2D::RegisterClass()
{
    RegisterNativeClass<EdgeCollider2D, Collider2D>("EdgeCollider2D", {.flags = ClassFlagFlag2});
}

void EdgeCollider2D::Reset()
{
    Collider2D::Reset();
    points.Resize(2);
    points[0] = Vector2f(DefaultEdgeStartX2D, 0.0f);
    // DefaultCircleRadius2D also serves as the end of the default edge and as the default capsule
    // width, so changing it affects three collider kinds.
    points[1] = Vector2f(DefaultCircleRadius2D, 0.0f);
}

void EdgeCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    for (Vector2f& point : points) {
        // A bad point moves to the origin instead of being removed, which keeps the number of
        // points and the order of the segments.
        if (!IsFinite(point))
            point = Vector2f();
    }
}

bool EdgeCollider2D::SetPoints(const Vector2f* values, uint32_t count)
{
    // Resize comes last in the condition, so rejected input never touches the stored points.
    if (values == nullptr || count < 2 || !points.Resize(count))
        return false;
    for (uint32_t index = 0; index < count; ++index)
        points[index] = IsFinite(values[index]) ? values[index] : Vector2f();
    RecreateShapes(true, nullptr);
    return true;
}

void EdgeCollider2D::FitToOutline(const DynamicArray<Vector2f>* paths, uint32_t pathCount)
{
    // Only the first path is used. With no paths the call is made with arguments that SetPoints
    // refuses, which leaves the edge unchanged.
    if (pathCount == 0)
        SetPoints(nullptr, 0);
    else
        SetPoints(paths[0].Data(), paths[0].Size());
}

void EdgeCollider2D::CreateShapes(const RigidBody2D* excluded)
{
    Entity* entity = GetEntity();
    if (entity == nullptr || !entity->IsActive())
        return;
    if (points.Size() < 2) {
        SetShapeStatus(ShapeStatus2D::NoShape);
        return;
    }
    Matrix4x4f relative;
    Body2D* body = FindBodyAndRelativeMatrix(excluded, relative);
    DynamicArray<Vector2f> kept(LabelTempThread);
    if (!kept.Reserve(points.Size() + 1))
        return;
    constexpr float weldSquared = EdgeWeldDistance2D * EdgeWeldDistance2D;
    for (const Vector2f& point : points) {
        // Welding happens after the mapping, so the weld distance is measured in body space:
        // points well apart locally may merge on a strongly shrunk collider.
        const Vector2f mapped = ToBody(relative, point + offset);
        if (!kept.Empty()) {
            const Vector2f delta = mapped - kept[kept.Size() - 1];
            if (delta.x * delta.x + delta.y * delta.y <= weldSquared)
                continue;
        }
        kept.PushBack(mapped);
    }
    // Welding can reduce even a long list to one point, and a chain needs at least one segment.
    if (kept.Size() < 2) {
        SetShapeStatus(ShapeStatus2D::NoShape);
        return;
    }
    ChainShape2D chain;
    chain.radius = SkinRadius();
    chain.SetPoints(kept.Data(), static_cast<int32_t>(kept.Size()));
    // The chain's own count shows whether it took all the points; a chain holding a different
    // number is not attached.
    if (chain.count != static_cast<int32_t>(kept.Size())) {
        SetShapeStatus(ShapeStatus2D::NoShape);
        return;
    }
    const Shape2D* shapes[1] = {&chain};
    PartDefinition2D definition;
    AttachShapesToBody(relative, definition, body, shapes, 1);
}

// ---- Capsule -----------------------------------------------------------------------------------

void CapsuleCollider2D::RegisterClass()
{
    RegisterNativeClass<CapsuleCollider2D, Collider2D>("CapsuleCollider2D", {.flags = ClassFlagFlag2});
}

void CapsuleCollider2D::Reset()
{
    Collider2D::Reset();
    size = Vector2f(DefaultCircleRadius2D, 1.0f);
    direction = static_cast<int32_t>(Direction::Vertical);
}

void CapsuleCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    size = ConsistentSize(size);
    // Any stored value outside the enum falls back to vertical, which keeps the cast in
    // GetDirection valid.
    if (direction != 0 && direction != 1)
        direction = 0;
}

void CapsuleCollider2D::SetSize(const Vector2f& value)
{
    const Vector2f delta = value - size;
    if (!IsFinite(value) || delta.x * delta.x + delta.y * delta.y <= OffsetTolerance2D * OffsetTolerance2D)
        return;
    size = AtLeastMinimum(value);
    RecreateShapes(true, nullptr);
}

void CapsuleCollider2D::SetDirection(Direction value)
{
    if (static_cast<int32_t>(value) == direction)
        return;
    direction = static_cast<int32_t>(value) == 1 ? 1 : 0;
    RecreateShapes(true, nullptr);
}

void CapsuleCollider2D::CreateShapes(const RigidBody2D* excluded)
{
    Entity* entity = GetEntity();
    if (entity == nullptr || !entity->IsActive())
        return;
    Matrix4x4f relative;
    Body2D* body = FindBodyAndRelativeMatrix(excluded, relative);
    const Vector2f h = size * 0.5f;
    // The midpoints of the four sides are mapped first and measured afterwards, so width and
    // height are body-space lengths that already include the matrix's scale and rotation.
    const Vector2f left = ToBody(relative, Vector2f(offset.x - h.x, offset.y));
    const Vector2f right = ToBody(relative, Vector2f(offset.x + h.x, offset.y));
    const Vector2f down = ToBody(relative, Vector2f(offset.x, offset.y - h.y));
    const Vector2f up = ToBody(relative, Vector2f(offset.x, offset.y + h.y));
    Vector2f widthAxis = right - left;
    Vector2f heightAxis = up - down;
    float width = Length(widthAxis);
    float height = Length(heightAxis);
    // A side this short counts as 0 and its axis is not normalised, which avoids dividing by a
    // length near zero.
    if (width < SmallLength2D)
        width = 0.0f;
    else
        widthAxis = widthAxis * (1.0f / width);
    if (height < SmallLength2D)
        height = 0.0f;
    else
        heightAxis = heightAxis * (1.0f / height);

    const bool vertical = direction == 0;
    // The caps span the side across the capsule's direction, so a vertical capsule takes its
    // radius from the width.
    const float capRadius = 0.5f * (vertical ? width : height);
    if (capRadius * capRadius < PolygonWeldThresholdSquared) {
        SetShapeStatus(ShapeStatus2D::NoShape);
        return;
    }
    Vector2f first;
    Vector2f second;
    if (vertical) {
        // Each cap centre lies one radius in from its end: width 1 and height 3 give radius 0.5
        // and centres 2 apart. If the height does not exceed the width, that inset would make the
        // centres meet or cross, so they are placed MinimumSize2D apart instead. The result is
        // nearly a circle as wide as the capsule: width 2 and height 1 reach about 2 in both
        // directions.
        const float inset = height > width ? capRadius : 0.5f * (height - MinimumSize2D);
        first = down + heightAxis * inset;
        second = up - heightAxis * inset;
    } else {
        const float inset = height < width ? capRadius : 0.5f * (width - MinimumSize2D);
        first = left + widthAxis * inset;
        second = right - widthAxis * inset;
    }
    CapsuleShape2D capsule;
    capsule.SetPoints(capRadius, first, second);
    PartDefinition2D definition;
    definition.shape = &capsule;
    AttachShapesToBody(relative, definition, body, nullptr, 0);
}
