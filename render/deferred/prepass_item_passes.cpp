// The two item walks of the light pre-pass (light_prepass.h): the geometry passes into the
// normals target, and the final passes into the camera target. Both draw on the main thread with
// one pass context, beginning a pass again only when the draw state changes.

#include <cmath>

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/shaders/shader_runtime.h"
#include "graphics/texture/builtin_textures.h"
#include "graphics/texture/render_texture.h"
#include "render/camera/camera.h"
#include "render/camera/camera_events.h"
#include "render/deferred/deferred_geometry_buffer.h"
#include "render/deferred/deferred_shading_data.h"
#include "render/deferred/deferred_shading_pass.h"
#include "render/deferred/deferred_stencil_states.h"
#include "render/deferred/light_prepass.h"
#include "render/pipeline/builtin_state_caches.h"
#include "render/pipeline/camera_pass_state.h"
#include "render/pipeline/named_temporary_texture.h"
#include "render/pipeline/per_draw_state.h"
#include "render/pipeline/render_pass_context.h"
#include "render/pipeline/scene_lighting_context.h"
#include "render/pipeline/shader_sh_cache.h"
#include "render/probes/reflection_probe_manager.h"
#include "render/probes/reflection_probe_selection.h"
#include "render/render_node.h"
#include "render/shadows/forward_shadows.h"

namespace {

constexpr const char* NormalsTargetName = "PrePassNormals";
// The camera clears nothing with clear mode 4: its depth is kept, only the normals are cleared.
constexpr uint32_t CameraClearsNothing = 4;
constexpr uint32_t ClearColorOnly = 1;
constexpr uint32_t ClearAll = 7;
constexpr uint32_t LoadColorOnly = 4;
constexpr uint32_t LoadAll = 12;
constexpr float FarClearDepth = 1.0f;

// NaN fails both comparisons and gives 0, like a fade of zero; 0.25 gives 1 and -0.25 gives -1.
int32_t FadeSign(float fade) { return fade > 0.0f ? 1 : (fade < 0.0f ? -1 : 0); }

// The cast folds the negative test into the upper bound: an index of -1 becomes 4294967295, which
// is never below the count. The result can also be null for a valid index whose entry holds no
// shared data, so callers test the pointer and not the index.
MaterialSharedData* ItemMaterial(const RenderNode& node, const RenderPassItem& item)
{
    return uint32_t(item.materialIndex) < node.materialCount ? node.materialEntries[uint32_t(item.materialIndex)].sharedData
                                                             : nullptr;
}

// Walks the items in the data's order, calling visit(item, node, material, sub-shader) for each
// item with a pre-pass sub-shader and a material, and skipped(item, node) for each without a
// sub-shader.
template <class Visit, class Skipped>
void ForEachPrePassItem(const DeferredShadingData& data, Visit&& visit, Skipped&& skipped)
{
    // Two indirections lead to a node: the order gives a position in the items, and the item gives
    // an index into the queue's nodes. Neither index is checked here, so the order, the items and
    // the node queue must belong to the same frame's data.
    const RenderNode* nodes = data.renderLoop->nodeQueue->Nodes();
    for (const uint32_t position : data.order) {
        const RenderPassItem& item = data.items[position];
        const RenderNode& node = nodes[item.nodeIndex];
        const int32_t subShader = PrePassSubShader(item);
        if (subShader < 0) {
            skipped(item, node);
            continue;
        }
        // An item that has a pre-pass sub-shader but no material reaches neither callback: it is
        // not drawn, and it is not reported as skipped either.
        MaterialSharedData* material = ItemMaterial(node, item);
        if (material != nullptr)
            visit(item, node, *material, *item.shader->GetRuntime()->subShaders[size_t(subShader)], int16_t(subShader));
    }
}

}  // namespace

// Takes the normals target, binds it over the camera target's depth, then draws the geometry
// passes while writing per-node stencil bits. Items without a pre-pass sub-shader are appended to
// leftovers, which keeps what it already held. When the pool gives no texture it returns null
// before either geometry event has run, with leftovers and the pass state's slot untouched.
RenderTexture* RenderPrePassGeometry(DeferredShadingData& data, RenderTexture* cameraTarget,
                                     DynamicArray<RenderPassItem>& leftovers)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    CameraRenderLoop& loop = *data.renderLoop;
    Camera& camera = *loop.camera;
    const StencilStateDescriptor stencil = GeometryBufferStencilState();
    const DeviceStateHandle stencilState = device->CreateStencilState(&stencil);
    const uint32_t baseStencilReference = uint32_t(device->GetBaseStencilReference());
    // The normals are drawn together with the camera target's depth surface, and surfaces bound
    // together need the same sample count. Without a camera target the count is 1.
    const int32_t antiAliasing = cameraTarget != nullptr ? cameraTarget->antiAliasing : 1;
    const TemporaryTextureDescriptor descriptor{-1, -1, 0, 0, 0, 1, 0, antiAliasing};
    RenderTexture* normals = TakeNamedTemporary(descriptor, NormalsTargetName);
    if (normals == nullptr)
        return nullptr;

    RenderSurface* color = normals->GetColorSurface();
    RenderSurface* depth = cameraTarget != nullptr ? cameraTarget->GetDepthSurface() : nullptr;
    // One flag drives both the load argument and the clear below, and the two must agree: clearing
    // depth here would lose what the camera was asked to keep. Otherwise depth is cleared to 1 and
    // stencil to 0 before any bits are written.
    const bool keepDepth = camera.GetClearFlags() == CameraClearsNothing;
    RenderTexture::SetActiveVariant(1, &color, depth, normals, 0, -1, 0, keepDepth ? LoadColorOnly : LoadAll);
    const ColorRGBAf clear{0.0f, 0.0f, 0.0f, 0.0f};
    device->Clear(keepDepth ? ClearColorOnly : ClearAll, &clear, FarClearDepth, 0);
    // The slot is filled before the camera event, so the target is already registered when the
    // event's work runs.
    loop.passState->SetTarget(CameraPassState::PrePassNormalsSlot, normals);
    device->SetViewMatrix(loop.worldToCamera);
    RunCameraEvent(camera, DeferredEvent::BeforeGeometryBuffer, loop.eventNodeQueue);

    // Room for one leftover in sixteen items is only a first estimate, 10 for 160 items; PushBack
    // below does not depend on it being enough.
    leftovers.Reserve(leftovers.Size() + data.items.Size() / 16);
    RenderPassContext context(&data, *loop.nodeQueue, false, true);
    LodFadeCache lodFade(context);
    ReflectionProbeCache reflectionProbes(context, &data);
    const ReflectionProbeManager* probeManager = ReflectionProbeManager::Get();
    // Stands in when there is no probe manager, so the walk can read a snapshot and its default
    // data without a null test per node.
    static const ReflectionProbeSnapshot noProbes(LabelTempShared);
    const ReflectionProbeSnapshot& probeSnapshot = probeManager != nullptr ? probeManager->GetSnapshot() : noProbes;
    ReflectionProbeData nodeProbes;
    DrawStateKey previous;
    bool havePrevious = false;
    uint32_t previousBits = 0;
    const auto within = [&](const RenderPassItem& item, const RenderNode& node) {
        return ItemWithinDistance(data.classificationDistance, loop.worldToCamera, item, node);
    };
    // Called for items drawn here and for the leftovers as well, so receiver bounds also cover
    // shadow receivers that write no normals. An item with two geometry passes adds the same box
    // twice, which does not change the bounds it asks for.
    const auto growReceivers = [&](const RenderPassItem& item, const RenderNode& node) {
        if (within(item, node) && ReceivesShadows(node))
            data.GrowReceiverBounds(node.worldAABB.center, node.worldAABB.extents);
    };
    ForEachPrePassItem(
        data,
        [&](const RenderPassItem& item, const RenderNode& node, MaterialSharedData& material,
            const SubShaderRuntime& sub, int16_t subShader) {
            // The key is filled once per item, except for its pass, which the pass loop sets
            // before each comparison.
            DrawStateKey key;
            key.Init(node, uint32_t(item.materialIndex), item.shader, subShader);
            lodFade.Update(node.fadeValue);
            NodeReflectionProbeData(probeSnapshot, node, probeSnapshot.defaultData, nodeProbes);
            reflectionProbes.Update(nodeProbes);
            const uint32_t bits = NodeGeometryStencilBits(node, within(item, node), data.layerSlots);
            // The bit is cleared in a local copy, so the node keeps its own word for other passes.
            // The same adjusted word has to go to both CanExtendBatch and BeginPass, or a run
            // could be extended under other terms than it was begun with.
            uint32_t batchWord = node.batchWord;
            if (HasLightmap(node) || UsesProbes(node))
                batchWord &= ~RenderNodeBatchWord::Instanceable;
            for (uint32_t pass = 0; pass < sub.passes.size(); ++pass) {
                if (sub.passes[pass] == nullptr || !IsPrePassGeometryPass(*sub.passes[pass]))
                    continue;
                key.pass = sub.passes[pass];
                // The stencil bits are compared beside the key because the reference is set only
                // when a pass begins: a node with other bits in the same run would be marked with
                // the first node's. Passes are walked inside the item, so two items sharing a
                // two-pass shader give the pass sequence 0, 1, 0, 1 and begin four times, while a
                // one-pass shader lets them share a run.
                if (!havePrevious || !(key == previous) || bits != previousBits || !context.CanExtendBatch(node, batchWord)) {
                    // The nodes collected so far must be drawn before the keywords, pass and
                    // stencil reference change, since they were added under the old ones.
                    context.Flush();
                    previous = key;
                    previousBits = bits;
                    havePrevious = true;
                    SetLodFadeSignBits(globals->keywords, FadeSign(node.fadeValue));
                    const RenderPassTraits traits{1, 1, ShaderBatchingMode::Normal};
                    context.BeginPass(*globals, material, *item.shader, pass, batchWord, false, traits);
                    // Set after BeginPass so that this stencil state is the one in force for the
                    // run's draws. The node's bits are added to the device's base: a base of 128
                    // with bits 3 gives a reference of 131.
                    device->SetStencilState(stencilState, int32_t(baseStencilReference | bits));
                }
                growReceivers(item, node);
                context.AddNode(BatchItem{uint32_t(item.nodeIndex), item.submesh});
            }
        },
        [&](const RenderPassItem& item, const RenderNode& node) {
            growReceivers(item, node);
            // Leftovers keep the draw order, since the walk meets them in that order.
            leftovers.PushBack(item);
        });
    // The last run has no later state change to flush it. The instancing keyword is cleared only
    // afterwards, because this flush may still draw with it, and before the event, which must not
    // inherit it.
    context.Flush();
    globals->keywords.words[0] &= ~InstancingKeywordBit;
    RunCameraEvent(camera, DeferredEvent::AfterGeometryBuffer, loop.eventNodeQueue);
    return normals;
}

// Draws the final passes of the same items in the same order, reading the light buffer through a
// global texture. The target is made active before the clear, and the light texture is set before
// any pass begins. Items without a pre-pass sub-shader are ignored here, as the geometry walk has
// already handed them out as leftovers.
void RenderPrePassFinal(DeferredShadingData& data, RenderTexture* cameraTarget, RenderTexture* lightBuffer,
                        bool highDynamicRange)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    CameraRenderLoop& loop = *data.renderLoop;
    Camera& camera = *loop.camera;
    RenderTexture::SetActive(cameraTarget, 0, -1, 0, 0);
    camera.Clear(true);
    // The texture is set even without a light buffer, so the shaders do not read one left by an
    // earlier camera. With high dynamic range the substitute is black, which adds no light.
    const ShaderPropertyId bufferId = ShaderPropertyNameToID(LightBufferTextureName);
    if (lightBuffer != nullptr)
        globals->sheet.SetTexture(bufferId, lightBuffer->GetTextureId(), lightBuffer->dimension);
    else
        globals->sheet.SetTexture(bufferId,
                                  highDynamicRange ? BuiltinTextures::GetBlack2DId()
                                                   : BuiltinTextures::GetDefaultIdForDimension(TextureDimension::Tex2D),
                                  int32_t(TextureDimension::Tex2D));
    // Set again because the passes and camera events run since the geometry walk may have left
    // another view matrix.
    device->SetViewMatrix(loop.worldToCamera);
    RunCameraEvent(camera, DeferredEvent::BeforeComposition, loop.eventNodeQueue);
    // The capture must come before the vector properties and the per-run lightmap binding, which
    // both read data.lightmaps.
    data.CaptureLightmaps();
    SetLightmapVectorProperties(data.lightmaps.lightmapVectors[0], data.lightmaps.lightmapVectors[1], *globals);

    RenderPassContext context(&data, *loop.nodeQueue, false, true);
    ShaderSHCache harmonics(context, &data);
    LightmapSTCache lightmapScaleOffsets(context, &data);
    ProbeVolumeCache probeVolume(context, &data);
    LodFadeCache lodFade(context);
    const LightProbeVolumeManager* volumes = LightProbeVolumeManager::Get();
    const DynamicArray<ProbeVolumeRenderData>* volumeRecords = volumes != nullptr ? &volumes->GetRenderData() : nullptr;
    const bool sceneHasProbes = (data.lighting.flags & SceneLightingFlag::HasProbes) != 0;
    SphericalHarmonicsL2 probeLighting;
    ProbeInterpolation probeCell;
    DrawStateKey previous;
    bool havePrevious = false;
    ForEachPrePassItem(
        data,
        [&](const RenderPassItem& item, const RenderNode& node, MaterialSharedData& material,
            const SubShaderRuntime& sub, int16_t subShader) {
            DrawStateKey key;
            key.Init(node, uint32_t(item.materialIndex), item.shader, subShader);
            lightmapScaleOffsets.Update(node);
            lodFade.Update(node.fadeValue);
            // Either branch updates the harmonics, so a node without probes gets the ambient light
            // and not the previous node's probe light.
            const bool probes = UsesProbes(node);
            if (probes) {
                // The search starts from the previous node's cell: nodes in draw order lie near.
                data.lighting.FindProbeTetrahedron(node.worldAABB.center, probeCell.tetrahedron, probeCell);
                GetProbeSHOrAmbient(data.lighting, probeCell, probeLighting);
                harmonics.Update(probeLighting);
            } else {
                harmonics.Update(data.lighting.ambient);
            }
            if (sceneHasProbes)
                probeVolume.Update(volumeRecords, node.probeVolumeIndex);
            // Only probe-lit nodes lose the bit here; lightmapped nodes keep it, unlike in the
            // geometry walk.
            uint32_t batchWord = node.batchWord;
            if (probes)
                batchWord &= ~RenderNodeBatchWord::Instanceable;
            for (uint32_t pass = 0; pass < sub.passes.size(); ++pass) {
                if (sub.passes[pass] == nullptr || !IsPrePassFinalPass(*sub.passes[pass]))
                    continue;
                key.pass = sub.passes[pass];
                if (!havePrevious || !(key == previous) || !context.CanExtendBatch(node, batchWord)) {
                    context.Flush();
                    previous = key;
                    havePrevious = true;
                    SetLodFadeSignBits(globals->keywords, FadeSign(node.fadeValue));
                    // Lightmaps are bound once per run, from its first node. The run is therefore
                    // correct only while the key or CanExtendBatch ends it at a node with other
                    // lightmap indices.
                    BindNodeLightmaps(data.lightmaps, node.lightmapIndices[0], node.lightmapIndices[1], *globals);
                    const RenderPassTraits traits{1, 1, ShaderBatchingMode::Normal};
                    context.BeginPass(*globals, material, *item.shader, pass, batchWord, false, traits);
                }
                context.AddNode(BatchItem{uint32_t(item.nodeIndex), item.submesh});
            }
        },
        [](const RenderPassItem&, const RenderNode&) {});
    context.Flush();
    globals->keywords.words[0] &= ~InstancingKeywordBit;
    RunCameraEvent(camera, DeferredEvent::AfterComposition, loop.eventNodeQueue);
}
