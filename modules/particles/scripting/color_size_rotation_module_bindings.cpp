// The modules that change how living particles look, one property at a time: colour, size
// and rotation, over the lifetime and by speed. Every setter completes the particle jobs
// first; a speed range is stored as given, neither ordered nor checked.

#include "modules/particles/particle_system.h"
#include "modules/particles/scripting/particle_binding_frame.h"
#include "modules/particles/scripting/particle_curve_bindings.h"
#include "modules/particles/scripting/particle_module_bindings.h"
#include "modules/particles/scripting/particle_module_property_kinds.h"

namespace {

template <auto Module, auto Field>
using Flag = ParticleField<Module, Field, ParticleFlagConvert>;
template <auto Module, auto Field>
using Scalar = ParticleField<Module, Field, ParticleCurveScalarConvert>;

constexpr auto ColorOverLifetime = &ParticleSystem::colorOverLifetime;
constexpr auto ColorBySpeed = &ParticleSystem::colorBySpeed;
constexpr auto SizeOverLifetime = &ParticleSystem::sizeByAge;
constexpr auto SizeBySpeed = &ParticleSystem::sizeBySpeed;
constexpr auto RotationOverLifetime = &ParticleSystem::angularVelocityByAge;
constexpr auto RotationBySpeed = &ParticleSystem::angularVelocityBySpeed;

}  // namespace

namespace ParticleModuleBindings {

std::span<const NativeCallBinding> ColorSizeRotation()
{
    using ColorOverLifetimeEnabled = Flag<ColorOverLifetime, &ColorOverLifetimeModule::enabled>;
    using ColorOverLifetimeColor = ParticleGradientField<ColorOverLifetime, &ColorOverLifetimeModule::gradient>;

    using ColorBySpeedEnabled = Flag<ColorBySpeed, &ColorBySpeedModule::enabled>;
    using ColorBySpeedColor = ParticleGradientField<ColorBySpeed, &ColorBySpeedModule::gradient>;
    using ColorBySpeedRange = ParticleVectorField<ColorBySpeed, &ColorBySpeedModule::speedRange>;

    using SizeOverLifetimeEnabled = Flag<SizeOverLifetime, &ParticleSizeOverLifetime::enabled>;
    using SizeOverLifetimeX = Scalar<SizeOverLifetime, &ParticleSizeOverLifetime::sizeX>;
    using SizeOverLifetimeY = Scalar<SizeOverLifetime, &ParticleSizeOverLifetime::sizeY>;
    using SizeOverLifetimeZ = Scalar<SizeOverLifetime, &ParticleSizeOverLifetime::sizeZ>;
    using SizeOverLifetimeSeparateAxes = Flag<SizeOverLifetime, &ParticleSizeOverLifetime::separateAxes>;

    using SizeBySpeedEnabled = Flag<SizeBySpeed, &ParticleSizeBySpeed::enabled>;
    using SizeBySpeedX = Scalar<SizeBySpeed, &ParticleSizeBySpeed::sizeX>;
    using SizeBySpeedY = Scalar<SizeBySpeed, &ParticleSizeBySpeed::sizeY>;
    using SizeBySpeedZ = Scalar<SizeBySpeed, &ParticleSizeBySpeed::sizeZ>;
    using SizeBySpeedSeparateAxes = Flag<SizeBySpeed, &ParticleSizeBySpeed::separateAxes>;
    using SizeBySpeedRange = ParticleVectorField<SizeBySpeed, &ParticleSizeBySpeed::speedRange>;

    using RotationOverLifetimeEnabled = Flag<RotationOverLifetime, &AngularVelocityByAgeModule::enabled>;
    using RotationOverLifetimeX = Scalar<RotationOverLifetime, &AngularVelocityByAgeModule::x>;
    using RotationOverLifetimeY = Scalar<RotationOverLifetime, &AngularVelocityByAgeModule::y>;
    using RotationOverLifetimeZ = Scalar<RotationOverLifetime, &AngularVelocityByAgeModule::z>;
    using RotationOverLifetimeSeparateAxes = Flag<RotationOverLifetime, &AngularVelocityByAgeModule::perAxis>;

    using RotationBySpeedEnabled = Flag<RotationBySpeed, &AngularVelocityBySpeedModule::enabled>;
    using RotationBySpeedX = Scalar<RotationBySpeed, &AngularVelocityBySpeedModule::x>;
    using RotationBySpeedY = Scalar<RotationBySpeed, &AngularVelocityBySpeedModule::y>;
    using RotationBySpeedZ = Scalar<RotationBySpeed, &AngularVelocityBySpeedModule::z>;
    using RotationBySpeedSeparateAxes = Flag<RotationBySpeed, &AngularVelocityBySpeedModule::perAxis>;
    using RotationBySpeedRange = ParticleVectorField<RotationBySpeed, &AngularVelocityBySpeedModule::speedRange>;

    static const NativeCallBinding calls[] = {
        PARTICLE_PROPERTY("ColorOverLifetimeEnabled", ColorOverLifetimeEnabled),
        PARTICLE_PROPERTY("ColorOverLifetimeColor", ColorOverLifetimeColor),

        PARTICLE_PROPERTY("ColorBySpeedEnabled", ColorBySpeedEnabled),
        PARTICLE_PROPERTY("ColorBySpeedColor", ColorBySpeedColor),
        PARTICLE_PROPERTY("ColorBySpeedSpeedRange", ColorBySpeedRange),

        PARTICLE_PROPERTY("SizeOverLifetimeEnabled", SizeOverLifetimeEnabled),
        PARTICLE_PROPERTY("SizeOverLifetimeSizeXScalar", SizeOverLifetimeX),
        PARTICLE_PROPERTY("SizeOverLifetimeSizeYScalar", SizeOverLifetimeY),
        PARTICLE_PROPERTY("SizeOverLifetimeSizeZScalar", SizeOverLifetimeZ),
        PARTICLE_PROPERTY("SizeOverLifetimeSeparateAxes", SizeOverLifetimeSeparateAxes),

        PARTICLE_PROPERTY("SizeBySpeedEnabled", SizeBySpeedEnabled),
        PARTICLE_PROPERTY("SizeBySpeedSizeXScalar", SizeBySpeedX),
        PARTICLE_PROPERTY("SizeBySpeedSizeYScalar", SizeBySpeedY),
        PARTICLE_PROPERTY("SizeBySpeedSizeZScalar", SizeBySpeedZ),
        PARTICLE_PROPERTY("SizeBySpeedSeparateAxes", SizeBySpeedSeparateAxes),
        PARTICLE_PROPERTY("SizeBySpeedSpeedRange", SizeBySpeedRange),

        PARTICLE_PROPERTY("RotationOverLifetimeEnabled", RotationOverLifetimeEnabled),
        PARTICLE_PROPERTY("RotationOverLifetimeAngularVelocityXScalar", RotationOverLifetimeX),
        PARTICLE_PROPERTY("RotationOverLifetimeAngularVelocityYScalar", RotationOverLifetimeY),
        PARTICLE_PROPERTY("RotationOverLifetimeAngularVelocityZScalar", RotationOverLifetimeZ),
        PARTICLE_PROPERTY("RotationOverLifetimeSeparateAxes", RotationOverLifetimeSeparateAxes),

        PARTICLE_PROPERTY("RotationBySpeedEnabled", RotationBySpeedEnabled),
        PARTICLE_PROPERTY("RotationBySpeedAngularVelocityXScalar", RotationBySpeedX),
        PARTICLE_PROPERTY("RotationBySpeedAngularVelocityYScalar", RotationBySpeedY),
        PARTICLE_PROPERTY("RotationBySpeedAngularVelocityZScalar", RotationBySpeedZ),
        PARTICLE_PROPERTY("RotationBySpeedSeparateAxes", RotationBySpeedSeparateAxes),
        PARTICLE_PROPERTY("RotationBySpeedSpeedRange", RotationBySpeedRange),
    };
    return calls;
}

}  // namespace ParticleModuleBindings
