/*
 * Turns a list of draw items into a lit, sorted and drawn forward pass. RenderForward gets a loop
 * from PrepareForwardLoop, schedules the sort of its records, renders shadow maps while that sort
 * may still be running, and then has Run draw behind the sort's fence. Preparation walks the items
 * once: it settles the sub-shader, ranks the lights that reach the node, has a light set built
 * from them and appends a record per accepted pass. Records name items by index, so the item copy
 * must keep its order once records exist. An item without a usable sub-shader or light set keeps
 * its slot but gets no record.
 */
#include "render/pipeline/forward_render_loop.h"

#include <algorithm>

#include "graphics/graphics_caps.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_runtime.h"
#include "render/camera/camera.h"
#include "render/camera/camera_culling_results.h"
#include "render/camera/prepared_render_nodes.h"
#include "render/lighting/light_shared_data.h"
#include "render/pipeline/forward_record_order.h"
#include "render/pipeline/pass_selection.h"
#include "render/pipeline/per_draw_state.h"
#include "render/pipeline/render_pass_dispatcher.h"
#include "render/render_node.h"
#include "render/render_settings.h"
#include "render/renderers/renderer.h"
#include "render/shadows/shadow_settings.h"
#include "render/shadows/shadow_sphere.h"
#include "runtime/quality_settings.h"

namespace {

// The pixel lights an object gets without quality settings to ask.
constexpr int32_t PixelLightsWithoutQuality = 4;
// The lightmap index of none, and of an object lit by realtime lights only.
constexpr uint16_t NoLightmapIndex = 0xFFFF;
constexpr uint16_t RealtimeOnlyLightmapIndex = 0xFFFE;
// The rendering slots (ShaderRuntime::slotSubShader) of the forward and the vertex-lit passes.
constexpr int32_t ForwardSlot = 0;
constexpr int32_t VertexLitSlot = 1;
// How many accepted passes the multi-pass bit needs.
constexpr int32_t MultiPassCount = 2;
// Candidate lists up to this length are sorted in place.
constexpr uint32_t InsertionSortedLights = 16;
// The light-set room reserved per item: the record and this many light pointers, which covers
// the usual few lights of an object without growing the buffer item by item.
constexpr uint32_t ReservedLightsPerItem = 4;

// Either lookup may come back null, and both cases fall through to the constant. The level's
// countOption is returned as it stands, without clamping.
int32_t CurrentPixelLightCount()
{
    const QualitySettings* quality = QualitySettings::Get();
    const QualityLevel* level = quality != nullptr ? quality->CurrentLevel() : nullptr;
    return level != nullptr ? level->countOption : PixelLightsWithoutQuality;
}

// Looks at the first lightmap index alone. Index 0 is a real lightmap, so 0 and 0xFFFD count as
// lightmapped while 0xFFFE and 0xFFFF do not.
bool IsLightmapped(const RenderNode& node)
{
    const uint16_t index = node.lightmapIndices[0];
    return index != NoLightmapIndex && index != RealtimeOnlyLightmapIndex;
}

// A node without a renderer node counts as layer 0, so only lights whose mask has bit 0 set can
// become its candidates.
int32_t NodeLayer(const RenderNode& node)
{
    return node.rendererNode != nullptr ? node.rendererNode->GetRenderer().GetLayer() : 0;
}

// Null covers a shader without runtime data, an index outside the list and an empty entry.
// PrepareForwardLoop then falls back to the shader's own pass count and treats its passes as
// unlit.
const SubShaderRuntime* SubShaderAt(const Shader& shader, int32_t index)
{
    const ShaderRuntime* runtime = shader.GetRuntime();
    if (runtime == nullptr || index < 0 || size_t(index) >= runtime->subShaders.size())
        return nullptr;
    return runtime->subShaders[size_t(index)].get();
}

// The sub-shader an item draws with: the forward one (none on the vertex-lit path), else the
// vertex-lit one (vertexLit set); -1 when the shader has neither.
int32_t ChooseSubShader(const Shader& shader, bool vertexLitPath, bool& vertexLit)
{
    vertexLit = false;
    const ShaderRuntime* runtime = shader.GetRuntime();
    if (runtime == nullptr)
        return vertexLitPath ? -1 : 0;  // a shader made in code: its plain passes draw unlit
    // A negative slot means that the shader has no sub-shader for it. On the vertex-lit path the
    // forward slot is not read at all, so a shader with both still takes its vertex-lit one.
    const int32_t forward = vertexLitPath ? -1 : runtime->slotSubShader[ForwardSlot];
    if (forward >= 0)
        return forward;
    vertexLit = true;
    return runtime->slotSubShader[VertexLitSlot];
}

// The lights that may light the node, most important first. The prepared nodes' per-object
// light lists are not read here yet: every visible light whose mask holds the node's layer is a
// candidate, a local light only when its sphere reaches the node's box, ranked by brightness
// over the squared distance to the box centre.
void CollectCandidateLights(const RenderNode& node, const ActiveLightList& lights, int32_t layer,
                            DynamicArray<SortedLight>& out)
{
    out.Resize(0);
    // The mask keeps the shift within 0 to 31, because shifting a 32-bit value by 32 or more is
    // undefined.
    const uint32_t layerBit = 1u << (uint32_t(layer) & 31u);
    const Vector3f& centre = node.worldAABB.center;
    for (uint32_t index = 0; index < lights.Size(); ++index) {
        const ActiveLight& light = lights[index];
        if ((light.cullingMask & layerBit) == 0)
            continue;
        float importance = light.brightness;
        // Directional lights skip both the reach test and the falloff, so their importance is
        // their plain brightness.
        if (light.type != int32_t(LightType::Directional)) {
            const Vector3f position(light.sphere.x, light.sphere.y, light.sphere.z);
            const Vector3f offset = position - centre;
            const Vector3f& half = node.worldAABB.extents;
            // Per axis, the distance from the light to the box, zero where the light lies within
            // the box's span. With a half size of 2, an offset of -5 gives 3 and an offset of 1
            // gives 0. Comparing squares saves the root, and a sphere that just touches the box
            // still counts.
            const float dx = std::max(std::abs(offset.x) - half.x, 0.0f);
            const float dy = std::max(std::abs(offset.y) - half.y, 0.0f);
            const float dz = std::max(std::abs(offset.z) - half.z, 0.0f);
            if (dx * dx + dy * dy + dz * dz > light.sphere.w * light.sphere.w)
                continue;
            // The added 1 keeps the divisor above zero when the light sits at the box centre.
            // Brightness 2 at distance 3 becomes 2 / 10 = 0.2; at the centre it stays 2.
            importance /= 1.0f + offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
        }
        out.PushBack(SortedLight{int32_t(index), importance});
    }
    // Most objects have a few candidates: an insertion sort, stable like the general sort, needs
    // no buffer.
    const auto moreImportant = [](const SortedLight& a, const SortedLight& b) { return a.importance > b.importance; };
    if (out.Size() > InsertionSortedLights) {
        std::stable_sort(out.begin(), out.end(), moreImportant);
        return;
    }
    for (uint32_t next = 1; next < out.Size(); ++next) {
        const SortedLight value = out[next];
        uint32_t hole = next;
        // The comparison is strict, so a light moves only past less important ones and equals keep
        // the order of the visible list. Importances 0.2, 0.5, 0.5 end as 0.5, 0.5, 0.2, with the
        // two equal lights still in their first order.
        for (; hole > 0 && moreImportant(value, out[hole - 1]); --hole)
            out[hole] = out[hole - 1];
        out[hole] = value;
    }
}

// PrepareForwardLoop asks this twice per pass, once to count and once to emit. The answer must
// therefore depend on the arguments alone, or the multi-pass bit would disagree with the records.
bool IsPassAccepted(const ShaderPassRuntime* pass, uint32_t kind, bool vertexLit, bool lightmapped,
                    bool vertexLightmapSecond, bool hasPixelLights, bool qualityPassFlag)
{
    if (pass != nullptr && (pass->flags & PassNeedsQualityFlagBit) != 0 && !qualityPassFlag)
        return false;
    if (vertexLit) {
        // The three lit kinds exclude one another: an object without a lightmap takes Vertex, and
        // a lightmapped one takes the first or the second lightmap kind, never both. A shader can
        // carry all three without an object being lit twice.
        switch (kind) {
        case ForwardPassKind::NoLights: return true;
        case ForwardPassKind::Vertex: return !lightmapped;
        case ForwardPassKind::VertexLightmapFirst: return lightmapped && !vertexLightmapSecond;
        case ForwardPassKind::VertexLightmapSecond: return lightmapped && vertexLightmapSecond;
        default: return false;
        }
    }
    // MainLight is accepted even when the object has no pixel lights, so it still gets its base
    // draw. Additional-light passes are dropped then.
    return kind == ForwardPassKind::NoLights || kind == ForwardPassKind::MainLight ||
           (kind == ForwardPassKind::AdditionalLight && hasPixelLights);
}

bool SortsOpaqueByDistance(const Camera& camera)
{
    // Mode 1 always, mode 0 unless the device asks otherwise (no device here does), mode 2 never.
    const int32_t mode = camera.GetOpaqueSortMode();
    return mode == 0 || mode == 1;
}

}  // namespace

// The loop comes back with one reference, the caller's. It takes its own on renderLoop only after
// the allocation succeeded, so a null answer leaves nothing to undo.
ForwardRenderLoop* ForwardRenderLoop::Create(CameraRenderLoop& renderLoop)
{
    ForwardRenderLoop* loop = CreateRefCounted<ForwardRenderLoop>(LabelTempShared);
    if (loop == nullptr)
        return nullptr;
    renderLoop.Retain();
    loop->renderLoop = &renderLoop;
    return loop;
}

ForwardRenderLoop::~ForwardRenderLoop()
{
    if (renderLoop != nullptr)
        renderLoop->Release();
}

// Valid only for items that were given a light set. A skipped item holds the placeholder offset 0,
// which says nothing about a set of its own; items reached through a record have a real offset.
const ObjectLightData& ForwardRenderLoop::LightSetOf(int32_t itemIndex) const
{
    return *reinterpret_cast<const ObjectLightData*>(
        const_cast<ObjectLightBuffer&>(lightSets).At(lightSetOffsets[uint32_t(itemIndex)]));
}

ForwardRenderLoop* PrepareForwardLoop(CameraRenderLoop& renderLoop, const DynamicArray<RenderPassItem>& items,
                                      const CameraCullingResults& cullResults)
{
    const bool vertexLitPath = cullResults.parameters.renderingPath == RenderingPathValue::VertexLit;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool vertexLightmapSecond = caps.deviceLevel > 2 && caps.lightmapSecondEncoding != 0;
    const bool qualityPassFlag = IsQualityPassFlagEnabled();

    ForwardRenderLoop* loop = ForwardRenderLoop::Create(renderLoop);
    if (loop == nullptr)
        return nullptr;
    const uint32_t count = items.Size();
    // On failure the release drops the only reference, which destroys the loop and returns its
    // reference on renderLoop. An empty list skips the resize and ends as a loop without records.
    if (count != 0 && !loop->items.Resize(count)) {
        loop->Release();
        return nullptr;
    }
    std::copy(items.begin(), items.end(), loop->items.begin());
    loop->lightSetOffsets.Reserve(count);
    // Computed in 64 bits so that a huge count cannot wrap round to a small size. With 8-byte
    // pointers each item adds LightsOffset + 5 * 8 = LightsOffset + 40 bytes.
    const uint64_t lightSetBytes =
        uint64_t(count) * (ObjectLightData::LightsOffset + (ReservedLightsPerItem + 1) * sizeof(void*));
    // Past the 32-bit range only the reservation is given up, not the preparation.
    if (lightSetBytes <= UINT32_MAX)
        loop->lightSets.Reserve(uint32_t(lightSetBytes));
    const RenderSettings* settings = RenderSettings::Get();
    loop->lighting = SceneLightingContext::Capture(
        settings != nullptr ? settings->GetAmbientProbeInUse() : SphericalHarmonicsL2{}, 0.0f, nullptr);
    loop->flags &= ~ForwardLoopFlag::GrabPass;

    ObjectLightSettings lightSettings;
    // With no pixel lights allowed on the vertex-lit path, the light sets are built without a
    // pixel light budget there.
    lightSettings.maxPixelLights = vertexLitPath ? 0 : CurrentPixelLightCount();
    lightSettings.ambientSH = loop->lighting.ambient;

    PreparedRenderNodes* prepared = renderLoop.preparedNodes;
    // This wait must stay ahead of the item loop, which reads the visible lights for each item
    // that has a sub-shader.
    if (prepared != nullptr)
        prepared->objectLights.fence.Sync();
    const ActiveLightList* visibleLights = prepared != nullptr ? &prepared->visibleLights : nullptr;
    const RenderNode* nodes = renderLoop.nodeQueue != nullptr ? renderLoop.nodeQueue->Nodes() : nullptr;
    // One scratch list serves all items and is emptied at the start of each collection. Without
    // prepared nodes it stays empty, and the light sets are built from no candidates.
    DynamicArray<SortedLight> candidates(LabelTempThread);
    const bool shadows = !vertexLitPath && CurrentQualityShadowSettings().shadows != 0 && renderLoop.camera != nullptr;
    const float shadowDistance = shadows ? GetCameraShadowDistance(*renderLoop.camera) : 0.0f;

    for (uint32_t index = 0; index < count; ++index) {
        RenderPassItem& item = loop->items[index];
        const RenderNode& node = nodes[item.nodeIndex];
        const bool lightmapped = IsLightmapped(node);
        const bool probes = NodeUsesLightProbes(node, true, true);
        // Pushed before any of the skips below, so that lightSetOffsets stays aligned with the
        // items. A skipped item would otherwise shift the offsets of those after it.
        loop->lightSetOffsets.PushBack(0);

        bool vertexLit = false;
        int32_t subShader = item.subShader;
        // An item that arrives with a sub-shader keeps it, and vertexLit stays false, so its
        // passes are judged by the forward rules. Only -1 asks for a choice.
        if (subShader == -1) {
            subShader = ChooseSubShader(*item.shader, vertexLitPath, vertexLit);
            if (subShader < 0)
                continue;
            // Written back into the loop's copy, where the draws find it; the caller's list is
            // left alone.
            item.subShader = int16_t(subShader);
        }
        const SubShaderRuntime* sub = SubShaderAt(*item.shader, subShader);

        // Rebuilt from nothing for each item, because lightSettings is shared and the vertex-lit
        // bit of one item must not reach the next.
        lightSettings.flags = (lightmapped ? ObjectLightFlags::Lightmapped : 0u) | (probes ? ObjectLightFlags::UseProbes : 0u);
        if (vertexLit)
            lightSettings.flags |= ObjectLightFlags::VertexLitList;
        const ObjectLightTarget target{NodeLayer(node), node.worldAABB, probes};
        if (visibleLights != nullptr)
            CollectCandidateLights(node, *visibleLights, target.layer, candidates);
        static const ActiveLightList noLights;
        const int64_t offset = AssignObjectLights(loop->lightSets, candidates.Data(), int32_t(candidates.Size()),
                                                  visibleLights != nullptr ? *visibleLights : noLights, target, false,
                                                  lightSettings);
        // A negative offset means that no light set was made. The item gets no record, since its
        // draws would have no lights to read.
        if (offset < 0)
            continue;
        loop->lightSetOffsets[index] = uint32_t(offset);
        // This reference points into the light-set buffer and is used only within this iteration,
        // before the next item adds to that buffer.
        const ObjectLightData& lightSet = loop->LightSetOf(int32_t(index));
        const bool hasPixelLights = lightSet.pixelLightCount != 0;
        if (shadows && !vertexLit && ReceivesShadows(node))
            AddForwardShadowReceiver(loop->shadows, lightSet.mainLight, lightSet.Lights(), lightSet.pixelLightCount,
                                     renderLoop.worldToCamera, shadowDistance, node.worldAABB);

        // The passes in pass order; a shader made in code has plain passes that draw unlit.
        const uint32_t passCount = sub != nullptr ? uint32_t(sub->passes.size()) : item.shader->GetPassCount();
        const auto passAt = [sub](uint32_t pass) -> const ShaderPassRuntime* {
            return sub != nullptr ? sub->passes[pass] : nullptr;
        };
        const auto kindOf = [](const ShaderPassRuntime* pass) -> uint32_t {
            return pass != nullptr ? uint32_t(pass->passType) : ForwardPassKind::NoLights;
        };
        // A node that asks for one pass is drawn by that pass alone, when the pass takes it.
        const auto drawsPass = [&node](uint32_t pass) { return node.shaderPass < 0 || uint32_t(node.shaderPass) == pass; };
        // The count comes before the first record because that record already carries the
        // multi-pass bit. It stops at two, as a higher number would change nothing.
        int32_t accepted = 0;
        for (uint32_t pass = 0; pass < passCount && accepted < MultiPassCount; ++pass)
            if (drawsPass(pass) && IsPassAccepted(passAt(pass), kindOf(passAt(pass)), vertexLit, lightmapped,
                                                  vertexLightmapSecond, hasPixelLights, qualityPassFlag))
                ++accepted;
        bool first = true;
        for (uint32_t pass = 0; pass < passCount; ++pass) {
            const ShaderPassRuntime* runtimePass = passAt(pass);
            const uint32_t kind = kindOf(runtimePass);
            if (!drawsPass(pass) || !IsPassAccepted(runtimePass, kind, vertexLit, lightmapped, vertexLightmapSecond,
                                                    hasPixelLights, qualityPassFlag))
                continue;
            // Pass 2 of kind 4 packs to 0x402. As the first of several accepted passes it becomes
            // 0x03000402, and with a lightmap or probes 0x0B000402.
            uint32_t packed = (pass & ForwardRecordBit::PassIndexMask) | ((kind << ForwardRecordBit::KindShift) & ForwardRecordBit::KindMask);
            if (first)
                packed |= ForwardRecordBit::FirstPass;
            if (accepted >= MultiPassCount)
                packed |= ForwardRecordBit::MultiPass;
            if (lightmapped || probes)
                packed |= ForwardRecordBit::LightmappedOrProbes;
            // InsertGrabPass is called for accepted grab passes only, in item order before the
            // sort. The bit goes to the records for which it answers true, and one such record is
            // enough to put the whole loop into a single draw job.
            if (runtimePass != nullptr && runtimePass->kind == ShaderPassRuntime::KindGrab &&
                renderLoop.InsertGrabPass(runtimePass)) {
                packed |= ForwardRecordBit::FirstGrab;
                loop->flags |= ForwardLoopFlag::GrabPass;
            }
            loop->records.PushBack(ForwardDrawRecord{runtimePass, int32_t(index), packed});
            first = false;
        }
    }

    return loop;
}

void RenderForward(CameraRenderLoop& renderLoop, const DynamicArray<RenderPassItem>& items,
                   CameraCullingResults& cullResults, bool opaqueOrdering, bool leftovers, bool clearFirst,
                   uint32_t cameraSetupFlags)
{
    ForwardRenderLoop* loop = PrepareForwardLoop(renderLoop, items, cullResults);
    if (loop == nullptr)
        return;
    // The camera's sort mode concerns opaque records alone; the transparent order is always asked
    // to use distance.
    const bool sortByDistance = opaqueOrdering ? SortsOpaqueByDistance(*renderLoop.camera) : true;
    // Scheduled only once the last record is appended, as growing the array could move it under
    // the sort. The shadow steps that follow are handed loop->shadows and not the records, so they
    // can overlap with the job.
    const JobFence sortFence = ScheduleForwardSort(*loop, opaqueOrdering, sortByDistance, JobFence{});
    // The maps are drawn before the items: their targets, tiles and views replace the camera's,
    // which is set up again after them, viewport included.
    SetupForwardShadowJobs(loop->shadows, cullResults, *renderLoop.camera);
    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    // When no maps were prepared the camera's set-up was not replaced, so neither the flag nor the
    // second set-up is needed.
    if (globals != nullptr && PrepareForwardShadows(loop->shadows, *renderLoop.camera, *globals)) {
        loop->flags |= ForwardLoopFlag::ShadowsPresent;
        renderLoop.camera->SetupRenderWithFlags(*globals, cameraSetupFlags | CameraRenderFlag::SetViewport);
    }
    loop->Run(sortFence, opaqueOrdering, leftovers, clearFirst, cameraSetupFlags);
    FinishForwardShadows(loop->shadows);
    // Drops the reference from Create. Draw jobs that are still running hold their own, so the
    // loop goes away with the last of them.
    loop->Release();
}
