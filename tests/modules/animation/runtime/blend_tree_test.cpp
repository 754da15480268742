/*
 * Builds small blend trees by hand in a bump allocator and checks the weights they give, what the
 * load check refuses, and how nodes are stored and upgraded. For the weight tests TreeBuilder lays
 * out the nodes, the test attaches the data of the tested kind to the root, and Parameters
 * supplies two floats by id. Weights then evaluates the tree and returns one weight per clip. A
 * star needs its data before it is validated or evaluated, and the allocator must outlast the
 * nodes, lists and values placed in it.
 */
#include "modules/animation/runtime/blend_tree_weights.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

#include "modules/animation/runtime/value_set_ops.h"
#include "tests/modules/animation/runtime/rig_fixture.h"
#include "tests/serialize/blob/blob_test_records.h"
#include "tests/serialize/transfers/record_transfer_support.h"
#include "tests/support/report_capture.h"

namespace {

using BlobTest::BumpAllocator;

class BlendTreeTest : public RecordTransferTest {};

// A tree under construction: node 0 an inner node of the given kind over leaves 1..n.
struct TreeBuilder {
    explicit TreeBuilder(BumpAllocator& allocator) : allocator(allocator) {}

    BlendTreeNode* Node() { return new (allocator.Allocate(sizeof(BlendTreeNode), 4)) BlendTreeNode(); }

    // Leaf i sits at node i + 1 and plays clip i: three leaves give children 1, 2, 3 and clips 0,
    // 1, 2, which lets Weights return child weights by clip. The root's data is left unset, so the
    // caller attaches data1D, data2D or dataDirect to match the type.
    BlendTreeDefinition* Star(BlendType type, uint32_t leaves)
    {
        auto* tree = new (allocator.Allocate(sizeof(BlendTreeDefinition), 4)) BlendTreeDefinition();
        auto* nodes = static_cast<OffsetPtr<BlendTreeNode>*>(
            OffsetPtrArray::AllocateIndices(RefOf(tree->nodes, &allocator), leaves + 1));
        BlendTreeNode* root = Node();
        root->blendType = uint32_t(type);
        // These ids match the ones Parameters gives its floats: x under 1 and y under 2.
        root->parameterX = 1;
        root->parameterY = 2;
        auto* children = static_cast<uint32_t*>(OffsetPtrArray::AllocateWords(RefOf(root->children, &allocator), leaves));
        nodes[0].Set(root);
        for (uint32_t leaf = 0; leaf < leaves; ++leaf) {
            children[leaf] = leaf + 1;
            BlendTreeNode* node = Node();
            node->clipIndex = leaf;
            node->durationScale = 1.0f;
            nodes[leaf + 1].Set(node);
        }
        return tree;
    }

    // Points are in child order, one for each child. The magnitudes are their lengths, so the two
    // arrays must change together. The data is returned so that the band test can add its pair
    // tables.
    Blend2DData* Positions(BlendTreeNode& node, std::initializer_list<BlendPoint> points)
    {
        auto* data = new (allocator.Allocate(sizeof(Blend2DData), 4)) Blend2DData();
        auto* positions = static_cast<BlendPoint*>(
            OffsetPtrArray::AllocateVector2(RefOf(data->positions, &allocator), uint32_t(points.size())));
        auto* magnitudes =
            static_cast<float*>(OffsetPtrArray::AllocateFloats(RefOf(data->magnitudes, &allocator), uint32_t(points.size())));
        uint32_t index = 0;
        for (const BlendPoint& point : points) {
            magnitudes[index] = std::sqrt(point.x * point.x + point.y * point.y);
            positions[index++] = point;
        }
        node.data2D.Set(data);
        return data;
    }

    BumpAllocator& allocator;
};

// Parameters 1 and 2 as floats 0 and 1 of a value set.
struct Parameters {
    Parameters(BumpAllocator& allocator, float x, float y)
    {
        layout = ValueSetLayouts::CreateSequential(allocator, ValueType::Float, 2);
        // A parameter is found by id through the layout, whose descriptor leads to the slot in
        // values: id 2 stands for floats[1].
        layout->descriptors[0].id = 1;
        layout->descriptors[1].id = 2;
        values = ValueSets::Create(*layout, allocator);
        values->floats[0] = x;
        values->floats[1] = y;
        parameters.layout = layout;
        parameters.values = values;
    }
    ValueSetLayout* layout;
    ValueSet* values;
    BlendParameters parameters;
};

// Expects a tree as Star makes it: one inner node, the rest leaves, clips numbered from 0. Six
// nodes thus give five weights. A clip without a leaf entry stays at 0.
std::vector<float> Weights(BlendTreeDefinition& tree, BumpAllocator& allocator, const BlendParameters& parameters)
{
    BlendLeafList* leaves = BlendLeafList::Create(tree.NodeCount(), allocator);
    BlendScratch* scratch = BlendScratch::Create(tree.NodeCount(), allocator);
    BlendTree::Evaluate(tree, parameters, *leaves, *scratch, BlendClipTable{});
    std::vector<float> byClip(tree.NodeCount() - 1, 0.0f);
    for (const BlendLeaf& leaf : leaves->leaves) {
        // The list has room for one entry per node, more than there are leaves, and a spare entry
        // has clip index -1. Cast to unsigned, -1 would index far outside byClip.
        if (leaf.clipIndex >= 0)
            byClip[uint32_t(leaf.clipIndex)] = leaf.weight;
    }
    return byClip;
}

void ExpectWeights(const std::vector<float>& actual, const std::vector<float>& expected)
{
    // The loop indexes both vectors by the size of the first, so unequal sizes must stop here.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t index = 0; index < actual.size(); ++index)
        EXPECT_NEAR(actual[index], expected[index], 1e-5f) << "child " << index;
}

TEST_F(BlendTreeTest, ASingleClipTreeGivesOneFullLeaf)
{
    BumpAllocator allocator(16 * 1024);
    BlendTreeDefinition* tree = BlendTree::CreateSingleClip(0, allocator);
    ClipRuntimeDefinition clip;
    clip.startTime = 0.5f;
    clip.stopTime = 2.5f;
    const ClipRuntimeDefinition* clips[1] = {&clip};
    BlendLeafList* leaves = BlendLeafList::Create(1, allocator);
    BlendScratch* scratch = BlendScratch::Create(1, allocator);
    BlendTree::Evaluate(*tree, BlendParameters{}, *leaves, *scratch, BlendClipTable{clips, 1});
    EXPECT_EQ(leaves->leaves[0].weight, 1.0f);
    EXPECT_EQ(leaves->leaves[0].speed, 1.0f);
    // The clip runs from 0.5 to 2.5, so at full weight its length of 2.0 is the average.
    EXPECT_EQ(leaves->averageDuration, 2.0f);
}

TEST_F(BlendTreeTest, ChildWeightsOfEveryKind)
{
    struct Case {
        const char* name;
        BlendType type;
        float x;
        float y;
        std::vector<float> expected;
    };
    // Thresholds are 0, 1 and 2, so 1.5 lies halfway between the last two children, and a value
    // outside the range gives the end child full weight. The point (0.5, 0.5) lies midway between
    // the directional children at (1, 0) and (0, 1). Direct weights 2 and 2 are divided by their
    // sum 4, while 0.2 and 0.3 sum to 0.5 and stay as they are. For -0.5 and 1.7 the negative
    // weight becomes 0 but still counts in the sum of 1.2, which gives 1.7 / 1.2.
    const Case cases[] = {
        {"1D inside", BlendType::OneDimensional, 1.5f, 0.0f, {0.0f, 0.5f, 0.5f}},
        {"1D below", BlendType::OneDimensional, -3.0f, 0.0f, {1.0f, 0.0f, 0.0f}},
        {"1D above", BlendType::OneDimensional, 9.0f, 0.0f, {0.0f, 0.0f, 1.0f}},
        {"directional between", BlendType::Directional2D, 0.5f, 0.5f, {0.0f, 0.5f, 0.5f, 0.0f, 0.0f}},
        {"directional centre", BlendType::Directional2D, 0.0f, 0.0f, {1.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
        {"direct normalised", BlendType::Direct, 2.0f, 2.0f, {0.5f, 0.5f}},
        {"direct small", BlendType::Direct, 0.2f, 0.3f, {0.2f, 0.3f}},
        {"direct negative", BlendType::Direct, -0.5f, 1.7f, {0.0f, 1.7f / 1.2f}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        BumpAllocator allocator(64 * 1024);
        TreeBuilder builder(allocator);
        BlendTreeDefinition* tree = nullptr;
        if (test.type == BlendType::OneDimensional) {
            tree = builder.Star(test.type, 3);
            auto* data = new (allocator.Allocate(sizeof(Blend1DData), 4)) Blend1DData();
            RigFixture::Words(data->thresholds, allocator, {0.0f, 1.0f, 2.0f});
            tree->nodes[0]->data1D.Set(data);
        } else if (test.type == BlendType::Directional2D) {
            tree = builder.Star(test.type, 5);
            builder.Positions(*tree->nodes[0], {{0, 0}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}});
        } else {
            tree = builder.Star(test.type, 2);
            auto* data = new (allocator.Allocate(sizeof(BlendDirectData), 4)) BlendDirectData();
            RigFixture::Words(data->parameters, allocator, {1u, 2u});
            data->normalize = 1;
            tree->nodes[0]->dataDirect.Set(data);
        }
        ASSERT_TRUE(ValidateBlendTree(*tree, "the case"));
        Parameters parameters(allocator, test.x, test.y);
        ExpectWeights(Weights(*tree, allocator, parameters.parameters), test.expected);
    }
}

TEST_F(BlendTreeTest, GradientBandsSpreadTheirWeight)
{
    BumpAllocator allocator(64 * 1024);
    TreeBuilder builder(allocator);
    for (const BlendType type : {BlendType::CartesianBands, BlendType::PolarBands}) {
        BlendTreeDefinition* tree = builder.Star(type, 2);
        Blend2DData* data = builder.Positions(*tree->nodes[0], {{1, 0}, {0, 1}});
        // Pair (j, k) at j + 2k: the vector from j to k and the reciprocal of its squared length.
        auto* vectors = static_cast<BlendPoint*>(OffsetPtrArray::AllocateVector2(RefOf(data->pairVectors, &allocator), 4));
        auto* scales = static_cast<float*>(OffsetPtrArray::AllocateFloats(RefOf(data->pairScales, &allocator), 4));
        // From (1, 0) to (0, 1) the vector is (-1, 1), its squared length 2 and the scale 1 / 2.
        // Slots 0 and 3 would pair a child with itself and are not filled; the neighbour lists
        // name just the other child.
        vectors[0 + 2 * 1] = {-1, 1};
        vectors[1 + 2 * 0] = {1, -1};
        scales[0 + 2 * 1] = 0.5f;
        scales[1 + 2 * 0] = 0.5f;
        auto* lists = static_cast<NeighbourList*>(
            OffsetPtrArray::AllocateZeroed(RefOf(data->neighbours, &allocator), 2, sizeof(NeighbourList), 4));
        RigFixture::Words(lists[0].indices, allocator, {1u});
        RigFixture::Words(lists[1].indices, allocator, {0u});
        ASSERT_TRUE(ValidateBlendTree(*tree, "the bands"));
        Parameters atFirst(allocator, 1.0f, 0.0f);
        const std::vector<float> weights = Weights(*tree, allocator, atFirst.parameters);
        EXPECT_NEAR(weights[0], 1.0f, 1e-5f) << int(type);
        EXPECT_NEAR(weights[1], 0.0f, 1e-5f) << int(type);
        // The midpoint is equally far from both points, so by symmetry each child gets a half; the
        // sum then checks the second one.
        Parameters between(allocator, 0.5f, 0.5f);
        const std::vector<float> halves = Weights(*tree, allocator, between.parameters);
        EXPECT_NEAR(halves[0], 0.5f, 1e-5f) << int(type);
        EXPECT_NEAR(halves[0] + halves[1], 1.0f, 1e-5f) << int(type);
    }
}

TEST_F(BlendTreeTest, LeavesAndParametersTheLayoutLacks)
{
    BumpAllocator allocator(64 * 1024);
    TreeBuilder builder(allocator);
    BlendTreeDefinition* tree = builder.Star(BlendType::OneDimensional, 2);
    auto* data = new (allocator.Allocate(sizeof(Blend1DData), 4)) Blend1DData();
    RigFixture::Words(data->thresholds, allocator, {-1.0f, 1.0f});
    tree->nodes[0]->data1D.Set(data);
    tree->nodes[2]->durationScale = 0.0f;
    // The layout has ids 1 and 2, so 77 finds nothing. The value 1.0 under id 1 would give weights
    // 0 and 1, so the halves expected below show that it was not used.
    tree->nodes[0]->parameterX = 77;
    Parameters parameters(allocator, 1.0f, 0.0f);
    BlendLeafList* leaves = BlendLeafList::Create(3, allocator);
    BlendScratch* scratch = BlendScratch::Create(3, allocator);
    // Stale scratch from another node must not leak into this one.
    scratch->childWeights[0] = 0.9f;
    scratch->childWeights[1] = 0.9f;
    BlendTree::Evaluate(*tree, parameters.parameters, *leaves, *scratch, BlendClipTable{});
    // The missing parameter weighs as 0: halfway between the thresholds.
    EXPECT_NEAR(leaves->leaves[0].weight, 0.5f, 1e-6f);
    EXPECT_NEAR(leaves->leaves[1].weight, 0.5f, 1e-6f);
    // This leaf has a duration scale of 0, which has to come out as speed 1 and not as a division
    // by zero.
    EXPECT_EQ(leaves->leaves[1].speed, 1.0f);
    EXPECT_EQ(leaves->leaves[1].leafIndex, 1);
    EXPECT_EQ(leaves->leaves[2].clipIndex, -1);
}

TEST_F(BlendTreeTest, ValidationRefusesBadIndicesAndSizes)
{
    // damage breaks one thing in a valid tree, and field is a word the report must contain, so a
    // refusal for another reason does not pass.
    struct Case {
        const char* name;
        void (*damage)(BlendTreeDefinition&);
        const char* field;
    };
    // The tree has nodes 0 to 2 and two children, so index 9 is past the end and a single
    // threshold is one too few.
    const Case cases[] = {
        {"a child below its parent", [](BlendTreeDefinition& tree) { tree.nodes[0]->children[1] = 0; }, "children"},
        {"a child past the nodes", [](BlendTreeDefinition& tree) { tree.nodes[0]->children[1] = 9; }, "children"},
        {"thresholds of another size", [](BlendTreeDefinition& tree) { tree.nodes[0]->data1D->thresholds.count = 1; },
         "thresholds"},
        {"a missing node", [](BlendTreeDefinition& tree) { tree.nodes[2].SetNull(); }, "missing"},
        {"an unknown kind", [](BlendTreeDefinition& tree) { tree.nodes[0]->blendType = 7; }, "blend type"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        BumpAllocator allocator(16 * 1024);
        TreeBuilder builder(allocator);
        BlendTreeDefinition* tree = builder.Star(BlendType::OneDimensional, 2);
        auto* data = new (allocator.Allocate(sizeof(Blend1DData), 4)) Blend1DData();
        RigFixture::Words(data->thresholds, allocator, {0.0f, 1.0f});
        tree->nodes[0]->data1D.Set(data);
        // The tree must pass before it is damaged, so that the later refusal comes from the
        // damage. The capture starts after this check and counts the reports of the second one.
        ASSERT_TRUE(ValidateBlendTree(*tree, "the tree"));
        test.damage(*tree);
        ReportCapture capture;
        EXPECT_FALSE(ValidateBlendTree(*tree, "the stored tree"));
        ASSERT_EQ(capture.Count(), 1u);
        EXPECT_NE(capture.Reports()[0].text.find(test.field), std::string::npos) << capture.Reports()[0].text;
    }
}

// The node as version 1 stored it: thresholds in the node, no clip index.
struct VersionOneNode {
    uint32_t blendType = 0;
    BlobArray<float> thresholds;
    float durationScale = 2.0f;

    // The old form goes under the current type's name, so that it is read as an earlier version of
    // BlendTreeNode.
    static constexpr const char* TypeName = "BlendTreeNode";
    static constexpr int32_t Version = 1;
    // Four bytes of blend type, four for the count of an empty array and four of duration scale.
    static constexpr uint32_t MinimumStreamSize = 12;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.UInt32(BlendTreeField::BlendType, blendType);
        BlobFields::Array(visitor, BlendTreeField::Thresholds, thresholds, "the thresholds");
        visitor.Float(BlendTreeField::DurationScale, durationScale);
    }
};

TEST_F(BlendTreeTest, NodesWriteTheirDefaultsAndUpgradeByName)
{
    BumpAllocator allocator(16 * 1024);
    auto* node = new (allocator.Allocate(sizeof(BlendTreeNode), 4)) BlendTreeNode();
    // The arrays of a default node are empty and store just their counts; the sizes below add up
    // to 64 bytes.
    const std::vector<uint8_t> bytes = BlobTest::Write(*node, &allocator);
    // Three words, the children's count, one count (1D), five (2D), a count, a false byte and
    // padding (direct), three words and the mirror byte with padding.
    ASSERT_EQ(bytes.size(), 12u + 4 + 4 + 20 + 8 + 12 + 4);

    // A version-1 node kept its thresholds itself, and lacked the clip index.
    auto* older = new (allocator.Allocate(sizeof(VersionOneNode), 4)) VersionOneNode();
    RigFixture::Words(older->thresholds, allocator, {0.25f, 0.75f});
    RecordTransfers::Stored stored;
    // The type tree is built from the old type, so the reader sees the old fields and version and
    // has to convert them.
    RecordTransfers::BuildTree(*older, stored.tree);
    stored.bytes = BlobTest::Write(*older, &allocator);
    auto* read = new (allocator.Allocate(sizeof(BlendTreeNode), 4)) BlendTreeNode();
    EXPECT_FALSE(BlobTest::ReadByName(*read, stored.tree, stored.bytes, &allocator));
    EXPECT_EQ(read->clipIndex, BlendTreeNode::None);
    EXPECT_EQ(read->durationScale, 2.0f);
    // The thresholds moved from the node into data1D, so the read has to create that record in the
    // allocator. The two ASSERTs guard the accesses after them, and 0.75 has an exact float form,
    // so it can be compared with EXPECT_EQ.
    ASSERT_FALSE(read->data1D.IsNull());
    ASSERT_EQ(read->data1D->thresholds.Size(), 2u);
    EXPECT_EQ(read->data1D->thresholds[1], 0.75f);
}

}  // namespace
