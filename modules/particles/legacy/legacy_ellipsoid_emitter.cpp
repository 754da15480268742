/*
 * Spawns particles at random points of an ellipsoid and gives each its starting motion, spin,
 * color and size. EmitParticles fills the array slots from firstIndex onward through EmitOne and
 * widens the emitter's bounds around each new position. EmitOne works in the emitter's local space
 * and rotates each offset before adding it. Its random values come from one shared state, which a
 * callback reseeds when a scene is activated, so the order of the draws is part of the result.
 */
#include "modules/particles/legacy/legacy_ellipsoid_emitter.h"

#include <algorithm>
#include <cmath>

#include "core/startup/global_callbacks.h"
#include "modules/particles/legacy/legacy_emitter_random.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"
#include "runtime/time_manager.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

namespace {

// Holds intermediate results in double precision, so that values are rounded to float only when
// they are stored.
struct Vector3d {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

Vector3d Widened(const Vector3f& v) { return {v.x, v.y, v.z}; }
Vector3d Times(const Vector3f& v, double s) { return {v.x * s, v.y * s, v.z * s}; }

// rotation x v, column-major.
Vector3d Rotate(const Matrix3x3& rotation, const Vector3d& v)
{
    const float* m = rotation.data;
    return {m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
            m[2] * v.x + m[5] * v.y + m[8] * v.z};
}

// Adds in double and rounds once per component.
Vector3f Plus(const Vector3f& a, const Vector3d& b)
{
    return Vector3f(float(a.x + b.x), float(a.y + b.y), float(a.z + b.z));
}

// v / |v|, or the fallback when v is too short to give a direction.
Vector3f Direction(const Vector3d& v)
{
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Written as a negated comparison so that a NaN length also takes the fallback.
    if (!(length > LegacyEllipsoidEmitter::SmallEpsilon))
        return LegacyEllipsoidEmitter::FallbackDirection;
    return Vector3f(float(v.x / length), float(v.y / length), float(v.z / length));
}

float ActiveDeltaTime()
{
    const TimeManager* time = TimeManager::Get();
    // Without a time manager the step is 0, so particles are not spread over time.
    return time != nullptr ? time->GetActiveDelta() : 0.0f;
}

}  // namespace

// ======== Class ========

void LegacyEllipsoidEmitter::RegisterClass()
{
    RegisterNativeClass<LegacyEllipsoidEmitter, LegacyParticleEmitter>(
        "LegacyEllipsoidEmitter", {.flags = ClassFlags, .initialise = &InitializeClass, .cleanup = &CleanupClass});
}

void LegacyEllipsoidEmitter::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<LegacyEllipsoidEmitter>::routines);
}

void LegacyEllipsoidEmitter::InitializeClass()
{
    // CleanupClass must unregister this same function from the same list, so the two change
    // together.
    GlobalCallbacks::Get().Register<GlobalList::SceneActivatedSingle>(&ReseedSharedRandom);
}

void LegacyEllipsoidEmitter::CleanupClass()
{
    GlobalCallbacks::Get().Unregister<GlobalList::SceneActivatedSingle>(&ReseedSharedRandom);
}

void LegacyEllipsoidEmitter::ReseedSharedRandom() { LegacyEmitterRandom::Reseed(); }

LegacyEllipsoidEmitter::LegacyEllipsoidEmitter(MemoryLabel label, CreateMode mode) : LegacyParticleEmitter(label, mode)
{
}

void LegacyEllipsoidEmitter::Reset()
{
    // The base resets first, so the values below are the ones that remain.
    LegacyParticleEmitter::Reset();
    ellipsoid = Vector3f(UnitValue, UnitValue, UnitValue);
    minEmitterRange = 0.0f;
}

// ======== Emission ========

void LegacyEllipsoidEmitter::EmitParticles(DynamicArray<LegacyParticle>& particles, const Vector3f& startVelocity,
                                           const Matrix3x3& rotation, uint32_t firstIndex)
{
    // Read once, so the whole batch is spread over the same time step.
    const float deltaTime = ActiveDeltaTime();
    // Slots before firstIndex belong to particles already alive and stay untouched. The caller has
    // already grown the array, and nothing is emitted when firstIndex equals its size.
    for (uint32_t i = firstIndex; i < particles.Size(); ++i) {
        LegacyParticle& particle = particles[i];
        EmitOne(particle, startVelocity, rotation, deltaTime);
        // The bounds only grow here, starting from whatever they held before the call.
        boundsMin = Vector3f(std::min(boundsMin.x, particle.position.x), std::min(boundsMin.y, particle.position.y),
                             std::min(boundsMin.z, particle.position.z));
        boundsMax = Vector3f(std::max(boundsMax.x, particle.position.x), std::max(boundsMax.y, particle.position.y),
                             std::max(boundsMax.z, particle.position.z));
    }
}

void LegacyEllipsoidEmitter::EmitOne(LegacyParticle& particle, const Vector3f& startVelocity,
                                     const Matrix3x3& rotation, float deltaTime) const
{
    using namespace LegacyEmitterRandom;
    // Each draw advances this shared state, so adding, removing or moving one changes the values
    // of everything drawn later.
    RandomState& random = Shared();
    SetupParticle(random, particle, deltaTime);

    // Spread over the step: along the start velocity for part of the time step, and along the
    // emitter's own path.
    particle.position = previousEmitterPosition;
    double r = Draw(random);
    // With r = 0 the particle has travelled for the whole deltaTime, and with r = 1 for RangeBase.
    const double elapsed = (1.0 - r) * double(deltaTime) + r * RangeBase;
    particle.position = Plus(particle.position, Times(startVelocity, elapsed));
    r = Draw(random);
    const Vector3f path(emitterPosition.x - previousEmitterPosition.x, emitterPosition.y - previousEmitterPosition.y,
                        emitterPosition.z - previousEmitterPosition.z);
    // A separate draw places the particle along the emitter's move: r = 0.25 adds a quarter of the
    // way from the previous position to the current one. This keeps a fast emitter from leaving
    // clumps.
    particle.position = Plus(particle.position, Times(path, r));
    // The spawn point stays unrotated, because the tangent and radial directions below are derived
    // from it in local space.
    const Vector3f spawn = RandomInEllipsoid(random, ellipsoid, minEmitterRange);
    particle.position = Plus(particle.position, Rotate(rotation, Widened(spawn)));

    particle.velocity = startVelocity;
    const Vector3f ball = RandomInUnitBall(random);
    // Scaling the ball per axis before rotating makes randomVelocity apply to the emitter's own
    // axes and not the world's.
    const Vector3d spread{double(ball.x) * randomVelocity.x, double(ball.y) * randomVelocity.y,
                          double(ball.z) * randomVelocity.z};
    particle.velocity = Plus(particle.velocity, Rotate(rotation, spread));

    // The draw happens only when random rotation is on, so this setting also shifts the random
    // values that follow.
    if (randomRotation != 0) {
        r = Draw(random);
        particle.rotation = float((1.0 - r) * FullTurn + r * RangeBase);
    } else {
        particle.rotation = 0.0f;
    }

    r = Draw(random);
    const double range = randomAngularVelocity;
    // This equals angularVelocity + (1 - 2r) * range. With angularVelocity 30 and range 90, r = 0
    // gives 120 degrees, r = 0.5 gives 30 and r = 1 gives -60.
    const double degrees = (1.0 - r) * range - r * range + angularVelocity;
    particle.angularVelocity = float(degrees / FullTurnDegrees * 2.0 * Pi);

    // The second tangent is (p.x, 0, -p.y), which is not perpendicular to p; the older system
    // spreads its particles so, and this one keeps its spread.
    const Vector3f first = Direction({spawn.z, 0.0, -double(spawn.x)});
    const Vector3f second = Direction({spawn.x, 0.0, -double(spawn.y)});
    // Points from the ellipsoid's center through the spawn point; a spawn at the center takes the
    // fallback direction.
    const Vector3f radial = Direction(Widened(spawn));
    // The components of tangentVelocity are speeds along the two tangents and the radial, not
    // along x, y and z.
    const Vector3d alongFirst = Rotate(rotation, Times(first, tangentVelocity.x));
    const Vector3d alongSecond = Rotate(rotation, Times(second, tangentVelocity.y));
    const Vector3d alongRadial = Rotate(rotation, Times(radial, tangentVelocity.z));
    particle.velocity = Vector3f(float(particle.velocity.x + alongFirst.x + alongSecond.x + alongRadial.x),
                                 float(particle.velocity.y + alongFirst.y + alongSecond.y + alongRadial.y),
                                 float(particle.velocity.z + alongFirst.z + alongSecond.z + alongRadial.z));

    particle.color = StartColor;
    r = Draw(random);
    // The blend runs from maxSize at r = 0 to minSize at r = 1: with sizes 1 to 2, r = 0.25 gives
    // 1.75.
    particle.size = float((1.0 - r) * maxSize + r * minSize);
}
