/*
 * Applies fluid forces to touching bodies. ApplyStep settles one flow and one surface height per
 * step, then measures for each contact record how much of the part is under the surface and turns
 * that area into buoyancy, drag and flow at its centroid. The SubmergedArea functions do the
 * measuring, the capsule one by handing a rectangle to the polygon one. They write the centroid
 * only when they find some area, so a caller must test the area first.
 */
#include "modules/physics2d/fluid_effector2d.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "modules/physics2d/engine/attached_shape2d.h"
#include "modules/physics2d/engine/body2d.h"
#include "modules/physics2d/engine/capsule_shape2d.h"
#include "modules/physics2d/engine/circle_shape2d.h"
#include "modules/physics2d/engine/physics2d_tuning.h"
#include "modules/physics2d/engine/polygon_shape2d.h"
#include "modules/physics2d/physics2d_settings.h"
#include "modules/physics2d/rigid_body2d.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"

namespace {

// A circle whose centre lies this far above the surface beyond its radius counts as dry.
constexpr float CircleDryness = -FLT_EPSILON;
// A polygon vertex is wet below this depth.
constexpr float PolygonWetness = FLT_EPSILON;

// Cross product of a turning speed and an arm: omega 2 and r (1, 0) give (0, 2).
Vector2f PerpTimes(float omega, const Vector2f& r) { return Vector2f(-omega * r.y, omega * r.x); }

Vector2f VelocityAt(const Body2D& body, const Vector2f& point)
{
    return body.linearVelocity + PerpTimes(body.angularVelocity, point - body.WorldCenter());
}

}  // namespace

float SubmergedAreaCircle(const Transform2D& xf, const Vector2f& centre, float radius, float height, Vector2f& centroid)
{
    const Vector2f p = xf.Apply(centre);
    const float l = height - p.y;
    if (l < CircleDryness - radius)
        return 0.0f;
    const float r2 = radius * radius;
    if (l > radius) {
        centroid = p;
        return Physics2DPi * r2;
    }
    // Between the dryness constant and the bottom of the circle l / r may pass -1; the
    // ratio is held to the arc so the area stays a number.
    const float ratio = std::clamp(l / radius, -1.0f, 1.0f);
    // Held at zero because l may lie slightly below the bottom of the circle, where the difference
    // turns negative and has no real root.
    const float chord = std::max(r2 - l * l, 0.0f);
    // Area of the circular segment under the surface. With radius 1 and l 0 it is pi / 2, about
    // 1.571, half the circle, and the centroid lies (2/3) / 1.571, about 0.424, below the centre.
    const float area = r2 * (std::asin(ratio) + 0.5f * Physics2DPi) + l * std::sqrt(chord);
    // The negated test also catches NaN, and it keeps zero out of the division below.
    if (!(area > 0.0f))
        return 0.0f;
    centroid = Vector2f(p.x, p.y - (2.0f / 3.0f) * std::pow(chord, 1.5f) / area);
    return area;
}

float SubmergedAreaPolygon(const Transform2D& xf, const Vector2f* vertices, int32_t count, float fullArea,
                           const Vector2f& fullCentroid, float height, Vector2f& centroid)
{
    if (count < 2)
        return 0.0f;
    // World up in body space, so one dot product per vertex gives its height against the surface:
    // negative is under, positive is above.
    const Vector2f normal = xf.rotation.ApplyInverse(Vector2f(0.0f, 1.0f));
    const float offset = height - xf.position.y;
    // count must not exceed PolygonMaxVertices, or the writes below run past this array.
    float depth[PolygonMaxVertices];
    int32_t dives = 0;
    int32_t into = -1;
    int32_t out = -1;
    bool lastWet = false;
    for (int32_t i = 0; i < count; ++i) {
        depth[i] = Dot2D(normal, vertices[i]) - offset;
        const bool wet = depth[i] < PolygonWetness;
        // into becomes the dry vertex before the water, out the wet vertex before the air. The
        // closing edge from the last vertex to the first is not looked at here.
        if (i > 0 && wet != lastWet) {
            ++dives;
            if (wet)
                into = i - 1;
            else
                out = i - 1;
        }
        lastWet = wet;
    }
    if (dives == 0) {
        if (!lastWet)
            return 0.0f;
        centroid = xf.Apply(fullCentroid);
        return fullArea;
    }
    // A single change means the other crossing is on the closing edge. A unit square from (0, 0)
    // with the surface at 0.5 is wet, wet, dry, dry: out is 1 and into becomes 3.
    if (dives == 1) {
        if (into == -1)
            into = count - 1;
        else
            out = count - 1;
    }
    const int32_t into2 = (into + 1) % count;
    const int32_t out2 = (out + 1) % count;
    // Each crossed edge has one wet and one dry end, so the divisors are not zero. In the square
    // both lambdas are 0.5 and the cuts are (0, 0.5) and (1, 0.5).
    const float lambdaIn = -depth[into] / (depth[into2] - depth[into]);
    const float lambdaOut = -depth[out] / (depth[out2] - depth[out]);
    const Vector2f entry = vertices[into] * (1.0f - lambdaIn) + vertices[into2] * lambdaIn;
    const Vector2f exit = vertices[out] * (1.0f - lambdaOut) + vertices[out2] * lambdaOut;
    float area = 0.0f;
    Vector2f sum;
    Vector2f p2 = vertices[into2];
    // Fans triangles from entry over the wet vertices, with exit standing in for out2, the first
    // dry one. The square gives 0.25 + 0.25 = 0.5; counter-clockwise order makes the areas
    // positive.
    for (int32_t i = into2; i != out2;) {
        i = (i + 1) % count;
        const Vector2f p3 = i == out2 ? exit : vertices[i];
        const float triangle = 0.5f * Cross2D(p2 - entry, p3 - entry);
        area += triangle;
        sum += (entry + p2 + p3) * (triangle / 3.0f);
        p2 = p3;
    }
    if (area != 0.0f)
        centroid = xf.Apply(sum * (1.0f / area));
    return area;
}

float SubmergedAreaCapsule(const Transform2D& xf, const Vector2f& p1, const Vector2f& p2, float radius, float fullArea,
                           const Vector2f& fullCentroid, float height, Vector2f& centroid)
{
    Vector2f dir = p2 - p1;
    const float length = Length2D(dir);
    // A capsule whose two points meet is a circle: any axis gives its square, while the zero
    // vector would make every corner the centre and leave a partly wet circle with no area.
    if (length >= EffectorEpsilon2D)
        dir *= 1.0f / length;
    else
        dir = Vector2f(1.0f, 0.0f);
    const Vector2f perp(-dir.y, dir.x);
    const Vector2f q1 = p1 - dir * radius;
    const Vector2f q2 = p2 + dir * radius;
    // Counter-clockwise, as the polygon function needs. Points (0, 0) and (2, 0) with radius 0.5
    // give a rectangle 3 wide and 1 high.
    const Vector2f corners[4] = {q1 + perp * radius, q1 - perp * radius, q2 - perp * radius, q2 + perp * radius};
    return SubmergedAreaPolygon(xf, corners, 4, fullArea, fullCentroid, height, centroid);
}

void FluidEffector2D::RegisterClass()
{
    RegisterNativeClass<FluidEffector2D, Effector2D>("FluidEffector2D", {.flags = ClassFlagFlag2});
}

void FluidEffector2D::Reset()
{
    Effector2D::Reset();
    surfaceLevel = 0.0f;
    density = 2.0f;
    linearDrag = FluidDefaultDrag2D;
    angularDrag = FluidDefaultDrag2D;
    flowAngle = 0.0f;
    flowMagnitude = 0.0f;
    flowVariation = 0.0f;
}

void FluidEffector2D::CheckConsistency()
{
    SetSurfaceLevel(surfaceLevel);
    // Set directly, because SetDensity would also wake the touching bodies.
    density = ClampEffector2D(density, 0.0f, MaximumValue2D);
    SetLinearDrag(linearDrag);
    SetAngularDrag(angularDrag);
    SetFlowAngle(flowAngle);
    SetFlowMagnitude(flowMagnitude);
    SetFlowVariation(flowVariation);
}

void FluidEffector2D::SetDensity(float value)
{
    density = ClampEffector2D(value, 0.0f, MaximumValue2D);
    WakeContactBodies();
}

// An entity at y 3 with y scale 2 and level 0.5 has its surface at 4. Without a transform the
// level itself is the height.
float FluidEffector2D::SurfaceHeight() const
{
    Entity* entity = GetEntity();
    Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr;
    if (transform == nullptr)
        return surfaceLevel;
    return transform->GetPosition().y + transform->GetWorldScaleDiagonal().y * surfaceLevel;
}

void FluidEffector2D::ApplyStep(float dt)
{
    const Physics2DSettings* settings = Physics2DSettings::Get();
    const Vector2f gravity = settings != nullptr ? settings->GetGravity() : Vector2f(0.0f, DefaultGravityY2D);
    const float linearRest = Physics2DTuning::linearRestSpeed;
    const float angularRest = Physics2DTuning::angularRestSpeed;
    // A step of zero or less makes both drag caps zero, so only buoyancy and flow remain.
    const float inverseDt = dt > 0.0f ? 1.0f / dt : 0.0f;
    const float speed = flowMagnitude + random.NextUnit() * flowVariation;
    const float phi = flowAngle * DegreesToRadians2D;
    const Vector2f flow = Vector2f(std::cos(phi), std::sin(phi)) * speed;
    const float height = SurfaceHeight();

    for (const EffectorContact2D& record : contactRecords) {
        Body2D* body = record.otherBody;
        const BodyPart2D* part = record.otherFixture;
        if (body == nullptr || part == nullptr || body->type != BodyKind2D::Dynamic || part->sensor ||
            part->massProperties.area == 0.0f)
            continue;
        auto* rigidBody = static_cast<RigidBody2D*>(body->owner);
        if (rigidBody != nullptr && rigidBody->GetAutoMass() && rigidBody->GetBodyType() == BodyType2D::Dynamic &&
            part->density == 0.0f)
            continue;
        Vector2f centroid;
        float area = 0.0f;
        const Shape2D& shape = *part->shape;
        switch (shape.type) {
        case ShapeKind2D::Circle: {
            const auto& circle = static_cast<const CircleShape2D&>(shape);
            area = SubmergedAreaCircle(body->transform, circle.position, circle.radius, height, centroid);
            break;
        }
        case ShapeKind2D::Polygon: {
            const auto& polygon = static_cast<const PolygonShape2D&>(shape);
            area = SubmergedAreaPolygon(body->transform, polygon.vertices, polygon.count, part->massProperties.area,
                                        part->massProperties.center, height, centroid);
            break;
        }
        case ShapeKind2D::Capsule: {
            const auto& capsule = static_cast<const CapsuleShape2D&>(shape);
            area = SubmergedAreaCapsule(body->transform, capsule.vertex1, capsule.vertex2, capsule.radius,
                                        part->massProperties.area, part->massProperties.center, height, centroid);
            break;
        }
        default:
            continue;
        }
        // Turns away NaN as well, and keeps a centroid that was not written from being used below.
        if (!(area >= EffectorEpsilon2D))
            continue;
        const float gravityScale = rigidBody != nullptr ? rigidBody->GetGravityScale() : 1.0f;
        // Gravity (0, -10), density 2, area 0.5 and gravity scale 1 give (0, 10); a body with
        // gravity scale 0 gets no buoyancy.
        const Vector2f buoyancy = gravity * (-density * area * gravityScale);
        const Vector2f ownVelocity = record.ownBody != nullptr ? VelocityAt(*record.ownBody, centroid) : Vector2f();
        const Vector2f relative = VelocityAt(*body, centroid) - ownVelocity;
        // The cap keeps k * dt within the mass, so the drag of one record takes away at most mass
        // times the relative velocity in a step. Mass 1 and dt 0.02 cap k at 50.
        const float k = std::min(linearDrag * area, body->mass * inverseDt);
        const Vector2f force = buoyancy + flow * area - relative * k;
        if (LengthSquared2D(force) > linearRest * linearRest)
            body->AddForceAt(force, centroid, true);
        // The same cap with the inertia. Turning is slowed towards zero, not towards the turning
        // of the effector's own body.
        const float k2 = std::min(angularDrag * area, body->inertia * inverseDt);
        const float torque = -body->angularVelocity * k2;
        if (torque * torque > angularRest * angularRest)
            body->AddTorque(torque, true);
    }
}
