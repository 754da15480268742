// The modules that change how living particles look, one property at a time: colour, size
// and rotation, over the lifetime and by speed. Every setter completes the particle jobs
// first; a speed range is stored as given, neither ordered nor checked.

#include "modules/particles/particle_system.h"
#include "modules/particles/scripting/particle_binding_frame.h"
#include "modules/particles/scripting/particle_curve_bindings.h"
#include "modules/particles/scripting/particle_module_bindings.h"
#include "modules/particles/scripting/particle_module_fields.h"
#include "modules/particles/scripting/particle_module_property_kinds.h"

namespace {

using ColorOverLifetime = ParticleModuleFields<&ParticleSystem::colorOverLifetime>;
using ColorBySpeed = ParticleModuleFields<&ParticleSystem::colorBySpeed>;
using SizeOverLifetime = ParticleModuleFields<&ParticleSystem::sizeByAge>;
using SizeBySpeed = ParticleModuleFields<&ParticleSystem::sizeBySpeed>;
using RotationOverLifetime = ParticleModuleFields<&ParticleSystem::angularVelocityByAge>;
using RotationBySpeed = ParticleModuleFields<&ParticleSystem::angularVelocityBySpeed>;

}  // namespace

namespace ParticleModuleBindings {

// Gives each script property a local accessor type first and lists them in the table afterwards.
// An accessor is fixed at compile time by two member pointers, the module inside the system and
// the field inside that module, so it holds no state and picks no module at run time. The field's
// kind chooses the template: Flag for switches, Scalar for the size and rotation axes, and the
// gradient and vector forms for colours and speed ranges. Script names and members differ in
// places: SizeOverLifetime reaches sizeByAge, RotationOverLifetime reaches angularVelocityByAge,
// and the rotation modules' separate-axes switch is the field perAxis.
std::span<const NativeCallBinding> ColorSizeRotation()
{
    using ColorOverLifetimeEnabled = ColorOverLifetime::Flag<&ColorOverLifetimeModule::enabled>;
    using ColorOverLifetimeColor = ParticleGradientField<ColorOverLifetime::Module, &ColorOverLifetimeModule::gradient>;

    using ColorBySpeedEnabled = ColorBySpeed::Flag<&ColorBySpeedModule::enabled>;
    using ColorBySpeedColor = ParticleGradientField<ColorBySpeed::Module, &ColorBySpeedModule::gradient>;
    using ColorBySpeedRange = ParticleVectorField<ColorBySpeed::Module, &ColorBySpeedModule::speedRange>;

    using SizeOverLifetimeEnabled = SizeOverLifetime::Flag<&ParticleSizeOverLifetime::enabled>;
    using SizeOverLifetimeX = SizeOverLifetime::Scalar<&ParticleSizeOverLifetime::sizeX>;
    using SizeOverLifetimeY = SizeOverLifetime::Scalar<&ParticleSizeOverLifetime::sizeY>;
    using SizeOverLifetimeZ = SizeOverLifetime::Scalar<&ParticleSizeOverLifetime::sizeZ>;
    using SizeOverLifetimeSeparateAxes = SizeOverLifetime::Flag<&ParticleSizeOverLifetime::separateAxes>;

    using SizeBySpeedEnabled = SizeBySpeed::Flag<&ParticleSizeBySpeed::enabled>;
    using SizeBySpeedX = SizeBySpeed::Scalar<&ParticleSizeBySpeed::sizeX>;
    using SizeBySpeedY = SizeBySpeed::Scalar<&ParticleSizeBySpeed::sizeY>;
    using SizeBySpeedZ = SizeBySpeed::Scalar<&ParticleSizeBySpeed::sizeZ>;
    using SizeBySpeedSeparateAxes = SizeBySpeed::Flag<&ParticleSizeBySpeed::separateAxes>;
    using SizeBySpeedRange = ParticleVectorField<SizeBySpeed::Module, &ParticleSizeBySpeed::speedRange>;

    using RotationOverLifetimeEnabled = RotationOverLifetime::Flag<&AngularVelocityByAgeModule::enabled>;
    using RotationOverLifetimeX = RotationOverLifetime::Scalar<&AngularVelocityByAgeModule::x>;
    using RotationOverLifetimeY = RotationOverLifetime::Scalar<&AngularVelocityByAgeModule::y>;
    using RotationOverLifetimeZ = RotationOverLifetime::Scalar<&AngularVelocityByAgeModule::z>;
    using RotationOverLifetimeSeparateAxes = RotationOverLifetime::Flag<&AngularVelocityByAgeModule::perAxis>;

    using RotationBySpeedEnabled = RotationBySpeed::Flag<&AngularVelocityBySpeedModule::enabled>;
    using RotationBySpeedX = RotationBySpeed::Scalar<&AngularVelocityBySpeedModule::x>;
    using RotationBySpeedY = RotationBySpeed::Scalar<&AngularVelocityBySpeedModule::y>;
    using RotationBySpeedZ = RotationBySpeed::Scalar<&AngularVelocityBySpeedModule::z>;
    using RotationBySpeedSeparateAxes = RotationBySpeed::Flag<&AngularVelocityBySpeedModule::perAxis>;
    using RotationBySpeedRange = ParticleVectorField<RotationBySpeed::Module, &AngularVelocityBySpeedModule::speedRange>;

    // Static because the returned span only points at the rows: a table on the stack would be gone
    // before the caller could read it. Each string is the module's name followed by the
    // property's, which explains the doubled word in ColorBySpeedSpeedRange (ColorBySpeed, then
    // SpeedRange); an axis row also ends in Scalar, as SizeBySpeedSizeXScalar does. The string and
    // the accessor are paired by hand. Exchanging the X and Y accessors of one module would still
    // compile, and scripts would then reach the wrong axis. An accessor declared above but given
    // no row here is not offered to scripts by this table.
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
    // The array converts to a span that takes its length from the array's type, so a row added or
    // removed above needs no count changed here. Nothing is copied: every call hands out a view of
    // the same constant rows, which the caller neither owns nor frees, and which stay in place
    // after the function returns.
    return calls;
}

}  // namespace ParticleModuleBindings
