#pragma once
// What several audio binding files share: the script curve objects (a copy of a native curve
// handed out, the native curve of one handed in), the curve types of the source's custom
// curves, and the checks of the output-data calls.
//
// Main thread, the script runtime's.

#include <cstdint>

#include "platform/script_runtime/script_runtime_handles.h"

class AnimationCurve;
class AudioManager;
namespace AudioEngine {
class System;
}

// The source's custom curves as scripts number them.
namespace AudioCurveType {
constexpr int32_t CustomRolloff = 0;
constexpr int32_t SpatialBlend = 1;
constexpr int32_t ReverbZoneMix = 2;
constexpr int32_t Spread = 3;
}  // namespace AudioCurveType

// The native curve of a script curve object; null for null or an unbound object.
const AnimationCurve* ScriptCurveRecord(ScriptObjectPtr curve);
// A new script curve object holding a copy of the curve (its own record, freed by its
// finaliser); null while the curve class is not loaded.
ScriptObjectPtr NewScriptCurve(const AnimationCurve& curve);

// The manager's running library system, or null after the report that says why there is none.
AudioEngine::System* SystemOrReport(AudioManager& manager);

// The elements of a float array for the waveform or spectrum of one output channel, with the
// audio manager's system (`system`) to read them from: the argument-null exception for a null
// array, then null after SystemOrReport's report when there is no system (or no manager), then
// the out-of-range exception naming the valid channels for a channel outside them.
float* OutputSamples(ScriptArrayPtr samples, int32_t channel, AudioEngine::System*& system);
