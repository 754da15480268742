// The modules that move living particles, one property at a time: velocity over lifetime,
// velocity limit, inherited velocity, force over lifetime, external forces and noise. Every
// setter completes the particle jobs first; none validates (a noise quality outside 0..2 is
// stored, and the noise step refuses it).

#include "modules/particles/particle_system.h"
#include "modules/particles/scripting/particle_binding_frame.h"
#include "modules/particles/scripting/particle_curve_bindings.h"
#include "modules/particles/scripting/particle_module_bindings.h"
#include "modules/particles/scripting/particle_module_fields.h"

namespace {

using VelocityOverLifetime = ParticleModuleFields<&ParticleSystem::velocityByAge>;
using VelocityLimit = ParticleModuleFields<&ParticleSystem::velocityLimit>;
using InheritVelocity = ParticleModuleFields<&ParticleSystem::inheritVelocity>;
using Force = ParticleModuleFields<&ParticleSystem::force>;
using ExternalForces = ParticleModuleFields<&ParticleSystem::windZones>;
using Noise = ParticleModuleFields<&ParticleSystem::curlNoise>;

// The damping flag answers as a 32-bit 0 or 1.
struct FlagAsInteger {
    using In = int32_t;
    using Out = int32_t;
    // The write side is the ordinary byte flag's: only the low byte of the script's word counts
    // and the field takes 0 or 1, so 2 stores 1, while 256, whose low byte is 0, stores 0. Reusing
    // that policy keeps the stored form the same as for the fields that use ParticleFlagConvert
    // itself.
    static void Store(uint8_t& field, In value) { ParticleFlagConvert::Store(field, value); }
    // Only the answer's type differs from ParticleFlagConvert, which returns bool: Out is a full
    // 32-bit word, so the script side has to declare a 32-bit integer as the result. The
    // comparison also normalises, so a field byte of 5 answers 1, not 5. NoiseDamping is the one
    // property here that names this policy.
    static Out Load(const uint8_t& field) { return field != 0 ? 1 : 0; }
};

}  // namespace

namespace ParticleModuleBindings {

// Builds the group in two steps: the aliases tie each script property to one module field and a
// way of passing it, then the table gives each alias its registered name. Script names and field
// names often differ, so the aliases are the place to look up a pairing: the noise strengths are
// amplitudeX to amplitudeZ, the octave scale is octaveLacunarity and the quality
// noiseDimensionMode. NoiseDamping names ParticleField directly, with the module member taken from
// Noise::Module, because it needs a policy of its own.
std::span<const NativeCallBinding> Motion()
{
    using VelocityEnabled = VelocityOverLifetime::Flag<&ParticleVelocityOverLifetime::enabled>;
    using VelocityX = VelocityOverLifetime::Scalar<&ParticleVelocityOverLifetime::velocityX>;
    using VelocityY = VelocityOverLifetime::Scalar<&ParticleVelocityOverLifetime::velocityY>;
    using VelocityZ = VelocityOverLifetime::Scalar<&ParticleVelocityOverLifetime::velocityZ>;
    using VelocityInWorldSpace = VelocityOverLifetime::Flag<&ParticleVelocityOverLifetime::inWorldSpace>;

    using LimitEnabled = VelocityLimit::Flag<&VelocityLimitModule::enabled>;
    using LimitX = VelocityLimit::Scalar<&VelocityLimitModule::limitX>;
    using LimitY = VelocityLimit::Scalar<&VelocityLimitModule::limitY>;
    using LimitZ = VelocityLimit::Scalar<&VelocityLimitModule::limitZ>;
    using LimitMagnitude = VelocityLimit::Scalar<&VelocityLimitModule::limit>;
    using LimitDampen = VelocityLimit::Plain<&VelocityLimitModule::dampen>;
    using LimitSeparateAxes = VelocityLimit::Flag<&VelocityLimitModule::separateAxes>;
    using LimitInWorldSpace = VelocityLimit::Flag<&VelocityLimitModule::inWorldSpace>;

    using InheritEnabled = InheritVelocity::Flag<&InheritVelocityModule::enabled>;
    using InheritMode = InheritVelocity::Plain<&InheritVelocityModule::inheritMode>;
    using InheritFactor = InheritVelocity::Scalar<&InheritVelocityModule::velocityCurve>;

    using ForceEnabled = Force::Flag<&ForceModule::enabled>;
    using ForceX = Force::Scalar<&ForceModule::x>;
    using ForceY = Force::Scalar<&ForceModule::y>;
    using ForceZ = Force::Scalar<&ForceModule::z>;
    using ForceInWorldSpace = Force::Flag<&ForceModule::inWorldSpace>;
    using ForceRandomizePerStep = Force::Flag<&ForceModule::randomizePerFrame>;

    using ExternalEnabled = ExternalForces::Flag<&WindZoneModule::enabled>;
    using ExternalMultiplier = ExternalForces::Plain<&WindZoneModule::multiplier>;

    using NoiseEnabled = Noise::Flag<&CurlNoiseModule::enabled>;
    using NoiseSeparateAxes = Noise::Flag<&CurlNoiseModule::perAxis>;
    using NoiseStrengthX = Noise::Scalar<&CurlNoiseModule::amplitudeX>;
    using NoiseStrengthY = Noise::Scalar<&CurlNoiseModule::amplitudeY>;
    using NoiseStrengthZ = Noise::Scalar<&CurlNoiseModule::amplitudeZ>;
    using NoiseFrequency = Noise::Plain<&CurlNoiseModule::latticeFrequency>;
    using NoiseDamping = ParticleField<Noise::Module, &CurlNoiseModule::dampByFrequency, FlagAsInteger>;
    using NoiseOctaveCount = Noise::Plain<&CurlNoiseModule::fractalOctaves>;
    using NoiseOctaveMultiplier = Noise::Plain<&CurlNoiseModule::octaveGain>;
    using NoiseOctaveScale = Noise::Plain<&CurlNoiseModule::octaveLacunarity>;
    using NoiseQuality = Noise::Plain<&CurlNoiseModule::noiseDimensionMode>;
    using NoiseScrollSpeed = Noise::Scalar<&CurlNoiseModule::scrollRate>;
    using NoiseRemapEnabled = Noise::Flag<&CurlNoiseModule::remapOn>;
    using NoiseRemapX = Noise::Scalar<&CurlNoiseModule::remapCurveX>;
    using NoiseRemapY = Noise::Scalar<&CurlNoiseModule::remapCurveY>;
    using NoiseRemapZ = Noise::Scalar<&CurlNoiseModule::remapCurveZ>;

    // Each row makes two entries, so the 40 properties register 80 calls: "NoiseDamping" becomes
    // Engine.Core.ParticleSystem::GetNoiseDamping and Engine.Core.ParticleSystem::SetNoiseDamping.
    // The name is joined from adjacent string literals, so it must be a literal itself, and the
    // compiler cannot compare it with the script side's declaration. Rows whose alias passes a
    // curve's scalar end in Scalar. The module's prefix keeps rows with the same ending apart,
    // such as the six that end in Enabled, since a name may be registered once only.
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
    // The span only views the array, so the array has to be static: it is built at the first call
    // and outlives this return, which the table list and the registration rely on. The length
    // comes from the array's type, so a row added above is included without a count to change.
    return calls;
}

}  // namespace ParticleModuleBindings
