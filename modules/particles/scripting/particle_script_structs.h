#pragma once
// The records particle script calls exchange with the managed code, laid out as the core
// assembly's structs of the same role (scripting/csharp/ParticleSystemTypes.cs). The curve and
// the gradient hold managed references, so their sizes follow the pointer size; every layout
// here is checked against the running runtime's field offsets when the core assembly loads
// (ParticleScriptClasses), and the calls refuse to convert while it does not match.

#include <cstddef>
#include <cstdint>

#include "modules/particles/particle_emit_parameters.h"
#include "modules/particles/particle_events.h"
#include "modules/particles/particle_record.h"
#include "platform/script_runtime/script_runtime_handles.h"

// A whole MinMaxCurve as scripts pass it. mode: 0 constant, 1 curve, 2 two curves, 3 two
// constants; the curves are managed AnimationCurve objects or null.
struct ScriptMinMaxCurve {
    int32_t mode;
    float scalar;
    ScriptObjectPtr minCurve;
    ScriptObjectPtr maxCurve;
    float minConstant;
    float maxConstant;
};
static_assert(sizeof(void*) == 8, "the script records below are laid out for 8-byte references");
static_assert(offsetof(ScriptMinMaxCurve, scalar) == 4 && offsetof(ScriptMinMaxCurve, minCurve) == 8 &&
              offsetof(ScriptMinMaxCurve, maxCurve) == 16 && offsetof(ScriptMinMaxCurve, minConstant) == 24 &&
              offsetof(ScriptMinMaxCurve, maxConstant) == 28 && sizeof(ScriptMinMaxCurve) == 32);

// A whole MinMaxGradient. mode: 0 colour, 1 gradient, 2 two colours, 3 two gradients, 4 random
// colour; the gradients are managed Gradient objects or null; colours are r, g, b, a floats.
struct ScriptMinMaxGradient {
    int32_t mode;
    ScriptObjectPtr minGradient;
    ScriptObjectPtr maxGradient;
    float minColor[4];
    float maxColor[4];
};
static_assert(offsetof(ScriptMinMaxGradient, minGradient) == 8 && offsetof(ScriptMinMaxGradient, maxGradient) == 16 &&
              offsetof(ScriptMinMaxGradient, minColor) == 24 && offsetof(ScriptMinMaxGradient, maxColor) == 40 &&
              sizeof(ScriptMinMaxGradient) == 56);

// ScriptCollisionEvent (40 bytes, particle_events.h), ParticleRecord (120 bytes) and
// ParticleEmitParameters (the record, then ten flag bytes at 120 to 129) hold no reference: the
// script structs share them as they are.
static_assert(sizeof(ScriptCollisionEvent) == 40 && sizeof(ParticleRecord) == 120);
static_assert(offsetof(ParticleEmitParameters, positionSupplied) == 120);
