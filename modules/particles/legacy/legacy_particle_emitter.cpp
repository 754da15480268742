/*
 * Gives an emitter its default settings and grows its particle array, then passes the index of the
 * first new record to the subclass's EmitParticles, which fills them in.
 */
#include "modules/particles/legacy/legacy_particle_emitter.h"

#include <limits>

#include "objects/native_class_registration.h"

void LegacyParticleEmitter::RegisterClass()
{
    RegisterAbstractClass<LegacyParticleEmitter, Component>("LegacyParticleEmitter");
}

LegacyParticleEmitter::LegacyParticleEmitter(MemoryLabel label, CreateMode mode) : Component(label, mode)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    // With the ends inverted, the first position taken in replaces both; a box starting at zero
    // would always contain the origin.
    boundsMin = Vector3f(infinity, infinity, infinity);
    boundsMax = Vector3f(-infinity, -infinity, -infinity);
}

void LegacyParticleEmitter::Reset()
{
    Component::Reset();
    // Touches settings only: live particles, bounds and emitter positions keep their values.
    ResetSettings();
}

void LegacyParticleEmitter::ResetSettings()
{
    minSize = DefaultSize;
    maxSize = DefaultSize;
    tangentVelocity = Vector3f();
    randomVelocity = Vector3f();
    randomRotation = 0;
    randomAngularVelocity = 0.0f;
    angularVelocity = 0.0f;
    emitterFlag = 0;
}

bool LegacyParticleEmitter::Emit(uint32_t count, const Vector3f& startVelocity, const Matrix3x3& rotation)
{
    const uint32_t firstIndex = particles.Size();
    // Keeps the sum below from wrapping: with firstIndex 10, a count of 4294967286 would add up to
    // 0 and empty the array.
    if (count > std::numeric_limits<uint32_t>::max() - firstIndex)
        return false;
    if (!particles.ResizeZeroFilled(firstIndex + count, Label18))
        return false;
    // A count of 0 still gets here, with firstIndex equal to the array's size.
    EmitParticles(particles, startVelocity, rotation, firstIndex);
    return true;
}

void LegacyParticleEmitter::SetupParticle(RandomState&, LegacyParticle& particle, float) const
{
    particle.energy = 0.0f;
    particle.startEnergy = 0.0f;
}
