/*
 * Evaluates light-probe lighting and occlusion from a snapshot of pointers that jobs can share.
 * Capture fills the snapshot, FindProbeTetrahedron turns a position into a cell and weights, the
 * blend functions sum over that cell's probes, and SHToShaderVectors repacks the coefficients for
 * shaders. Missing cells and probes are not errors: they add zero light and count as occlusion 1.
 * The snapshot copies only the ambient and the secondary weight by value, so the probe set and its
 * arrays must outlive it.
 */
#include "render/pipeline/scene_lighting_context.h"

#include <cstring>

namespace {

// Lets the loops treat the coefficients of all channels as one flat run of 27 floats.
constexpr int32_t Coefficients = SphericalHarmonicsL2::CoefficientCount * SphericalHarmonicsL2::ChannelCount;

void Zero(SphericalHarmonicsL2& out) { std::memset(out.sh, 0, sizeof(out.sh)); }

// The probe's coefficients plus its weighted secondary ones, added times weight.
void AddProbe(const SceneLightingContext& context, int32_t probe, float weight, SphericalHarmonicsL2& out)
{
    if (probe < 0)
        return;
    const uint32_t index = uint32_t(probe);
    // Primary and secondary arrays have separate lengths, so each is checked on its own and a
    // probe may contribute from just one of them.
    if (context.coefficients != nullptr && index < context.coefficientCount)
        for (int32_t k = 0; k < Coefficients; ++k)
            out.sh[k] += context.coefficients[index].sh[k] * weight;
    if (context.secondaryCoefficients != nullptr && index < context.secondaryCount) {
        // The two weights multiply: a vertex weight of 0.5 with a secondary weight of 0.4 adds the
        // secondary coefficients times 0.2.
        const float scaled = weight * context.secondaryProbeWeight;
        for (int32_t k = 0; k < Coefficients; ++k)
            out.sh[k] += context.secondaryCoefficients[index].sh[k] * scaled;
    }
}

// The cell of the interpolation, or null when it has none in the set.
const ProbeTetrahedron* CellOf(const SceneLightingContext& context, const ProbeInterpolation& at)
{
    // The sign is tested before the cast to unsigned, so a cell of -1 is rejected as having no
    // cell.
    if (context.probeSet == nullptr || at.tetrahedron < 0 ||
        uint32_t(at.tetrahedron) >= context.probeSet->tetrahedronCount || context.probeSet->tetrahedra == nullptr)
        return nullptr;
    return &context.probeSet->tetrahedra[at.tetrahedron];
}

// Keeps the loops off the negative fourth slot of an outer cell, so its fourth weight is ignored.
int32_t VertexCount(const ProbeTetrahedron& cell) { return cell.probes[3] < 0 ? 3 : 4; }

}  // namespace

SceneLightingContext SceneLightingContext::Capture(const SphericalHarmonicsL2& ambient, float secondaryProbeWeight,
                                                   const LightProbeSetView* probeSet)
{
    SceneLightingContext context;
    context.ambient = ambient;
    context.secondaryProbeWeight = secondaryProbeWeight;
    if (probeSet != nullptr) {
        context.probeSet = probeSet;
        context.coefficients = probeSet->coefficients;
        context.coefficientCount = probeSet->coefficientCount;
        context.occlusion = probeSet->occlusion;
        context.occlusionCount = probeSet->occlusionCount;
        context.secondaryCoefficients = probeSet->secondaryCoefficients;
        context.secondaryCount = probeSet->secondaryCount;
        // Cells count only when there are probes too, so a set with cells but no probes leaves
        // HasTetrahedra false and yields the ambient.
        if (probeSet->probeCount > 0) {
            context.flags |= SceneLightingFlag::HasProbes;
            if (probeSet->tetrahedronCount > 0)
                context.flags |= SceneLightingFlag::HasTetrahedra;
        }
    }
    return context;
}

bool SceneLightingContext::FindProbeTetrahedron(const Vector3f& position, int32_t hint, ProbeInterpolation& out) const
{
    // On this path only the cell is written; the weights in out keep their old values.
    if (probeSet == nullptr || probeSet->tetrahedronCount == 0 || probeSet->walk == nullptr) {
        out.tetrahedron = -1;
        return false;
    }
    const int32_t start = hint >= 0 && uint32_t(hint) < probeSet->tetrahedronCount ? hint : 0;
    // The walk writes to a fresh record, so nothing stale from out reaches it. The result is
    // copied out even when the walk returns false.
    ProbeInterpolation found;
    found.tetrahedron = start;
    const bool inside = probeSet->walk(*probeSet, position, start, found);
    out = found;
    return inside;
}

void InitProbeInterpolation(int32_t tetrahedron, ProbeInterpolation& out)
{
    out = ProbeInterpolation{};
    out.tetrahedron = tetrahedron;
}

void BlendProbeSH(const SceneLightingContext& context, const ProbeInterpolation& at, SphericalHarmonicsL2& out)
{
    // AddProbe accumulates, so the output has to be cleared first; without a cell it stays zero.
    Zero(out);
    const ProbeTetrahedron* cell = CellOf(context, at);
    if (cell == nullptr)
        return;
    for (int32_t vertex = 0; vertex < VertexCount(*cell); ++vertex)
        AddProbe(context, cell->probes[vertex], at.weights[vertex], out);
}

void GetProbeSHOrAmbient(const SceneLightingContext& context, const ProbeInterpolation& at,
                         SphericalHarmonicsL2& out)
{
    // The ambient replaces only a set without cells. If there are cells but this point has none,
    // the result is zero, not the ambient.
    if (context.HasTetrahedra())
        BlendProbeSH(context, at, out);
    else
        out = context.ambient;
}

void GetSingleProbeSH(const SceneLightingContext& context, int32_t probe, SphericalHarmonicsL2& out)
{
    Zero(out);
    AddProbe(context, probe, 1.0f, out);
}

float GetSingleProbeOcclusion(const SceneLightingContext& context, int32_t probe, const int32_t* lightOcclusionId)
{
    if (context.occlusion == nullptr || context.occlusionCount == 0 || lightOcclusionId == nullptr || probe < 0 ||
        uint32_t(probe) >= context.occlusionCount)
        return 1.0f;
    const ProbeOcclusionRecord& record = context.occlusion[probe];
    // A record holds the occlusion of one light, so any other light counts as unoccluded at this
    // probe.
    return record.lightOcclusionId == *lightOcclusionId ? record.occlusion : 1.0f;
}

float BlendProbeOcclusion(const SceneLightingContext& context, const ProbeInterpolation& at,
                          const int32_t* lightOcclusionId)
{
    const ProbeTetrahedron* cell = CellOf(context, at);
    if (context.occlusion == nullptr || context.occlusionCount == 0 || cell == nullptr)
        return 1.0f;
    float sum = 0.0f;
    // Weights of 0.5, 0.3 and 0.2 with occlusions 0.2, 1 and 1 give 0.1 + 0.3 + 0.2 = 0.6.
    for (int32_t vertex = 0; vertex < VertexCount(*cell); ++vertex)
        sum += at.weights[vertex] * GetSingleProbeOcclusion(context, cell->probes[vertex], lightOcclusionId);
    return sum;
}

void SHToShaderVectors(const SphericalHarmonicsL2& c, float (&out)[7][4])
{
    for (int32_t channel = 0; channel < SphericalHarmonicsL2::ChannelCount; ++channel) {
        float* linear = out[channel];
        // Coefficients 3, 1 and 2 belong to the x, y and z basis functions, so this order lets a
        // shader take a dot product with the normal.
        linear[0] = c.Coefficient(channel, 3);
        linear[1] = c.Coefficient(channel, 1);
        linear[2] = c.Coefficient(channel, 2);
        // Coefficient 6 scales 3z² - 1, and its -1 part is folded in here. With coefficient 0 at
        // 1.0 and coefficient 6 at 0.1, w is 0.9 and the z² factor 0.3, which give 1.2 at z = 1.
        linear[3] = c.Coefficient(channel, 0) - c.Coefficient(channel, 6);
        float* quadratic = out[3 + channel];
        quadratic[0] = c.Coefficient(channel, 4);
        quadratic[1] = c.Coefficient(channel, 5);
        quadratic[2] = ShaderSHQuadraticZFactor * c.Coefficient(channel, 6);
        quadratic[3] = c.Coefficient(channel, 7);
    }
    // The last coefficient of each channel has no room in the six vectors above, so the three
    // share this one.
    out[6][0] = c.Coefficient(0, 8);
    out[6][1] = c.Coefficient(1, 8);
    out[6][2] = c.Coefficient(2, 8);
    out[6][3] = 1.0f;
}
