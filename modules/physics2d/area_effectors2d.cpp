/*
 * Pushes the dynamic bodies touching an effector's area, once per body and step. Both step methods
 * draw one magnitude, sort the contact records by body and walk them run by run, a run being the
 * neighbouring records of one body. The directional kind applies one shared force to each body;
 * the radial kind works out a force for each record and averages them. Drag follows the push,
 * again once per body. The consistency checks bring loaded fields back into range before they are
 * used.
 */
#include "modules/physics2d/area_effectors2d.h"

#include <cmath>

#include "modules/physics2d/collider2d.h"
#include "modules/physics2d/engine/attached_shape2d.h"
#include "modules/physics2d/engine/body2d.h"
#include "modules/physics2d/physics2d_angles.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "serialize/transfer_rename.h"

namespace {

// Anything outside 0 and 1 falls back to 0 rather than to the nearer end, so 2 and -1 both give 0.
int32_t ClampTarget(int32_t value) { return value > 1 || value < 0 ? 0 : value; }

// Gives the centre of the box around the whole run, not the mean of the box centres: x ranges 0 to
// 2 and 4 to 10 give 5, not 4. Both ends of the run are included, and first must be a valid index,
// since its box starts the union.
Vector2f BoxCentreOfRun(const DynamicArray<EffectorContact2D>& records, uint32_t first, uint32_t last,
                        void (*bounds)(const EffectorContact2D&, AABB2D&))
{
    AABB2D all;
    bounds(records[first], all);
    for (uint32_t index = first + 1; index <= last; ++index) {
        AABB2D box;
        bounds(records[index], box);
        all.lower = Vector2f(std::fmin(all.lower.x, box.lower.x), std::fmin(all.lower.y, box.lower.y));
        all.upper = Vector2f(std::fmax(all.upper.x, box.upper.x), std::fmax(all.upper.y, box.upper.y));
    }
    return all.Center();
}

}  // namespace

// ---- Directional --------------------------------------------------------------------------------

void DirectionalEffector2D::RegisterClass()
{
    RegisterNativeClass<DirectionalEffector2D, Effector2D>(
        "DirectionalEffector2D", {.flags = ClassFlagFlag2, .initialise = &DirectionalEffector2D::InitialiseClass});
}

void DirectionalEffector2D::InitialiseClass()
{
    // Stored data that still carries the field's former name is read into forceAngle.
    TransferRename::RegisterRenamedField(typeRecord.name, FormerForceAngleFieldName, "forceAngle");
}

void DirectionalEffector2D::Reset()
{
    Effector2D::Reset();
    forceAngle = 0.0f;
    forceMagnitude = DirectionalDefaultMagnitude2D;
    forceVariation = 0.0f;
    drag = 0.0f;
    angularDrag = 0.0f;
    forceTarget = 0;
    useGlobalAngle = 0;
}

void DirectionalEffector2D::CheckConsistency()
{
    // The values go through their own setters, so the limits are kept in one place. The target is
    // clamped separately because its setter accepts any number.
    SetForceAngle(forceAngle);
    SetForceMagnitude(forceMagnitude);
    SetForceVariation(forceVariation);
    SetDrag(drag);
    SetAngularDrag(angularDrag);
    forceTarget = ClampTarget(forceTarget);
}

void DirectionalEffector2D::ApplyStep(float dt)
{
    // Drawn before the loop, so every body gets the same force in a step; a step without contacts
    // takes a draw too.
    const float magnitude = forceMagnitude + random.NextUnit() * forceVariation;
    float angle = forceAngle * DegreesToRadians2D;
    // A local angle turns with the entity: 90 degrees on an entity turned by 30 pushes along 120.
    if (useGlobalAngle == 0) {
        Entity* entity = GetEntity();
        if (Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr)
            angle += AngleFromRotation2D(transform->GetRotation());
    }
    const Vector2f force = Vector2f(std::cos(angle), std::sin(angle)) * magnitude;
    // The sort brings all records of a body together; without it a body with several touching
    // parts could form several runs and be pushed more than once.
    SortRecordsByBody();
    for (uint32_t first = 0; first < contactRecords.Size();) {
        const uint32_t last = FindLastRecordOfBody(first);
        Body2D* body = contactRecords[first].otherBody;
        if (body != nullptr && body->type == BodyKind2D::Dynamic) {
            // Target 0 pushes at the centre of mass, which adds no spin; the centre of the touched
            // boxes may lie off it and turn the body.
            const Vector2f point = forceTarget == 0 ? body->WorldCenter()
                                                    : BoxCentreOfRun(contactRecords, first, last, &OtherBounds);
            PushAt(*body, force, point);
            ApplyDrag(*body, drag, angularDrag, dt);
        }
        // The last index belongs to the run, so the next one starts just after it; skipped bodies
        // advance the same way.
        first = last + 1;
    }
}

// ---- Radial ---------------------------------------------------------------------------------------

void RadialEffector2D::RegisterClass()
{
    RegisterNativeClass<RadialEffector2D, Effector2D>("RadialEffector2D", {.flags = ClassFlagFlag2});
}

void RadialEffector2D::Reset()
{
    Effector2D::Reset();
    forceMagnitude = RadialDefaultMagnitude2D;
    forceVariation = 0.0f;
    distanceScale = 1.0f;
    drag = 0.0f;
    angularDrag = 0.0f;
    forceSource = 0;
    forceTarget = 0;
    forceMode = 0;
}

void RadialEffector2D::CheckConsistency()
{
    SetForceMagnitude(forceMagnitude);
    SetForceVariation(forceVariation);
    SetDistanceScale(distanceScale);
    SetDrag(drag);
    SetAngularDrag(angularDrag);
    forceSource = ClampTarget(forceSource);
    forceTarget = ClampTarget(forceTarget);
    // Unlike the targets, the mode goes to the nearer end: 5 becomes 2 and -3 becomes 0.
    forceMode = forceMode > 2 ? 2 : (forceMode < 0 ? 0 : forceMode);
}

void RadialEffector2D::ApplyStep(float dt)
{
    const float magnitude = forceMagnitude + random.NextUnit() * forceVariation;
    SortRecordsByBody();
    Vector2f source;
    // One source point serves the whole step, taken from the first record after sorting. The own
    // body's position is preferred; if that body has no owner, the position of the collider's
    // entity is used.
    if (forceSource == 0 && !contactRecords.Empty()) {
        const EffectorContact2D& first = contactRecords[0];
        Entity* entity = first.ownCollider != nullptr ? first.ownCollider->GetEntity() : nullptr;
        if (first.ownBody != nullptr && first.ownBody->owner != nullptr) {
            source = first.ownBody->transform.position;
        } else if (Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr) {
            const Vector3f position = transform->GetPosition();
            source = Vector2f(position.x, position.y);
        }
    }
    for (uint32_t first = 0; first < contactRecords.Size();) {
        const uint32_t last = FindLastRecordOfBody(first);
        Body2D* body = contactRecords[first].otherBody;
        if (body != nullptr && body->type == BodyKind2D::Dynamic) {
            Vector2f forces;
            Vector2f points;
            for (uint32_t index = first; index <= last; ++index) {
                const EffectorContact2D& record = contactRecords[index];
                AABB2D box;
                Vector2f from = source;
                if (forceSource != 0) {
                    OwnBounds(record, box);
                    from = box.Center();
                }
                Vector2f to = body->WorldCenter();
                if (forceTarget != 0) {
                    OtherBounds(record, box);
                    to = box.Center();
                }
                points += to;
                Vector2f direction = to - from;
                float distance = Length2D(direction);
                // Two nearly coincident points have no usable direction. Skipping the
                // normalisation avoids a division by zero and leaves a tiny vector, so the force
                // nearly vanishes.
                if (distance < EffectorEpsilon2D)
                    distance = 0.0f;
                else
                    direction *= 1.0f / distance;
                float scaled = distance * distanceScale;
                // The divisor is at least 1, so closeness never raises the force above the
                // magnitude; the negated test also turns NaN into 1. Distance 5 with scale 2 gives
                // 10: a magnitude of -10 becomes -1 in the linear mode and -0.1 in the squared
                // one, the minus sign pulling towards the source.
                if (!(scaled > 1.0f))
                    scaled = 1.0f;
                if (forceMode == static_cast<int32_t>(RadialForceMode2D::InverseLinear))
                    forces += direction * (magnitude / scaled);
                else if (forceMode == static_cast<int32_t>(RadialForceMode2D::InverseSquared))
                    forces += direction * (magnitude / (scaled * scaled));
                else
                    forces += direction * magnitude;
            }
            // Forces and points are averaged over the run, so a body touching with three parts is
            // not pushed three times as hard as with one.
            const float share = 1.0f / static_cast<float>(last - first + 1);
            PushAt(*body, forces * share, points * share);
            ApplyDrag(*body, drag, angularDrag, dt);
        }
        first = last + 1;
    }
}
