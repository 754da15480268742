#pragma once
// Whole curves and gradients between their script records (particle_script_structs.h) and the
// native MinMaxCurve and MinMaxGradient. Writes take the low 16 bits of the script's mode as the
// stored mode and branch on the whole 32-bit value; reads write only the fields the mode uses,
// so the others keep what the caller put there. A null managed curve or gradient, or one whose
// record is gone, stands for the default key (time 0, CurveDefaultValue) or the default
// gradient. Reads hand out new managed objects that own copies of the native curves and
// gradients; a class the core assembly lacks gives null there.
//
// Script thread. No call validates: what scripts write stays unchecked until the module's
// validation after the next load.

#include <cstdint>

#include "math/curves/animation_curve.h"
#include "modules/particles/min_max_curve.h"
#include "modules/particles/min_max_gradient.h"
#include "modules/particles/scripting/particle_script_structs.h"

// The curve's keys become exactly (time 0, value, flat), and then none when value is not
// finite; the evaluation caches are reset.
void SetCurveToSingleKey(AnimationCurve& curve, float value);

namespace ParticleMinMaxCurve {
// The value of the default key.
constexpr float CurveDefaultValue = 1.0f;
// The smallest scale of a two-constants write: the constants are stored as keys divided by
// the scale, and a larger constant below this would make huge keys (or divide by zero).
constexpr float MinimumScale = 1.0e-4f;

void FromScript(const ScriptMinMaxCurve& source, MinMaxCurve& target);
void ToScript(const MinMaxCurve& source, ScriptMinMaxCurve& target);
}  // namespace ParticleMinMaxCurve

namespace ParticleMinMaxGradient {
void FromScript(const ScriptMinMaxGradient& source, MinMaxGradient& target);
void ToScript(const MinMaxGradient& source, ScriptMinMaxGradient& target);
}  // namespace ParticleMinMaxGradient
