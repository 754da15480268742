#include "modules/animation/runtime/controller_definition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "tests/modules/animation/runtime/rig_fixture.h"
#include "tests/serialize/blob/blob_test_records.h"
#include "tests/serialize/transfers/record_transfer_support.h"
#include "tests/support/report_capture.h"

namespace {

using BlobTest::BumpAllocator;

class ControllerDefinitionTest : public RecordTransferTest {
protected:
    // The record is built in place and is not destroyed; its memory lasts as long as the fixture's
    // allocator.
    template <class R>
    R* New()
    {
        return new (allocator.Allocate(sizeof(R), 16)) R();
    }
    // Sizes the array and returns its entries for writing. An entry stays null until Set is called
    // on it, which the test of null records relies on.
    template <class R>
    OffsetPtr<R>* Pointers(BlobArray<OffsetPtr<R>>& array, uint32_t count)
    {
        return static_cast<OffsetPtr<R>*>(OffsetPtrArray::AllocateIndices(RefOf(array, &allocator), count));
    }
    // A tree of one leaf per clip index.
    BlendTreeDefinition* Leaves(std::initializer_list<uint32_t> clipIndices)
    {
        auto* tree = New<BlendTreeDefinition>();
        // The array needs its full size before the nodes are set, since the loop fills entries by
        // index and does not grow the list. There is no root above the leaves: node 0 is the first
        // clip's leaf.
        OffsetPtr<BlendTreeNode>* nodes = Pointers(tree->nodes, uint32_t(clipIndices.size()));
        uint32_t index = 0;
        for (uint32_t clip : clipIndices) {
            auto* node = New<BlendTreeNode>();
            node->clipIndex = clip;
            nodes[index++].Set(node);
        }
        return tree;
    }

    // Holds all the records of one test at once. The validation test builds a new controller for
    // each case from the same 64 KiB, so added cases use up more of it.
    BumpAllocator allocator{64 * 1024};
};

uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    // Copying avoids an unaligned read. The word is taken in the machine's own byte order, and
    // four bytes have to be left at the offset.
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, 4);
    return word;
}

TEST_F(ControllerDefinitionTest, NullRecordsWriteTheirDefaultsAndRecordsKeepTheirLayout)
{
    // A machine whose one state pointer is null writes a default state there.
    auto* machine = New<StateMachineDefinition>();
    // The returned entry is left unset, so the machine has one state whose pointer is null.
    Pointers(machine->states, 1);
    const std::vector<uint8_t> bytes = BlobTest::Write(*machine, &allocator);
    auto* read = New<StateMachineDefinition>();
    // Read returns true on failure.
    ASSERT_FALSE(BlobTest::Read(*read, bytes, false, &allocator));
    ASSERT_EQ(read->states.Size(), 1u);
    // The null pointer has become a real record on the way through the bytes, with the defaults
    // checked below.
    const StateDefinition& state = *read->states[0];
    EXPECT_EQ(state.speed, ControllerConstants::UnitSpeed);
    EXPECT_EQ(state.flagA, 1);
    EXPECT_EQ(state.flagB, 1);
    EXPECT_EQ(state.flagC, 0);
    EXPECT_EQ(state.blendTreeIndices.Size(), 0u);

    // Layer: two indices, three mask words, the empty mask's count, indexC, valueD, the
    // weight, two bools and padding.
    auto* layer = New<LayerDefinition>();
    layer->mask.Set(New<MaskList>());
    layer->defaultWeight = 0.5f;
    const std::vector<uint8_t> layerBytes = BlobTest::Write(*layer, &allocator);
    // 8 bytes of indices, 12 of mask words, 4 each for the mask count, indexC, valueD and the
    // weight, and 4 for the padded bools make 40.
    ASSERT_EQ(layerBytes.size(), 40u);
    // The weight follows 8 + 12 + 4 + 4 + 4 = 32 bytes, and 0x3F000000 is 0.5 as a float.
    EXPECT_EQ(WordAt(layerBytes, 32), 0x3F000000u);
    // The two bools at their defaults: the first is set, the second is not.
    EXPECT_EQ(layerBytes[36], 1);
    EXPECT_EQ(layerBytes[37], 0);

    // Transition: count and conditions, seven words, two bools and padding, the interruption
    // source, two bools and padding.
    auto* transition = New<TransitionDefinition>();
    // The fields get different values where they can, so a field stored in the wrong place shows
    // up at its offset.
    transition->destination = 3;
    transition->idE = 5;
    transition->hasExitTime = 1;
    transition->interruptionSource = 4;
    transition->canTransitionToSelf = 1;
    const std::vector<uint8_t> transitionBytes = BlobTest::Write(*transition, &allocator);
    ASSERT_EQ(transitionBytes.size(), 4u + 28 + 4 + 4 + 4);
    // The empty condition list takes 4 bytes for its count, so the seven words begin at offset 4.
    EXPECT_EQ(WordAt(transitionBytes, 4), 3u);
    // idE is the fourth of the seven words: 4 + 3 x 4 = 16.
    EXPECT_EQ(WordAt(transitionBytes, 16), 5u);
    // The seven words end at 4 + 28 = 32, where the first pair of bools begins. Its padding brings
    // the interruption source to 36 and the second pair to 40.
    EXPECT_EQ(transitionBytes[32], 1);
    EXPECT_EQ(WordAt(transitionBytes, 36), 4u);
    EXPECT_EQ(transitionBytes[40], 1) << "ordered interruption by default";
    EXPECT_EQ(transitionBytes[41], 1);

    // A whole definition reads back the same in both byte orders.
    auto* definition = New<ControllerDefinition>();
    Pointers(definition->layers, 1)[0].Set(layer);
    Pointers(definition->stateMachines, 1)[0].Set(read);
    const std::vector<uint8_t> whole = BlobTest::Write(*definition, &allocator);
    RecordTransfers::Stored stored;
    // The tree has to describe the same record as the bytes, since BigEndian() works on both.
    RecordTransfers::BuildTree(*definition, stored.tree);
    stored.bytes = whole;
    auto* native = New<ControllerDefinition>();
    ASSERT_FALSE(BlobTest::Read(*native, whole, false, &allocator));
    // Writing the record again and comparing the bytes covers all the stored fields without
    // listing them.
    EXPECT_EQ(BlobTest::Write(*native, &allocator), whole);
    auto* swapped = New<ControllerDefinition>();
    ASSERT_FALSE(BlobTest::Read(*swapped, stored.BigEndian(), true, &allocator));
    EXPECT_EQ(BlobTest::Write(*swapped, &allocator), whole);
    // One value is also checked directly, in the record read from swapped bytes.
    EXPECT_EQ(swapped->layers[0]->defaultWeight, 0.5f);
}

// A state as version 2 stored it: its leaves named clip ids, listed per slot.
struct VersionTwoState {
    BlobArray<OffsetPtr<TransitionDefinition>> transitions;
    BlobArray<int32_t> blendTreeIndices;
    BlobArray<OffsetPtr<BlendTreeDefinition>> blendTrees;
    // Neither default is what a fresh StateDefinition holds or an upgrade to 0 would give, so the
    // test can tell a value that was read from one that was filled in.
    float speed = 2.0f;
    float cycleOffset = 0.25f;
    BlobArray<SlotClipList> slotClipLists;

    // The name is that of the current record, so the stored tree presents itself as an older
    // StateDefinition.
    static constexpr const char* TypeName = "StateDefinition";
    static constexpr int32_t Version = 2;
    // Three array counts, two floats and the count of the lists: 12 + 8 + 4 = 24 bytes with all
    // arrays empty.
    static constexpr uint32_t MinimumStreamSize = 4 * 3 + 8 + 4;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        BlobFields::Array(visitor, ControllerField::Transitions, transitions, "transitions");
        BlobFields::Array(visitor, ControllerField::BlendTreeIndices, blendTreeIndices, "indices");
        BlobFields::Array(visitor, ControllerField::BlendTrees, blendTrees, "trees");
        visitor.Float(ControllerField::Speed, speed);
        visitor.Float(ControllerField::CycleOffset, cycleOffset);
        BlobFields::Array(visitor, ControllerField::SlotClipLists, slotClipLists, "lists");
    }
};

// Builds the field tree by hand so that its root can carry a chosen version. The version changes
// the tree alone: the bytes have the layout of R whichever number is given.
template <class R>
void StoreAtVersion(RecordTransfers::Stored& stored, R& record, BlobAllocator& allocator, int32_t version)
{
    FieldTreeBuilder builder(stored.tree, 0, &record, sizeof(R));
    builder.BeginField(CommonString::Root, R::TypeName, &record, 0);
    FieldList::RunFieldList(RecordTransfers::Pass<FieldList::TransferPass::FieldTree>{}, record, builder);
    // The version belongs to the root, so it has to be set while that field is still open.
    builder.SetVersion(version);
    builder.EndField();
    stored.bytes = BlobTest::Write(record, &allocator);
}

TEST_F(ControllerDefinitionTest, OlderStatesUpgradeByName)
{
    // Version 1: no cycle offset, whatever the stored node holds.
    auto* older = New<VersionTwoState>();
    RecordTransfers::Stored versionOne;
    // The bytes hold the cycle offset 0.25 even though the tree says version 1. The upgrade has to
    // go by the version and give 0, while the speed is read as stored.
    StoreAtVersion(versionOne, *older, allocator, 1);
    auto* state = New<StateDefinition>();
    EXPECT_FALSE(BlobTest::ReadByName(*state, versionOne.tree, versionOne.bytes, &allocator));
    EXPECT_EQ(state->speed, 2.0f);
    EXPECT_EQ(state->cycleOffset, 0.0f);

    // Version 2: clip 9 is listed by both lists (each compared with the original id, the
    // last match wins), 7 only by the first, 5 by none.
    Pointers(older->blendTrees, 1)[0].Set(Leaves({9, 7, 5}));
    // The lists are plain records in the array and not pointers, so they start zeroed and are
    // filled in place.
    auto* lists = static_cast<SlotClipList*>(
        OffsetPtrArray::AllocateZeroed(RefOf(older->slotClipLists, &allocator), 2, sizeof(SlotClipList), 4));
    // A listed id becomes the list's base index plus its position. Clip 9 is at position 1 here,
    // giving 0 + 1 = 1, and at position 0 of the second list, giving 2 + 0 = 2, which replaces it.
    // Clip 7 becomes 0 + 0 = 0.
    RigFixture::Words(lists[0].clipIds, allocator, {7u, 9u});
    lists[0].baseIndex = 0;
    RigFixture::Words(lists[1].clipIds, allocator, {9u});
    lists[1].baseIndex = 2;
    RecordTransfers::Stored versionTwo;
    StoreAtVersion(versionTwo, *older, allocator, 2);
    // A new state, so that nothing from the version 1 read can pass for an upgraded value.
    state = New<StateDefinition>();
    EXPECT_FALSE(BlobTest::ReadByName(*state, versionTwo.tree, versionTwo.bytes, &allocator));
    EXPECT_EQ(state->cycleOffset, 0.25f);
    ASSERT_EQ(state->blendTrees.Size(), 1u);
    const BlendTreeDefinition& tree = *state->blendTrees[0];
    EXPECT_EQ(tree.Node(0)->clipIndex, 2u);
    EXPECT_EQ(tree.Node(1)->clipIndex, 0u);
    // An id that no list holds is left as it was.
    EXPECT_EQ(tree.Node(2)->clipIndex, 5u);
    // The slot count comes from the lists; slots the stored indices lacked hold no tree.
    ASSERT_EQ(state->blendTreeIndices.Size(), 2u);
    // The stored state had no slot indices at all, so both slots come from the two lists.
    EXPECT_EQ(state->blendTreeIndices[1], ControllerConstants::NoBlendTree);
}

TEST_F(ControllerDefinitionTest, ValidationRefusesIndicesPastTheirLists)
{
    // One machine of two states with one slot each, one selector, one layer.
    auto build = [this] {
        auto* definition = New<ControllerDefinition>();
        auto* machine = New<StateMachineDefinition>();
        machine->treeSlotCount = 1;
        OffsetPtr<StateDefinition>* states = Pointers(machine->states, 2);
        for (uint32_t index = 0; index < 2; ++index) {
            auto* state = New<StateDefinition>();
            RigFixture::Words(state->blendTreeIndices, allocator, {0});
            Pointers(state->blendTrees, 1)[0].Set(Leaves({0}));
            auto* transition = New<TransitionDefinition>();
            // The two states lead to each other: 0 to 1 and 1 to 0.
            transition->destination = 1 - index;
            Pointers(state->transitions, 1)[0].Set(transition);
            states[index].Set(state);
        }
        auto* selector = New<SelectorStateDefinition>();
        auto* entry = New<SelectorTransitionDefinition>();
        entry->destination = 1;
        Pointers(selector->transitions, 1)[0].Set(entry);
        Pointers(machine->selectors, 1)[0].Set(selector);
        Pointers(definition->stateMachines, 1)[0].Set(machine);
        Pointers(definition->layers, 1)[0].Set(New<LayerDefinition>());
        return definition;
    };
    // Makes the machine that replaces the valid one in the last two cases. It has no states whose
    // slot entries could be compared with the slot count.
    auto Stateless = [this](uint32_t treeSlots) {
        auto* machine = New<StateMachineDefinition>();
        machine->treeSlotCount = treeSlots;
        return machine;
    };
    auto firstState = [](ControllerDefinition& definition) -> StateDefinition& {
        return *definition.stateMachines[0]->states[0];
    };
    // The damage is applied to a newly built controller, so the cases do not affect each other.
    struct Case {
        const char* name;
        std::function<void(ControllerDefinition&)> damage;
        const char* reported;  // null: valid
    };
    // Destinations from 30000 on name selectors: 30000 is selector 0, and 30001 is past the single
    // selector. Smaller ones name states, so 2 is past states 0 and 1. An index equal to its
    // list's size is the first bad one, as with tree 1 of 1 and machine 1 of 1. A machine without
    // states may have as many slots as there are layers, here one.
    const Case cases[] = {
        {"valid", [](ControllerDefinition&) {}, nullptr},
        {"selector destination", [&](ControllerDefinition& d) { firstState(d).transitions[0]->destination = 30000; },
         nullptr},
        {"state destination", [&](ControllerDefinition& d) { firstState(d).transitions[0]->destination = 2; },
         "leads to 2"},
        {"selector past the list", [&](ControllerDefinition& d) { firstState(d).transitions[0]->destination = 30001; },
         "leads to 30001"},
        {"selector entry", [](ControllerDefinition& d) { d.stateMachines[0]->selectors[0]->transitions[0]->destination = 5; },
         "selector 0"},
        {"blend-tree index", [&](ControllerDefinition& d) { firstState(d).blendTreeIndices[0] = 1; }, "blend tree 1 of 1"},
        {"no tree is fine", [&](ControllerDefinition& d) { firstState(d).blendTreeIndices[0] = -1; }, nullptr},
        {"slot count", [](ControllerDefinition& d) { d.stateMachines[0]->treeSlotCount = 2; }, "blend-tree slots"},
        {"layer machine", [](ControllerDefinition& d) { d.layers[0]->stateMachineIndex = 1; }, "state machine 1 of 1"},
        {"default state", [](ControllerDefinition& d) { d.stateMachines[0]->defaultState = 2; }, "starts in state 2"},
        {"missing state", [](ControllerDefinition& d) { d.stateMachines[0]->states[1].SetNull(); }, "is missing"},
        {"bad tree", [&](ControllerDefinition& d) { firstState(d).blendTrees[0]->nodes[0].SetNull(); }, "blend tree 0"},
        {"stateless machine, a slot per layer", [&](ControllerDefinition& d) { d.stateMachines[0].Set(Stateless(1)); },
         nullptr},
        {"stateless machine, more slots than layers",
         [&](ControllerDefinition& d) { d.stateMachines[0].Set(Stateless(570000000)); }, "no states and 570000000"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ControllerDefinition* definition = build();
        test.damage(*definition);
        // Starts after the damage is done, so it holds the reports of the validation alone.
        ReportCapture capture;
        // The result has to agree with the report: false where one is expected, true where none
        // is.
        EXPECT_EQ(ValidateControllerDefinition(*definition, "The controller 'c'"), test.reported == nullptr);
        if (test.reported != nullptr) {
            // Exactly one report is expected, and the count has to hold before the first report is
            // read.
            ASSERT_EQ(capture.Count(), 1u);
            EXPECT_NE(capture.Reports()[0].text.find(test.reported), std::string::npos) << capture.Reports()[0].text;
            // The caller's description has to appear in the text, so that a report tells which
            // controller is meant.
            EXPECT_NE(capture.Reports()[0].text.find("The controller 'c'"), std::string::npos);
        } else {
            // A valid controller has to pass without any report.
            EXPECT_EQ(capture.Count(), 0u);
        }
    }
}

}  // namespace
