#include "render/pipeline/builtin_state_caches.h"

#include <algorithm>
#include <cmath>

#include "graphics/builtin_property_tables.h"
#include "graphics/graphics_device.h"
#include "graphics/shaders/shader_keyword_set.h"
#include "graphics/texture/texture_settings.h"
#include "render/pipeline/builtin_property_numbers.h"
#include "render/pipeline/render_pass_context.h"
#include "render/render_node.h"

namespace {

constexpr float LodFadeMaximumStep = 15.0f;

void StoreVector(BuiltinValueBlock* block, uint32_t number, const float (&value)[4])
{
    if (block != nullptr)
        std::copy(value, value + 4, block->vectors[number]);
}

// Any record of four floats x, y, z, w (a vector, a texture's decode values).
template <class FourFloats>
void ToArray(const FourFloats& value, float (&out)[4])
{
    out[0] = value.x;
    out[1] = value.y;
    out[2] = value.z;
    out[3] = value.w;
}

// A point with the fourth value a built-in vector carries beside it.
void ToArray(const Vector3f& point, float w, float (&out)[4]) { ToArray(Vector4f(point.x, point.y, point.z, w), out); }

void FlushOpenBatch(RenderPassContext& context)
{
    if (context.HasPendingBatch())
        context.Flush();
}

bool UsesIdentityPair(const RenderNode& node)
{
    return (node.lightmapIndices[0] > 0xFFFD && node.lightmapIndices[1] > 0xFFFD) || node.staticBatch.submeshCount != 0;
}

int32_t SignOf(float value) { return value > 0.0f ? 1 : value < 0.0f ? -1 : 0; }

// The eight vectors of a reflection-probe record, in built-in order.
void ReflectionProbeVectors(const ReflectionProbeData& record, float (&out)[BuiltinVectorNumber::ReflectionProbeVectorCount][4])
{
    for (uint32_t probe = 0; probe < 2; ++probe) {
        const ReflectionProbeEntry& entry = record.entries[probe];
        const Vector3f maximum = entry.bounds.center + entry.bounds.extents;
        const Vector3f minimum = entry.bounds.center - entry.bounds.extents;
        float (*vectors)[4] = &out[probe * 4];
        ToArray(entry.decodeValues, vectors[0]);
        ToArray(maximum, 1.0f, vectors[1]);
        ToArray(minimum, probe == 0 ? record.blendFactor : 1.0f, vectors[2]);
        ToArray(entry.positionAndBoxProjection, vectors[3]);
    }
}

void BindDeviceTexture(BuiltinValueBlock* block, uint32_t number, uint32_t textureId, TextureDimension dimension)
{
    if (block != nullptr)
        block->textures[number].Set(textureId, textureId != 0 ? int32_t(dimension) : 0, 0,
                                    int32_t(BuiltinTextureId(number)));
}

void SetPendingTexture(RenderPassContext& context, uint32_t number, uint32_t textureId, TextureDimension dimension)
{
    context.GetPendingProperties().SetTexture(BuiltinTextureId(number), textureId,
                                              textureId != 0 ? int32_t(dimension) : 0);
}

// Into the device's slot and the pending values.
void ApplyTexture(RenderPassContext& context, uint32_t number, uint32_t textureId, TextureDimension dimension)
{
    BindDeviceTexture(context.GetBuiltinValues(), number, textureId, dimension);
    SetPendingTexture(context, number, textureId, dimension);
}

// The minimum corner, the inverse size and the settings of a volume record.
void ProbeVolumeVectors(const ProbeVolumeRenderData& record, bool enabled, float (&out)[3][4])
{
    const Vector3f& extents = record.extents;
    const Vector3f minimum = record.center - extents;
    ToArray(minimum, 0.0f, out[0]);
    // The default record's extents are unbounded: their difference is not a number, which never
    // exceeds the epsilon, so it keeps the unit size.
    const Vector3f reference = LightProbeVolumeManager::EmptyRenderData().extents;
    const float axes[3] = {extents.x, extents.y, extents.z};
    const float references[3] = {reference.x, reference.y, reference.z};
    bool bounded = false;
    for (int32_t axis = 0; axis < 3; ++axis)
        bounded = bounded || std::fabs(axes[axis] - references[axis]) > ProbeVolumeExtentEpsilon;
    for (int32_t axis = 0; axis < 3; ++axis)
        out[1][axis] = enabled && bounded ? ProbeVolumeInverseSizeFactor / axes[axis] : 1.0f;
    out[1][3] = 0.0f;
    const float settings[4] = {enabled ? 1.0f : 0.0f, float(record.localSpace), record.texelWidth, 0.0f};
    std::copy(settings, settings + 4, out[2]);
}

// The vectors, the matrix and the texture into the device block.
void StoreProbeVolume(BuiltinValueBlock* block, const ProbeVolumeRenderData& record, const float (&vectors)[3][4])
{
    if (block == nullptr)
        return;
    for (uint32_t which = 0; which < 3; ++which)
        StoreVector(block, BuiltinVectorNumber::ProbeVolumeMinimum + which, vectors[which]);
    block->matrices[BuiltinMatrixNumber::ProbeVolumeWorldToVolume] = record.worldToVolume;
    BindDeviceTexture(block, BuiltinTextureNumber::ProbeVolume, record.textureId, TextureDimension::Tex3D);
}

bool SameEntry(const ReflectionProbeEntry& a, const ReflectionProbeEntry& b)
{
    return a.bounds.center == b.bounds.center && a.bounds.extents == b.bounds.extents && a.textureId == b.textureId &&
           a.decodeValues.x == b.decodeValues.x && a.decodeValues.y == b.decodeValues.y &&
           a.decodeValues.z == b.decodeValues.z && a.decodeValues.w == b.decodeValues.w &&
           a.positionAndBoxProjection == b.positionAndBoxProjection;
}

bool SameReflectionProbes(const ReflectionProbeData& a, const ReflectionProbeData& b)
{
    return a.blendFactor == b.blendFactor && SameEntry(a.entries[0], b.entries[0]) && SameEntry(a.entries[1], b.entries[1]);
}

}  // namespace

// ---- Lightmap scale-offset -------------------------------------------------------------------

void ApplyLightmapST(const Vector4f (&pair)[2], RenderPassContext& context)
{
    const uint32_t numbers[2] = {BuiltinVectorNumber::LightmapScaleOffset,
                                 BuiltinVectorNumber::RealtimeLightmapScaleOffset};
    for (int32_t which = 0; which < 2; ++which) {
        float value[4];
        ToArray(pair[which], value);
        StoreVector(context.GetBuiltinValues(), numbers[which], value);
        context.GetPendingProperties().SetVector(BuiltinVectorId(numbers[which]), value);
    }
}

LightmapSTCache::LightmapSTCache(RenderPassContext& context, void* callerTag) : context(&context), callerTag(callerTag)
{
    float identity[4];
    ToArray(RendererNodeData::UnitScaleOffset, identity);
    StoreVector(context.GetBuiltinValues(), BuiltinVectorNumber::LightmapScaleOffset, identity);
    StoreVector(context.GetBuiltinValues(), BuiltinVectorNumber::RealtimeLightmapScaleOffset, identity);
}

void LightmapSTCache::Update(const RenderNode& node)
{
    if (UsesIdentityPair(node)) {
        if (identityApplied)
            return;
        identityApplied = true;
        FlushOpenBatch(*context);
        const Vector4f identity[2] = {RendererNodeData::UnitScaleOffset, RendererNodeData::UnitScaleOffset};
        ApplyLightmapST(identity, *context);
        return;
    }
    identityApplied = false;
    FlushOpenBatch(*context);
    ApplyLightmapST(node.lightmapScaleOffsets, *context);
}

// ---- LOD fade --------------------------------------------------------------------------------

void ComputeLodFadeVector(float fade, float (&out)[4])
{
    const float magnitude = std::fabs(fade);
    const float step = std::min(std::floor(magnitude * LodFadeLevelFactor), LodFadeMaximumStep);
    out[0] = magnitude;
    out[1] = step * LodFadeStepFactor;
    out[2] = 0.0f;
    out[3] = 0.0f;
}

void StoreLodFade(BuiltinValueBlock& block, float fade)
{
    float value[4];
    ComputeLodFadeVector(fade, value);
    StoreVector(&block, BuiltinVectorNumber::LodFade, value);
}

void ApplyLodFade(RenderPassContext& context, float fade)
{
    float value[4];
    ComputeLodFadeVector(fade, value);
    StoreVector(context.GetBuiltinValues(), BuiltinVectorNumber::LodFade, value);
    context.GetPendingProperties().SetVector(BuiltinVectorId(BuiltinVectorNumber::LodFade), value);
}

void SetLodFadeSignBits(ShaderKeywordSet& keywords, int32_t sign)
{
    uint32_t& word = keywords.words[0];
    word &= ~(LodFadeNegativeBit | LodFadePositiveBit);
    if (sign < 0)
        word |= LodFadeNegativeBit;
    else if (sign > 0)
        word |= LodFadePositiveBit;
}

void SetLodFadeAndSign(GraphicsDevice& device, ShaderKeywordSet& keywords, float fade)
{
    StoreLodFade(device.GetBuiltinValues(), fade);
    SetLodFadeSignBits(keywords, SignOf(fade));
}

LodFadeCache::LodFadeCache(RenderPassContext& context) : context(&context), block(context.GetBuiltinValues()) {}

void LodFadeCache::Update(float fade)
{
    if (context->IsInstancing()) {
        if (block != nullptr)
            StoreLodFade(*block, fade);
        lastFade = fade;
        return;
    }
    const int32_t sign = SignOf(fade);
    const int32_t lastSign = SignOf(lastFade);
    bool apply = sign != lastSign;
    if (!apply && sign < 0)
        apply = std::fabs(fade - lastFade) > LodFadeNegativeEpsilon;
    else if (!apply && sign > 0)
        apply = std::floor(fade * LodFadeLevelFactor) != std::floor(lastFade * LodFadeLevelFactor);
    if (!apply)
        return;
    FlushOpenBatch(*context);
    ApplyLodFade(*context, fade);
    lastFade = fade;
}

// ---- Reflection probes -----------------------------------------------------------------------

void StoreReflectionProbes(BuiltinValueBlock& block, const ReflectionProbeData& record)
{
    float vectors[BuiltinVectorNumber::ReflectionProbeVectorCount][4];
    ReflectionProbeVectors(record, vectors);
    for (uint32_t index = 0; index < BuiltinVectorNumber::ReflectionProbeVectorCount; ++index)
        StoreVector(&block, BuiltinVectorNumber::FirstReflectionProbe + index, vectors[index]);
}

void ApplyReflectionProbes(RenderPassContext& context, const ReflectionProbeData& record)
{
    float vectors[BuiltinVectorNumber::ReflectionProbeVectorCount][4];
    ReflectionProbeVectors(record, vectors);
    for (uint32_t index = 0; index < BuiltinVectorNumber::ReflectionProbeVectorCount; ++index) {
        const uint32_t number = BuiltinVectorNumber::FirstReflectionProbe + index;
        StoreVector(context.GetBuiltinValues(), number, vectors[index]);
        context.GetPendingProperties().SetVector(BuiltinVectorId(number), vectors[index]);
    }
}

ReflectionProbeCache::ReflectionProbeCache(RenderPassContext& context, void* callerTag)
    : context(&context), callerTag(callerTag)
{
    if (BuiltinValueBlock* block = context.GetBuiltinValues())
        StoreReflectionProbes(*block, applied);
    BindDeviceTexture(context.GetBuiltinValues(), BuiltinTextureNumber::ReflectionProbe0, 0, TextureDimension::Cube);
    BindDeviceTexture(context.GetBuiltinValues(), BuiltinTextureNumber::ReflectionProbe1, 0, TextureDimension::Cube);
}

void ReflectionProbeCache::Update(const ReflectionProbeData& record)
{
    if (SameReflectionProbes(record, applied))
        return;
    applied = record;
    FlushOpenBatch(*context);
    ApplyReflectionProbes(*context, applied);
    ApplyTexture(*context, BuiltinTextureNumber::ReflectionProbe0, uint32_t(applied.entries[0].textureId),
                 TextureDimension::Cube);
    ApplyTexture(*context, BuiltinTextureNumber::ReflectionProbe1, uint32_t(applied.entries[1].textureId),
                 TextureDimension::Cube);
}

// ---- Light-probe volume ----------------------------------------------------------------------

void ApplyProbeVolume(RenderPassContext& context, const ProbeVolumeRenderData& record, bool enabled)
{
    float vectors[3][4];
    ProbeVolumeVectors(record, enabled, vectors);
    BuiltinValueBlock* block = context.GetBuiltinValues();
    StoreProbeVolume(block, record, vectors);
    for (uint32_t which = 0; which < 3; ++which)
        context.GetPendingProperties().SetVector(BuiltinVectorId(BuiltinVectorNumber::ProbeVolumeMinimum + which),
                                                 vectors[which]);
    context.GetPendingProperties().SetMatrix(BuiltinMatrixId(BuiltinMatrixNumber::ProbeVolumeWorldToVolume),
                                             record.worldToVolume.data);
    SetPendingTexture(context, BuiltinTextureNumber::ProbeVolume, record.textureId, TextureDimension::Tex3D);
}

ProbeVolumeCache::ProbeVolumeCache(RenderPassContext& context, void* callerTag)
    : record(LightProbeVolumeManager::EmptyRenderData()), context(&context), callerTag(callerTag)
{
    float vectors[3][4];
    ProbeVolumeVectors(record, false, vectors);
    StoreProbeVolume(context.GetBuiltinValues(), record, vectors);
}

void ProbeVolumeCache::Update(const DynamicArray<ProbeVolumeRenderData>* table, int32_t newIndex)
{
    const bool held = table != nullptr && newIndex >= 0 && uint32_t(newIndex) < table->Size();
    if (!held)
        newIndex = -1;
    if (newIndex == index)
        return;
    index = newIndex;
    if (held)
        record = (*table)[uint32_t(newIndex)];
    FlushOpenBatch(*context);
    ApplyProbeVolume(*context, record, held);
}
