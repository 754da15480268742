// The light module's settings as scripts read and change them, and its template light, which
// scripts set (the template's getter is among the reference reads).
#include "modules/particles/modules/particle_light_module.h"
#include "modules/particles/scripting/collision_and_output_module_bindings.h"
#include "modules/particles/scripting/particle_binding_frame.h"
#include "modules/particles/scripting/particle_module_fields.h"
#include "scripting/script_wrapper.h"

namespace {

// The instance id (0 for a null or destroyed light) is stored whether or not it changed: the
// module compares it with the template it holds at its next update. The id is taken after the
// receiver's check, as a property write.
void SetLightsLight(ScriptObjectPtr self, ScriptObjectPtr light)
{
    ParticleFrame::Write(self, [light](ParticleSystem& system) {
        system.lights->templateLight.instanceId = ScriptWrapper::InstanceId(light);
    });
}

using Lights = ParticleModuleFields<&ParticleSystem::lights>;

const NativeCallBinding Calls[] = {
    PARTICLE_PROPERTY("LightsEnabled", Lights::Flag<&ParticleLightModule::enabled>),
    PARTICLE_PROPERTY("LightsRatio", Lights::Plain<&ParticleLightModule::spawnRatio>),
    PARTICLE_PROPERTY("LightsRandomDistribution", Lights::Flag<&ParticleLightModule::randomSelection>),
    BindNativeCall<&SetLightsLight>(ParticleCallName "SetLightsLight"),
    PARTICLE_PROPERTY("LightsUseParticleColor", Lights::Flag<&ParticleLightModule::colorFromParticle>),
    PARTICLE_PROPERTY("LightsSizeAffectsRange", Lights::Flag<&ParticleLightModule::rangeFromSize>),
    PARTICLE_PROPERTY("LightsAlphaAffectsIntensity",
                      Lights::Flag<&ParticleLightModule::intensityFromAlpha>),
    PARTICLE_PROPERTY("LightsRangeScalar", Lights::Scalar<&ParticleLightModule::rangeCurve>),
    PARTICLE_PROPERTY("LightsIntensityScalar",
                      Lights::Scalar<&ParticleLightModule::intensityCurve>),
    PARTICLE_PROPERTY("LightsMaxLights", Lights::Plain<&ParticleLightModule::lightLimit>),
};

}  // namespace

std::span<const NativeCallBinding> CollisionAndOutputModuleBindings::Lights() { return Calls; }
