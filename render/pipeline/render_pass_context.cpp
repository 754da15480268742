/*
 * Draws render nodes under bound material passes, queueing those that can share one draw.
 * BeginPass settles whether the pass is instanced and whether nodes may wait; AddNode then queues
 * a node or draws it at once, and Flush sends the queue through the batched draw of its first
 * node. BeginPass and DrawNodeNow replace the bound pass and the layout without drawing the queue,
 * so a caller has to Flush before either, or queued nodes are drawn under the wrong pass.
 * CanExtendBatch belongs before AddNode, which does not compare property identities itself.
 */
#include "render/pipeline/render_pass_context.h"

#include <cmath>
#include <cstring>

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_draw_passes.h"
#include "graphics/shaders/shader_keyword_set.h"
#include "render/pipeline/per_draw_state.h"

namespace {

constexpr uint32_t BatchReserve = 128;

bool SameKey(const ShaderInstancingRecord& a, const ShaderInstancingRecord& b)
{
    for (int32_t stage = 0; stage < ShaderPassStageCount; ++stage) {
        if (a.stages[stage] != b.stages[stage])
            return false;
    }
    return true;
}

// Undoes the packing done in BeginPass: mode 2 is stored as 2 << 2 = 8, and (8 & 12) >> 2 gives 2
// again.
uint32_t BatchingMode(uint32_t passFlags)
{
    return (passFlags & RenderPassFlag::BatchingModeMask) >> RenderPassFlag::BatchingModeShift;
}

}  // namespace

RenderPassContext::RenderPassContext(void* callerTag, RenderNodeQueue& queue, bool dynamicBatching, bool instancing)
    : dynamicBatching(dynamicBatching ? 1 : 0),
      instancingAllowed(instancing && IsInstancingSupported() ? 1 : 0),
      callerTag(callerTag),
      queue(&queue)
{
    BindDevice(GetThreadGraphicsDevice());
    batch.Reserve(BatchReserve);
}

RenderPassContext::~RenderPassContext() { layout.Reset(); }

// With a null device BindPass returns null, so nodes added afterwards are dropped instead of
// drawn.
void RenderPassContext::BindDevice(GraphicsDevice* newDevice)
{
    device = newDevice;
    builtinValues = newDevice != nullptr ? &newDevice->GetBuiltinValues() : nullptr;
}

// The result lives in boundState, which the next bind overwrites, so the pointer must not be kept
// across passes.
const ShaderPassBoundState* RenderPassContext::BindPass(GlobalShaderProperties& globals,
                                                        MaterialSharedData& materialData, const Shader& shader,
                                                        uint32_t passIndex, ShaderInstancingRecord* key)
{
    if (device == nullptr)
        return nullptr;
    // The material's keywords join the global ones for the binding only.
    const ShaderKeywordScope keywords(materialData.keywords, globals);
    return ShaderParameters::BindDrawPass(*device, shader, passIndex, materialData.parameterState, &materialData.sheet,
                                          &globals, key, boundState);
}

void RenderPassContext::BeginPass(GlobalShaderProperties& globals, MaterialSharedData& materialData,
                                  const Shader& shader, uint32_t passIndex, uint32_t nodeBatchWord,
                                  bool refuseGeometryBatching, const RenderPassTraits& traits)
{
    const bool instancing = instancingAllowed != 0 && traits.instancing != 0;
    // Only the verdict on the current property block survives; the other two bits are worked out
    // anew for this pass.
    instancingFlags &= RenderPassInstancing::BlockFits;
    if (instancing)
        instancingFlags |= RenderPassInstancing::On;
    if ((nodeBatchWord & RenderNodeBatchWord::Instanceable) != 0)
        instancingFlags |= RenderPassInstancing::NodeAllows;
    const bool instanced = instancing && (nodeBatchWord & RenderNodeBatchWord::Instanceable) != 0;
    // The keyword has to be settled before BindPass, which binds under these globals. Clearing it
    // matters as much as setting it, since the caller's set may still carry the bit from an
    // earlier instanced pass.
    if (instanced)
        globals.keywords.words[0] |= InstancingKeywordBit;
    else
        globals.keywords.words[0] &= ~InstancingKeywordBit;

    ShaderInstancingRecord key;
    passResult = BindPass(globals, materialData, shader, passIndex, &key);

    passFlags &= ~(RenderPassFlag::Batchable | RenderPassFlag::RefuseGeometryBatching | RenderPassFlag::BatchingModeMask);
    if (passResult != nullptr && traits.allowsBatching != 0)
        passFlags |= RenderPassFlag::Batchable;
    if (refuseGeometryBatching)
        passFlags |= RenderPassFlag::RefuseGeometryBatching;
    // The mask keeps a large mode from spilling into other flags: 5 << 2 = 20 is cut to 4, which
    // reads back as mode 1.
    passFlags |= (uint32_t(traits.batchingMode) << RenderPassFlag::BatchingModeShift) & RenderPassFlag::BatchingModeMask;
    const uint32_t mode = BatchingMode(passFlags);
    passBatchesNodes = (passFlags & RenderPassFlag::Batchable) != 0 && mode != ShaderBatchingMode::Never;
    fixedFadeOnly = mode == ShaderBatchingMode::OnlyFixedFade;

    if (passResult != nullptr && instanced) {
        // Rebuilding the layout reads every stage's parameters: only for new programs.
        if (!SameKey(key, programKey)) {
            layout.Build(key.stages);
            programKey = key;
        }
        // Refreshed even when the layout is kept, because two materials can share the same
        // programs and still have different values.
        layout.baseSheet = &materialData.sheet;
    } else {
        // The key goes together with the layout. If it stayed, a later instanced pass of the same
        // programs would match it and skip Build on a layout that had been reset.
        layout.Reset();
        programKey = ShaderInstancingRecord{};
    }
}

// A node with no block, or with no sheet, has nothing to conflict with the layout and so fits.
bool RenderPassContext::BlockFitsLayout(const RenderNode& node) const
{
    return node.propertyBlockIdentity == 0 || node.perDrawSheet == nullptr || layout.IsSheetCompatible(*node.perDrawSheet);
}

void RenderPassContext::AddNode(const BatchItem& item)
{
    if (passResult == nullptr) {
        // Nothing is drawn under a pass that could not be bound, so its values go too.
        pending.ClearKeepingStorage();
        return;
    }
    // Unmerged additions count too, so a sheet with no entries yet is still applied. This runs
    // before any Flush below, so a batch still queued is drawn with these values as well.
    if (pending.EntryCount() != 0 || pending.PendingCount() != 0)
        ApplyPendingProperties();
    const RenderNode& node = queue->Node(item.nodeIndex);
    // One callback draws the whole batch, so a node with another callback or batch word must not
    // join it.
    if (node.draw != lastDraw || node.batchedDraw != lastBatchedDraw || node.batchWord != lastBatchWord) {
        Flush();
        lastDraw = node.draw;
        lastBatchedDraw = node.batchedDraw;
        lastBatchWord = node.batchWord;
    }
    // A NaN fade compares unequal, so it is never batched under mode 2.
    const bool batchable = IsInstancing() || (passBatchesNodes && (node.batchWord & RenderNodeBatchWord::Batchable) != 0 &&
                                              (!fixedFadeOnly || node.fadeValue == BatchableFadeValue));
    if (!batchable) {
        // Queued nodes go first, which keeps the draws in the order the nodes were added.
        Flush();
        DrawNow(node, item);
        batchPropertyIdentity = node.batchPropertyIdentity;
        return;
    }
    // The first node sets the identities that CanExtendBatch compares later ones with; nodes
    // queued after it leave them alone.
    if (batch.Size() == 0) {
        batchPropertyIdentity = node.batchPropertyIdentity;
        if (IsInstancing()) {
            blockIdentity = node.propertyBlockIdentity;
            if (BlockFitsLayout(node))
                instancingFlags |= RenderPassInstancing::BlockFits;
            else
                instancingFlags &= ~RenderPassInstancing::BlockFits;
            // A block the instance sheets cannot carry applies to the whole batch.
            if ((instancingFlags & RenderPassInstancing::BlockFits) == 0 && node.perDrawSheet != nullptr &&
                device != nullptr)
                device->ApplyPropertySheet(node.perDrawSheet);
        }
    }
    batch.PushBack(item);
}

// Needs a bound pass, which both callers check. A plain draw takes its transform from the world
// matrix set here, while an instanced one sends a run of one item and sets no matrix.
void RenderPassContext::DrawNow(const RenderNode& node, const BatchItem& item)
{
    if (!IsInstancing()) {
        SetDeviceWorldMatrix(node.worldMatrix, node.transformType);
        if (node.draw != nullptr)
            node.draw(queue->Nodes(), item.nodeIndex, passResult, item.submesh);
        return;
    }
    if (node.batchedDraw != nullptr)
        node.batchedDraw(queue->Nodes(), Request(&item, 1), InstancedPassState{passResult->channelMask, nullptr});
}

// The request refers to the caller's items and to this context's layout, so both must stay
// unchanged until the draw returns.
BatchDrawRequest RenderPassContext::Request(const BatchItem* items, uint32_t count) const
{
    BatchDrawRequest request;
    request.items = items;
    request.itemCount = count;
    request.instancing = IsInstancing() ? &layout : nullptr;
    request.allowDynamicBatching =
        dynamicBatching != 0 && (passFlags & RenderPassFlag::RefuseGeometryBatching) == 0 ? 1 : 0;
    return request;
}

// Not a pure test: under instancing it records the node's block and whether it fits, even when the
// answer is false. Ask once per node and act on that answer.
bool RenderPassContext::CanExtendBatch(const RenderNode& node, uint32_t nodeBatchWord)
{
    // The pass was bound for one kind of node, so a node on the other side of the instancing
    // choice needs a new BeginPass.
    if ((instancingFlags & RenderPassInstancing::On) != 0 &&
        ((nodeBatchWord & RenderNodeBatchWord::Instanceable) != 0) !=
            ((instancingFlags & RenderPassInstancing::NodeAllows) != 0))
        return false;
    if (node.batchPropertyIdentity == batchPropertyIdentity)
        return true;
    if (!IsInstancing())
        return false;
    const bool fitted = (instancingFlags & RenderPassInstancing::BlockFits) != 0;
    if (node.propertyBlockIdentity == blockIdentity)
        return fitted;
    blockIdentity = node.propertyBlockIdentity;
    const bool fits = BlockFitsLayout(node);
    if (fits)
        instancingFlags |= RenderPassInstancing::BlockFits;
    else
        instancingFlags &= ~RenderPassInstancing::BlockFits;
    // Both blocks must fit. If the batch began with a block that does not, that block was applied
    // to the whole batch, so even a fitting newcomer would be drawn with the wrong values.
    return fitted && fits;
}

void RenderPassContext::Flush()
{
    if (batch.Size() == 0)
        return;
    DrawBatch(batch.Data(), batch.Size());
    // The queue is emptied even if DrawBatch drew nothing for lack of a bound pass.
    batch.Resize(0);
}

void RenderPassContext::DrawBatch(const BatchItem* items, uint32_t count)
{
    if (count == 0 || passResult == nullptr)
        return;
    const RenderNode& node = queue->Node(items[0].nodeIndex);
    // A lone node without instancing gains nothing from the batched path and uses its own draw.
    if (count == 1 && !IsInstancing()) {
        DrawNow(node, items[0]);
        return;
    }
    if (node.batchedDraw != nullptr)
        node.batchedDraw(queue->Nodes(), Request(items, count), InstancedPassState{passResult->channelMask, nullptr});
}

void RenderPassContext::DrawNodeNow(GlobalShaderProperties& globals, MaterialSharedData& materialData,
                                    const Shader& shader, uint32_t passIndex, uint32_t nodeIndex, uint32_t subIndex,
                                    bool useCustomDraw)
{
    // A node drawn here is never instanced.
    globals.keywords.words[0] &= ~InstancingKeywordBit;
    // Forgetting the programs makes the next instanced BeginPass rebuild the layout reset here.
    programKey = ShaderInstancingRecord{};
    layout.Reset();
    passResult = BindPass(globals, materialData, shader, passIndex, nullptr);
    if (passResult == nullptr) {
        pending.ClearKeepingStorage();
        return;
    }
    if (pending.EntryCount() != 0 || pending.PendingCount() != 0)
        ApplyPendingProperties();
    const RenderNode& node = queue->Node(nodeIndex);
    SetDeviceWorldMatrix(node.worldMatrix, node.transformType);
    RenderNodeDrawFunction draw = useCustomDraw && node.customDraw != nullptr ? node.customDraw : node.draw;
    if (draw != nullptr)
        draw(queue->Nodes(), nodeIndex, passResult, subIndex);
}

void RenderPassContext::ApplyPendingProperties()
{
    // Additions are merged first so that the device receives them as entries of the sheet.
    PropertySheet::MergePendingAdditions(pending);
    if (device != nullptr)
        device->ApplyPropertySheet(&pending);
    // Cleared even without a device, so old values cannot leak into a later draw.
    pending.ClearKeepingStorage();
}

// ---- Draw state key --------------------------------------------------------------------------

void DrawStateKey::Init(const RenderNode& node, uint32_t materialIndex, const Shader* itemShader,
                        int16_t subShaderIndex)
{
    materialData = materialIndex < node.materialCount ? node.materialEntries[materialIndex].sharedData : nullptr;
    shader = itemShader;
    pass = nullptr;
    // The mask keeps bit 15 free for the transform bit. Subshader 2 with transform type 4 and fade
    // -0.5 gives 2 | 0x8000 | 0x30000 = 0x38002; index -1 becomes 0x7FFF.
    packedWord = uint32_t(uint16_t(subShaderIndex)) & 0x7FFFu;
    if ((node.transformType & 4) != 0)
        packedWord |= 1u << 15;
    // Only the sign is kept, so fades of 0.2 and 0.7 give equal keys. A NaN passes neither test
    // and packs like zero.
    if (node.fadeValue > 0.0f)
        packedWord |= 1u << 16;
    else if (node.fadeValue < 0.0f)
        packedWord |= 3u << 16;
    // Indices 1 and 2 give 0x00020001.
    lightmapWord = uint32_t(node.lightmapIndices[0]) | (uint32_t(node.lightmapIndices[1]) << 16);
}
