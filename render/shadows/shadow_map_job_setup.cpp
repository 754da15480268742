// The setup job of a shadow map: the casters' draw items and the light's matrices. Runs on a
// worker between ShadowMapJob::Create and the render, alone on the job's fields.

#include <algorithm>

#include "graphics/materials/material_shared_data.h"
#include "graphics/shader.h"
#include "math/plane_culling.h"
#include "render/lighting/light_shared_data.h"
#include "render/pipeline/pass_selection.h"
#include "render/shadows/shadow_caster_masks.h"
#include "render/shadows/shadow_light_matrices.h"
#include "render/shadows/shadow_map_job.h"
#include "render/shadows/shadow_map_render.h"

namespace {

// A negative extent on any axis marks a box with nothing in it, and skipping it keeps its centre
// from stretching the bounds. A flat box, with a zero extent, still counts.
void EncapsulateBox(MinMaxAABB& box, const AABB& other)
{
    if (other.extents.x < 0.0f || other.extents.y < 0.0f || other.extents.z < 0.0f)
        return;
    box.EncapsulateAABB(other);
}

// One inverted axis is enough to make the box empty. A single point, with min equal to max, is not
// empty.
bool IsEmpty(const MinMaxAABB& box) { return box.min.x > box.max.x || box.min.y > box.max.y || box.min.z > box.max.z; }

// Fits one cascade per atlas tile, works out which casters each needs, then moves the matrices of
// the valid ones into atlas space. It reads casterBounds and casterEntries, so CollectCasters must
// have run.
void FitCascades(ShadowMapJob& job)
{
    // Tiles: one, two side by side, or two by two.
    job.atlasColumns = job.cascadeCount >= 2 ? 2 : 1;
    job.atlasRows = job.cascadeCount == 4 ? 2 : 1;
    // With a 2048 by 2048 map, four cascades get tiles of 1024 by 1024 and two get tiles of 1024
    // by 2048.
    job.tileWidth = job.width / job.atlasColumns;
    job.tileHeight = job.height / job.atlasRows;

    CascadeFitInput input;
    input.context = &job.context;
    input.projectionMode = job.projectionMode;
    input.stableProjection = job.stableProjection;
    input.stableCameraToWorld = job.stableCameraToWorld;
    input.splitFractions = job.splitFractions;
    input.cascadeCount = job.cascadeCount;
    input.lightToWorld = job.light->lightToWorld;
    input.casterBounds = job.casterBounds;
    input.nearPlaneOffset = job.nearPlaneOffset;
    input.reversedDepth = job.reversedDepth;

    // The counter is the index of the cascade being fitted and ends as the number of tiles, which
    // the mask step below takes as its cascade count.
    job.cascadeCounter = 0;
    for (int32_t row = 0; row < job.atlasRows; ++row) {
        for (int32_t column = 0; column < job.atlasColumns; ++column) {
            const int32_t k = job.cascadeCounter;
            ShadowCascade& cascade = job.cascades[k];
            ResetShadowCascade(cascade);
            // A failed fit leaves valid at 0. The matrix loop below and DrawCascades both skip
            // such a cascade, and its cascadeWorldToShadow entry keeps the default SetupJob gave
            // it.
            cascade.valid = FitShadowCascade(input, k, job.tileWidth, job.tileHeight, cascade) ? 1 : 0;
            job.cascadeSpheres[k][0] = cascade.sphereCentre.x;
            job.cascadeSpheres[k][1] = cascade.sphereCentre.y;
            job.cascadeSpheres[k][2] = cascade.sphereCentre.z;
            // The fourth component is the squared radius, so a radius of 3 is stored as 9;
            // SetCascadeShadowValues passes it on in that form.
            job.cascadeSpheres[k][3] = cascade.sphereRadius * cascade.sphereRadius;
            ++job.cascadeCounter;
        }
    }
    ComputeCascadeCasterMasks(job.casterEntries.Data(), int32_t(job.casterEntries.Size()), job.cascades,
                              job.cascadeCounter, job.light->lightToWorld, job.context, job.projectionMode);
    int32_t k = 0;
    for (int32_t row = 0; row < job.atlasRows; ++row) {
        for (int32_t column = 0; column < job.atlasColumns; ++column, ++k) {
            if (job.cascades[k].valid == 0)
                continue;
            // The tile matrix stands on the left, so it acts after worldToShadow and moves the
            // result into this cascade's part of the atlas.
            Matrix4x4f::Multiply(ShadowAtlasTile(row, column, job.atlasRows, job.atlasColumns),
                                 job.cascades[k].worldToShadow, job.cascadeWorldToShadow[k]);
        }
    }
}

}  // namespace

// Walks the node queue once. Nodes outside the view remain casters, since the view test decides
// only which of the two bounds they grow.
void ShadowMapJob::CollectCasters()
{
    const ReplacementShader replacement{context.replacementShader, context.replacementTag};
    MinMaxAABB outside(casterBounds);
    const uint32_t nodeCount = nodeQueue.NodeCount();
    for (uint32_t index = 0; index < nodeCount; ++index) {
        const RenderNode& node = nodeQueue.Nodes()[index];
        const bool inside = lightKind == LightKindDirectional &&
                            IntersectAABBPlanes(node.worldAABB, context.planesAtFarClip, 6);
        const int32_t firstItem = int32_t(drawItems.Size());
        for (uint32_t j = 0; j < node.materialCount; ++j) {
            MaterialSharedData* materialData = node.materialEntries[j].sharedData;
            if (materialData == nullptr || materialData->shader == nullptr)
                continue;
            Shader* shader = context.replacementShader != nullptr ? context.replacementShader : materialData->shader;
            // The index is used with `shader`, which is the replacement shader when there is one,
            // so the draw item has to store the two together.
            const int32_t subShader = FindReplacementSubShader(*materialData->shader, replacement, *materialData);
            if (subShader < 0 || FindShadowCasterPass(*shader, subShader, nullptr) == nullptr)
                continue;
            uint32_t subMesh = j;
            // A node with more materials than submeshes draws its last submesh again. With
            // firstSubmesh 10 and submeshCount 2, material 3 is clamped to 1 and gives submesh 11.
            if (node.staticBatch.submeshCount != 0)
                subMesh = std::min<uint32_t>(subMesh, node.staticBatch.submeshCount - 1u);
            subMesh += node.staticBatch.firstSubmesh;
            drawItems.PushBack(MakeShadowDrawItem(node, int32_t(index), int32_t(subMesh), subShader, shader, materialData));
        }
        // A node without a usable material gets no entry, so each entry owns at least one draw
        // item. BuildShadowSortKeys relies on this when it reads an entry's first item.
        if (int32_t(drawItems.Size()) == firstItem)
            continue;
        // The entry points at the node's own box, so the queue's nodes must not move while entries
        // exist. The mask starts with bit 0 set, the bit DrawSpot asks for, and the last index is
        // exclusive.
        casterEntries.PushBack(
            ShadowCasterEntry{&node.worldAABB, int32_t(index), 1u, firstItem, int32_t(drawItems.Size())});
        EncapsulateBox(inside ? casterBounds : outside, node.worldAABB);
    }
    // No caster inside the view: the map covers those outside it (spot and point lights always).
    if (IsEmpty(casterBounds))
        casterBounds = outside;
}

// `data` is the job itself. The light's settings are copied first because CollectCasters reads
// lightKind, and the matrices come last because the cascade fit needs the collected bounds.
void ShadowMapJob::SetupJob(void* data)
{
    ShadowMapJob& job = *static_cast<ShadowMapJob*>(data);
    const LightSharedData& light = *job.light;
    job.lightPosition = light.GetPosition();
    job.lightDirection = light.GetForward();
    job.range = light.GetEffectiveRange();
    job.shadowType = light.shadows.shadowType;
    job.bias = light.shadows.bias;
    job.normalBias = light.shadows.normalBias;
    job.lightKind = light.type;

    job.CollectCasters();

    // Done ahead of the early returns below, so a map without casters and a point light also end
    // up with defined matrices.
    for (Matrix4x4f& matrix : job.cascadeWorldToShadow) {
        std::fill(std::begin(matrix.data), std::end(matrix.data), 0.0f);
        // A receiver outside every cascade reads the far end, which is never shadowed.
        if (job.reversedDepth != 0)
            matrix.data[14] = 1.0f;
    }
    if (job.casterEntries.Empty())
        return;

    if (job.lightKind == LightKindPoint) {
        PointShadowFaces faces;
        ComputePointShadowFaces(job.lightPosition, job.range, light.shadows.nearPlane, faces);
        for (int32_t face = 0; face < ShadowMapJobLimits::CubeFaces; ++face) {
            job.faceViews[face] = faces.views[face];
            job.faceProjections[face] = faces.projections[face];
            job.faceDirections[face] = faces.directions[face];
        }
        return;
    }
    if (job.lightKind == LightKindDirectional) {
        FitCascades(job);
        return;
    }
    // A spot light uses only the first matrix; the others keep the defaults set above.
    ComputeSpotShadowMatrices(light.worldToLight, light.spotCotangent, job.range, light.shadows.nearPlane,
                              job.reversedDepth != 0, job.view, job.projection, job.cascadeWorldToShadow[0]);
}
