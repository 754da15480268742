#pragma once
// The numbers of the built-in shader values that the per-draw state of render jobs writes, and
// their property ids: a built-in id is its kind's tag (vector, matrix, texture) plus the
// number, which is also the value's index in the device's built-in value block. The name
// tables (graphics/builtin_property_tables.cpp) give these numbers their shader names, so a
// program reading the name reads what the job wrote.

#include <cstdint>

#include "graphics/shaders/shader_property_id.h"

namespace BuiltinVectorNumber {
constexpr uint32_t LodFade = 60;
constexpr uint32_t LightmapScaleOffset = 61;
constexpr uint32_t RealtimeLightmapScaleOffset = 62;
// The seven vectors of the spherical harmonics follow from FirstShaderSHVector on
// (scene_lighting_context.h).
// Four vectors per reflection probe: decode values, box maximum, box minimum (w the blend
// factor of probe 0), position with the box-projection value.
constexpr uint32_t FirstReflectionProbe = 95;
constexpr uint32_t ReflectionProbeVectorCount = 8;
constexpr uint32_t ProbeVolumeMinimum = 106;
constexpr uint32_t ProbeVolumeInverseSize = 107;
constexpr uint32_t ProbeVolumeSettings = 108;
}  // namespace BuiltinVectorNumber

namespace BuiltinMatrixNumber {
constexpr uint32_t ProbeVolumeWorldToVolume = 18;
}  // namespace BuiltinMatrixNumber

namespace BuiltinTextureNumber {
constexpr uint32_t FirstLightmap = 10;  // baked colour, baked directional, realtime colour, directional, third
constexpr uint32_t ReflectionProbe0 = 19;
constexpr uint32_t ReflectionProbe1 = 20;
constexpr uint32_t ProbeVolume = 21;
}  // namespace BuiltinTextureNumber

constexpr ShaderPropertyId BuiltinVectorId(uint32_t number) { return ShaderPropertyId(ShaderPropertyTag::Vector | number); }
constexpr ShaderPropertyId BuiltinMatrixId(uint32_t number) { return ShaderPropertyId(ShaderPropertyTag::Matrix | number); }
constexpr ShaderPropertyId BuiltinTextureId(uint32_t number)
{
    return ShaderPropertyId(ShaderPropertyTag::Texture | number);
}
