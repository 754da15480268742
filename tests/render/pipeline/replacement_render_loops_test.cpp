/*
 * Runs the render loops that draw nodes with a replacement shader or with a shader's caster pass,
 * and checks the resulting draws against expected lists. The plain tests call the free functions
 * that split records into chunks, pack batch keys and order records. The fixture tests add nodes
 * to the prepared queue, run a loop and read the result from `drawn`, or from `submeshes` when a
 * node's draw callback is LogSubmesh. Both logs add up over runs, so judging a second run on its
 * own takes a clear first.
 */
#include "render/pipeline/replacement_render_loops.h"

#include <gtest/gtest.h>

#include <bit>
#include <mutex>
#include <vector>

#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_runtime.h"
#include "tests/render/pipeline/forward_pass_fixture.h"

namespace {

struct DrawnSubmesh {
    uint32_t node;
    int32_t pass;
    uint32_t submesh;
    bool operator==(const DrawnSubmesh&) const = default;
};

// Draw callbacks may run on several workers at once, so appending takes this lock. The tests read
// the log without it, after the loop has returned.
std::mutex submeshLock;
std::vector<DrawnSubmesh> submeshes;

// Installed as a node's draw callback. It is a plain function and can carry no state of its own,
// which is why the log sits at namespace scope.
void LogSubmesh(const RenderNode*, uint32_t nodeIndex, const ShaderPassBoundState* pass, uint32_t submesh)
{
    const std::lock_guard<std::mutex> hold(submeshLock);
    // A null pass is logged as -1, which no real pass index uses.
    submeshes.push_back(DrawnSubmesh{nodeIndex, pass != nullptr ? pass->passIndex : -1, submesh});
}

class ReplacementLoopsTest : public ForwardPassFixture {
protected:
    void SetUp() override
    {
        ForwardPassFixture::SetUp();
        // The log outlives each fixture object, so entries of an earlier test would otherwise show
        // up in the next one.
        submeshes.clear();
    }

    GlobalShaderProperties& Globals() { return *GlobalShaderProperties::Get(); }

    // A shader of three passes whose caster pass is the last one (or none).
    Shader& CasterShader(bool withCasterPass, int32_t queue = 2000)
    {
        Shader& shader = MakeShader({0, 0, 0}, queue);
        // The three passes are 0, 1 and 2, so 2 names the last; -1 stands for no caster pass.
        shader.GetRuntime()->subShaders[0]->typedPassIndex = withCasterPass ? 2 : -1;
        return shader;
    }

    // Gives one entry per draw in the order drawn, so a node drawn by two passes appears twice.
    std::vector<uint32_t> DrawnNodes() const
    {
        std::vector<uint32_t> nodes;
        for (const Drawn& draw : drawn)
            nodes.push_back(draw.node);
        return nodes;
    }
};

TEST(ReplacementLoops, ChunksFollowTheWorkerCountAndTheRecordsPerWorker)
{
    struct Case {
        uint32_t records;
        uint32_t workers;
        std::vector<ReplacementChunkRange> chunks;
    };
    // The count is the smaller of the workers and records / 256 + 1, and the last chunk takes the
    // remainder. 1001 records on 8 workers: 1001 / 256 + 1 = 4 chunks of 250, the last 251. 5000
    // on 3 workers: the workers limit it to 3 chunks of 1666, the last 1668.
    const Case cases[] = {
        {100, 8, {{0, 100}}},
        {1000, 8, {{0, 250}, {250, 250}, {500, 250}, {750, 250}}},
        {1000, 1, {{0, 1000}}},  // parallel recording off: one worker
        {1001, 8, {{0, 250}, {250, 250}, {500, 250}, {750, 251}}},
        {5000, 3, {{0, 1666}, {1666, 1666}, {3332, 1668}}},
    };
    for (const Case& test : cases) {
        std::vector<ReplacementChunkRange> out(16);
        const uint32_t count = ComputeReplacementChunks(test.records, test.workers, out.data(), 16);
        // Must stop the test on a mismatch, because the loop below indexes the expected chunks up
        // to this count.
        ASSERT_EQ(count, test.chunks.size()) << test.records << " on " << test.workers;
        for (uint32_t index = 0; index < count; ++index) {
            EXPECT_EQ(out[index].first, test.chunks[index].first) << test.records << " chunk " << index;
            EXPECT_EQ(out[index].count, test.chunks[index].count) << test.records << " chunk " << index;
        }
    }
}

TEST(ReplacementLoops, BatchKeysPackTheirFieldsIntoTheTwoWords)
{
    RenderNode batched;
    batched.staticBatch = StaticBatchInfo{5, 2};
    batched.batchPropertyIdentity = 0x12345678u;
    RenderNode loose;
    loose.batchPropertyIdentity = 0xABCDu;
    const float depth = -7.5f;
    // Keeps the top ten bits of the float: the sign, eight exponent bits and one mantissa bit.
    // -7.5 is 0xC0F00000, which gives 0x303 for bits 0-9 of the high word.
    const uint32_t depthBits = std::bit_cast<uint32_t>(depth) >> 22;
    struct Case {
        const RenderNode* node;
        int32_t subShader;
        int32_t material;
        uint32_t high;
        uint32_t low;
    };
    // The sub-shader fills the top byte of the high word. The top byte of the low word holds the
    // material index halved: 2 gives 1 and 0x1FF gives 0xFF. Bits 16-23 of the low word hold the
    // batch's first number, 5 here and 0 for the loose node. The identity 0x12345678 leaves 0x1678
    // in the 14-bit field and 0x5678 in the low word.
    const Case cases[] = {
        // Statically batched: 14 bits of the group in 10-23, its low 16 bits in the low word.
        {&batched, 3, 0x1FF, (3u << 24) | ((0x12345678u & 0x3FFFu) << 10) | depthBits,
         (0xFFu << 24) | (5u << 16) | 0x5678u},
        // Not batched: all ones in 10-23.
        {&loose, 0xFF, 2, (0xFFu << 24) | (0x3FFFu << 10) | depthBits, (1u << 24) | 0xABCDu},
    };
    for (const Case& test : cases) {
        const ReplacementBatchKey key = MakeReplacementBatchKey(test.subShader, *test.node, depth, test.material);
        EXPECT_EQ(key.high, test.high) << test.subShader;
        EXPECT_EQ(key.low, test.low) << test.subShader;
        // The high word is widened before the shift; shifting a 32-bit value by 32 would be
        // undefined.
        EXPECT_EQ(key.Value(), (uint64_t(test.high) << 32) | test.low);
    }
}

TEST(ReplacementLoops, RecordsOrderBySortKeyThenKeyThenSecondaryOrderDescending)
{
    auto replacement = [](uint32_t sortKey, uint32_t high, uint32_t low, uint16_t secondary) {
        ReplacementRecord record;
        record.rendererSortKey = sortKey;
        record.highKey = high;
        record.lowKey = low;
        record.secondaryOrder = secondary;
        return record;
    };
    struct Case {
        ReplacementRecord first;
        ReplacementRecord second;
    };
    // In the first three pairs the fields after the deciding one favour the second record, so a
    // comparison that takes them in the wrong order fails here.
    const Case cases[] = {
        {replacement(1, 9, 9, 0), replacement(2, 0, 0, 9)},  // sort key decides
        {replacement(1, 1, 9, 0), replacement(1, 2, 0, 9)},  // high word before low
        {replacement(1, 1, 1, 0), replacement(1, 1, 2, 9)},  // low word
        {replacement(1, 1, 1, 9), replacement(1, 1, 1, 3)},  // secondary order descending
    };
    for (const Case& test : cases) {
        EXPECT_TRUE(ReplacementRecordLess(test.first, test.second));
        // Checked both ways round because a sort needs a strict order: two records may not each
        // come before the other.
        EXPECT_FALSE(ReplacementRecordLess(test.second, test.first));
    }
    // The first field would put these the other way round (5 against 0), so the second field must
    // decide.
    const CasterRecord lowKey{5, 1, 0, 0, nullptr, 0};
    const CasterRecord highKey{0, 2, 0, 0, nullptr, 0};
    EXPECT_TRUE(CasterRecordLess(lowKey, highKey));
    EXPECT_FALSE(CasterRecordLess(highKey, lowKey));
}

TEST_F(ReplacementLoopsTest, ACustomQueuePastTheOpaqueRangeIsNotDrawnByTheCasterLoop)
{
    Shader& shader = CasterShader(true);
    MaterialSharedData* material = MakeMaterial(shader, 1);
    AddNode({material});
    AddNode({material});
    // Both nodes share one material and a shader of queue 2000, so this override on the second
    // node is all that sets them apart.
    prepared->mainQueue.Node(1).materialEntries[0].customRenderQueue = 2501;
    DynamicArray<RenderPassItem> list(LabelTempShared);
    for (int32_t node = 0; node < 2; ++node) {
        RenderPassItem item;
        item.nodeIndex = node;
        list.PushBack(item);
    }
    RenderOpaqueWithReplacement(list, *prepared, ReplacementShader{}, false, Globals());
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0], (Drawn{0, 2})) << "the caster pass of the opaque node only";
}

TEST_F(ReplacementLoopsTest, TheCasterLoopSkipsMaterialsWithoutACasterPassAndShadowOnlyNodes)
{
    MaterialSharedData* casting = MakeMaterial(CasterShader(true), 1);
    MaterialSharedData* noCaster = MakeMaterial(CasterShader(false), 2);
    MaterialSharedData* transparent = MakeMaterial(CasterShader(true, 3000), 3);
    AddNode({casting});
    AddNode({noCaster});
    AddNode({transparent});
    // Uses the same material as node 0, which is drawn, so only the shadow-casting field set below
    // can keep this node out.
    const uint32_t shadowsOnly = AddNode({casting});
    RenderNode& node = prepared->mainQueue.Node(shadowsOnly);
    node.flags = RendererFlags::WithField(node.flags, RendererFlags::ShadowCastingShift, ShadowsOnlyCastingMode);
    RenderAllOpaqueCasters(*prepared, ReplacementShader{}, false, Globals());
    EXPECT_EQ(DrawnNodes(), (std::vector<uint32_t>{0}));
}

TEST_F(ReplacementLoopsTest, NothingIsRecordedWithoutVisibleNodesOrListItems)
{
    // A baseline, so that calls the device logged earlier do not count against the loops.
    const size_t before = device->calls.size();
    RenderAllOpaqueCasters(*prepared, ReplacementShader{}, false, Globals());
    RenderOpaqueWithReplacement(DynamicArray<RenderPassItem>(LabelTempShared), *prepared, ReplacementShader{}, false,
                                Globals());
    EXPECT_EQ(device->calls.size(), before) << device->Trace(before);
    EXPECT_TRUE(drawn.empty());
}

TEST_F(ReplacementLoopsTest, AThreePassReplacementDrawsEveryNodeThreeTimesUnbatched)
{
    Shader& replacement = MakeShader({0, 0, 0});
    // The material's own shader has one pass, so three draws for a node can only come from the
    // replacement.
    MaterialSharedData* material = MakeMaterial(MakeShader({0}), 1);
    // Batchable nodes would join one draw under a batching loop.
    AddNode({material}, {0, 0, -5}, RenderNodeBatchWord::Batchable);
    AddNode({material}, {0, 0, -6}, RenderNodeBatchWord::Batchable);
    RenderAllWithReplacementTag(*prepared, replacement, "", Globals());
    std::vector<Drawn> expected;
    for (uint32_t node : {0u, 1u})
        for (int32_t pass = 0; pass < 3; ++pass)
            expected.push_back(Drawn{node, pass});
    std::vector<Drawn> sorted = drawn;
    // Sorting by node alone, and stably, leaves the order of nodes open but keeps each node's
    // passes as they were drawn.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Drawn& a, const Drawn& b) { return a.node < b.node; });
    EXPECT_EQ(sorted, expected);
    // Looks at the unsorted log: passes must run 0, 1, 2, 0, 1, 2, so one node's three passes also
    // stay next to each other.
    for (size_t draw = 0; draw < drawn.size(); ++draw)
        EXPECT_EQ(drawn[draw].pass, int32_t(draw % 3)) << "passes of one node in order";
}

TEST_F(ReplacementLoopsTest, StaticBatchSlotsPastTheCountDrawTheBatchsLastSubmesh)
{
    Shader& shader = CasterShader(true);
    MaterialSharedData* material = MakeMaterial(shader, 1);
    const uint32_t index = AddNode({material, material, material});
    RenderNode& node = prepared->mainQueue.Node(index);
    // The batch starts at submesh 5 and has 2, so slots 0, 1 and 2 draw 5, 6 and 6: the third slot
    // is held at the last submesh.
    node.staticBatch = StaticBatchInfo{5, 2};
    node.draw = &LogSubmesh;
    RenderAllOpaqueCasters(*prepared, ReplacementShader{}, false, Globals());
    std::vector<uint32_t> drawnSubmeshes;
    for (const DrawnSubmesh& draw : submeshes)
        drawnSubmeshes.push_back(draw.submesh);
    std::sort(drawnSubmeshes.begin(), drawnSubmeshes.end());
    EXPECT_EQ(drawnSubmeshes, (std::vector<uint32_t>{5, 6, 6}));

    submeshes.clear();
    Shader& replacement = MakeShader({0});
    RenderAllWithReplacementTag(*prepared, replacement, "", Globals());
    drawnSubmeshes.clear();
    for (const DrawnSubmesh& draw : submeshes)
        drawnSubmeshes.push_back(draw.submesh);
    std::sort(drawnSubmeshes.begin(), drawnSubmeshes.end());
    EXPECT_EQ(drawnSubmeshes, (std::vector<uint32_t>{5, 6, 6})) << "the replacement loop alike";
}

TEST_F(ReplacementLoopsTest, ChunksOnWorkersDrawWhatTheSerialRunDraws)
{
    Shader& shader = CasterShader(true);
    MaterialSharedData* material = MakeMaterial(shader, 1);
    // Each node gets its own depth, and 600 nodes are enough for more than one chunk.
    for (int32_t node = 0; node < 600; ++node)
        AddNode({material}, {0, 0, -1.0f - float(node)});
    RenderAllOpaqueCasters(*prepared, ReplacementShader{}, false, Globals());
    std::vector<uint32_t> serial = DrawnNodes();
    // Both runs are sorted before comparing, since the order in which workers log their draws is
    // not fixed.
    std::sort(serial.begin(), serial.end());

    drawn.clear();
    UseJobQueue(4);
    device->parallelRenderJobs = true;
    Globals().parallelRendering = 1;
    RenderAllOpaqueCasters(*prepared, ReplacementShader{}, false, Globals());
    // The properties come from a static accessor rather than the fixture, so the switch is put
    // back for whatever runs next.
    Globals().parallelRendering = 0;
    EXPECT_EQ(device->parallelRenderJobCount, 3) << "min(4 workers, 600 / 256 + 1) chunks";
    std::vector<uint32_t> parallel = DrawnNodes();
    std::sort(parallel.begin(), parallel.end());
    EXPECT_EQ(parallel, serial);
    // Equal lists alone would also pass if both runs lost the same nodes.
    EXPECT_EQ(serial.size(), 600u);
}

}  // namespace
