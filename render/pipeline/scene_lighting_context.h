#pragma once
// SceneLightingContext: the scene-wide lighting a pass's jobs read, captured once per pass so that
// worker threads never touch the managers: the ambient spherical harmonics, the secondary probe
// weight and views of the light-probe set (its tetrahedra, the probes' coefficients, their light
// occlusion and the secondary coefficients). With it: the tetrahedron search of a point, the blend
// of the probes around it, a light's probe occlusion, and the seven shader vectors of 27
// coefficients.
//
// The probe set is the lighting data's; its tetrahedron walk comes with it. A captured context is
// read-only and shared by every job of the pass; the lighting data must not change meanwhile.

#include <cstdint>

#include "math/spherical_harmonics_l2.h"
#include "math/vector3.h"

// A probe-set cell: four probe indices, the fourth negative for an outer cell (three probes).
struct ProbeTetrahedron {
    int32_t probes[4] = {};
};

struct ProbeOcclusionRecord {
    int32_t lightOcclusionId = -1;
    float occlusion = 1.0f;
};

// Where a point sits in the probe set: the weights of the cell's probes, the walk's extra value
// and the cell (-1: none).
struct ProbeInterpolation {
    float weights[4] = {};
    float extra = 0.0f;
    int32_t tetrahedron = -1;
};

// The lighting data's probe set as the renderer reads it.
struct LightProbeSetView {
    int32_t probeCount = 0;
    const ProbeTetrahedron* tetrahedra = nullptr;
    uint32_t tetrahedronCount = 0;
    const SphericalHarmonicsL2* coefficients = nullptr;
    uint32_t coefficientCount = 0;
    const ProbeOcclusionRecord* occlusion = nullptr;
    uint32_t occlusionCount = 0;
    const SphericalHarmonicsL2* secondaryCoefficients = nullptr;
    uint32_t secondaryCount = 0;
    // The probe set's walk from the start cell to the one holding position; it writes the
    // weights, the extra value and the cell.
    bool (*walk)(const LightProbeSetView& set, const Vector3f& position, int32_t start,
                 ProbeInterpolation& out) = nullptr;
};

namespace SceneLightingFlag {
constexpr int32_t HasProbes = 1 << 0;
constexpr int32_t HasTetrahedra = 1 << 1;
}  // namespace SceneLightingFlag

struct SceneLightingContext {
    SphericalHarmonicsL2 ambient{};
    float secondaryProbeWeight = 0.0f;
    const LightProbeSetView* probeSet = nullptr;
    const SphericalHarmonicsL2* coefficients = nullptr;
    uint32_t coefficientCount = 0;
    const ProbeOcclusionRecord* occlusion = nullptr;
    uint32_t occlusionCount = 0;
    const SphericalHarmonicsL2* secondaryCoefficients = nullptr;
    uint32_t secondaryCount = 0;
    int32_t flags = 0;

    // The render settings' ambient, the lighting settings' secondary weight and the lighting
    // data's probe set (null: none).
    static SceneLightingContext Capture(const SphericalHarmonicsL2& ambient, float secondaryProbeWeight,
                                        const LightProbeSetView* probeSet);

    // The cell of the position, searched from the hint (a hint out of range starts at cell 0);
    // false, with cell -1, without a probe set with cells.
    bool FindProbeTetrahedron(const Vector3f& position, int32_t hint, ProbeInterpolation& out) const;
    bool HasTetrahedra() const { return (flags & SceneLightingFlag::HasTetrahedra) != 0; }
};

// Zero weights and extra value, the cell stored.
void InitProbeInterpolation(int32_t tetrahedron, ProbeInterpolation& out);
// The weighted sum of the cell's probes (primary plus weighted secondary coefficients); zero for
// no cell. A probe past the coefficients adds nothing, though its weight counts.
void BlendProbeSH(const SceneLightingContext& context, const ProbeInterpolation& at, SphericalHarmonicsL2& out);
// BlendProbeSH with a probe set of cells, else the ambient.
void GetProbeSHOrAmbient(const SceneLightingContext& context, const ProbeInterpolation& at,
                         SphericalHarmonicsL2& out);
void GetSingleProbeSH(const SceneLightingContext& context, int32_t probe, SphericalHarmonicsL2& out);
// The light's occlusion blended over the cell's probes (a probe of another light, or without a
// light, counts 1); 1 without occlusion data or a cell. lightOcclusionId null: no light.
float BlendProbeOcclusion(const SceneLightingContext& context, const ProbeInterpolation& at,
                          const int32_t* lightOcclusionId);
float GetSingleProbeOcclusion(const SceneLightingContext& context, int32_t probe, const int32_t* lightOcclusionId);

// The factor of the third component of vectors 4 to 6: the Y2,0 basis 3z² - 1 splits into its
// z² part (here) and its constant part (in the w of vectors 1 to 3).
constexpr float ShaderSHQuadraticZFactor = 3.0f;
// The first of the seven built-in vector properties the vectors go to.
constexpr int32_t FirstShaderSHVector = 63;
// The seven vectors, in built-in vector order 63 to 69.
void SHToShaderVectors(const SphericalHarmonicsL2& coefficients, float (&out)[7][4]);
