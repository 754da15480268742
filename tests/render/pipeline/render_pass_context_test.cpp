// The render pass context on the recording device: consecutive nodes batched or drawn alone by
// their callbacks, batch word, the pass's batching and the shader's batching mode; a batch of
// one through the plain draw; an instanced pass whose node block does not fit the layout; a pass
// that cannot be bound; pending per-draw values reaching the device before the next draw; and
// the draw-state key.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/graphics_caps.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/shader_program_parameters.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_property_id.h"
#include "render/instancing_batch.h"
#include "render/pipeline/render_pass_context.h"
#include "tests/render/pipeline/pass_context_fixture.h"

namespace {

using PassContextTest = PassContextFixture;

// Each case feeds a queue of nodes through one pass and compares the log of callbacks with the
// expected one. "A2" stands for one BatchedA call covering two nodes, "draw2" for the plain draw
// of node 2, so the log shows both where a batch was cut and which route each piece took.
TEST_F(PassContextTest, ConsecutiveNodesBatchByCallbacksWordAndShaderMode)
{
    // fades, batchedDraws and batchWords run in parallel, one element per node. The loop below
    // takes its node count from fades, so the other two must be at least as long.
    struct Case {
        const char* name;
        RenderPassTraits traits;
        std::vector<float> fades;
        std::vector<RenderNodeBatchedDrawFunction> batchedDraws;
        std::vector<uint32_t> batchWords;
        std::vector<std::string> expected;
    };
    const RenderPassTraits normal{1, 0, ShaderBatchingMode::Normal};
    // In the batch word case the words are 1, 1, 3: nodes 0 and 1 leave together as "A2", and node
    // 2 is left as a batch of one, which takes the plain draw and logs "draw2". In the mode 2 case
    // only a fade of 0 may batch; 0.5 and NaN are each drawn alone, and both cut the run, so the
    // zeros on either side form two separate batches.
    const std::vector<Case> cases = {
        {"same callbacks and word", normal, {0, 0}, {&BatchedA, &BatchedA}, {1, 1}, {"A2"}},
        {"another batched callback flushes first", normal, {0, 0, 0, 0}, {&BatchedA, &BatchedA, &BatchedB, &BatchedB},
         {1, 1, 1, 1}, {"A2", "B2"}},
        {"another batch word flushes first", normal, {0, 0, 0}, {&BatchedA, &BatchedA, &BatchedA}, {1, 1, 3},
         {"A2", "draw2"}},
        {"a node that may not batch is drawn alone", normal, {0, 0, 0}, {&BatchedA, &BatchedA, &BatchedA}, {0, 0, 0},
         {"draw0", "draw1", "draw2"}},
        {"a pass that refuses batching", {0, 0, ShaderBatchingMode::Normal}, {0, 0}, {&BatchedA, &BatchedA}, {1, 1},
         {"draw0", "draw1"}},
        {"mode 1 draws each node alone", {1, 0, ShaderBatchingMode::Never}, {0, 0}, {&BatchedA, &BatchedA}, {1, 1},
         {"draw0", "draw1"}},
        {"mode 2 batches only the fixed fade", {1, 0, ShaderBatchingMode::OnlyFixedFade}, {0, 0, 0.5f, NAN, 0, 0},
         {&BatchedA, &BatchedA, &BatchedA, &BatchedA, &BatchedA, &BatchedA}, {1, 1, 1, 1, 1, 1},
         {"A2", "draw2", "draw3", "A2"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RenderNodeQueue queue;
        for (size_t index = 0; index < test.fades.size(); ++index)
            AddNode(queue, test.batchedDraws[index], test.batchWords[index], test.fades[index]);
        RenderPassContext context(nullptr, queue, true, false);
        context.BeginPass(globals, *material, shader, 0, 1, false, test.traits);
        for (uint32_t index = 0; index < queue.NodeCount(); ++index)
            context.AddNode(BatchItem{index, 0});
        // A batch stays open until something differs from it, so the last one is drawn only here.
        // Without the flush the final expected entry would be missing.
        context.Flush();
        EXPECT_EQ(draws, test.expected);
        // The log belongs to the fixture and outlives the loop body; entries left in it would fail
        // the next case.
        draws.clear();
    }
}

// A batch that closes with a single node must not reach BatchedA. The node goes through its own
// draw callback, and because that route does not hand over a list of instances, the context has to
// set the world matrix on the device itself.
TEST_F(PassContextTest, ABatchOfOneGoesThroughTheDrawCallbackWithTheNodesWorldMatrix)
{
    RenderNodeQueue queue;
    AddNode(queue, &BatchedA, 1, 0);
    queue.Node(0).transformType = 4;
    RenderPassContext context(nullptr, queue, false, false);
    context.BeginPass(globals, *material, shader, 0, 1, false, RenderPassTraits{});
    // Submesh 3 is unlike the 0 used elsewhere, so the check on lastSubmesh proves that the
    // waiting item keeps its submesh until the flush.
    context.AddNode(BatchItem{0, 3});
    EXPECT_TRUE(draws.empty()) << "the node waits for a partner";
    // Marks the end of the calls made so far. The trace read from here covers the flush alone,
    // which shows that the matrix is set when the node is drawn and not when it is added.
    const size_t before = device->calls.size();
    context.Flush();
    EXPECT_EQ(draws, std::vector<std::string>{"draw0"});
    EXPECT_EQ(lastSubmesh, 3u);
    ASSERT_EQ(device->CountOf(25), 1u);
    EXPECT_NE(device->Trace(before).find("SetWorldMatrixWithType"), std::string::npos);
}

// The context is created allowing dynamic batching in both rounds, and only the refuse argument of
// BeginPass changes. The two nodes reach the batched callback either way; what differs is the
// permission in the request, 1 in the first round and 0 in the second.
TEST_F(PassContextTest, ADynamicBatchIsAllowedOnlyWhenTheContextAndThePassAllowIt)
{
    for (const bool refuse : {false, true}) {
        RenderNodeQueue queue;
        AddNode(queue, &BatchedA, 1, 0);
        AddNode(queue, &BatchedA, 1, 0);
        RenderPassContext context(nullptr, queue, true, false);
        context.BeginPass(globals, *material, shader, 0, 1, refuse, RenderPassTraits{});
        context.AddNode(BatchItem{0, 0});
        context.AddNode(BatchItem{1, 0});
        context.Flush();
        EXPECT_EQ(lastRequest.allowDynamicBatching, refuse ? 0 : 1);
        // Instancing was not asked for in the constructor's last argument, so the request must
        // carry none even though the nodes share a batch.
        EXPECT_EQ(lastRequest.instancing, nullptr);
    }
}

// After a failed BeginPass the caller still adds nodes and flushes as usual, so both calls have to
// cope with a null pass result. Pending values are dropped as well; kept, they would be applied to
// a later draw they were not meant for.
TEST_F(PassContextTest, APassThatCannotBeBoundDrawsNothingAndDropsPendingValues)
{
    RenderNodeQueue queue;
    AddNode(queue, &BatchedA, 1, 0);
    AddNode(queue, &BatchedA, 1, 0);
    RenderPassContext context(nullptr, queue, false, false);
    // Pass index 5, where the other tests use 0, is what makes the binding fail.
    context.BeginPass(globals, *material, shader, 5, 1, false, RenderPassTraits{});
    EXPECT_EQ(context.GetPassResult(), nullptr);
    const float value[4] = {1, 2, 3, 4};
    context.GetPendingProperties().SetVector(ShaderPropertyNameToID("pendingValue"), value);
    context.AddNode(BatchItem{0, 0});
    context.AddNode(BatchItem{1, 0});
    context.Flush();
    EXPECT_TRUE(draws.empty());
    EXPECT_EQ(context.GetPendingProperties().EntryCount(), 0u);
    EXPECT_EQ(device->CountOf(55), 0u) << "nothing reached the device";
}

// Pending values belong to one draw: they are sent just ahead of it and then cleared, so the
// following draw does not inherit them.
TEST_F(PassContextTest, PendingValuesReachTheDeviceBeforeTheNextDraw)
{
    RenderNodeQueue queue;
    AddNode(queue, &BatchedA, 0, 0);
    RenderPassContext context(nullptr, queue, false, false);
    // The batch word is 0 here and on the node, so AddNode draws at once and no Flush is needed.
    context.BeginPass(globals, *material, shader, 0, 0, false, RenderPassTraits{});
    const float value[4] = {1, 2, 3, 4};
    context.GetPendingProperties().SetVector(ShaderPropertyNameToID("pendingValue"), value);
    const size_t before = device->calls.size();
    context.AddNode(BatchItem{0, 0});
    ASSERT_EQ(draws, std::vector<std::string>{"draw0"});
    const std::vector<int32_t> slots = device->Slots();
    // Keeps only the calls made inside AddNode. Comparing the whole list, and not just counts,
    // pins the order: the values in slot 55 come first, and nothing else slips in between.
    const std::vector<int32_t> after(slots.begin() + long(before), slots.end());
    EXPECT_EQ(after, (std::vector<int32_t>{55, 25})) << device->Trace(before);
    EXPECT_EQ(device->calls[before].pointers[0], &context.GetPendingProperties());
    EXPECT_EQ(context.GetPendingProperties().EntryCount(), 0u);
}

// A property block that instancing cannot carry per instance is sent to the device once, when the
// batch opens. Later nodes with the same block can then still join that batch.
TEST_F(PassContextTest, AnInstancedBatchSendsABlockThatDoesNotFitTheLayoutWhenItStarts)
{
    InstancingSupportScope supported;
    InstancedShader instanced;
    RenderNodeQueue queue;
    PropertySheet block;
    // A texture is the part of this block that has no place in the instanced layout.
    block.SetTextureRaw(ShaderPropertyNameToID("_Detail"), 7, 2);
    AddNode(queue, &BatchedA, 3, 0);
    AddNode(queue, &BatchedA, 3, 0);
    for (uint32_t index = 0; index < 2; ++index) {
        // Both nodes point at one sheet and carry the same identity, 9, so they agree on the
        // values already sent for the batch.
        queue.Node(index).perDrawSheet = &block;
        queue.Node(index).propertyBlockIdentity = 9;
    }
    RenderPassContext context(nullptr, queue, false, true);
    const RenderPassTraits traits{1, 1, ShaderBatchingMode::Normal};
    context.BeginPass(globals, *material, instanced.shader, 0, 3, false, traits);
    ASSERT_TRUE(context.IsInstancing());
    EXPECT_NE(globals.keywords.words[0] & InstancingKeywordBit, 0u);
    // Taken after BeginPass, so the first call recorded from here on must be the block, sent by
    // AddNode before any draw has happened.
    const size_t before = device->calls.size();
    context.AddNode(BatchItem{0, 0});
    ASSERT_EQ(device->CountOf(55), 1u);
    EXPECT_EQ(device->calls[before].slot, 55);
    EXPECT_EQ(device->calls[before].pointers[0], &block);
    EXPECT_EQ(context.GetInstancingFlags() & RenderPassInstancing::BlockFits, 0u);
    // Past the batch identity, a node of the same block is as unfit for instancing as the first.
    queue.Node(1).batchPropertyIdentity = 5;
    EXPECT_FALSE(context.CanExtendBatch(queue.Node(1), 3)) << "the block does not fit";
    // The refusal from CanExtendBatch does not bind AddNode: the second node still joins, and the
    // flush draws both as "A2" with instancing data in the request.
    context.AddNode(BatchItem{1, 0});
    context.Flush();
    EXPECT_EQ(draws, std::vector<std::string>{"A2"});
    EXPECT_NE(lastRequest.instancing, nullptr);

    // Without the node's word allowing instancing, the keyword is cleared and nothing instances.
    context.BeginPass(globals, *material, instanced.shader, 0, 1, false, traits);
    // The keyword lives in the shared globals and was set by the first BeginPass. The second one
    // has to clear it, or a pass that does not instance would start with the instancing bit on.
    EXPECT_FALSE(context.IsInstancing());
    EXPECT_EQ(globals.keywords.words[0] & InstancingKeywordBit, 0u);
}

// CanExtendBatch compares a node with the batch in progress, so one node must be added first. Node
// 0 matches its own batch; node 1 differs only in batchPropertyIdentity, and that alone is enough
// for a refusal.
TEST_F(PassContextTest, NodesOfTheBatchIdentityExtendTheBatch)
{
    RenderNodeQueue queue;
    AddNode(queue, &BatchedA, 1, 0);
    AddNode(queue, &BatchedA, 1, 0);
    queue.Node(1).batchPropertyIdentity = 4;
    RenderPassContext context(nullptr, queue, false, false);
    context.BeginPass(globals, *material, shader, 0, 1, false, RenderPassTraits{});
    context.AddNode(BatchItem{0, 0});
    EXPECT_TRUE(context.CanExtendBatch(queue.Node(0), 1));
    EXPECT_FALSE(context.CanExtendBatch(queue.Node(1), 1)) << "another identity needs its own pass";
}

// DrawNodeNow needs no BeginPass before it. The four calls cover a custom draw that is asked for,
// the same node without asking, a node that has no custom draw and falls back to its plain one,
// and pass index 7, which draws nothing. Four calls therefore leave three log entries.
TEST_F(PassContextTest, DrawNodeNowPrefersTheCustomDrawWhenAsked)
{
    RenderNodeQueue queue;
    AddNode(queue, &BatchedA, 1, 0);
    AddNode(queue, &BatchedA, 1, 0);
    queue.Node(0).customDraw = &CustomDraw;
    RenderPassContext context(nullptr, queue, false, false);
    context.DrawNodeNow(globals, *material, shader, 0, 0, 0, true);
    context.DrawNodeNow(globals, *material, shader, 0, 0, 0, false);
    context.DrawNodeNow(globals, *material, shader, 0, 1, 0, true);
    context.DrawNodeNow(globals, *material, shader, 7, 1, 0, true);
    EXPECT_EQ(draws, (std::vector<std::string>{"custom0", "draw0", "draw1"}));
}

// The sub-shader index fills the low 15 bits, so -1 becomes 0x7FFF and does not spill into the
// flags above. Transform type 4 sets 0x8000 while type 2 does not. A fade other than zero sets
// 0x10000, and a negative one adds 0x20000: -0.25 gives 0x30000. Negative zero counts as zero and
// sets neither.
TEST(DrawStateKey, PacksSubshaderMirroringAndFadeSign)
{
    struct Case {
        int16_t subShader;
        int32_t transformType;
        float fade;
        uint32_t packed;
    };
    const Case cases[] = {
        {3, 0, 0.0f, 3},
        {-1, 0, -0.0f, 0x7FFF},
        {2, 4, 0.5f, 2 | 0x8000 | 0x10000},
        {1, 2, -0.25f, 1 | 0x30000},
    };
    for (const Case& test : cases) {
        RenderNode node;
        node.transformType = test.transformType;
        node.fadeValue = test.fade;
        // The first lightmap index goes to the low half of the word and the second to the high
        // half: 5 and 0xFFFF pack to 0xFFFF0005.
        node.lightmapIndices[0] = 5;
        node.lightmapIndices[1] = 0xFFFF;
        DrawStateKey key;
        key.Init(node, 0, nullptr, test.subShader);
        EXPECT_EQ(key.packedWord, test.packed) << test.subShader;
        EXPECT_EQ(key.lightmapWord, 0xFFFF0005u);
        EXPECT_EQ(key.materialData, nullptr) << "a node without materials";
    }
}

}  // namespace
