// The modules that move living particles, one property at a time: velocity over lifetime,
// velocity limit, inherited velocity, force over lifetime, external forces and noise. Every
// setter completes the particle jobs first; none validates (a noise quality outside 0..2 is
// stored, and the noise step refuses it).

#include "modules/particles/particle_system.h"
#include "modules/particles/scripting/particle_binding_frame.h"
#include "modules/particles/scripting/particle_curve_bindings.h"
#include "modules/particles/scripting/particle_module_bindings.h"

namespace {

template <auto Module, auto Field>
using Plain = ParticleField<Module, Field>;
template <auto Module, auto Field>
using Flag = ParticleField<Module, Field, ParticleFlagConvert>;
template <auto Module, auto Field>
using Scalar = ParticleField<Module, Field, ParticleCurveScalarConvert>;

constexpr auto VelocityOverLifetime = &ParticleSystem::velocityByAge;
constexpr auto VelocityLimit = &ParticleSystem::velocityLimit;
constexpr auto InheritVelocity = &ParticleSystem::inheritVelocity;
constexpr auto Force = &ParticleSystem::force;
constexpr auto ExternalForces = &ParticleSystem::windZones;
constexpr auto Noise = &ParticleSystem::curlNoise;

// The damping flag answers as a 32-bit 0 or 1.
struct FlagAsInteger {
    using In = int32_t;
    using Out = int32_t;
    static void Store(uint8_t& field, In value) { ParticleFlagConvert::Store(field, value); }
    static Out Load(const uint8_t& field) { return field != 0 ? 1 : 0; }
};

}  // namespace

namespace ParticleModuleBindings {

std::span<const NativeCallBinding> Motion()
{
    using VelocityEnabled = Flag<VelocityOverLifetime, &ParticleVelocityOverLifetime::enabled>;
    using VelocityX = Scalar<VelocityOverLifetime, &ParticleVelocityOverLifetime::velocityX>;
    using VelocityY = Scalar<VelocityOverLifetime, &ParticleVelocityOverLifetime::velocityY>;
    using VelocityZ = Scalar<VelocityOverLifetime, &ParticleVelocityOverLifetime::velocityZ>;
    using VelocityInWorldSpace = Flag<VelocityOverLifetime, &ParticleVelocityOverLifetime::inWorldSpace>;

    using LimitEnabled = Flag<VelocityLimit, &VelocityLimitModule::enabled>;
    using LimitX = Scalar<VelocityLimit, &VelocityLimitModule::limitX>;
    using LimitY = Scalar<VelocityLimit, &VelocityLimitModule::limitY>;
    using LimitZ = Scalar<VelocityLimit, &VelocityLimitModule::limitZ>;
    using LimitMagnitude = Scalar<VelocityLimit, &VelocityLimitModule::limit>;
    using LimitDampen = Plain<VelocityLimit, &VelocityLimitModule::dampen>;
    using LimitSeparateAxes = Flag<VelocityLimit, &VelocityLimitModule::separateAxes>;
    using LimitInWorldSpace = Flag<VelocityLimit, &VelocityLimitModule::inWorldSpace>;

    using InheritEnabled = Flag<InheritVelocity, &InheritVelocityModule::enabled>;
    using InheritMode = Plain<InheritVelocity, &InheritVelocityModule::inheritMode>;
    using InheritFactor = Scalar<InheritVelocity, &InheritVelocityModule::velocityCurve>;

    using ForceEnabled = Flag<Force, &ForceModule::enabled>;
    using ForceX = Scalar<Force, &ForceModule::x>;
    using ForceY = Scalar<Force, &ForceModule::y>;
    using ForceZ = Scalar<Force, &ForceModule::z>;
    using ForceInWorldSpace = Flag<Force, &ForceModule::inWorldSpace>;
    using ForceRandomizePerStep = Flag<Force, &ForceModule::randomizePerFrame>;

    using ExternalEnabled = Flag<ExternalForces, &WindZoneModule::enabled>;
    using ExternalMultiplier = Plain<ExternalForces, &WindZoneModule::multiplier>;

    using NoiseEnabled = Flag<Noise, &CurlNoiseModule::enabled>;
    using NoiseSeparateAxes = Flag<Noise, &CurlNoiseModule::perAxis>;
    using NoiseStrengthX = Scalar<Noise, &CurlNoiseModule::amplitudeX>;
    using NoiseStrengthY = Scalar<Noise, &CurlNoiseModule::amplitudeY>;
    using NoiseStrengthZ = Scalar<Noise, &CurlNoiseModule::amplitudeZ>;
    using NoiseFrequency = Plain<Noise, &CurlNoiseModule::latticeFrequency>;
    using NoiseDamping = ParticleField<Noise, &CurlNoiseModule::dampByFrequency, FlagAsInteger>;
    using NoiseOctaveCount = Plain<Noise, &CurlNoiseModule::fractalOctaves>;
    using NoiseOctaveMultiplier = Plain<Noise, &CurlNoiseModule::octaveGain>;
    using NoiseOctaveScale = Plain<Noise, &CurlNoiseModule::octaveLacunarity>;
    using NoiseQuality = Plain<Noise, &CurlNoiseModule::noiseDimensionMode>;
    using NoiseScrollSpeed = Scalar<Noise, &CurlNoiseModule::scrollRate>;
    using NoiseRemapEnabled = Flag<Noise, &CurlNoiseModule::remapOn>;
    using NoiseRemapX = Scalar<Noise, &CurlNoiseModule::remapCurveX>;
    using NoiseRemapY = Scalar<Noise, &CurlNoiseModule::remapCurveY>;
    using NoiseRemapZ = Scalar<Noise, &CurlNoiseModule::remapCurveZ>;

    static const NativeCallBinding calls[] = {
        PARTICLE_PROPERTY("VelocityOverLifetimeEnabled", VelocityEnabled),
        PARTICLE_PROPERTY("VelocityOverLifetimeVelocityXScalar", VelocityX),
        PARTICLE_PROPERTY("VelocityOverLifetimeVelocityYScalar", VelocityY),
        PARTICLE_PROPERTY("VelocityOverLifetimeVelocityZScalar", VelocityZ),
        PARTICLE_PROPERTY("VelocityOverLifetimeInWorldSpace", VelocityInWorldSpace),

        PARTICLE_PROPERTY("VelocityLimitEnabled", LimitEnabled),
        PARTICLE_PROPERTY("VelocityLimitLimitXScalar", LimitX),
        PARTICLE_PROPERTY("VelocityLimitLimitYScalar", LimitY),
        PARTICLE_PROPERTY("VelocityLimitLimitZScalar", LimitZ),
        PARTICLE_PROPERTY("VelocityLimitLimitMagnitudeScalar", LimitMagnitude),
        PARTICLE_PROPERTY("VelocityLimitDampen", LimitDampen),
        PARTICLE_PROPERTY("VelocityLimitSeparateAxes", LimitSeparateAxes),
        PARTICLE_PROPERTY("VelocityLimitInWorldSpace", LimitInWorldSpace),

        PARTICLE_PROPERTY("InheritVelocityEnabled", InheritEnabled),
        PARTICLE_PROPERTY("InheritVelocityMode", InheritMode),
        PARTICLE_PROPERTY("InheritVelocityFactorScalar", InheritFactor),

        PARTICLE_PROPERTY("ForceOverLifetimeEnabled", ForceEnabled),
        PARTICLE_PROPERTY("ForceOverLifetimeForceXScalar", ForceX),
        PARTICLE_PROPERTY("ForceOverLifetimeForceYScalar", ForceY),
        PARTICLE_PROPERTY("ForceOverLifetimeForceZScalar", ForceZ),
        PARTICLE_PROPERTY("ForceOverLifetimeInWorldSpace", ForceInWorldSpace),
        PARTICLE_PROPERTY("ForceOverLifetimeRandomizePerStep", ForceRandomizePerStep),

        PARTICLE_PROPERTY("ExternalForcesEnabled", ExternalEnabled),
        PARTICLE_PROPERTY("ExternalForcesMultiplier", ExternalMultiplier),

        PARTICLE_PROPERTY("NoiseEnabled", NoiseEnabled),
        PARTICLE_PROPERTY("NoiseSeparateAxes", NoiseSeparateAxes),
        PARTICLE_PROPERTY("NoiseStrengthXScalar", NoiseStrengthX),
        PARTICLE_PROPERTY("NoiseStrengthYScalar", NoiseStrengthY),
        PARTICLE_PROPERTY("NoiseStrengthZScalar", NoiseStrengthZ),
        PARTICLE_PROPERTY("NoiseFrequency", NoiseFrequency),
        PARTICLE_PROPERTY("NoiseDamping", NoiseDamping),
        PARTICLE_PROPERTY("NoiseOctaveCount", NoiseOctaveCount),
        PARTICLE_PROPERTY("NoiseOctaveMultiplier", NoiseOctaveMultiplier),
        PARTICLE_PROPERTY("NoiseOctaveScale", NoiseOctaveScale),
        PARTICLE_PROPERTY("NoiseQuality", NoiseQuality),
        PARTICLE_PROPERTY("NoiseScrollSpeedScalar", NoiseScrollSpeed),
        PARTICLE_PROPERTY("NoiseRemapEnabled", NoiseRemapEnabled),
        PARTICLE_PROPERTY("NoiseRemapXScalar", NoiseRemapX),
        PARTICLE_PROPERTY("NoiseRemapYScalar", NoiseRemapY),
        PARTICLE_PROPERTY("NoiseRemapZScalar", NoiseRemapZ),
    };
    return calls;
}

}  // namespace ParticleModuleBindings
