#pragma once
// RenderPassContext: how one render job draws its run of render nodes. The job tells it which
// material pass to use (BeginPass) and hands it the nodes to draw under that pass (AddNode);
// the context draws consecutive nodes of the same callbacks, batch word and batch identity as
// one batch (the nodes' batched draw, instanced when the pass's instancing layout is active)
// and draws the pending batch when anything it depends on changes (Flush). Per-draw values the
// job's state caches collect wait in the pending sheet and reach the device just before the
// next draw.
//
// A context lives on its job's stack and belongs to that job's thread; it binds passes and
// applies values through the device it was bound to (the calling thread's at construction),
// and sets world matrices on the calling thread's device. The keyword set it changes is
// the one the caller passes in: render jobs pass their own copy of the global properties.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "graphics/shader.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_keyword_set.h"
#include "render/batched_node_draw.h"
#include "render/instancing_batch.h"
#include "render/render_node.h"

class GlobalShaderProperties;
class GraphicsDevice;
class MaterialSharedData;
class Shader;
struct BuiltinValueBlock;

using BatchItem = RenderNodeRunItem;
using BatchDrawRequest = RenderNodeRun;

// The fade a node must have to be batched under a shader of batching mode 2.
constexpr float BatchableFadeValue = 0.0f;

namespace ShaderBatchingMode {
constexpr uint32_t Normal = 0;
constexpr uint32_t Never = 1;
constexpr uint32_t OnlyFixedFade = 2;
}  // namespace ShaderBatchingMode

// What a pass says about batching that the shader data does not carry yet: whether draws under
// it may be batched, whether it may be instanced, and the shader's batching mode. The caller
// reads them from the shader and its pass.
struct RenderPassTraits {
    uint8_t allowsBatching = 1;
    uint8_t instancing = 0;
    uint8_t batchingMode = ShaderBatchingMode::Normal;
};

namespace RenderPassFlag {
constexpr uint32_t Batchable = 1u << 0;
constexpr uint32_t RefuseGeometryBatching = 1u << 1;
constexpr uint32_t BatchingModeShift = 2;
constexpr uint32_t BatchingModeMask = 3u << BatchingModeShift;
}  // namespace RenderPassFlag

namespace RenderPassInstancing {
constexpr uint32_t On = 1u << 0;
// The node batch word of the pass allowed instancing.
constexpr uint32_t NodeAllows = 1u << 1;
// The property block of the current batch fits the instancing layout.
constexpr uint32_t BlockFits = 1u << 2;
}  // namespace RenderPassInstancing

class RenderPassContext {
public:
    // Binds the calling thread's device. instancing: the caller wants instancing; it is used
    // only where the device supports it.
    RenderPassContext(void* callerTag, RenderNodeQueue& queue, bool dynamicBatching, bool instancing);
    ~RenderPassContext();
    RenderPassContext(const RenderPassContext&) = delete;
    RenderPassContext& operator=(const RenderPassContext&) = delete;

    void BindDevice(GraphicsDevice* device);
    // Binds pass passIndex of the shader with the material data's values under the global state
    // (whose instancing keyword it sets or clears), and decides how the nodes added under it
    // batch. nodeBatchWord: the batch word of the node the pass is begun for.
    void BeginPass(GlobalShaderProperties& globals, MaterialSharedData& materialData, const Shader& shader,
                   uint32_t passIndex, uint32_t nodeBatchWord, bool refuseGeometryBatching,
                   const RenderPassTraits& traits);
    // Draws or batches one node under the current pass; nothing, and the pending values
    // dropped, when the pass could not be bound.
    void AddNode(const BatchItem& item);
    // Whether the node may join the current batch without a new BeginPass.
    bool CanExtendBatch(const RenderNode& node, uint32_t nodeBatchWord);
    // Draws the pending batch, if any, and empties it.
    void Flush();
    void DrawBatch(const BatchItem* items, uint32_t count);
    // Binds the pass without instancing and draws one node at once: its custom draw when asked
    // and it has one, else its draw.
    void DrawNodeNow(GlobalShaderProperties& globals, MaterialSharedData& materialData, const Shader& shader,
                     uint32_t passIndex, uint32_t nodeIndex, uint32_t subIndex, bool useCustomDraw);
    // Merges the pending entries, hands the sheet to the device as per-draw values and clears it.
    void ApplyPendingProperties();

    bool HasPendingBatch() const { return batch.Size() != 0; }
    // The per-draw values the state caches write; the next draw applies them.
    DeferredPropertySheet& GetPendingProperties() { return pending; }
    GraphicsDevice* GetDevice() const { return device; }
    BuiltinValueBlock* GetBuiltinValues() const { return builtinValues; }
    // Whether the nodes are drawn instanced under this pass.
    bool IsInstancing() const { return layout.maxInstances != 0; }
    const ShaderPassBoundState* GetPassResult() const { return passResult; }
    uint32_t GetPassFlags() const { return passFlags; }
    uint32_t GetInstancingFlags() const { return instancingFlags; }
    void* GetCallerTag() const { return callerTag; }

private:
    const ShaderPassBoundState* BindPass(GlobalShaderProperties& globals, MaterialSharedData& materialData,
                                         const Shader& shader, uint32_t passIndex, ShaderInstancingRecord* key);
    void DrawNow(const RenderNode& node, const BatchItem& item);
    BatchDrawRequest Request(const BatchItem* items, uint32_t count) const;
    bool BlockFitsLayout(const RenderNode& node) const;

    BuiltinValueBlock* builtinValues = nullptr;
    GraphicsDevice* device = nullptr;
    DeferredPropertySheet pending{LabelTempThread};
    DynamicArray<BatchItem> batch{LabelTempThread};
    uint8_t dynamicBatching = 0;
    uint8_t instancingAllowed = 0;
    void* callerTag = nullptr;
    RenderNodeQueue* queue = nullptr;
    RenderNodeDrawFunction lastDraw = nullptr;
    RenderNodeBatchedDrawFunction lastBatchedDraw = nullptr;
    uint32_t lastBatchWord = 0;
    const ShaderPassBoundState* passResult = nullptr;
    // The bound state of the last pass, which passResult points at while it is bound.
    ShaderPassBoundState boundState;
    uint32_t passFlags = 0;
    // From passFlags, for the test of every node added: the pass batches nodes at all, and
    // only those of the fixed fade.
    bool passBatchesNodes = false;
    bool fixedFadeOnly = false;
    uint32_t batchPropertyIdentity = 0;
    ShaderInstancingRecord programKey;
    InstancingBatch layout;
    uint32_t blockIdentity = 0;
    uint32_t instancingFlags = RenderPassInstancing::NodeAllows | RenderPassInstancing::BlockFits;
};

// What a job compares between consecutive items to know whether BeginPass must run again.
struct DrawStateKey {
    const MaterialSharedData* materialData = nullptr;
    const Shader* shader = nullptr;
    const void* pass = nullptr;  // the job stores the pass it began here
    // Bits 0-14 the subshader index, bit 15 bit 2 of the transform type, bits 16-17 the sign of
    // the fade (0 zero, 1 positive, 3 negative).
    uint32_t packedWord = 0;
    // The node's two lightmap indices as one word.
    uint32_t lightmapWord = 0;

    // The node's material at materialIndex (none past its materials).
    void Init(const RenderNode& node, uint32_t materialIndex, const Shader* itemShader, int16_t subShaderIndex);
    bool operator==(const DrawStateKey& other) const = default;
};
