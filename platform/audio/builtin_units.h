#pragma once
// The layer's built-in effect units, made by type number (System::CreateUnitByType): the
// numbers of their parameters, their ranges, and the description each type is built from.
//
// Every built-in unit processes interleaved floats at the system's mixing rate, up to
// MaxUnitChannels channels; a block of another layout, or one before the system mixes, is
// copied through unchanged. A parameter outside its range is clamped to it; a value that is
// not finite is refused (InvalidParameter) and the old value stays.
//
// Threads: the units run on the mixing thread under the graph lock, which also guards their
// parameter calls (Unit::SetParameter takes it), so a unit's state needs no lock of its own.

#include <cstdint>

#include "platform/audio/audio_types.h"

namespace AudioEngine {

constexpr int32_t MaxUnitChannels = 8;

// Low-pass (3) and high-pass (5): cutoff in hertz, resonance as the filter's Q.
namespace BiquadParameter {
constexpr int32_t Cutoff = 0;     // 1 to 22000 Hz, at most just under half the mixing rate
constexpr int32_t Resonance = 1;  // 1 to 10
}  // namespace BiquadParameter

// Echo (6).
namespace EchoParameter {
constexpr int32_t Delay = 0;        // 10 to 5000 ms
constexpr int32_t DecayRatio = 1;   // 0 to 1: the share of each echo fed back
constexpr int32_t MaxChannels = 2;  // 0 to 16, kept only: the line follows the block's channels
constexpr int32_t DryMix = 3;       // 0 to 1
constexpr int32_t WetMix = 4;       // 0 to 1
}  // namespace EchoParameter

// Distortion (8).
namespace DistortionParameter {
constexpr int32_t Level = 0;  // 0 (clean) to 1
}

// Chorus (12): three taps around the delay, their modulation 120 degrees apart.
namespace ChorusParameter {
constexpr int32_t DryMix = 0;   // 0 to 1
constexpr int32_t WetMix1 = 1;  // 0 to 1
constexpr int32_t WetMix2 = 2;
constexpr int32_t WetMix3 = 3;
constexpr int32_t Delay = 4;  // 0.1 to 100 ms
constexpr int32_t Rate = 5;   // 0 to 20 Hz
constexpr int32_t Depth = 6;  // 0 to 1, a share of the delay
}  // namespace ChorusParameter

// Reverb (17): levels in hundredths of a decibel (-10000 is silence), times in seconds.
namespace ReverbParameter {
constexpr int32_t DryLevel = 0;          // -10000 to 0
constexpr int32_t Room = 1;              // -10000 to 0: the whole wet signal
constexpr int32_t RoomHF = 2;            // -10000 to 0: the wet signal above the HF reference
constexpr int32_t DecayTime = 3;         // 0.1 to 20 s to fall 60 dB
constexpr int32_t DecayHFRatio = 4;      // 0.1 to 2: the decay time above the HF reference
constexpr int32_t ReflectionsLevel = 5;  // -10000 to 1000
constexpr int32_t ReflectionsDelay = 6;  // 0 to 0.3 s
constexpr int32_t ReverbLevel = 7;       // -10000 to 2000
constexpr int32_t ReverbDelay = 8;       // 0 to 0.1 s after the reflections
constexpr int32_t Diffusion = 9;         // 0 to 100 %
constexpr int32_t Density = 10;          // 0 to 100 %
constexpr int32_t HFReference = 11;      // 20 to 20000 Hz
constexpr int32_t RoomLF = 12;           // -10000 to 0: the wet signal below the LF reference
constexpr int32_t LFReference = 13;      // 20 to 1000 Hz
constexpr int32_t Count = 14;
}  // namespace ReverbParameter

// The description a built-in type is made from; null for Mixer (a pass-through the graph sums
// itself) and for numbers the layer does not build.
const UnitDescription* BuiltInUnitDescription(UnitType type);

// What each built-in type answers, kept beside its description.
const UnitDescription& LowPassUnitDescription();
const UnitDescription& HighPassUnitDescription();
const UnitDescription& EchoUnitDescription();
const UnitDescription& DistortionUnitDescription();
const UnitDescription& ChorusUnitDescription();
const UnitDescription& ReverbUnitDescription();

}  // namespace AudioEngine
