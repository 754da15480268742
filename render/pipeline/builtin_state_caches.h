#pragma once
// Per-draw built-in state caches of a render job: the lightmap scale-offsets, the LOD fade, the
// reflection-probe pair and the light-probe volume of the node being drawn. Each cache lives on
// its job's stack beside the job's RenderPassContext; it writes a value into the device's
// built-in value block and into the context's pending per-draw values only when the value
// changes, and first draws the pending batch, which was collected under the old value.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/vector4.h"
#include "render/lighting/light_probe_volume_manager.h"
#include "render/probes/reflection_probe_snapshot.h"

class GraphicsDevice;
class RenderPassContext;
struct BuiltinValueBlock;
struct RenderNode;
struct ShaderKeywordSet;

// ---- Lightmap scale-offset -------------------------------------------------------------------

// Writes the pair into the device block and as vectors 61 and 62.
void ApplyLightmapST(const Vector4f (&pair)[2], RenderPassContext& context);

class LightmapSTCache {
public:
    // Writes the identity pair into the device block.
    LightmapSTCache(RenderPassContext& context, void* callerTag);
    // A node without a lightmap (or statically batched, whose vertices carry their own lightmap
    // coordinates) uses the identity pair, applied once for a run of such nodes; any other node
    // applies its own pair every time, even an equal one.
    void Update(const RenderNode& node);

private:
    RenderPassContext* context;
    void* callerTag;
    bool identityApplied = true;
};

// ---- LOD fade --------------------------------------------------------------------------------

// A positive fade is told apart in LodFadeLevelFactor steps (the dither patterns there are); the
// second component of the vector is the step times LodFadeStepFactor, at most step 15.
constexpr float LodFadeLevelFactor = 16.0f;
constexpr float LodFadeStepFactor = 1.0f / 16.0f;
// Two negative fades closer than this draw alike.
constexpr float LodFadeNegativeEpsilon = 1.0f / 512.0f;
// Variant bits of the keyword set's first word: the node fades out (negative fade) or in.
constexpr uint32_t LodFadeNegativeBit = 1u << 22;
constexpr uint32_t LodFadePositiveBit = 1u << 23;

// (|fade|, step x step factor, 0, 0).
void ComputeLodFadeVector(float fade, float (&out)[4]);
void StoreLodFade(BuiltinValueBlock& block, float fade);
// Into the device block and as vector 60.
void ApplyLodFade(RenderPassContext& context, float fade);
// Sign -1 sets the negative bit, +1 the positive one, 0 clears both.
void SetLodFadeSignBits(ShaderKeywordSet& keywords, int32_t sign);
void SetLodFadeAndSign(GraphicsDevice& device, ShaderKeywordSet& keywords, float fade);

class LodFadeCache {
public:
    explicit LodFadeCache(RenderPassContext& context);
    // Instanced draws carry the fade per instance: the value only goes to the device block.
    // Otherwise a change of sign always applies; two negative fades within the epsilon, or two
    // positive ones in the same step, apply nothing; nor do two zero fades.
    void Update(float fade);
    float GetLastFade() const { return lastFade; }

private:
    RenderPassContext* context;
    BuiltinValueBlock* block;
    float lastFade = 0.0f;
};

// ---- Reflection probes -----------------------------------------------------------------------

// The record's eight vectors (built-in vectors 95 to 102), four per probe: its decode values, its
// box maximum (w 1), its box minimum (w the blend factor for probe 0, 1 for probe 1), and its
// position with its box-projection value.
void StoreReflectionProbes(BuiltinValueBlock& block, const ReflectionProbeData& record);
// The same into the device block and as pending vectors.
void ApplyReflectionProbes(RenderPassContext& context, const ReflectionProbeData& record);

class ReflectionProbeCache {
public:
    // A zeroed record in the device block, and no texture in either probe's slot.
    ReflectionProbeCache(RenderPassContext& context, void* callerTag);
    // A record other than the applied one (compared whole) draws the open batch, then applies its
    // vectors and binds the probes' cube textures (built-in textures 19 and 20).
    void Update(const ReflectionProbeData& record);
    const ReflectionProbeData& GetApplied() const { return applied; }

private:
    ReflectionProbeData applied{};
    RenderPassContext* context;
    void* callerTag;
};

// ---- Light-probe volume ----------------------------------------------------------------------

// Extents are half sizes: this over an extent is one over the box's size.
constexpr float ProbeVolumeInverseSizeFactor = 0.5f;
// A box whose extents differ from the reference (the default record's unbounded ones) by more
// than this on some axis is sampled over its own size.
constexpr float ProbeVolumeExtentEpsilon = 1.0e-5f;

// Into the device block and as pending values: the minimum corner (vector 106), the inverse size
// (107; unit unless enabled and the box is bounded), the settings (108: enabled, the local-space
// byte, the texel width, 0), the world-to-volume matrix (matrix 18) and the volume texture
// (texture 21).
void ApplyProbeVolume(RenderPassContext& context, const ProbeVolumeRenderData& record, bool enabled);

class ProbeVolumeCache {
public:
    // No volume: the default record's values in the device block and its texture in its slot.
    ProbeVolumeCache(RenderPassContext& context, void* callerTag);
    // A node of another volume index than the cached one applies it: the volume's record of the
    // table, enabled; for -1 (or an index the table does not hold) the record last taken,
    // disabled. The open batch is drawn first.
    void Update(const DynamicArray<ProbeVolumeRenderData>* table, int32_t index);
    int32_t GetIndex() const { return index; }

private:
    ProbeVolumeRenderData record;
    RenderPassContext* context;
    void* callerTag;
    int32_t index = -1;
};
