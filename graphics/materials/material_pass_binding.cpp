/*
 * Binds a shader pass with a material's values, putting captured device state back where it can.
 * The material's methods pick the pass and bring the shared block up to date, the binder merges
 * the block's keywords into the global ones, and the cached step then looks in the block's pass
 * cache. A miss binds in full and may capture the result for next time. The merge has to come
 * first because the merged keywords are the cache key.
 */
#include "graphics/materials/material_pass_binding.h"

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_program_set.h"
#include "graphics/shaders/shader_runtime.h"

namespace {

// A stage without a program set reads as 0, so every element of the array is written.
void ReadGenerations(const ShaderPassRuntime& pass, uint32_t (&out)[ShaderStageSlotCount])
{
    for (int32_t slot = 0; slot < ShaderStageSlotCount; ++slot)
        out[slot] = pass.stageSets[slot] != nullptr ? pass.stageSets[slot]->GetGeneration() : 0;
}

// A slot recorded when a stage's set was at generation 3 fails once that set reports 4, and the
// caller then binds afresh.
bool GenerationsMatch(const ShaderPassRuntime& pass, const PassCacheSlot& slot)
{
    uint32_t now[ShaderStageSlotCount];
    ReadGenerations(pass, now);
    for (int32_t index = 0; index < ShaderStageSlotCount; ++index)
        if (now[index] != slot.generations[index])
            return false;
    return true;
}

}  // namespace

bool MaterialPassBinder::BindCached(GraphicsDevice& device, MaterialSharedData& block, GlobalShaderProperties& globals,
                                    const Shader* shader, ShaderPassRuntime& pass, bool useCache,
                                    MaterialPassBinding* out)
{
    PassCacheEntry* entry = nullptr;
    PassCacheSlot* stale = nullptr;
    bool store = false;
    if (useCache && globals.passCacheDisabled == 0) {
        // A null entry means the cache could not grow; the pass is still bound below, but nothing
        // is stored.
        entry = block.passCache.GetEntry(&pass);
        PassCacheSlot* slot = entry != nullptr ? entry->Find(globals.keywords) : nullptr;
        if (slot != nullptr && GenerationsMatch(pass, *slot)) {
            slot->stateObject->Apply(&globals.sheet);
            if (out != nullptr)
                *out = slot->binding;
            return slot->binding.bound;
        }
        // A slot whose programs were dropped since is filled again in place.
        stale = slot;
        store = entry != nullptr && pass.kind != ShaderPassRuntime::KindGrab && !pass.HasFlaggedProgramSet() &&
                device.SupportsParameterStateCache();
    }

    MaterialPassBinding binding;
    binding.bound = ShaderParameters::BindPass(device, pass, int32_t(block.renderStateHash), &block.sheet, &globals,
                                               shader, &binding.programs, &binding.vertexInput);
    if (out != nullptr)
        *out = binding;

    DeviceParameterState* state = nullptr;
    // Capture follows the bind because it takes the state the bind left on the device. The
    // reference it hands back passes to the slot, which releases it when emptied. If capture
    // fails, a stale slot stays as it was, and its old generations keep it from being applied.
    if (store && device.CaptureParameterState(&state, &globals.sheet) && state != nullptr) {
        PassCacheSlot record;
        record.stateObject = state;
        record.key = globals.keywords;
        record.binding = binding;
        ReadGenerations(pass, record.generations);
        // Inserting in the stale case would leave two slots with the same key.
        if (stale != nullptr)
            entry->Replace(*stale, record);
        else
            entry->Insert(record);
    }
    return binding.bound;
}

bool MaterialPassBinder::BindProgramParameters(GraphicsDevice& device, MaterialSharedData& block,
                                               GlobalShaderProperties& globals, const Shader* shader,
                                               ShaderPassRuntime& pass, bool useCache, MaterialPassBinding* out)
{
    // The scope has to last until the call returns, since both the lookup and the record read the
    // merged set. With A set globally and B in the block, the key is A and B together.
    ShaderKeywordScope scope(block.keywords, globals);
    return BindCached(device, block, globals, shader, pass, useCache, out);
}

bool Material::BindProgramParameters(ShaderPassRuntime& pass, GlobalShaderProperties& globals, Shader* passShader,
                                     int32_t, bool useCache, MaterialPassBinding* out)
{
    EnsureDefaults();
    if (sharedData == nullptr)
        return false;
    if (sharedData->HasFlag(MaterialBlockFlag::StateDirty))
        RebuildDerivedState();
    GraphicsDevice* device = GetThreadOrRealGraphicsDevice();
    if (device == nullptr)
        return false;
    return MaterialPassBinder::BindProgramParameters(*device, *sharedData, globals, passShader, pass, useCache, out);
}

bool Material::BindPassParameters(int32_t passIndex, GlobalShaderProperties& globals, int32_t subShaderIndex,
                                  bool useCache, MaterialPassBinding* out)
{
    Shader* passShader = GetShader();
    ShaderRuntime* runtime = passShader != nullptr ? passShader->GetRuntime() : nullptr;
    if (runtime == nullptr || runtime->subShaders.empty())
        return false;
    // Any negative index picks the active sub-shader. A negative active index would become a huge
    // size_t, which the range check below rejects.
    const size_t subShader = subShaderIndex < 0 ? size_t(runtime->activeSubShader) : size_t(subShaderIndex);
    if (subShader >= runtime->subShaders.size())
        return false;
    const SubShaderRuntime& sub = *runtime->subShaders[subShader];
    if (passIndex < 0 || size_t(passIndex) >= sub.passes.size() || sub.passes[size_t(passIndex)] == nullptr)
        return false;
    return BindProgramParameters(*sub.passes[size_t(passIndex)], globals, passShader, passIndex, useCache, out);
}
