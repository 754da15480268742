#include "render/pipeline/builtin_state_caches.h"

#include <algorithm>
#include <cmath>

#include "graphics/builtin_property_tables.h"
#include "graphics/graphics_device.h"
#include "graphics/shaders/shader_keyword_set.h"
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

void ToArray(const Vector4f& vector, float (&out)[4])
{
    out[0] = vector.x;
    out[1] = vector.y;
    out[2] = vector.z;
    out[3] = vector.w;
}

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
