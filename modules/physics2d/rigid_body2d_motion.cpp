// The motion operations of RigidBody2D: positions, velocities, one-step moves, forces, mass
// overrides, sleeping, point conversions, the per-body contact queries and root motion.

#include <algorithm>
#include <cmath>

#include "modules/physics2d/collider2d.h"
#include "modules/physics2d/engine/body2d.h"
#include "modules/physics2d/physics2d_angles.h"
#include "modules/physics2d/physics2d_messages.h"
#include "objects/root_motion_message_data.h"
#include "modules/physics2d/physics2d_query.h"
#include "modules/physics2d/physics2d_settings.h"
#include "modules/physics2d/physics2d_world.h"
#include "modules/physics2d/rigid_body2d.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "runtime/time_manager.h"

namespace {

// The negated comparison also catches NaN, which fails every comparison and so lands on the lower
// limit instead of reaching the engine's transform.
float ClampCoordinate(float value) { return !(value >= -CoordinateLimit2D) ? -CoordinateLimit2D : (value > CoordinateLimit2D ? CoordinateLimit2D : value); }

// The result is strictly positive, because a missing time manager and a zero, negative or NaN step
// all give 0.02. The one-step moves rely on this when they divide by it.
float FixedDeltaTime()
{
    const TimeManager* time = TimeManager::Get();
    const float delta = time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
    return delta > 0.0f ? delta : 0.02f;
}

bool IsZero(const Vector2f& v) { return v.x == 0.0f && v.y == 0.0f; }

}  // namespace

Vector2f RigidBody2D::GetPosition()
{
    // The engine body's pose takes precedence over the transform, which is read only while there
    // is no body.
    if (body != nullptr)
        return body->transform.position;
    Entity* entity = GetEntity();
    if (entity == nullptr)
        return Vector2f();
    const Vector3f position = entity->GetTransform()->GetPosition();
    return Vector2f(position.x, position.y);
}

void RigidBody2D::SetPosition(const Vector2f& position)
{
    if (body == nullptr)
        return;
    // The body's current angle is passed back in, so only the position changes.
    body->SetTransform(Vector2f(ClampCoordinate(position.x), ClampCoordinate(position.y)), body->sweep.a);
    WakeBody();
    // A pending MovePosition is cancelled here. Its velocity was computed from the old position
    // and would otherwise still carry the body away from the new one in the next step.
    EndLinearMove();
    // The recorded poses belong to the place the body has just left, so they must not be blended
    // with the new one.
    pose.valid = false;
}

float RigidBody2D::GetRotation()
{
    if (body != nullptr)
        return body->sweep.a * RadiansToDegrees2D;
    Entity* entity = GetEntity();
    return entity != nullptr ? AngleFromRotation2D(entity->GetTransform()->GetRotation()) * RadiansToDegrees2D : 0.0f;
}

void RigidBody2D::SetRotation(float degrees)
{
    if (body == nullptr)
        return;
    // The limit applies to the value in degrees, before the conversion. The angle is not wrapped,
    // so 720 degrees is stored as two full turns.
    body->SetTransform(body->transform.position, ClampCoordinate(degrees) * DegreesToRadians2D);
    WakeBody();
    EndAngularMove();
    pose.valid = false;
}

void RigidBody2D::MovePosition(const Vector2f& target)
{
    // The stored type is tested before the body, so a static component warns even while it has no
    // engine body.
    if (IsStatic()) {
        WarnStatic("MovePosition");
        return;
    }
    if (body != nullptr)
        BeginLinearMove(target);
}

void RigidBody2D::MoveRotation(float degrees)
{
    if (IsStatic()) {
        WarnStatic("MoveRotation");
        return;
    }
    if (body != nullptr)
        BeginAngularMove(degrees * DegreesToRadians2D);
}

// Makes the move by giving the body the velocity that covers the distance in one fixed step: from
// x = 1 to x = 1.5 with a step of 0.02 that is 25 units per second. The caller must have checked
// that the body exists.
void RigidBody2D::BeginLinearMove(const Vector2f& target)
{
    const Vector2f velocity = (target - body->transform.position) * (1.0f / FixedDeltaTime());
    // Only the first move before a step saves the velocity. A second one would find the first
    // move's velocity on the body and save that as the body's own.
    if (!pose.linearMovePending)
        pose.savedVelocity = body->linearVelocity;
    if (body->type != BodyKind2D::Static) {
        if (!IsZero(velocity))
            body->SetAwakeState(true);
        body->linearVelocity = velocity;
    }
    // Drag would slow the body during the step and leave it short of the target. EndLinearMove
    // puts the component's value back.
    body->linearDrag = 0.0f;
    pose.linearMovePending = true;
}

void RigidBody2D::BeginAngularMove(float targetRadians)
{
    const float turn = WrapAngle2D(targetRadians - body->sweep.a);
    if (!pose.angularMovePending)
        pose.savedAngularVelocity = body->angularVelocity;
    // A rotation-locked body gets no angular velocity, yet the move still becomes pending and
    // clears the drag. EndAngularMove repeats this test, so it leaves the velocity alone in the
    // same case and still restores the drag.
    if (body->type != BodyKind2D::Static && (body->flags & BodyFlagRotationLocked) == 0) {
        const float omega = turn / FixedDeltaTime();
        if (omega * omega > WakeAngularSpeedSquared2D)
            body->SetAwakeState(true);
        body->angularVelocity = omega;
    }
    body->angularDrag = 0.0f;
    pose.angularMovePending = true;
}

// Gives the body back the velocity it had before the move. It does nothing when no move is
// pending, so SetPosition can call it unconditionally.
void RigidBody2D::EndLinearMove()
{
    if (!pose.linearMovePending)
        return;
    // The flag is cleared before the body is tested, so a pending move does not outlive a body
    // that has gone.
    pose.linearMovePending = false;
    if (body == nullptr)
        return;
    if (body->type != BodyKind2D::Static) {
        if (!IsZero(pose.savedVelocity))
            body->SetAwakeState(true);
        body->linearVelocity = pose.savedVelocity;
    }
    // Drag comes from the component's field, not from a copy taken when the move began, so a value
    // stored there in the meantime counts.
    body->linearDrag = linearDrag;
}

void RigidBody2D::EndAngularMove()
{
    if (!pose.angularMovePending)
        return;
    pose.angularMovePending = false;
    if (body == nullptr)
        return;
    if (body->type != BodyKind2D::Static && (body->flags & BodyFlagRotationLocked) == 0) {
        if (pose.savedAngularVelocity * pose.savedAngularVelocity > WakeAngularSpeedSquared2D)
            body->SetAwakeState(true);
        body->angularVelocity = pose.savedAngularVelocity;
    }
    body->angularDrag = angularDrag;
}

Vector2f RigidBody2D::GetVelocity() const
{
    if (body == nullptr || IsStatic())
        return Vector2f();
    // During a one-step move the engine body carries the move's artificial velocity, so the saved
    // one is reported as the body's own.
    return pose.linearMovePending ? pose.savedVelocity : body->linearVelocity;
}

void RigidBody2D::SetVelocity(const Vector2f& velocity)
{
    if (IsStatic()) {
        WarnStatic("Setting the velocity");
        return;
    }
    if (body == nullptr)
        return;
    // Writing to the body now would spoil the move in progress. The new velocity replaces the
    // saved one and reaches the body in EndLinearMove.
    if (pose.linearMovePending) {
        pose.savedVelocity = velocity;
        return;
    }
    if (body->type == BodyKind2D::Static)
        return;
    if (!IsZero(velocity))
        body->SetAwakeState(true);
    body->linearVelocity = velocity;
}

float RigidBody2D::GetAngularVelocity() const
{
    if (body == nullptr || IsStatic())
        return 0.0f;
    return (pose.angularMovePending ? pose.savedAngularVelocity : body->angularVelocity) * RadiansToDegrees2D;
}

void RigidBody2D::SetAngularVelocity(float degreesPerSecond)
{
    if (IsStatic()) {
        WarnStatic("Setting the angular velocity");
        return;
    }
    if (body == nullptr)
        return;
    const float omega = degreesPerSecond * DegreesToRadians2D;
    if (pose.angularMovePending) {
        pose.savedAngularVelocity = omega;
        return;
    }
    if (body->type == BodyKind2D::Static || (body->flags & BodyFlagRotationLocked) != 0)
        return;
    // Comparing squares ignores the direction of the turn. A speed at or below the threshold is
    // still stored, but does not wake the body.
    if (omega * omega > WakeAngularSpeedSquared2D)
        body->SetAwakeState(true);
    body->angularVelocity = omega;
}

// Without a body this is false, so IsAwake then returns true.
bool RigidBody2D::IsSleeping() const { return body != nullptr && !body->IsAwake(); }

void RigidBody2D::SetSleeping(bool sleep)
{
    // A static engine body is put to rest whichever value is passed.
    if (body != nullptr)
        body->SetAwakeState(!sleep && body->type != BodyKind2D::Static);
}

void RigidBody2D::AddForce(const Vector2f& force, ForceMode2D mode)
{
    // Both types must be dynamic, because SetKinematicEngineType can make the engine body
    // kinematic while the stored type remains Dynamic.
    if (body == nullptr || GetBodyType() != BodyType2D::Dynamic || body->type != BodyKind2D::Dynamic)
        return;
    if (mode == ForceMode2D::Force) {
        body->AddForce(force, true);
        return;
    }
    body->SetAwakeState(true);
    // An impulse changes the velocity at once by impulse times inverse mass: 6 on a body of mass 2
    // adds 3 units per second. It acts on the linear velocity alone, so it causes no turn.
    if (body->IsAwake())
        body->linearVelocity = body->linearVelocity + force * body->inverseMass;
}

void RigidBody2D::AddForceAtPosition(const Vector2f& force, const Vector2f& point, ForceMode2D mode)
{
    if (body == nullptr || GetBodyType() != BodyType2D::Dynamic || body->type != BodyKind2D::Dynamic)
        return;
    if (mode == ForceMode2D::Force)
        body->AddForceAt(force, point, true);
    else
        body->AddImpulseAt(force, point, true);
}

void RigidBody2D::AddRelativeForce(const Vector2f& localForce, ForceMode2D mode)
{
    if (body == nullptr)
        return;
    // Only the rotation is applied, since a force has a direction but no place. AddForce then
    // makes the type checks.
    AddForce(body->transform.rotation.Apply(localForce), mode);
}

void RigidBody2D::AddTorque(float torque, ForceMode2D mode)
{
    if (body == nullptr || GetBodyType() != BodyType2D::Dynamic || body->type != BodyKind2D::Dynamic)
        return;
    if (mode == ForceMode2D::Force)
        body->AddTorque(torque, true);
    else
        body->AddAngularImpulse(torque, true);
}

// Points go through the whole transform, while the vector conversions below use its rotation
// alone. For an unturned body at (2, 0), the world point (3, 1) becomes (1, 1), but the vector (3,
// 1) stays as it is.
Vector2f RigidBody2D::GetPoint(const Vector2f& world) const
{
    return body != nullptr ? body->transform.ApplyInverse(world) : Vector2f();
}

Vector2f RigidBody2D::GetRelativePoint(const Vector2f& local) const
{
    return body != nullptr ? body->transform.Apply(local) : Vector2f();
}

Vector2f RigidBody2D::GetVector(const Vector2f& world) const
{
    return body != nullptr ? body->transform.rotation.ApplyInverse(world) : Vector2f();
}

Vector2f RigidBody2D::GetRelativeVector(const Vector2f& local) const
{
    return body != nullptr ? body->transform.rotation.Apply(local) : Vector2f();
}

Vector2f RigidBody2D::GetPointVelocity(const Vector2f& world) const
{
    if (body == nullptr || IsStatic())
        return Vector2f();
    // The arm is measured from the centre of mass, because the body's linear velocity is that of
    // its centre. With omega = 2 and an arm of (0, 1), the turn adds (-2, 0).
    const Vector2f r = world - body->WorldCenter();
    const float omega = body->angularVelocity;
    return Vector2f(body->linearVelocity.x - omega * r.y, body->linearVelocity.y + omega * r.x);
}

Vector2f RigidBody2D::GetRelativePointVelocity(const Vector2f& local) const
{
    return body != nullptr ? GetPointVelocity(body->transform.Apply(local)) : Vector2f();
}

Vector2f RigidBody2D::GetCenterOfMass() const
{
    return body != nullptr && !IsStatic() ? body->sweep.localCenter : Vector2f();
}

Vector2f RigidBody2D::GetWorldCenterOfMass() const
{
    return body != nullptr && !IsStatic() ? body->WorldCenter() : Vector2f();
}

void RigidBody2D::SetCenterOfMass(const Vector2f& local)
{
    if (body == nullptr)
        return;
    // The override must be in place before ResetMassData, during which the engine reads it from
    // this component. It stays set, so later mass resets use it too.
    centerOfMass = local;
    centerOverride = true;
    body->ResetMassData();
}

float RigidBody2D::GetInertia() const
{
    if (body == nullptr || IsStatic())
        return 0.0f;
    return inertiaOverride ? inertia : body->inertia;
}

void RigidBody2D::SetInertia(float value)
{
    if (body == nullptr)
        return;
    // NaN and values below the minimum, zero and negatives included, become the minimum.
    inertia = !(value >= MinimumValue2D) ? MinimumValue2D : (value > MaximumValue2D ? MaximumValue2D : value);
    inertiaOverride = true;
    body->ResetMassData();
}

// One attached collider in contact is enough. A body without colliders touches nothing.
bool RigidBody2D::IsTouching(const Collider2D* collider) const
{
    const Physics2DWorld* world = Physics2DWorld::Get();
    if (collider == nullptr || world == nullptr)
        return false;
    DynamicArray<Collider2D*> colliders(LabelTempThread);
    CollectAttachedColliders(colliders);
    for (const Collider2D* own : colliders) {
        if (world->IsTouching(own, collider))
            return true;
    }
    return false;
}

bool RigidBody2D::IsTouchingLayers(uint32_t mask) const
{
    const Physics2DWorld* world = Physics2DWorld::Get();
    if (world == nullptr)
        return false;
    DynamicArray<Collider2D*> colliders(LabelTempThread);
    CollectAttachedColliders(colliders);
    for (const Collider2D* own : colliders) {
        if (world->IsTouchingLayers(own, mask))
            return true;
    }
    return false;
}

bool RigidBody2D::OverlapPoint(const Vector2f& point) const
{
    DynamicArray<Collider2D*> colliders(LabelTempThread);
    CollectAttachedColliders(colliders);
    for (const Collider2D* own : colliders) {
        if (own->OverlapPoint(point))
            return true;
    }
    return false;
}

uint32_t RigidBody2D::Cast(const Vector2f& direction, float distance, QueryHit2D* hits, uint32_t capacity) const
{
    if (capacity == 0 || hits == nullptr)
        return 0;
    const Physics2DSettings* settings = Physics2DSettings::Get();
    DynamicArray<Collider2D*> colliders(LabelTempThread);
    CollectAttachedColliders(colliders);
    DynamicArray<QueryHit2D> found(LabelTempThread);
    for (Collider2D* collider : colliders) {
        const int32_t layer = collider->GetEntity() != nullptr ? collider->GetEntity()->GetLayer() : 0;
        // Without settings the mask has every bit set, so no layer is filtered out.
        const uint32_t mask = settings != nullptr ? settings->GetLayerCollisionMaskUnchecked(layer) : 0xFFFFFFFFu;
        Physics2DQuery::CastCollider(*collider, direction, distance, mask, true, found);
    }
    // Hits are gathered from all colliders and sorted before the capacity applies. With fractions
    // 0.7, 0.2 and 0.5 and room for two, the caller gets 0.2 and 0.5.
    std::sort(found.begin(), found.end(), [](const QueryHit2D& a, const QueryHit2D& b) { return a.fraction < b.fraction; });
    const uint32_t count = found.Size() < capacity ? found.Size() : capacity;
    for (uint32_t index = 0; index < count; ++index)
        hits[index] = found[index];
    // This is the number of hits written, not the number found.
    return count;
}

// ---- Root motion ---------------------------------------------------------------------------

void RigidBody2D::OnRootMotion(RootMotionMessageData& motion)
{
    if (body == nullptr || IsStatic() || motion.handled != 0)
        return;
    const float angle = AngleFromRotation2D(motion.rotation);
    if (GetBodyType() == BodyType2D::Kinematic) {
        // The position is a change added to the current one, whereas the angle is absolute and
        // replaces the body's.
        body->SetTransform(body->transform.position + Vector2f(motion.deltaPosition.x, motion.deltaPosition.y), angle);
    } else {
        const TimeManager* time = TimeManager::Get();
        const float delta = time != nullptr ? time->GetActiveDelta() : 0.0f;
        // A zero delta gives a zero factor, so a paused frame contributes no animation velocity
        // instead of an infinite one.
        const float inverseDelta = delta > 0.0f ? 1.0f / delta : 0.0f;
        const Quaternionf q = GetEntity()->GetTransform()->GetRotation();
        const Quaternionf toLocal = Conjugate(q);
        const Vector3f own = Quaternionf::RotateVector(toLocal, Vector3f(body->linearVelocity.x, body->linearVelocity.y, 0.0f));
        Vector3f blended = Quaternionf::RotateVector(toLocal, motion.deltaPosition * inverseDelta);
        const float w = motion.gravityWeight;
        // Both velocities are in the transform's frame here, so y is its own vertical. With w =
        // 0.25, an animation speed of 4 and an own speed of -8 give 3 - 2 = 1.
        blended.y = (1.0f - w) * blended.y + w * own.y;
        // Waking comes before the test below, which would skip the gravity counterforce for a
        // sleeping body.
        WakeBody();
        if (gravityScale > 0.0f && body->type == BodyKind2D::Dynamic && body->IsAwake()) {
            const Physics2DSettings* settings = Physics2DSettings::Get();
            const Vector2f gravity = settings != nullptr ? settings->GetGravity() : Vector2f(0.0f, DefaultGravityY2D);
            // With w = 0.25, mass 2, scale 1 and gravity -9.81, the factor is -1.5 and the force
            // 14.715 upwards, three quarters of the weight of 19.62. At w = 1 nothing is
            // countered.
            body->force += gravity * (-(1.0f - w) * GetMass() * gravityScale);
        }
        const Vector3f velocity = Quaternionf::RotateVector(q, blended);
        body->linearVelocity = Vector2f(velocity.x, velocity.y);
        // The turn is a one-step move, so the body reaches the angle through the simulation
        // instead of jumping there as a kinematic one does.
        MoveRotation(angle * RadiansToDegrees2D);
    }
    WakeBody();
    // Marking the motion as handled makes the test at the top refuse it if it is delivered again.
    motion.handled = 1;
}
