#pragma once
// ShaderSHCache: a render job's cache of the spherical harmonics it has applied, so that the
// seven shader vectors (built-in vectors 63 to 69) are set only when the coefficients change:
// a node lit by light probes compares its blended coefficients, any other node the zero set.
// It lives on the job's stack beside the job's RenderPassContext.

#include "math/spherical_harmonics_l2.h"

class RenderPassContext;

// The seven vectors of the coefficients into the device block and into the pending per-draw
// values as vectors 63 to 69.
void ApplySHVectors(RenderPassContext& context, const SphericalHarmonicsL2& coefficients);
// The same after drawing the open batch (collected under the old vectors).
void ApplySHVectorsFlushing(RenderPassContext& context, const SphericalHarmonicsL2& coefficients);

class ShaderSHCache {
public:
    // Both coefficient sets zero; the vectors of zero coefficients go straight into the device
    // block.
    ShaderSHCache(RenderPassContext& context, void* callerTag);
    // Applies the coefficients (flushing first) when they differ from the applied ones.
    void Update(const SphericalHarmonicsL2& coefficients);
    // A node not lit by probes draws with zero coefficients.
    void UpdateUnlit() { Update(zero); }
    const SphericalHarmonicsL2& GetApplied() const { return applied; }

private:
    SphericalHarmonicsL2 zero{};
    SphericalHarmonicsL2 applied{};
    RenderPassContext* context;
    void* callerTag;
};
