/*
 * Turns spherical harmonics coefficients into seven shader vectors and writes them to the device
 * block and the pending properties. Update returns early when the coefficients match the last
 * applied set, so an unchanged node costs no flush. Otherwise the open batch is drawn before
 * either place is written.
 */
#include "render/pipeline/shader_sh_cache.h"

#include <algorithm>
#include <cstring>

#include "graphics/builtin_property_tables.h"
#include "render/pipeline/builtin_property_numbers.h"
#include "render/pipeline/render_pass_context.h"
#include "render/pipeline/scene_lighting_context.h"

namespace {

constexpr uint32_t HarmonicsVectorCount = 7;

void StoreVectors(BuiltinValueBlock* block, const float (&vectors)[HarmonicsVectorCount][4])
{
    if (block == nullptr)
        return;
    for (uint32_t index = 0; index < HarmonicsVectorCount; ++index)
        std::copy(vectors[index], vectors[index] + 4, block->vectors[uint32_t(FirstShaderSHVector) + index]);
}

}  // namespace

void ApplySHVectors(RenderPassContext& context, const SphericalHarmonicsL2& coefficients)
{
    float vectors[HarmonicsVectorCount][4];
    SHToShaderVectors(coefficients, vectors);
    StoreVectors(context.GetBuiltinValues(), vectors);
    for (uint32_t index = 0; index < HarmonicsVectorCount; ++index)
        context.GetPendingProperties().SetVector(BuiltinVectorId(uint32_t(FirstShaderSHVector) + index),
                                                 vectors[index]);
}

void ApplySHVectorsFlushing(RenderPassContext& context, const SphericalHarmonicsL2& coefficients)
{
    // Must come before the vectors change, or draws already collected would pick up the new
    // lighting.
    if (context.HasPendingBatch())
        context.Flush();
    context.GetPendingProperties().Reserve(HarmonicsVectorCount);
    ApplySHVectors(context, coefficients);
}

ShaderSHCache::ShaderSHCache(RenderPassContext& context, void* callerTag) : context(&context), callerTag(callerTag)
{
    float vectors[HarmonicsVectorCount][4];
    SHToShaderVectors(zero, vectors);
    // The applied set also starts at zero, so block and cache agree from the first Update.
    StoreVectors(context.GetBuiltinValues(), vectors);
}

void ShaderSHCache::Update(const SphericalHarmonicsL2& coefficients)
{
    // Bytes are compared, so 0.0 and -0.0 count as different, which costs only an extra flush.
    if (std::memcmp(&coefficients, &applied, sizeof(applied)) == 0)
        return;
    applied = coefficients;
    ApplySHVectorsFlushing(*context, coefficients);
}
