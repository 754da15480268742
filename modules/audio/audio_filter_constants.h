#pragma once
// The ranges and defaults the filters and reverb zones clamp to. One symbol means one value
// everywhere: the chorus delay's floor is the decay time's floor and the reverb delay's
// ceiling, and so on. The numbers follow the ranges of the layer's built-in effects
// (platform/audio/builtin_units.h), so a clamped field is always a value the unit takes.

#include "modules/audio/audio_manager.h"

namespace AudioFilterConstant {
constexpr float Unit = AudioManager::UnitLevel;         // maximum mixes, default levels, least resonance
constexpr float Half = 0.5f;                            // chorus mixes, echo decay, distortion, HF ratio
constexpr float Ten = AudioManager::RolloffLimit;       // least high-pass cutoff, most resonance, rolloff
constexpr float Tenth = 0.1f;                           // least chorus delay and decay, most reverb delay
constexpr float Twenty = 20.0f;                         // most chorus rate and decay, least references
constexpr float Hundred = 100.0f;                       // most chorus delay, diffusion and density
// The double forms of three of them, for the tests made in double precision.
constexpr double TenthPrecise = 0.1;
constexpr double HundredPrecise = 100.0;
constexpr double ThousandPrecise = 1000.0;
constexpr float Two = 2.0f;                             // most decay HF ratio
constexpr float LowestLevel = -10000.0f;                // silence, in hundredths of a decibel
constexpr float Thousand = 1000.0f;                     // most reflections; zone HF floor and LF ceiling
constexpr float TwoThousand = 2000.0f;                  // most reverb level
constexpr float HighestHFReference = 20000.0f;
constexpr float HighestFilterLFReference = 1000.0f;
constexpr float LongestZoneReflectionsDelay = 0.3f;
constexpr float LowPassFrequencyRange = 21990.0f;       // a normalized cutoff of 1 is 22000 Hz
constexpr float LowPassLowestFrequency = 10.0f;         // and 0 is 10 Hz
constexpr float ModulationTime = 0.25f;                 // of a record built from a zone's own values
constexpr float ChorusDelayDefault = 40.0f;             // milliseconds
constexpr float ChorusRateDefault = 0.8f;               // hertz
constexpr float ChorusDepthDefault = 0.03f;
constexpr float HighPassCutoffDefault = 5000.0f;        // hertz; also the reverb filter's HF reference
constexpr float HighPassCutoffMaximum = 22000.0f;
constexpr float LowPassCutoffDefault = 5000.0f;         // hertz, as a normalized value below
constexpr float LowPassNormalizedDefault = (LowPassCutoffDefault - LowPassLowestFrequency) / LowPassFrequencyRange;
constexpr float FilterReverbDelayDefault = 0.04f;       // seconds
constexpr float FilterLFReferenceDefault = 250.0f;      // hertz
constexpr float ZoneMaxDistanceDefault = 15.0f;
}  // namespace AudioFilterConstant

// Clamps the filters and zones share: a value below the floor becomes the floor, above the ceiling the
// ceiling, and NaN stays as it is.
inline void ClampField(float& value, float floor, float ceiling)
{
    if (value < floor)
        value = floor;
    else if (value > ceiling)
        value = ceiling;
}
// The same, compared in double precision against the double forms of the bounds and set to
// their float forms, so a float just under a bound such as 0.1 is raised to it.
inline void ClampFieldPrecise(float& value, double floor, double ceiling)
{
    if (double(value) < floor)
        value = float(floor);
    else if (double(value) > ceiling)
        value = float(ceiling);
}
