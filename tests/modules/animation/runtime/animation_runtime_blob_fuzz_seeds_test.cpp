// The seeds of the animation runtime blob fuzz target (fuzz/animation_runtime_blob_fuzz.cpp):
// the rig fixture, a blend tree of three kinds and a value set, each in both byte orders and by
// name, the rig's version-1 and version-2 forms by name, and a tree whose child lies below its
// parent. The test reads every seed back in its context and checks what the load check says;
// with ENGINE_WRITE_FUZZ_SEEDS set to a folder (fuzz/animation_runtime_blob_corpus) it also
// writes them there.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "modules/animation/binding/blob_arena.h"
#include "modules/animation/runtime/blend_tree.h"
#include "modules/animation/runtime/rig_definition.h"
#include "modules/animation/runtime/value_set.h"
#include "tests/modules/animation/runtime/rig_fixture.h"
#include "tests/serialize/blob/blob_test_records.h"
#include "tests/serialize/transfers/record_transfer_support.h"
#include "tests/support/report_capture.h"

namespace {

class AnimationRuntimeBlobFuzzSeedsTest : public RecordTransferTest {};

// A selector packs four choices into one number: selector % 3 is the record, (selector / 3) % 3
// the read context, (selector / 9) & 1 the byte order of a read by name and (selector / 18) % 3
// the version. These steps must match the divisions in ReadSeed. Rig + ByName + Version2 is 42: 42
// % 3 = 0, 14 % 3 = 2, 4 & 1 = 0 and 2 % 3 = 2.
constexpr uint8_t Rig = 0, Tree = 1, Values = 2;
constexpr uint8_t Native = 0, Swapped = 3, ByName = 6, BigEndian = 9, Version1 = 18, Version2 = 36;

// The data is the bare stored record; the selector goes in front of it when a file is written. A
// seed with accepted false still has to read back: the flag is the answer expected from the load
// check, which value sets do not go through here.
struct Seed {
    std::string name;
    uint8_t selector;
    std::vector<uint8_t> data;
    bool accepted;
};

BlendTreeNode* NewNode(BlobArena& arena) { return new (arena.Allocate(sizeof(BlendTreeNode), 4)) BlendTreeNode(); }

// Node 0 blends nodes 1 and 2 in one dimension, node 1 blends leaves 3 and 4 directly.
BlendTreeDefinition* TreeFixture(BlobArena& arena)
{
    auto* tree = new (arena.Allocate(sizeof(BlendTreeDefinition), 4)) BlendTreeDefinition();
    auto* nodes = static_cast<OffsetPtr<BlendTreeNode>*>(OffsetPtrArray::AllocateIndices(RefOf(tree->nodes, &arena), 5));
    BlendTreeNode* root = NewNode(arena);
    root->parameterX = 0;
    // Children are indices into the nodes array, not pointers, so they can name nodes that do not
    // exist yet.
    RigFixture::Words(root->children, arena, {1u, 2u});
    auto* thresholds = new (arena.Allocate(sizeof(Blend1DData), 4)) Blend1DData();
    RigFixture::Words(thresholds->thresholds, arena, {0.0f, 1.0f});
    root->data1D.Set(thresholds);
    BlendTreeNode* direct = NewNode(arena);
    direct->blendType = uint32_t(BlendType::Direct);
    RigFixture::Words(direct->children, arena, {3u, 4u});
    auto* data = new (arena.Allocate(sizeof(BlendDirectData), 4)) BlendDirectData();
    RigFixture::Words(data->parameters, arena, {1u, 2u});
    data->normalize = 1;
    direct->dataDirect.Set(data);
    nodes[0].Set(root);
    nodes[1].Set(direct);
    for (uint32_t leaf = 2; leaf < 5; ++leaf) {
        BlendTreeNode* node = NewNode(arena);
        node->clipIndex = leaf - 2;
        node->durationScale = 1.0f;
        nodes[leaf].Set(node);
    }
    return tree;
}

ValueSet* ValuesFixture(BlobArena& arena)
{
    auto* values = new (arena.Allocate(sizeof(ValueSet), 4)) ValueSet();
    auto* positions = static_cast<BlobFields::Float3Slot*>(OffsetPtrArray::Allocate16(RefOf(values->positions, &arena), 2));
    // The slot is four floats wide for a three-float position, so the last 0 fills the spare one.
    positions[1] = {1.0f, 2.0f, 3.0f, 0.0f};
    auto* rotations = static_cast<BlobFields::Float4Slot*>(OffsetPtrArray::Allocate16(RefOf(values->rotations, &arena), 1));
    rotations[0] = {0.0f, 0.0f, 0.0f, 1.0f};
    RigFixture::Words(values->floats, arena, {0.5f, -1.0f, 4.0f});
    RigFixture::Words(values->integers, arena, {7});
    OffsetPtrArray::AllocateBytes(RefOf(values->bools, &arena), 5);
    return values;
}

template <class R>
void AddForms(std::vector<Seed>& seeds, const std::string& name, uint8_t record, R& value, BlobArena& arena,
              bool accepted)
{
    RecordTransfers::Stored stored;
    // BigEndian takes no arguments and works from what stored holds, so the tree and the bytes
    // must both be filled before the call.
    RecordTransfers::BuildTree(value, stored.tree);
    stored.bytes = BlobTest::Write(value, &arena);
    const std::vector<uint8_t> swapped = stored.BigEndian();
    seeds.push_back({name + "_native", uint8_t(record + Native), stored.bytes, accepted});
    seeds.push_back({name + "_swapped", uint8_t(record + Swapped), swapped, accepted});
    seeds.push_back({name + "_by_name", uint8_t(record + ByName), stored.bytes, accepted});
    seeds.push_back({name + "_by_name_big", uint8_t(record + ByName + BigEndian), swapped, accepted});
}

std::vector<Seed> MakeSeeds(BlobArena& arena)
{
    std::vector<Seed> seeds;
    RigDefinition* rig = RigFixture::Build(arena);
    AddForms(seeds, "rig", Rig, *rig, arena, true);
    // Both version seeds hold the bytes of the current rig. The version number comes from the
    // selector, from which ReadSeed puts it in the root of the type tree.
    const std::vector<uint8_t> rigBytes = BlobTest::Write(*rig, &arena);
    seeds.push_back({"rig_version1_by_name", uint8_t(Rig + ByName + Version1), rigBytes, true});
    seeds.push_back({"rig_version2_by_name", uint8_t(Rig + ByName + Version2), rigBytes, true});

    BlendTreeDefinition* tree = TreeFixture(arena);
    AddForms(seeds, "blend_tree", Tree, *tree, arena, true);
    BlendTreeDefinition* backwards = TreeFixture(arena);
    // Node 1 had children 3 and 4; now its first child is the root, so a walk would go 0, 1, 0
    // without end. The record still reads back, and the refusal has to come from the load check.
    backwards->nodes[1]->children[0] = 0;
    seeds.push_back({"blend_tree_child_below_parent", Tree + Native, BlobTest::Write(*backwards, &arena), false});

    ValueSet* values = ValuesFixture(arena);
    AddForms(seeds, "value_set", Values, *values, arena, true);
    return seeds;
}

template <class R>
R* ReadSeed(const Seed& seed, BlobArena& arena)
{
    R* record = new (arena.Allocate(sizeof(R), alignof(R))) R();
    const uint8_t context = (seed.selector / 3) % 3;
    bool failed = false;
    if (context == 2) {
        // The type tree is built from a default record, so it describes the current fields and
        // takes nothing from the seed.
        R* scratch = new (arena.Allocate(sizeof(R), alignof(R))) R();
        RecordTransfers::Stored stored;
        RecordTransfers::BuildTree(*scratch, stored.tree);
        const int32_t version = (seed.selector / 18) % 3;
        if (version != 0)
            stored.tree.Root().Node().version = uint16_t(version);
        failed = BlobTest::ReadByName(*record, stored.tree, seed.data, &arena, ((seed.selector / 9) & 1) != 0);
    } else {
        failed = BlobTest::Read(*record, seed.data, context == 1, &arena);
    }
    // Both reads return true on failure. An ASSERT would not compile here, as it returns without a
    // value.
    EXPECT_FALSE(failed) << seed.name;
    return record;
}

TEST_F(AnimationRuntimeBlobFuzzSeedsTest, EverySeedReadsBackAndMeetsTheLoadCheck)
{
    BlobArena arena;
    const std::vector<Seed> seeds = MakeSeeds(arena);
    for (const Seed& seed : seeds) {
        SCOPED_TRACE(seed.name);
        // The refused tree makes the load check report; a capture for each seed keeps that report
        // apart from the next seed's.
        ReportCapture capture;
        switch (seed.selector % 3) {
            case Rig: EXPECT_EQ(ValidateRigDefinition(*ReadSeed<RigDefinition>(seed, arena), "seed"), seed.accepted); break;
            case Tree: EXPECT_EQ(ValidateBlendTree(*ReadSeed<BlendTreeDefinition>(seed, arena), "seed"), seed.accepted); break;
            default: ReadSeed<ValueSet>(seed, arena); break;
        }
    }

    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    if (folder == nullptr)
        return;
    for (const Seed& seed : seeds) {
        // The folder must exist, since ofstream creates the file but no folder. Binary mode keeps
        // newline bytes from being translated on Windows.
        std::ofstream file(std::string(folder) + "/" + seed.name, std::ios::binary);
        // The selector, the two blend parameters 0.5 and 0.25, the stored record.
        const float parameters[2] = {0.5f, 0.25f};
        // One selector byte and eight bytes of floats, so the record starts at offset 9. The
        // floats are written in the byte order of the machine that runs the test.
        file.put(char(seed.selector));
        file.write(reinterpret_cast<const char*>(parameters), sizeof(parameters));
        file.write(reinterpret_cast<const char*>(seed.data.data()), std::streamsize(seed.data.size()));
    }
}

}  // namespace
