// Drawing a shadow map: the render, its worker jobs and the caster draws.

#include "render/shadows/shadow_map_render.h"

#include <algorithm>
#include <cstring>

#include "core/memory/labelled_new.h"
#include "core/threads/job_queue.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/shader.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_pool.h"
#include "math/plane_culling.h"
#include "math/rect.h"
#include "render/camera/frustum_planes.h"
#include "render/lighting/light_shared_data.h"
#include "render/pipeline/render_pass_context.h"
#include "render/renderers/renderer_node.h"
#include "render/shadows/shadow_map_job.h"
#include "render/shadows/shadow_map_setup.h"
#include "render/shadows/shadow_render_split.h"

namespace {

using namespace ShadowRenderConstants;

constexpr uint32_t ClearEverything = 7;
// Renderer kinds drawn without normal bias (their geometry has no stored normals to push along).
constexpr int32_t FirstUnbiasedKind = 4;
constexpr int32_t LastUnbiasedKind = 7;
// The transform-type bit of a mirrored node.
constexpr int32_t MirroredTransformBit = 1 << 2;

void SetVector(GraphicsDevice& device, int32_t index, float x, float y, float z, float w)
{
    float* v = device.GetBuiltinValues().vectors[index];
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = w;
}

void SetBiasBlock(GraphicsDevice& device, const float block[4])
{
    SetVector(device, ShadowBuiltin::LightShadowBias, block[0], block[1], block[2], block[3]);
}

// Depth after the perspective divide, with the matrix stored column by column: elements 2, 6, 10
// and 14 form the z row, and 3, 7, 11 and 15 the w row. A result of z = 3 and w = 6 gives 0.5. A w
// of zero returns 0 instead of dividing.
float TransformedDepth(const Matrix4x4f& m, const Vector3f& p)
{
    const float* e = m.data;
    const float z = e[2] * p.x + e[6] * p.y + e[10] * p.z + e[14];
    const float w = e[3] * p.x + e[7] * p.y + e[11] * p.z + e[15];
    return w != 0.0f ? z / w : 0.0f;
}

// The kind is only part of rendererKind, so it is masked out before the range test, which includes
// both ends.
bool IsUnbiasedKind(const RenderNode& node)
{
    const int32_t kind = node.rendererKind & RenderNodeKind::Mask;
    return kind >= FirstUnbiasedKind && kind <= LastUnbiasedKind;
}

bool IsTwoSided(const RenderNode& node)
{
    return RendererFlags::Field(node.flags, RendererFlags::ShadowCastingShift) == ShadowMapJob::TwoSidedCasting;
}

// Gives -1 for a mirrored node and 1 otherwise. The draw loop starts a new pass when the sign
// changes.
int32_t TransformSign(const RenderNode& node) { return (node.transformType & MirroredTransformBit) != 0 ? -1 : 1; }

// How many sorted items ahead the draw loop asks for a node's lines (and twice as far ahead for
// a draw item's).
constexpr int32_t PrefetchDistance = 8;

// The lines of a node a caster's draw reads: its matrix at the start, and its draw functions
// and batch words.
void PrefetchNode(const RenderNode& node)
{
    __builtin_prefetch(&node);
    // The second request reaches 64 bytes into the node. A prefetch is only a hint and changes no
    // state, so these lines affect speed and not the result.
    __builtin_prefetch(reinterpret_cast<const char*>(&node) + 64);
    __builtin_prefetch(&node.batchWord);
}

// Soft cascades gathered into a filtered screen-space mask read a wider footprint.
bool WidensNormalBias(const ShadowMapJob& job)
{
    // All the conditions must hold together: soft shadows, shader level 30 or more, cascades
    // allowed, and a filtered screen-space mask that the device does not block, at quality 2 with
    // a positive distance.
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool collectsSoftly = job.screenSpaceShadows != 0 && job.screenSpaceShadowFiltering != 0 &&
                                caps.blocksSoftScreenSpaceShadows == 0 && job.qualityShadows == 2 &&
                                job.qualityShadowDistance > 0.0f;
    return job.shadowType == 2 && caps.shaderLevel >= 30 && job.cascadesAllowed != 0 && collectsSoftly;
}

// Draws the job's range of cube faces, lastFace included. Each face is bound, cleared, culled and
// drawn in turn, which is why Render does not clear the map for a point light.
void DrawPointFaces(GraphicsDevice& device, ShadowRenderJob& renderJob, const ShadowMapJob& job)
{
    const float bias[4] = {job.bias * (GetGraphicsCaps().clipDepthMinusOneToOne != 0 ? FullRangeDepthBiasFactor : 1.0f),
                           0.0f, 0.0f, 0.0f};
    const ColorRGBAf white{1.0f, 1.0f, 1.0f, 1.0f};
    for (int32_t face = renderJob.firstFace; face <= renderJob.lastFace; ++face) {
        RenderTexture::SetActive(renderJob.shadowMap, 0, face, 0, 0);
        device.Clear(ClearEverything, &white, ClearDepth, 0);
        device.SetProjectionMatrix(job.faceProjections[face]);
        device.SetViewMatrix(job.faceViews[face]);
        Matrix4x4f worldToClip;
        // Projection times view, in that order, takes world positions to the face's clip space, so
        // the planes extracted from it can be tested against world-space boxes.
        Matrix4x4f::Multiply(job.faceProjections[face], job.faceViews[face], worldToClip);
        Plane planes[6];
        ExtractFrustumPlanes(worldToClip, planes);
        // The mask is rewritten for each face and only bit 0 is used, matching the 0 passed to
        // DrawShadowCasters. The entries are this job's own copies, so jobs drawing other faces do
        // not disturb each other. Only the first four planes are tested; the last two reject no
        // caster.
        for (ShadowCasterEntry& entry : renderJob.entries)
            entry.cascadeMask = IntersectAABBPlanes(*entry.bounds, planes, 4) ? 1u : 0u;
        DrawShadowCasters(device, job, 0, renderJob.globals, renderJob.entries.Data(),
                          int32_t(renderJob.entries.Size()), bias);
    }
}

// Draws this job's share of the casters into each valid cascade's tile. Nothing is cleared here:
// Render clears the whole atlas once beforehand, and a clear at this point would wipe what other
// jobs have drawn.
void DrawCascades(GraphicsDevice& device, ShadowRenderJob& renderJob, const ShadowMapJob& job)
{
    const bool widen = WidensNormalBias(job);
    int32_t k = 0;
    for (int32_t row = 0; row < job.atlasRows; ++row) {
        // k advances in the loop header, so skipping an invalid cascade still leaves the later
        // ones in their own tiles, as FitCascades numbered them.
        for (int32_t column = 0; column < job.atlasColumns; ++column, ++k) {
            const ShadowCascade& cascade = job.cascades[k];
            if (cascade.valid == 0)
                continue;
            device.SetProjectionMatrix(cascade.projection);
            device.SetViewMatrix(cascade.worldToView);
            // The normal bias is given in texels, so it is scaled by the larger texel side. A
            // setting of 0.4 with texels of 0.02 by 0.03 gives 0.012.
            float normalBias = job.normalBias * std::max(cascade.texelSizeX, cascade.texelSizeY);
            if (widen)
                normalBias *= SoftNormalBiasFactor;
            // Element 10 is the projection's z scale, so the product turns a bias along the view
            // axis into clip depth. A scale of -0.02 and a bias of 0.05 give 0.001.
            const float bias[4] = {-cascade.projection.data[10] * job.bias, 1.0f, normalBias, 0.0f};
            // In a two by two atlas of 1024 texel tiles, cascade 3 is row 1, column 1 and starts
            // at (1024, 1024).
            const RectInt tile{column * job.tileWidth, row * job.tileHeight, job.tileWidth, job.tileHeight};
            device.SetViewport(tile);
            // A single cascade keeps its outer texel ring clear: receivers beyond the map's
            // edge clamp onto it and read "not shadowed".
            if (job.cascadeCount == 1)
                device.SetScissorRect(RectInt{tile.x + 1, tile.y + 1, tile.width - 2, tile.height - 2});
            DrawShadowCasters(device, job, uint32_t(k), renderJob.globals, renderJob.entries.Data(),
                              int32_t(renderJob.entries.Size()), bias);
            if (job.cascadeCount == 1)
                device.DisableScissor();
        }
    }
}

// Draws into the whole map through the job's single view and projection. Mask bit 0 is the one
// CollectCasters sets on each entry, so no further culling takes place here.
void DrawSpot(GraphicsDevice& device, ShadowRenderJob& renderJob, const ShadowMapJob& job)
{
    device.SetProjectionMatrix(job.projection);
    device.SetViewMatrix(job.view);
    float depthBias = job.bias * (GetGraphicsCaps().clipDepthMinusOneToOne != 0 ? FullRangeDepthBiasFactor : 1.0f);
    // With reversed depth, larger values are nearer, so the push away from the light changes sign.
    if (job.reversedDepth != 0)
        depthBias = -depthBias;
    const float bias[4] = {depthBias, 0.0f, 0.0f, 0.0f};
    DrawShadowCasters(device, job, 0, renderJob.globals, renderJob.entries.Data(), int32_t(renderJob.entries.Size()),
                      bias);
}

}  // namespace

// ---- Keyword bits ---------------------------------------------------------------------------

void SetShadowKeywordBits(uint32_t& word, int32_t lightKind, int32_t shadowType, int32_t lightKindAgain,
                          bool screenSpace, bool softAllowed)
{
    // The old shadow bits are cleared first, so a word reused from another light keeps none of
    // them, while bits outside the group stay as they were. Exactly one of Collected, PointLight
    // and LocalLight is then set. A directional light with soft shadows and a screen-space mask
    // gets Soft, CascadedDirectional and Collected.
    word &= ~ShadowKeywordBits::All;
    if (shadowType == 2 && softAllowed)
        word |= ShadowKeywordBits::Soft;
    if (lightKind == ShadowMapJob::LightKindDirectional && shadowType != 0 && lightKind == lightKindAgain)
        word |= ShadowKeywordBits::CascadedDirectional;
    if (screenSpace)
        word |= ShadowKeywordBits::Collected;
    else if (lightKind == ShadowMapJob::LightKindPoint)
        word |= ShadowKeywordBits::PointLight;
    else
        word |= ShadowKeywordBits::LocalLight;
}

void ClearShadowKeywordBits(uint32_t& word) { word &= ~ShadowKeywordBits::All; }

// ---- Device values --------------------------------------------------------------------------

static_assert(sizeof(CachedShadowMap::cascadeWorldToShadow) == sizeof(ShadowMapJob::cascadeWorldToShadow) &&
                  sizeof(CachedShadowMap::cascadeSpheres) == sizeof(ShadowMapJob::cascadeSpheres) &&
                  sizeof(CachedShadowMap::splitDistances) == sizeof(ShadowMapJob::splitDistances),
              "a cached map keeps every cascade of its job");

// Copies what receivers need out of the job, so the values can be set again without it. The byte
// copies below depend on the array sizes checked by the assertion above.
CachedShadowMap MakeShadowData(const ShadowMapJob& job)
{
    CachedShadowMap data;
    std::copy(std::begin(job.cascadeWorldToShadow), std::end(job.cascadeWorldToShadow), data.cascadeWorldToShadow);
    std::memcpy(data.cascadeSpheres, job.cascadeSpheres, sizeof data.cascadeSpheres);
    std::memcpy(data.splitDistances, job.splitDistances, sizeof data.splitDistances);
    data.cascadeCount = job.cascadeCount;
    data.lightPosition = job.lightPosition;
    data.lightDirection = job.lightDirection;
    data.range = job.range;
    data.bias = job.bias;
    data.lightKind = job.lightKind;
    data.shadowType = job.shadowType;
    data.cube = job.cube;
    data.cascadesAllowed = job.cascadesAllowed;
    return data;
}

void SetShadowLightValues(GraphicsDevice& device, const CachedShadowMap& data)
{
    const Vector3f& p = data.lightPosition;
    // The fourth component tells the two cases apart: 0 for a direction, 1 for a position. A
    // directional light has nothing more to set here, and its bias is written for each cascade
    // when the casters are drawn.
    if (data.lightKind == ShadowMapJob::LightKindDirectional) {
        SetVector(device, ShadowBuiltin::LightPosition, data.lightDirection.x, data.lightDirection.y,
                  data.lightDirection.z, 0.0f);
        return;
    }
    SetVector(device, ShadowBuiltin::LightPosition, p.x, p.y, p.z, 1.0f);
    if (data.lightKind == ShadowMapJob::LightKindPoint) {
        // Stores the inverse of the range, so a range of 20 becomes 0.05. A range of zero or less
        // stores 0 and avoids the division.
        SetVector(device, ShadowBuiltin::LightPositionRange, p.x, p.y, p.z, data.range > 0.0f ? 1.0f / data.range : 0.0f);
        const float bias[4] = {
            data.bias * (GetGraphicsCaps().clipDepthMinusOneToOne != 0 ? FullRangeDepthBiasFactor : 1.0f), 0.0f, 0.0f,
            0.0f};
        SetBiasBlock(device, bias);
    }
}

// Goes through the cached form, so a freshly rendered map and a cached one set the same values by
// the same code.
void SetShadowLightValues(GraphicsDevice& device, const ShadowMapJob& job)
{
    SetShadowLightValues(device, MakeShadowData(job));
}

void SetCascadeShadowValues(GraphicsDevice& device, const CachedShadowMap& data, uint32_t& keywordWord)
{
    BuiltinValueBlock& block = device.GetBuiltinValues();
    // Starts at 1, so the first matrix slot is left as the caller set it.
    for (int32_t k = 1; k < ShadowMapJobLimits::MaxCascades; ++k)
        block.matrices[ShadowBuiltin::WorldToShadow0 + k] = data.cascadeWorldToShadow[k];
    // Fills each slot up to MaxCascades, even when fewer are in use, so no values of an earlier
    // light remain.
    for (int32_t k = 0; k < ShadowMapJobLimits::MaxCascades; ++k) {
        block.vectors[ShadowBuiltin::SplitsNear][k] = data.splitDistances[k];
        // Cascade k runs from split k to split k + 1, so the array needs one entry more than there
        // are cascades. With splits 0, 10 and 30, cascade 1 has near 10 and far 30.
        block.vectors[ShadowBuiltin::SplitsFar][k] = data.splitDistances[k + 1];
        std::memcpy(block.vectors[ShadowBuiltin::SplitSphere0 + k], data.cascadeSpheres[k], sizeof(float) * 4);
        block.vectors[ShadowBuiltin::SplitSquaredRadii][k] = data.cascadeSpheres[k][3];
    }
    if (data.cascadeCount < 2)
        keywordWord |= ShadowKeywordBits::SingleCascade;
    else
        keywordWord &= ~ShadowKeywordBits::SingleCascade;
}

// ---- Render jobs ----------------------------------------------------------------------------

void ShadowRenderJob::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes the other holders' writes visible before the job is deleted.
    // A caller must not touch the job after its own Release.
    if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        DeleteLabelled(this, LabelTempShared);
}

int32_t CreateShadowRenderJobs(ShadowRenderJob** out, int32_t count, const ShadowMapJob& job,
                               const GlobalShaderProperties& globals, RenderTexture* shadowMap)
{
    ShadowRenderShare shares[ShadowMapJobLimits::CubeFaces];
    // At least one job is made even for a count of zero, and never more than there are cube faces,
    // which is also the size of the shares array. `out` must have room for that many.
    const int32_t jobCount = std::clamp(count, 1, ShadowMapJobLimits::CubeFaces);
    const int32_t facesPerJob =
        SplitShadowRenderJobs(job.IsPointLight(), int32_t(job.casterEntries.Size()), jobCount, shares);
    for (int32_t index = 0; index < jobCount; ++index) {
        auto* renderJob = NewLabelled<ShadowRenderJob>(LabelTempShared);
        // Each job gets its own copy of the globals because the draws change keyword bits in them,
        // and jobs may run at the same time.
        renderJob->globals.CopyFrom(globals);
        renderJob->globals.keywords.words[0] &= ~ShadowKeywordBits::CallerOnly;
        renderJob->shadowMap = shadowMap;
        renderJob->threadedRendering = job.threadedRendering != 0 && globals.parallelRendering != 0 ? 1 : 0;
        renderJob->firstFace = shares[index].firstFace;
        renderJob->lastFace = shares[index].lastFace;
        // A share is a contiguous run of the job's casters. The entries are copied by value
        // because DrawPointFaces overwrites their masks, while the bounds they point to stay
        // shared.
        const ShadowCasterEntry* first = job.casterEntries.Data() + shares[index].firstEntry;
        renderJob->entries.Reserve(uint32_t(shares[index].entryCount));
        for (int32_t entry = 0; entry < shares[index].entryCount; ++entry)
            renderJob->entries.PushBack(first[entry]);
        out[index] = renderJob;
    }
    return facesPerJob;
}

void RunShadowRenderJob(DeviceCallbackValue* value, void* userData)
{
    // The entry point the device calls for each render job. The value is the job's own data, and
    // userData is the shadow map job that all of them share and only read.
    ShadowRenderJob& renderJob = *static_cast<ShadowRenderJob*>(value);
    const ShadowMapJob& job = *static_cast<const ShadowMapJob*>(userData);
    // A device assigned to the job takes precedence over the thread's own. With neither, nothing
    // is drawn.
    GraphicsDevice* device = renderJob.device != nullptr ? renderJob.device : GetThreadGraphicsDevice();
    if (device == nullptr)
        return;
    if (job.IsPointLight())
        DrawPointFaces(*device, renderJob, job);
    else if (job.IsDirectional())
        DrawCascades(*device, renderJob, job);
    else
        DrawSpot(*device, renderJob, job);
}

// ---- Caster draws ---------------------------------------------------------------------------

ShadowDrawItem MakeShadowDrawItem(const RenderNode& node, int32_t nodeIndex, int32_t subMeshIndex,
                                  int32_t subShaderIndex, Shader* shader, MaterialSharedData* materialData)
{
    ShadowDrawItem item{subMeshIndex, subShaderIndex, shader, materialData};
    item.nodeIndex = nodeIndex;
    // Items of a static batch share the batch's first submesh in the key and leave the item byte
    // at 0, so submeshes of one batch sort together. They also skip depth, which would scatter
    // them among other casters.
    const bool batched = node.staticBatch.submeshCount != 0;
    const uint32_t itemByte = batched ? 0u : uint32_t(subMeshIndex);
    const uint32_t materialId = materialData != nullptr ? uint32_t(materialData->ownerMaterialId) : 0u;
    item.sortKeyBase = MakeShadowSortKey(batched ? node.staticBatch.firstSubmesh : 0u, itemByte,
                                         node.sortKey & 0xFFFFu, materialId, IsTwoSided(node));
    item.sortsByDepth = batched ? 0 : 1;
    // These two are worked out once here, so the draw loop can compare them without computing them
    // again for each cascade or face.
    item.unbiased = IsUnbiasedKind(node) ? 1 : 0;
    item.transformSign = int8_t(TransformSign(node));
    return item;
}

// Collects the draw items of the entries whose mask has the wanted bit, and sorts them by key. The
// output array is emptied first, and the return value is its new length, 0 when nothing is to be
// drawn.
int32_t BuildShadowSortKeys(const ShadowMapJob& job, uint32_t maskBit, const ShadowCasterEntry* entries,
                            int32_t entryCount, DynamicArray<ShadowSortItem>& out)
{
    out.Resize(0);
    out.Reserve(uint32_t(std::max(entryCount, 0)));
    // Masking the shift amount keeps it within the 32 bits of the word, since a larger shift would
    // be undefined.
    const uint32_t bit = 1u << (maskBit & 31u);
    for (int32_t index = 0; index < entryCount; ++index) {
        const ShadowCasterEntry& entry = entries[index];
        if ((entry.cascadeMask & bit) == 0)
            continue;
        const ShadowDrawItem* drawItems = job.drawItems.Data();
        uint64_t depth = 0;
        // An entry's items all come from one node and so agree on sortsByDepth, which lets the
        // first one answer for the rest. The depth is that of the centre of the node's box,
        // computed once per entry.
        if (drawItems[entry.firstDrawItem].sortsByDepth != 0)
            depth = QuantizeShadowDepth(TransformedDepth(job.context.shadowWorldToClip, entry.bounds->center));
        for (int32_t item = entry.firstDrawItem; item < entry.endDrawItem; ++item) {
            const ShadowDrawItem& drawItem = drawItems[item];
            // The depth is ORed into the key, which relies on the base key leaving those bits
            // clear. The value packs the entry and draw item indices, so the sort moves small
            // records instead of whole draw items.
            out.PushBack(ShadowSortItem{drawItem.sortKeyBase | (drawItem.sortsByDepth != 0 ? depth : 0u),
                                        MakeShadowSortValue(uint32_t(index), uint32_t(item))});
        }
    }
    SortShadowItems(out.Data(), int32_t(out.Size()));
    return int32_t(out.Size());
}

// Draws the casters selected by one mask bit with the view, projection and target already set on
// the device. Sorted items are gathered into batches, and a change of bias, pass or mirroring
// flushes the batch in progress.
void DrawShadowCasters(GraphicsDevice& device, const ShadowMapJob& job, uint32_t maskBit,
                       GlobalShaderProperties& globals, const ShadowCasterEntry* entries, int32_t entryCount,
                       const float biasBlock[4])
{
    DynamicArray<ShadowSortItem> items(LabelTempThread);
    if (BuildShadowSortKeys(job, maskBit, entries, entryCount, items) == 0)
        return;
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    RenderNodeQueue& queue = const_cast<RenderNodeQueue&>(job.nodeQueue);
    RenderPassContext context(nullptr, queue, false, true);
    context.BindDevice(&device);

    // The third component is the normal bias, so only that one is zeroed for kinds drawn without
    // it.
    const float unbiased[4] = {biasBlock[0], biasBlock[1], 0.0f, biasBlock[3]};
    // -1 matches neither state, so the first item always writes the bias block.
    int32_t biasInUse = -1;  // 0 full, 1 without normal bias
    uint64_t previousKey = 0;
    int32_t previousSign = 0;
    bool first = true;
    // Made when the first two-sided caster is met: most maps have none.
    DeviceStateHandle noCullingState = 0;

    const ShadowSortItem* sorted = items.Data();
    const int32_t itemCount = int32_t(items.Size());
    const ShadowDrawItem* drawItems = job.drawItems.Data();
    const RenderNode* nodes = queue.Nodes();
    for (int32_t index = 0; index < itemCount; ++index) {
        // Sorted by material and depth, the items reach their draw items and nodes in no
        // order the caches foresee: their lines are asked for some items ahead.
        if (index + 2 * PrefetchDistance < itemCount)
            __builtin_prefetch(&drawItems[ShadowSortDrawItemIndex(sorted[index + 2 * PrefetchDistance].value)]);
        if (index + PrefetchDistance < itemCount)
            PrefetchNode(nodes[drawItems[ShadowSortDrawItemIndex(sorted[index + PrefetchDistance].value)].nodeIndex]);
        const ShadowSortItem& item = sorted[index];
        const ShadowDrawItem& drawItem = drawItems[ShadowSortDrawItemIndex(item.value)];
        const RenderNode& node = nodes[drawItem.nodeIndex];
        const int32_t wantedBias = drawItem.unbiased;
        // Nodes already gathered must be drawn with the bias in force when they were added, so the
        // batch is flushed before the block changes.
        if (wantedBias != biasInUse) {
            context.Flush();
            SetBiasBlock(device, wantedBias == 1 ? unbiased : biasBlock);
            biasInUse = wantedBias;
        }
        const int32_t sign = drawItem.transformSign;
        // Only the pass bits of the key are compared, so items that differ in depth alone can
        // still share a pass.
        const bool samePass = !first && (item.key & ShadowSortKeyBits::PassBits) == (previousKey & ShadowSortKeyBits::PassBits);
        // Mirroring reverses the triangle winding, so nodes of opposite sign cannot share a batch
        // even when their keys match.
        if (!(samePass && sign == previousSign && context.CanExtendBatch(node, node.batchWord))) {
            context.Flush();
            int32_t passIndex = 0;
            if (drawItem.shader == nullptr || drawItem.materialData == nullptr ||
                FindShadowCasterPass(*drawItem.shader, drawItem.subShaderIndex, &passIndex) == nullptr) {
                previousKey = item.key;
                first = false;
                continue;
            }
            const RenderPassTraits traits{1, 0, ShaderBatchingMode::Normal};
            context.BeginPass(globals, *drawItem.materialData, *drawItem.shader, uint32_t(passIndex), node.batchWord,
                              false, traits);
            // The pass set its own raster state; a two-sided caster overrides its culling.
            if (IsTwoSided(node)) {
                if (noCullingState == 0) {
                    RasterStateDescriptor noCulling;
                    noCulling.cullMode = DeviceCullMode::None;
                    noCullingState = device.CreateRasterState(&noCulling);
                }
                // Has to follow BeginPass, which would otherwise replace this state with the
                // pass's own.
                device.SetRasterState(noCullingState);
            }
        }
        context.AddNode(BatchItem{uint32_t(drawItem.nodeIndex), uint32_t(drawItem.subMeshIndex)});
        previousKey = item.key;
        previousSign = sign;
        first = false;
    }
    // Draws the last batch, which no later item would flush. It comes before the world matrix is
    // restored, since drawing may still change that matrix.
    context.Flush();
    device.SetWorldMatrix(savedWorld);
    // The same globals serve the next cascade or face, so the instancing bit is cleared to keep it
    // out of those draws.
    globals.keywords.words[0] &= ~InstancingKeywordBit;
}

// ---- The render -----------------------------------------------------------------------------

RenderTexture* ShadowMapJob::Render(GlobalShaderProperties& globals)
{
    // Renders the map on the calling thread's device, spreading the caster draws over jobs where
    // allowed. It returns null when the pool, the device or the texture is unavailable. On success
    // the temporary texture is handed to the caller and is not released here.
    RenderTexturePool* pool = RenderTexturePool::Get();
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (pool == nullptr || device == nullptr)
        return nullptr;
    TemporaryTextureDescriptor descriptor{width, height, 1, format, cube != 0 ? TemporaryTextureOption::Cube : 0, 1, 0,
                                          1};
    RenderTexture* texture = pool->GetTemporary(descriptor);
    if (texture == nullptr)
        return nullptr;
    texture->SetName(ShadowMapName);
    // A texture from the pool may already exist on the device, so it is created only when needed.
    // If that fails it goes back to the pool before returning.
    if (!texture->IsCreated() && !texture->Create()) {
        pool->ReleaseTemporary(texture);
        return nullptr;
    }

    CommandBufferEventLists& events = light->commandBuffers;
    events.PrepareEvent(ShadowMapLightEvent::BeforeShadowMap, globals, nodeQueue);
    events.PrepareEvent(ShadowMapLightEvent::AfterShadowMap, globals, nodeQueue);

    // Waits for SetupJob. The light values, matrices and caster entries read from here on are
    // written by it and must not be touched earlier.
    setupFence.Sync();
    // The jobs leave the light's view on whichever device records them; the caller's comes back
    // after them on its own device.
    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedProjection = device->GetProjectionMatrix();
    SetShadowLightValues(*device, *this);
    // Spot and directional maps are bound and cleared once here, ahead of the event and the jobs,
    // so neither loses what it draws.
    if (!IsPointLight()) {
        RenderTexture::SetActive(texture, 0, -1, 0, 0);
        const ColorRGBAf white{1.0f, 1.0f, 1.0f, 1.0f};
        device->Clear(ClearEverything, &white, ShadowRenderConstants::ClearDepth, 0);
    }
    events.ExecuteEvent(ShadowMapLightEvent::BeforeShadowMap, globals, nodeQueue);

    const JobQueue* queue = JobQueue::Get();
    // One worker is assumed unless the job and the globals both allow threading and a job queue
    // exists.
    const int32_t workers = threadedRendering != 0 && globals.parallelRendering != 0 && queue != nullptr
                                ? std::max(queue->GetWorkerCount(), 1)
                                : 1;
    const int32_t count = GetShadowRenderJobCount(IsPointLight(), int32_t(casterEntries.Size()), workers);
    ShadowRenderJob* jobs[ShadowMapJobLimits::CubeFaces] = {};
    CreateShadowRenderJobs(jobs, count, *this, globals, texture);
    DeviceCallbackValue* values[ShadowMapJobLimits::CubeFaces] = {};
    for (int32_t index = 0; index < count; ++index) {
        // The device drops its own reference after the job.
        jobs[index]->Retain();
        values[index] = jobs[index];
    }
    JobFence dependency = setupFence;
    // The render jobs read this object through userData, so it must stay alive and unchanged until
    // they have finished.
    device->RunRenderJobs(count, &RunShadowRenderJob, values, this, &dependency);
    device->SetViewMatrix(savedView);
    device->SetProjectionMatrix(savedProjection);

    events.ExecuteEvent(ShadowMapLightEvent::AfterShadowMap, globals, nodeQueue);
    // Drops the references held by this function; the device's own were added by Retain above, so
    // a job lives until both are gone.
    for (int32_t index = 0; index < count; ++index)
        jobs[index]->Release();
    return texture;
}
