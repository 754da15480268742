/*
 * Computes the wind that zones exert on a bounding box. Each component owns a record that points
 * back to it and is linked into a shared list while it is with the manager. SumForces walks that
 * list and adds up ComputeForce for each record, which finds the zone's position or direction
 * through the owner's transform. ComputeDirectionAndMain answers for a single zone, without pulse
 * or turbulence.
 */
#include "modules/terrain/wind/wind_zone.h"

#include <cmath>
#include <numbers>

#include "objects/entity.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "runtime/time_manager.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

void WindZone::RegisterClass() { RegisterNativeClass<WindZone, EnabledComponent>("WindZone"); }

void WindZone::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<WindZone>::routines);
}

// TransformOf depends on this back pointer; a record without an owner exerts no wind.
WindZone::WindZone(MemoryLabel label, CreateMode mode) : EnabledComponent(label, mode) { record.owner = this; }

// The record unlinks itself as it goes.
WindZone::~WindZone() = default;

void WindZone::Reset()
{
    EnabledComponent::Reset();
    // Assigns only the settings part, so what the record holds beyond it survives a reset.
    static_cast<WindZoneSettings&>(record) = WindZoneSettings{};
}

void WindZone::AddToManager() { record.LinkAtFront(); }

void WindZone::RemoveFromManager() { record.Unlink(); }

// ---- Computations -----------------------------------------------------------------------------

namespace {

// 1 - d^2 / r^2 for the zone's reach; not above 0 when the box lies beyond it. A radius that is
// not above 0, or NaN, reaches nothing (the plain formula would divide by zero there).
float SphericalFalloff(const WindZoneRecord& zone, const Vector3f& position, const AABB& box)
{
    if (!(zone.radius > 0.0f))
        return 0.0f;
    // Measured to the nearest point of the box, so a box around the position gets the full 1. With
    // radius 10 and distance 5 the result is 1 - 25 / 100 = 0.75.
    const float d2 = AABB::SqrDistanceToPoint(position, box);
    const float falloff = 1.0f - d2 / (zone.radius * zone.radius);
    return falloff > 0.0f ? falloff : 0.0f;
}

Vector3f NormaliseOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.0f ? v / length : Vector3f();
}

}  // namespace

Transform* WindZone::TransformOf(const WindZoneRecord& zone)
{
    return zone.owner != nullptr ? GetTransformOfObject(zone.owner) : nullptr;
}

Vector3f WindZone::SamplePoint(const AABB& box)
{
    return Vector3f(box.center.x, box.center.y + 2.0f * box.extents.y * SamplePointHeight, box.center.z);
}

// On false, direction and strength are left as they were, so the caller must check the result. The
// falloff only decides whether a zone reaches the box; it does not reduce the strength. If the
// sample point lies exactly on the zone, the direction is zero and the result still true.
bool WindZone::ComputeDirectionAndMain(const WindZoneRecord& zone, const AABB& box, Vector3f& direction,
                                       float& strength)
{
    Transform* transform = TransformOf(zone);
    if (transform == nullptr)
        return false;
    if (zone.mode != WindZoneRecord::Directional) {
        const Vector3f position = transform->GetPosition();
        if (!(SphericalFalloff(zone, position, box) > 0.0f))
            return false;
        direction = NormaliseOrZero(SamplePoint(box) - position);
    } else {
        direction = NormaliseOrZero(transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)));
    }
    strength = zone.mainStrength;
    return true;
}

Vector4f WindZone::ComputeForce(const WindZoneRecord& zone, const AABB& box, float t)
{
    Transform* transform = TransformOf(zone);
    if (transform == nullptr)
        return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    const Vector3f p = SamplePoint(box);
    // The x + z term shifts the phase by place, so boxes apart from each other do not pulse in
    // step. At frequency 0.5 the first cosine repeats every 4 units of t.
    const float h = std::numbers::pi_v<float> * zone.pulseFrequency * t + PulseSpatialFactor * (p.x + p.z);
    float pulse = 1.0f;
    // Magnitude 0 gives exactly 1, without the rounding of 1 + 0 x (...).
    if (zone.pulseMagnitude != 0.0f)
        pulse = 1.0f + zone.pulseMagnitude * PulseScale *
                           (std::cos(h) + std::cos(PulseHarmonic1 * h) + std::cos(PulseHarmonic2 * h));
    Vector3f direction;
    if (zone.mode != WindZoneRecord::Directional) {
        const Vector3f position = transform->GetPosition();
        const float falloff = SphericalFalloff(zone, position, box);
        if (!(falloff > 0.0f))
            return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        direction = NormaliseOrZero(p - position);
        // Falloff goes into the pulse, so it weakens both the main force and the turbulence in w.
        pulse *= falloff;
    } else {
        direction = NormaliseOrZero(transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)));
    }
    const float main = zone.mainStrength * pulse;
    return Vector4f(direction.x * main, direction.y * main, direction.z * main, zone.turbulence * pulse);
}

Vector4f WindZoneList::SumForces(const AABB& box)
{
    const TimeManager* timeManager = TimeManager::Get();
    // Read once, so all zones are evaluated at the same moment; without a time manager it is 0.
    const float t = timeManager != nullptr ? float(timeManager->GetTimeSinceSceneLoad()) : 0.0f;
    Vector4f sum(0.0f, 0.0f, 0.0f, 0.0f);
    const WindZoneRecord& sentinel = Get();
    // The list is circular and ends at its sentinel, so an empty list gives a zero sum. It must
    // not change during the walk.
    for (const WindZoneRecord* zone = sentinel.next; zone != &sentinel; zone = zone->next) {
        // Opposite winds cancel in x, y and z, while w adds up separately: two equal zones facing
        // each other leave no push but twice the turbulence.
        const Vector4f force = WindZone::ComputeForce(*zone, box, t);
        sum.x += force.x;
        sum.y += force.y;
        sum.z += force.z;
        sum.w += force.w;
    }
    return sum;
}
