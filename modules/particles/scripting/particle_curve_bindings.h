#pragma once
// Whole curves and gradients of module settings as script calls, and the table of the 51
// curve-valued settings (a set and a get each). A set is a property write: the fixed-message
// raise, the job sync (startDelay's set alone runs without it), the conversion from the
// script's record, the second unwrap and settingsChanged. A get is a struct read into the
// script's out record. Neither clamps nor validates: the module's validation after the next
// load does.
//
//   using Dampen = ParticleCurveField<&ParticleSystem::collision, &ParticleCollision::dampen>;
//   PARTICLE_CURVE_PROPERTY("CollisionDampen", Dampen)   // GetCollisionDampenCurve, SetCollisionDampenCurve
//
// ParticleGradientField is the same for a MinMaxGradient setting (its group registers it).

#include <span>

#include "modules/particles/scripting/particle_binding_frame.h"
#include "modules/particles/scripting/particle_min_max_conversions.h"
#include "modules/particles/scripting/particle_script_classes.h"

template <auto ModuleMember, auto CurveMember, bool Synchronise = true>
struct ParticleCurveField {
    static void Set(ScriptObjectPtr self, const ScriptMinMaxCurve* curve)
    {
        ParticleFrame::Write(
            self,
            [curve](ParticleSystem& system) {
                ParticleScriptClasses::RaiseUnlessLayoutsMatch();
                ParticleMinMaxCurve::FromScript(*curve, ParticleModuleOf<ModuleMember>(system).*CurveMember);
            },
            Synchronise);
    }
    static void Get(ScriptObjectPtr self, ScriptMinMaxCurve* out)
    {
        ParticleFrame::StructRead(self, [out](ParticleSystem& system) {
            ParticleScriptClasses::RaiseUnlessLayoutsMatch();
            ParticleMinMaxCurve::ToScript(ParticleModuleOf<ModuleMember>(system).*CurveMember, *out);
        });
    }
};

template <auto ModuleMember, auto GradientMember, bool Synchronise = true>
struct ParticleGradientField {
    static void Set(ScriptObjectPtr self, const ScriptMinMaxGradient* gradient)
    {
        ParticleFrame::Write(
            self,
            [gradient](ParticleSystem& system) {
                ParticleScriptClasses::RaiseUnlessLayoutsMatch();
                ParticleMinMaxGradient::FromScript(*gradient, ParticleModuleOf<ModuleMember>(system).*GradientMember);
            },
            Synchronise);
    }
    static void Get(ScriptObjectPtr self, ScriptMinMaxGradient* out)
    {
        ParticleFrame::StructRead(self, [out](ParticleSystem& system) {
            ParticleScriptClasses::RaiseUnlessLayoutsMatch();
            ParticleMinMaxGradient::ToScript(ParticleModuleOf<ModuleMember>(system).*GradientMember, *out);
        });
    }
};

// A curve scalar as a float property: the write rebuilds the curve's optimised cache.
struct ParticleCurveScalarConvert {
    using In = float;
    using Out = float;
    static void Store(MinMaxCurve& curve, float value) { curve.SetScalar(value); }
    static float Load(const MinMaxCurve& curve) { return curve.scalar; }
};

#define PARTICLE_CURVE_PROPERTY(Name, ...)                                 \
    BindNativeCall<&__VA_ARGS__::Get>(ParticleCallName "Get" Name "Curve"),         \
        BindNativeCall<&__VA_ARGS__::Set>(ParticleCallName "Set" Name "Curve")
#define PARTICLE_GRADIENT_PROPERTY(Name, ...)                              \
    BindNativeCall<&__VA_ARGS__::Get>(ParticleCallName "Get" Name "Gradient"),      \
        BindNativeCall<&__VA_ARGS__::Set>(ParticleCallName "Set" Name "Gradient")

namespace ParticleCurveBindings {
// The 102 calls of the curve-valued settings.
std::span<const NativeCallBinding> Calls();
}  // namespace ParticleCurveBindings
