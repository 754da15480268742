#pragma once
// ReverbProperties: the 80-byte record a 3D reverb is described by, twenty 4-byte fields in
// this order, stored little-endian. Levels in hundredths of a decibel, times in seconds,
// references in hertz, diffusion and density in percent.

#include <cstdint>

namespace AudioEngine {

struct ReverbProperties {
    int32_t instance = 0;
    int32_t environment = -1;
    float environmentDiffusion = 1.0f;
    int32_t room = 0;     // hundredths of a decibel
    int32_t roomHF = 0;
    int32_t roomLF = 0;
    float decayTime = 1.0f;  // seconds
    float decayHFRatio = 0.5f;
    float decayLFRatio = 1.0f;
    int32_t reflections = 0;
    float reflectionsDelay = 0.0f;  // seconds
    int32_t reverb = 0;
    float reverbDelay = 0.0f;  // seconds
    float modulationTime = 0.25f;
    float modulationDepth = 0.0f;
    float hfReference = 5000.0f;  // hertz
    float lfReference = 250.0f;
    float diffusion = 100.0f;  // percent
    float density = 100.0f;
    uint32_t flags = 0;

    static constexpr uint32_t StoredSize = 80;
    // The flags of every record the engine builds.
    static constexpr uint32_t DefaultFlags = 0x33F;
    void WriteTo(uint8_t (&bytes)[StoredSize]) const;
    static ReverbProperties ReadFrom(const uint8_t (&bytes)[StoredSize]);
};
static_assert(sizeof(ReverbProperties) == ReverbProperties::StoredSize, "twenty 4-byte fields");

}  // namespace AudioEngine
