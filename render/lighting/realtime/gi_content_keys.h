#pragma once
// Content keys of what the lighting data manager sends to the realtime GI library: 16-byte
// SpookyHash128 values that change when the thing they describe changes, so that unchanged
// inputs are not sent again. Keys are compared only within one run and never stored. To hash
// a value into a key is to run SpookyHash128 over its bytes with the key as seed and result.

#include <cstddef>
#include <cstdint>

#include "core/hash/hash128.h"
#include "math/color.h"

class Light;
class LightingDataManager;
class Material;
class RenderSettings;

// The last value the environment key takes in, so that a black flat ambient still gives a
// key other than zero.
constexpr uint32_t EnvironmentKeySalt = 0x0C02D526u;
// The factor of the quantised hashes: values closer than 1 / Q hash alike.
constexpr double KeyQuantisation = 1000.0;

void HashInto(Hash128& key, const void* bytes, size_t count);

Hash128 HashQuantizedVector3(const float values[3]);
Hash128 HashQuantizedMatrix(const float values[16]);

// Zero when the colour's red, green and blue are all 0; else the linear colour.
Hash128 ComputeFlatAmbientKey(const ColorRGBAf& sky);
Hash128 ComputeTrilightAmbientKey(const ColorRGBAf& sky, const ColorRGBAf& equator, const ColorRGBAf& ground);
// The saved properties (textures by scale and offset only), the persistent flags and the
// keywords of a material; zero for null.
Hash128 ComputeMaterialKey(const Material* material);
// The material's key with the quantised sun direction, (0, 0, -1) without a sun.
Hash128 ComputeSkyboxKey(const Material* skybox, const float sunDirection[3]);
// The ambient lighting of the render settings.
Hash128 ComputeEnvironmentKey(const RenderSettings& settings);
// A light's type, world-to-light matrix (without translation for a directional light), range,
// spot angle, colour, intensity, bounce scale and shadow type.
Hash128 ComputeLightKey(const Light& light);
// The base key with the debug view mode, then what that mode shows changing: the input
// upload count for modes 1 and 2, the output texture version for modes 3, 4 and 7.
Hash128 ComputeDebugViewKey(const LightingDataManager& manager, const Hash128& base, int32_t mode);
