// The main settings and the start values of a particle system, one property at a time. The
// main settings' setters write without completing the particle jobs first: the update job
// reads them only at its start, and every one is a single word.

#include "modules/particles/particle_system.h"
#include "modules/particles/scripting/particle_binding_frame.h"
#include "modules/particles/scripting/particle_curve_bindings.h"
#include "modules/particles/scripting/particle_module_bindings.h"
#include "objects/transform/transform.h"
#include "scripting/bindings/binding_glue.h"

namespace {

constexpr bool Unsynchronised = false;

// ---- Main settings --------------------------------------------------------------------------

using StartDelay = ParticleField<&ParticleSystem::main, &MainModule::startDelay, ParticleCurveScalarConvert, Unsynchronised>;
using SimulationSpeed = ParticleField<&ParticleSystem::main, &MainModule::simulationSpeed, ParticleFieldConvert<float>, Unsynchronised>;
using Looping = ParticleField<&ParticleSystem::main, &MainModule::looping, ParticleFlagConvert, Unsynchronised>;
using Prewarm = ParticleField<&ParticleSystem::main, &MainModule::prewarm, ParticleFlagConvert, Unsynchronised>;
using PlayOnStart = ParticleField<&ParticleSystem::main, &MainModule::playOnLoad, ParticleFlagConvert, Unsynchronised>;
using SimulationSpace = ParticleField<&ParticleSystem::main, &MainModule::simulationSpace, ParticleFieldConvert<int32_t>, Unsynchronised>;
using ScalingMode = ParticleField<&ParticleSystem::main, &MainModule::scalingMode, ParticleFieldConvert<int32_t>, Unsynchronised>;

// The duration goes through the component's setter, which keeps it within the stored form's
// bounds: a duration of 0 would divide the emission and wrap times by zero.
void SetDuration(ScriptObjectPtr self, float seconds)
{
    ParticleFrame::Write(self, [seconds](ParticleSystem& system) { system.SetDuration(seconds); }, Unsynchronised);
}

// The connected group of systems, as the component's shortcut changes it.
void SetPlayOnStart(ScriptObjectPtr self, int32_t value)
{
    const bool flag = Binding::ToBool(value);
    ParticleFrame::Write(self, [flag](ParticleSystem& system) { system.SetPlayOnLoadInGroup(flag); }, Unsynchronised);
}

// The transform's instance id is taken between the two unwraps of the system, as every
// object-reference write takes its argument: a null or destroyed transform stores none.
void SetCustomSimulationSpace(ScriptObjectPtr self, ScriptObjectPtr space)
{
    ParticleFrame::SystemOrRaise(self, ParticleBindingMessages::NullSystem);
    Transform* transform = Binding::ObjectOrNull<Transform>(space);
    const int32_t instanceId = transform != nullptr ? transform->GetInstanceId() : 0;
    ParticleFrame::Write(
        self, [instanceId](ParticleSystem& system) { system.GetMain().customSpace.instanceId = instanceId; },
        Unsynchronised, nullptr);
}

// ---- Start values -----------------------------------------------------------------------------

using InitialEnabled = ParticleField<&ParticleSystem::initial, &InitialModule::enabled, ParticleFlagConvert>;
using StartLifetime = ParticleField<&ParticleSystem::initial, &InitialModule::lifetime, ParticleCurveScalarConvert>;
using StartSpeed = ParticleField<&ParticleSystem::initial, &InitialModule::speed, ParticleCurveScalarConvert>;
using StartColor = ParticleGradientField<&ParticleSystem::initial, &InitialModule::startColor>;
using StartSizePerAxis = ParticleField<&ParticleSystem::initial, &InitialModule::sizePerAxis, ParticleFlagConvert>;
using StartSizeX = ParticleField<&ParticleSystem::initial, &InitialModule::sizeX, ParticleCurveScalarConvert>;
using StartSizeY = ParticleField<&ParticleSystem::initial, &InitialModule::sizeY, ParticleCurveScalarConvert>;
using StartSizeZ = ParticleField<&ParticleSystem::initial, &InitialModule::sizeZ, ParticleCurveScalarConvert>;
using StartRotationPerAxis = ParticleField<&ParticleSystem::initial, &InitialModule::rotationPerAxis, ParticleFlagConvert>;
using StartRotationX = ParticleField<&ParticleSystem::initial, &InitialModule::rotationX, ParticleCurveScalarConvert>;
using StartRotationY = ParticleField<&ParticleSystem::initial, &InitialModule::rotationY, ParticleCurveScalarConvert>;
using StartRotationZ = ParticleField<&ParticleSystem::initial, &InitialModule::rotationZ, ParticleCurveScalarConvert>;
using RotationFlipFraction = ParticleField<&ParticleSystem::initial, &InitialModule::flipChance>;
using GravityModifier = ParticleField<&ParticleSystem::initial, &InitialModule::gravityScale, ParticleCurveScalarConvert>;
// The particle budget is read at the start of the next update only.
using MaxParticles = ParticleField<&ParticleSystem::initial, &InitialModule::maxParticleCount, ParticleFieldConvert<int32_t>, Unsynchronised>;

}  // namespace

namespace ParticleModuleBindings {

std::span<const NativeCallBinding> MainAndInitial()
{
    static const NativeCallBinding calls[] = {
        PARTICLE_PROPERTY("MainStartDelayScalar", StartDelay),
        BindNativeCall<&ParticleField<&ParticleSystem::main, &MainModule::duration>::Get>(ParticleCallName "GetMainDuration"),
        BindNativeCall<&SetDuration>(ParticleCallName "SetMainDuration"),
        PARTICLE_PROPERTY("MainSimulationSpeed", SimulationSpeed),
        PARTICLE_PROPERTY("MainLooping", Looping),
        PARTICLE_PROPERTY("MainPrewarm", Prewarm),
        BindNativeCall<&PlayOnStart::Get>(ParticleCallName "GetMainPlayOnStart"),
        BindNativeCall<&SetPlayOnStart>(ParticleCallName "SetMainPlayOnStart"),
        PARTICLE_PROPERTY("MainSimulationSpace", SimulationSpace),
        PARTICLE_PROPERTY("MainScalingMode", ScalingMode),
        BindNativeCall<&SetCustomSimulationSpace>(ParticleCallName "SetMainCustomSimulationSpace"),

        PARTICLE_PROPERTY("InitialEnabled", InitialEnabled),
        PARTICLE_PROPERTY("InitialStartLifetimeScalar", StartLifetime),
        PARTICLE_PROPERTY("InitialStartSpeedScalar", StartSpeed),
        PARTICLE_PROPERTY("InitialStartColor", StartColor),
        PARTICLE_PROPERTY("InitialStartSizePerAxis", StartSizePerAxis),
        PARTICLE_PROPERTY("InitialStartSizeXScalar", StartSizeX),
        PARTICLE_PROPERTY("InitialStartSizeYScalar", StartSizeY),
        PARTICLE_PROPERTY("InitialStartSizeZScalar", StartSizeZ),
        PARTICLE_PROPERTY("InitialStartRotationPerAxis", StartRotationPerAxis),
        PARTICLE_PROPERTY("InitialStartRotationXScalar", StartRotationX),
        PARTICLE_PROPERTY("InitialStartRotationYScalar", StartRotationY),
        PARTICLE_PROPERTY("InitialStartRotationZScalar", StartRotationZ),
        PARTICLE_PROPERTY("InitialRotationFlipFraction", RotationFlipFraction),
        PARTICLE_PROPERTY("InitialGravityModifierScalar", GravityModifier),
        PARTICLE_PROPERTY("InitialMaxParticles", MaxParticles),
    };
    return calls;
}

}  // namespace ParticleModuleBindings
