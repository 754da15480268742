// The trails module's settings as scripts read and change them. The texture mode arrives as a
// float and is kept as its whole part.
#include "modules/particles/modules/trails_module.h"
#include "modules/particles/scripting/collision_and_output_module_bindings.h"
#include "modules/particles/scripting/particle_binding_frame.h"
#include "modules/particles/scripting/particle_curve_bindings.h"
#include "modules/particles/scripting/particle_module_fields.h"
#include "modules/particles/scripting/script_float_to_int.h"

namespace {

// The two directions have different types: a script hands in a float but gets an int32_t back. The
// value is not checked against the known modes here, so any whole number can reach the field.
struct TextureModeConvert {
    using In = float;
    using Out = int32_t;
    // Truncation goes toward zero, so 1.9 is stored as 1 and -0.9 as 0. A bare cast would be
    // undefined for NaN or for 3e9; here they become 0 and 2147483647.
    static void Store(int32_t& field, In value) { field = ScriptNumbers::TruncateToInt32(value); }
    // The fraction is already gone when the value is stored, so a script that set 1.9 reads 1 and
    // reading needs no conversion.
    static Out Load(const int32_t& field) { return field; }
};

using TextureMode = ParticleField<&ParticleSystem::trail, &ParticleTrails::textureMode, TextureModeConvert>;
using Trails = ParticleModuleFields<&ParticleSystem::trail>;

// The two colour settings are gradients and need the gradient macro with ParticleGradientField;
// TextureMode brings its own converter, because its field is an integer that scripts set with a
// float.
const NativeCallBinding Calls[] = {
    PARTICLE_PROPERTY("TrailsEnabled", Trails::Flag<&ParticleTrails::enabled>),
    PARTICLE_PROPERTY("TrailsRatio", Trails::Plain<&ParticleTrails::ratio>),
    PARTICLE_PROPERTY("TrailsLifetimeScalar", Trails::Scalar<&ParticleTrails::trailLifetime>),
    PARTICLE_PROPERTY("TrailsMinVertexDistance", Trails::Plain<&ParticleTrails::minVertexDistance>),
    PARTICLE_PROPERTY("TrailsTextureMode", TextureMode),
    PARTICLE_PROPERTY("TrailsInWorldSpace", Trails::Flag<&ParticleTrails::inWorldSpace>),
    PARTICLE_PROPERTY("TrailsDieWithParticles", Trails::Flag<&ParticleTrails::dieWithParticles>),
    PARTICLE_PROPERTY("TrailsSizeAffectsWidth", Trails::Flag<&ParticleTrails::sizeAffectsWidth>),
    PARTICLE_PROPERTY("TrailsSizeAffectsLifetime", Trails::Flag<&ParticleTrails::sizeAffectsLifetime>),
    PARTICLE_PROPERTY("TrailsInheritParticleColor", Trails::Flag<&ParticleTrails::inheritParticleColor>),
    PARTICLE_GRADIENT_PROPERTY("TrailsColorOverLifetime",
                               ParticleGradientField<&ParticleSystem::trail, &ParticleTrails::colorOverLifetime>),
    PARTICLE_PROPERTY("TrailsWidthOverTrailScalar",
                      Trails::Scalar<&ParticleTrails::widthOverTrail>),
    PARTICLE_GRADIENT_PROPERTY("TrailsColorOverTrail",
                               ParticleGradientField<&ParticleSystem::trail, &ParticleTrails::colorOverTrail>),
};

}  // namespace

// The span views the static table and copies no entry, so it remains usable after the call.
std::span<const NativeCallBinding> CollisionAndOutputModuleBindings::Trails() { return Calls; }
