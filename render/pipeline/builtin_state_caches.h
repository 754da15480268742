#pragma once
// Per-draw built-in state caches of a render job: the lightmap scale-offsets and the LOD fade of
// the node being drawn. Each cache lives on its job's stack beside the job's RenderPassContext;
// it writes a value into the device's built-in value block and into the context's pending
// per-draw values only when the value changes, and first draws the pending batch, which was
// collected under the old value.

#include <cstdint>

#include "math/vector4.h"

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
