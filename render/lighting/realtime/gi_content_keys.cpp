/*
 * Builds change-detection keys by chaining hashes: a HashInto call takes the key so far as its
 * seed and replaces it with the result, so the values and their order both count. The material,
 * ambient and light functions start from a fresh key and feed their fields in one after another.
 * The skybox key extends the material key, and the environment key picks the skybox, three-colour
 * or flat ambient key and extends that. The described objects are only read, and no state is kept
 * between calls.
 */
#include "render/lighting/realtime/gi_content_keys.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/hash/spooky_hash.h"
#include "graphics/materials/material.h"
#include "graphics/shaders/shader_property_id.h"
#include "math/color_space.h"
#include "render/lighting/light.h"
#include "render/lighting/light_shared_data.h"
#include "render/lighting/realtime/lighting_data_manager.h"
#include "render/render_settings.h"

namespace {

struct LinearColour {
    float values[4];
};

// Alpha passes through unconverted; only the three colour channels are gamma encoded.
LinearColour Linearised(const ColorRGBAf& colour)
{
    return {{GammaToLinear(colour.r), GammaToLinear(colour.g), GammaToLinear(colour.b), colour.a}};
}

// Hashes the characters without the closing zero. A null text leaves the key as it was.
void HashText(Hash128& key, const char* text)
{
    if (text != nullptr)
        HashInto(key, text, std::strlen(text));
}

// Scales to thousandths and adds a half before the cut to an integer: 0.1234 becomes 123.9 and so
// 123, 0.1236 becomes 124.1 and so 124. Tiny jitter therefore leaves a key alone unless it carries
// a value over such a border.
int32_t Quantised(float value) { return int32_t(double(value) * KeyQuantisation + 0.5); }

// Hashes all the integers in one call from a fresh key, so that a caller can feed the result into
// another key as a single block.
template <int32_t Count>
Hash128 HashQuantized(const float* values)
{
    int32_t quantised[Count];
    for (int32_t i = 0; i < Count; ++i)
        quantised[i] = Quantised(values[i]);
    Hash128 key;
    HashInto(key, quantised, sizeof(quantised));
    return key;
}

}  // namespace

void HashInto(Hash128& key, const void* bytes, size_t count)
{
    // SpookyHash128 takes its two seeds as 64-bit words and writes the result over them. Copying
    // through a local array makes no demand on the alignment of the key's bytes.
    uint64_t words[2];
    std::memcpy(words, key.bytes, 16);
    SpookyHash128(bytes, count, &words[0], &words[1]);
    std::memcpy(key.bytes, words, 16);
}

Hash128 HashQuantizedVector3(const float values[3]) { return HashQuantized<3>(values); }

Hash128 HashQuantizedMatrix(const float values[16]) { return HashQuantized<16>(values); }

Hash128 ComputeFlatAmbientKey(const ColorRGBAf& sky)
{
    Hash128 key;
    // Black returns before any hashing, so alpha plays no part in this case.
    if (sky.r == 0.0f && sky.g == 0.0f && sky.b == 0.0f)
        return key;
    const LinearColour linear = Linearised(sky);
    HashInto(key, linear.values, sizeof(linear.values));
    return key;
}

Hash128 ComputeTrilightAmbientKey(const ColorRGBAf& sky, const ColorRGBAf& equator, const ColorRGBAf& ground)
{
    Hash128 key;
    // The order sky, equator, ground is part of the key: exchanging two different colours changes
    // it. Black has no shortcut here and is hashed like any other colour.
    for (const ColorRGBAf* colour : {&sky, &equator, &ground}) {
        const LinearColour linear = Linearised(*colour);
        HashInto(key, linear.values, sizeof(linear.values));
    }
    return key;
}

Hash128 ComputeMaterialKey(const Material* material)
{
    Hash128 key;
    if (material == nullptr)
        return key;
    const SavedProperties& saved = material->GetSavedProperties();
    // Each property gets an entry of its own, started from a fresh key and led by the property's
    // name. Chaining the properties straight into the material key would make it depend on the
    // order they are visited in.
    std::vector<Hash128> entries;
    for (const auto& [id, texture] : saved.textures) {
        Hash128 entry;
        HashText(entry, ShaderPropertyIDToName(id));
        const float scale[2] = {texture.scale.x, texture.scale.y};
        const float offset[2] = {texture.offset.x, texture.offset.y};
        HashInto(entry, scale, sizeof(scale));
        HashInto(entry, offset, sizeof(offset));
        entries.push_back(entry);
    }
    for (const auto& [id, value] : saved.floats) {
        Hash128 entry;
        HashText(entry, ShaderPropertyIDToName(id));
        HashInto(entry, &value, sizeof(value));
        entries.push_back(entry);
    }
    for (const auto& [id, colour] : saved.colours) {
        Hash128 entry;
        HashText(entry, ShaderPropertyIDToName(id));
        const float values[4] = {colour.r, colour.g, colour.b, colour.a};
        HashInto(entry, values, sizeof(values));
        entries.push_back(entry);
    }
    // Property ids depend on the order names were first seen; the sorted entries do not.
    std::stable_sort(entries.begin(), entries.end());
    // Without properties this step is left out, but the flags below are still hashed, so the key
    // does not depend on there being any entries.
    if (!entries.empty())
        HashInto(key, entries.data(), entries.size() * sizeof(Hash128));
    const int32_t flags = material->GetPersistentFlags();
    HashInto(key, &flags, sizeof(flags));
    HashText(key, material->GetKeywordString().c_str());
    return key;
}

Hash128 ComputeSkyboxKey(const Material* skybox, const float sunDirection[3])
{
    // The direction is quantised before it is hashed, so a minute turn of the sun need not change
    // the skybox key.
    const Hash128 direction = HashQuantizedVector3(sunDirection);
    Hash128 key = ComputeMaterialKey(skybox);
    HashInto(key, direction.bytes, sizeof(direction.bytes));
    return key;
}

Hash128 ComputeEnvironmentKey(const RenderSettings& settings)
{
    Hash128 key;
    // Skybox mode without a material leaves this null and ends in the flat branch below, which
    // uses the sky colour.
    const Material* skybox = settings.ambientMode == RenderSettings::AmbientSkybox ? settings.GetSkyboxMaterial() : nullptr;
    if (skybox != nullptr) {
        float direction[3] = {0.0f, 0.0f, -1.0f};
        if (const Light* sun = settings.GetSunLight(); sun != nullptr && sun->GetSharedData() != nullptr) {
            // The light's forward axis (its -Z) in world space: the third row of the rotation
            // part of world-to-light, negated.
            const Matrix4x4f& toLight = sun->GetSharedData()->worldToLight;
            for (int32_t i = 0; i < 3; ++i)
                direction[i] = -toLight.Get(2, i);
        }
        key = ComputeSkyboxKey(skybox, direction);
        HashInto(key, &settings.ambientIntensity, sizeof(settings.ambientIntensity));
    } else if (settings.ambientMode == RenderSettings::AmbientThreeColor) {
        key = ComputeTrilightAmbientKey(settings.ambientSkyColor, settings.ambientEquatorColor,
                                        settings.ambientGroundColor);
    } else {
        key = ComputeFlatAmbientKey(settings.ambientSkyColor);
    }
    // The mode is added after every branch. It keeps skybox mode without a material apart from
    // another flat mode that has the same sky colour.
    const float mode = float(settings.ambientMode);
    HashInto(key, &mode, sizeof(mode));
    HashInto(key, &EnvironmentKeySalt, sizeof(EnvironmentKeySalt));
    return key;
}

Hash128 ComputeLightKey(const Light& light)
{
    Hash128 key;
    const LightSharedData* data = light.GetSharedData();
    // A light without shared data yields the key as constructed, with nothing hashed.
    if (data == nullptr)
        return key;
    HashInto(key, &data->type, sizeof(data->type));
    // This is a copy, because the directional case below overwrites the translation and the
    // light's own matrix must stay as it is.
    Matrix4x4f toLight = data->worldToLight;
    if (data->type == int32_t(LightType::Directional)) {
        // A directional light is the same light wherever it stands.
        toLight.data[12] = 0.0f;
        toLight.data[13] = 0.0f;
        toLight.data[14] = 0.0f;
        toLight.data[15] = 1.0f;
    }
    const Hash128 matrix = HashQuantizedMatrix(toLight.data);
    HashInto(key, matrix.bytes, sizeof(matrix.bytes));
    // Area lights keep their range in a separate field, so a change to the other range field does
    // not alter an area light's key.
    const float range = data->type == int32_t(LightType::Area) ? data->areaRange : data->range;
    HashInto(key, &range, sizeof(range));
    HashInto(key, &data->spotAngle, sizeof(data->spotAngle));
    const float colour[4] = {data->color.r, data->color.g, data->color.b, data->color.a};
    HashInto(key, colour, sizeof(colour));
    HashInto(key, &data->intensity, sizeof(data->intensity));
    HashInto(key, &light.auxiliaryScale, sizeof(light.auxiliaryScale));
    HashInto(key, &data->shadows.shadowType, sizeof(data->shadows.shadowType));
    // These constants are the same for every light and do not tell lights apart, but each call
    // still remixes the key.
    const uint32_t zero4 = 0;
    const uint64_t zero8 = 0;
    HashInto(key, &zero4, sizeof(zero4));
    HashInto(key, &zero4, sizeof(zero4));
    HashInto(key, &zero8, sizeof(zero8));
    return key;
}

Hash128 ComputeDebugViewKey(const LightingDataManager& manager, const Hash128& base, int32_t mode)
{
    Hash128 key = base;
    HashInto(key, &mode, sizeof(mode));
    // A mode without a case, such as 0 or 5, gets a key that changes only with the base key and
    // the mode itself.
    switch (mode) {
    case 1:
    case 2: HashInto(key, &manager.inputUploadCount, sizeof(manager.inputUploadCount)); break;
    case 3:
    case 4:
    case 7: HashInto(key, &manager.outputTextureVersion, sizeof(manager.outputTextureVersion)); break;
    default: break;
    }
    return key;
}
