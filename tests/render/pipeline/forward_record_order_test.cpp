// The forward records' two orders, their sort against std::sort with the same order, and the
// chunks the draw jobs are cut into.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "graphics/shader.h"
#include "render/pipeline/forward_record_order.h"
#include "render/render_node.h"

namespace {

// Works on hand-made items, nodes and records, without a loop or a camera. AddItem appends one
// item and one node together, so item i belongs to node i; a test that starts over has to clear
// both vectors.
class ForwardOrderTest : public ::testing::Test {
protected:
    // An item of its own node; nodes keep the default sort key, no lightmap and no batch.
    int32_t AddItem(int16_t queue, float sortKey, int32_t materialKey, int16_t materialIndex = 0,
                    const Shader* shader = nullptr)
    {
        RenderPassItem item;
        item.shader = shader;
        item.renderQueue = queue;
        item.sortKey = sortKey;
        item.materialKey = materialKey;
        item.materialIndex = materialIndex;
        // Taken before the node is appended, so the size is the index the new node is about to
        // get.
        item.nodeIndex = int32_t(nodes.size());
        nodes.emplace_back();
        items.push_back(item);
        return int32_t(items.size() - 1);
    }

    static ForwardDrawRecord Record(int32_t item, uint32_t pass, bool first)
    {
        // The pass index sits in the low bits and the flag is ORed above it; no other flag is set,
        // so the orders see just these two.
        return ForwardDrawRecord{nullptr, item, pass | (first ? ForwardRecordBit::FirstPass : 0u)};
    }

    // Holds raw pointers into the two vectors. A later AddItem may reallocate them, so the state
    // is taken after the last item is in.
    ForwardSortState State(bool byDistance = false) const { return ForwardSortState{items.data(), nodes.data(), byDistance}; }

    // Takes the records by value: a caller can sort one input under several orders without the
    // first sort affecting the next.
    std::vector<ForwardDrawRecord> Sorted(std::vector<ForwardDrawRecord> records, bool opaque, bool byDistance = false)
    {
        SortForwardRecords(records.data(), records.data() + records.size(), State(byDistance), opaque);
        return records;
    }

    // Packs item and pass into one readable number: item 1 pass 0 is 10, item 0 pass 1 is 1. The
    // numbers stay unique while pass indexes are below 10; the tests use 0 and 1.
    static std::vector<int32_t> ItemsOf(const std::vector<ForwardDrawRecord>& records)
    {
        std::vector<int32_t> out;
        for (const ForwardDrawRecord& record : records)
            out.push_back(record.itemIndex * 10 + int32_t(record.PassIndex()));
        return out;
    }

    std::vector<RenderPassItem> items;
    std::vector<RenderNode> nodes;
};

TEST_F(ForwardOrderTest, TheFirstPassOfAMultiPassShaderBeatsEveryKeyAfterTheQueue)
{
    // Item 0's second pass would come first by material; its first pass still leads.
    const int32_t multi = AddItem(2000, 5.0f, 9);
    // Material 1 against 9: in the opaque order this record beats item 0's second pass by
    // material, but not its flagged first pass, hence 0, 10, 1.
    const int32_t other = AddItem(2000, 1.0f, 1);
    const std::vector<ForwardDrawRecord> records = {Record(multi, 1, false), Record(other, 0, false),
                                                    Record(multi, 0, true)};
    EXPECT_EQ(ItemsOf(Sorted(records, true)), (std::vector<int32_t>{0, 10, 1}));
    // Transparent records go by distance right after the queue (item 1 is farther); the two
    // passes of item 0 still keep their order.
    EXPECT_EQ(ItemsOf(Sorted(records, false)), (std::vector<int32_t>{10, 0, 1}));
}

TEST_F(ForwardOrderTest, DistanceComesBeforeMaterialWhenTransparentAndLastWhenOpaque)
{
    // Sort keys are larger for nearer items.
    const int32_t nearLowMaterial = AddItem(3000, -1.0f, 1, 0);
    const int32_t farHighMaterial = AddItem(3000, -9.0f, 2, 1);
    const std::vector<ForwardDrawRecord> records = {Record(nearLowMaterial, 0, true), Record(farHighMaterial, 0, true)};
    EXPECT_EQ(ItemsOf(Sorted(records, false)), (std::vector<int32_t>{10, 0})) << "farther first, whatever the material";
    EXPECT_EQ(ItemsOf(Sorted(records, true)), (std::vector<int32_t>{0, 10})) << "material first, distance last";

    // The opaque order puts nearer first when only distance differs.
    items.clear();
    // Both vectors are emptied so that the new items are again 0 and 1 and match the expected
    // numbers.
    nodes.clear();
    const int32_t farItem = AddItem(2000, -9.0f, 1);
    const int32_t nearItem = AddItem(2000, -1.0f, 1);
    EXPECT_EQ(ItemsOf(Sorted({Record(farItem, 0, true), Record(nearItem, 0, true)}, true)),
              (std::vector<int32_t>{10, 0}));
    // Queue and the renderer's sort key decide before anything else.
    items.clear();
    nodes.clear();
    const int32_t late = AddItem(2450, 0.0f, 0);
    const int32_t early = AddItem(2000, 0.0f, 5);
    const int32_t layered = AddItem(1000, 0.0f, 0);
    // Queue 1000 is the lowest of the three, yet this node's sort key puts the item last. The
    // other two follow their queues, 2000 before 2450, although material 0 would favour the later
    // one: 10, 0, 20.
    nodes[size_t(layered)].sortKey = 0x80018000u;
    EXPECT_EQ(ItemsOf(Sorted({Record(layered, 0, true), Record(late, 0, true), Record(early, 0, true)}, true)),
              (std::vector<int32_t>{10, 0, 20}));
}

TEST_F(ForwardOrderTest, FullTiesKeepTheItemOrder)
{
    std::vector<ForwardDrawRecord> records;
    for (int32_t index = 0; index < 40; ++index)
        records.push_back(Record(AddItem(2000, 0.0f, 3), 0, true));
    // Starting from the reverse order, a sort that left equal records where they were would fail.
    std::reverse(records.begin(), records.end());
    for (bool opaque : {true, false}) {
        const std::vector<ForwardDrawRecord> sorted = Sorted(records, opaque);
        for (size_t index = 0; index < sorted.size(); ++index)
            EXPECT_EQ(sorted[index].itemIndex, int32_t(index)) << opaque;
    }
}

// The sizes count items, and each item later gives one or two records. Sizes 0 and 1 cover input
// with little or nothing to compare.
std::vector<std::pair<size_t, bool>> SizesWithAndWithoutBatches()
{
    std::vector<std::pair<size_t, bool>> out;
    for (size_t count : {0u, 1u, 31u, 32u, 65u, 66u, 1000u, 5000u})
        for (bool staticBatches : {true, false})
            out.emplace_back(count, staticBatches);
    return out;
}

TEST_F(ForwardOrderTest, TheSortGivesWhatStdSortGivesWithTheSameOrder)
{
    // Every size class: insertion sort, medians of three, of nine, and ranges whose budget runs
    // out (many equal keys but for the item index); lists with and without static batches, and
    // keys of either sign, zeros of both signs, negative queues and material keys.
    std::mt19937 random(20261229);
    Shader shaders[3];
    const float sortKeys[] = {-3.5f, -0.0f, 0.0f, 1.0f, 2.5f, -1e30f, 7.0f};
    for (const auto& [count, staticBatches] : SizesWithAndWithoutBatches()) {
        items.clear();
        nodes.clear();
        std::vector<ForwardDrawRecord> records;
        for (size_t index = 0; index < count; ++index) {
            // Queues are -1500, 0, 1500 or 3000 and material keys -2 to 1. So few distinct values
            // make ties common and push the comparison on to the later keys.
            const int32_t item = AddItem(int16_t(int32_t(random() % 4) * 1500 - 1500), sortKeys[random() % 7],
                                         int32_t(random() % 4) - 2, int16_t(random() % 2), &shaders[random() % 3]);
            // 0xFFFF0000 beside 0, 1 and 2 catches a key handled with the wrong width or sign: cut
            // to 16 bits it would be 0, read as signed it would be negative.
            items.back().sortOrder = random() % 3 == 0 ? 0xFFFF0000u : uint32_t(random() % 3);
            nodes.back().sortKey = 0x80008000u + uint32_t(random() % 2);
            nodes.back().lightmapIndices[0] = uint16_t(random() % 2 == 0 ? 0xFFFF : 1);
            nodes.back().lightmapIndices[1] = uint16_t(random() % 3 == 0 ? 2 : 0);
            // The two keys lie near opposite ends of the unsigned range, so comparing them by a
            // signed difference would give the wrong order.
            nodes.back().meshKey = random() % 2 == 0 ? uintptr_t(1) : ~uintptr_t(0) - 1;
            if (staticBatches && random() % 5 == 0) {
                nodes.back().staticBatch.submeshCount = 2;
                nodes.back().staticBatch.firstSubmesh = uint16_t(random() % 3);
            }
            const uint32_t passes = 1 + random() % 2;
            for (uint32_t pass = 0; pass < passes; ++pass)
                records.push_back(Record(item, pass, pass == 0));
        }
        // Records were added in item order, which is also the last tie-break; shuffling removes
        // that head start.
        std::shuffle(records.begin(), records.end(), random);
        for (bool opaque : {true, false}) {
            for (bool byDistance : {false, true}) {
                std::vector<ForwardDrawRecord> expected = records;
                const ForwardSortState state = State(byDistance);
                // The reference sort uses the same predicates, so this checks the sorting
                // algorithm, not the choice of keys. std::sort is not stable, which does not
                // matter as long as the order leaves no two records equal.
                std::sort(expected.begin(), expected.end(), [&](const ForwardDrawRecord& a, const ForwardDrawRecord& b) {
                    return opaque ? ForwardOpaqueLess(state, a, b) : ForwardTransparentLess(state, a, b);
                });
                EXPECT_EQ(ItemsOf(Sorted(records, opaque, byDistance)), ItemsOf(expected))
                    << count << " records, opaque " << opaque << ", by distance " << byDistance
                    << ", static batches " << staticBatches;
            }
        }
    }
}

TEST(ForwardChunks, ChunksHoldRecordsOverWorkersPlusOneAndAtLeast128)
{
    struct Case {
        uint32_t records;
        uint32_t workers;
        std::vector<uint32_t> sizes;
    };
    // A chunk holds records / workers + 1: 1000 / 4 + 1 = 251, three times, and 247 remain. 100 /
    // 8 + 1 = 13 rises to 128, so one chunk takes the 100. 257 / 16 + 1 = 17 also rises to 128,
    // leaving a last chunk of 1. No records still gives one chunk, an empty one.
    const Case cases[] = {
        {1000, 4, {251, 251, 251, 247}},
        {100, 8, {100}},
        {0, 4, {0}},
        {128, 1, {128}},
        {300, 1, {300}},
        {257, 16, {128, 128, 1}},
    };
    for (const Case& test : cases) {
        ForwardChunkRange ranges[16];
        const uint32_t count = ComputeForwardChunks(test.records, test.workers, ranges, 16);
        // Stops the test on a wrong count, since the loop below indexes both the ranges and the
        // expected sizes with it.
        ASSERT_EQ(count, test.sizes.size()) << test.records << " on " << test.workers;
        uint32_t start = 0;
        for (uint32_t index = 0; index < count; ++index) {
            // Each chunk begins where the one before ended, and the last must end at the record
            // count, so no record is skipped or drawn by two chunks.
            EXPECT_EQ(ranges[index].first, start);
            EXPECT_EQ(ranges[index].end - ranges[index].first, test.sizes[index]) << test.records << " chunk " << index;
            start = ranges[index].end;
        }
        EXPECT_EQ(start, test.records);
    }
}

}  // namespace
