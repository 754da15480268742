/*
 * Checks how an AnimationControllerAsset is written, read, cleared and validated, and how it
 * passes clip changes on to its users. Definitions are built by hand in the fixture's allocator,
 * turned into a stored asset by ControllerAssetStream and read into a fresh asset; writing an
 * asset again and comparing bytes shows whether a stored field was lost. The arena's block count
 * shows whether the stored size was used to reserve the memory. A separate fixture reads a range
 * table stored in an older layout by name.
 */
#include "modules/animation/runtime/animation_controller_asset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/hash/crc32.h"
#include "modules/animation/binding/animation_asset.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/clips/animation_messages.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "tests/modules/animation/asset_test_support.h"
#include "tests/serialize/blob/blob_test_records.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/serialize/transfers/record_transfer_support.h"
#include "tests/support/report_capture.h"
#include "tools/spin_controller.h"

namespace {

// Classes are registered for four types but transfers for two, the clip and the controller asset,
// which are the ones the tests create.
EngineTestLibrary ControllerTestLibrary()
{
    EngineTestLibrary library;
    library.registerClasses = [] {
        AnimationAsset::RegisterClass();
        AnimationClip::RegisterClass();
        ControllerAsset::RegisterClass();
        AnimationControllerAsset::RegisterClass();
    };
    library.registerTransfers = [] {
        AnimationClip::RegisterTransfers();
        AnimationControllerAsset::RegisterTransfers();
    };
    return library;
}

class AnimationControllerAssetTest : public AssetTest {
protected:
    void SetUp() override { StartWith(ControllerTestLibrary()); }

    static std::vector<uint8_t> Write(AnimationControllerAsset& asset)
    {
        BoundWriter writer;
        asset.TransferWrite(writer.transfer);
        return writer.Complete();
    }
    // A read counts as good only if the transfer didn't fail and it used up the bytes exactly, so
    // data left at the end is a failure too.
    static bool Read(AnimationControllerAsset& asset, const std::vector<uint8_t>& bytes)
    {
        BoundReader reader(bytes);
        asset.TransferRead(reader.transfer);
        return !reader.transfer.Failed() && reader.End() == bytes.size();
    }
    // A definition of one state machine of many default states: more than one arena block.
    ControllerDefinition* ManyStates(uint32_t count)
    {
        // Placement new into the bump allocator: nothing here is deleted, and the records last as
        // long as the fixture's allocator.
        auto* definition = new (allocator.Allocate(sizeof(ControllerDefinition), 4)) ControllerDefinition();
        auto* machine = new (allocator.Allocate(sizeof(StateMachineDefinition), 4)) StateMachineDefinition();
        auto* states = static_cast<OffsetPtr<StateDefinition>*>(
            OffsetPtrArray::AllocateIndices(RefOf(machine->states, &allocator), count));
        for (uint32_t index = 0; index < count; ++index)
            states[index].Set(StateDefinition::New(allocator));
        static_cast<OffsetPtr<StateMachineDefinition>*>(
            OffsetPtrArray::AllocateIndices(RefOf(definition->stateMachines, &allocator), 1))[0]
            .Set(machine);
        return definition;
    }

    // A definition with null records where its stored form holds defaults: a second layer
    // entry, the value layout and the default values are null, the layer has no mask and
    // neither state a transition or a tree; the any-state transition has no conditions.
    ControllerDefinition* WithNullRecords()
    {
        BlendTreeDefinition* const noTree = nullptr;
        // Both states are made from the same parts. blendTrees points at the local noTree, which
        // therefore has to live until the second Create returns.
        StateDefinitionParts parts;
        parts.blendTrees = &noTree;
        StateDefinition* states[2] = {StateDefinition::Create(parts, allocator),
                                      StateDefinition::Create(parts, allocator)};
        TransitionDefinition* anyState = TransitionDefinition::New(allocator);
        anyState->destination = 1;
        StateMachineDefinition* machine =
            StateMachineDefinition::Create(states, 2, 1, &anyState, 1, nullptr, 0, 1, allocator);
        LayerDefinition* layers[2] = {LayerDefinition::Create(0, 7, allocator), nullptr};
        return ControllerDefinition::Assemble(2, layers, 1, &machine, nullptr, nullptr, allocator);
    }

    BlobTest::BumpAllocator allocator{256 * 1024};
};

TEST_F(AnimationControllerAssetTest, AFreshAssetWritesAnEmptyControllerAndReadsBackEqual)
{
    AnimationControllerAsset* fresh = Make<AnimationControllerAsset>();
    const std::vector<uint8_t> bytes = Write(*fresh);
    // The name, the size, 36 bytes of empty controller (two counts, the layout's count, the
    // six counts of the default values), four empty arrays, the flag and its padding.
    constexpr size_t ControllerAt = 8;
    constexpr size_t ControllerBytes = 36;
    // 8 + 36 + 20 + 4 = 68 bytes. The last word starts at byte 64 with the flag, so the loop stops
    // there: what comes before it is zero counts, sizes and lengths.
    ASSERT_EQ(bytes.size(), ControllerAt + ControllerBytes + 5 * 4 + 4);
    for (size_t at = 0; at < bytes.size() - 4; ++at)
        EXPECT_EQ(bytes[at], 0) << at;
    EXPECT_EQ(bytes[bytes.size() - 4], 1) << "flagA";

    AnimationControllerAsset* read = Make<AnimationControllerAsset>();
    ASSERT_TRUE(Read(*read, bytes));
    // An empty controller still gives a definition, with no layers or machines; a null one is what
    // Clear leaves below.
    ASSERT_NE(read->GetControllerDefinition(false), nullptr);
    EXPECT_EQ(read->GetControllerDefinition(false)->layers.Size(), 0u);
    EXPECT_EQ(read->GetControllerDefinition(false)->stateMachines.Size(), 0u);
    EXPECT_EQ(read->GetNameTable().Size(), 0u);
    EXPECT_EQ(read->GetClips().Size(), 0u);
    EXPECT_TRUE(read->GetRangeTable().entries.empty());
    EXPECT_TRUE(read->GetFlag());
    EXPECT_EQ(Write(*read), bytes);

    // Added after the byte comparison, which a name in the table would upset. Text is looked up by
    // the CRC of the name, and an unknown id gives an empty text.
    read->GetNameTable().AddName("Base Layer");
    EXPECT_EQ(read->GetText(Crc32OfCString("Base Layer")), "Base Layer");
    EXPECT_EQ(read->GetText(1), "");
    read->Clear();
    EXPECT_EQ(read->GetControllerDefinition(false), nullptr);
    EXPECT_EQ(read->GetClips().Size(), 0u);
    EXPECT_EQ(read->GetText(Crc32OfCString("Base Layer")), "");
}

TEST_F(AnimationControllerAssetTest, TheStoredSizePutsTheBlobInOneBlock)
{
    ControllerDefinition* definition = ManyStates(200);
    AnimationControllerAsset* sized = Make<AnimationControllerAsset>();
    // 64 KiB is ample for 200 states, so the one block reserved up front takes the whole
    // definition. The same definition with a stored size of 0 below needs more than one.
    ASSERT_TRUE(Read(*sized, ControllerAssetStream(*definition, 64 * 1024, allocator)));
    EXPECT_EQ(sized->GetArena().BlockCount(), 1u);
    EXPECT_EQ(sized->GetControllerDefinition(false)->stateMachines[0]->states.Size(), 200u);

    AnimationControllerAsset* unsized = Make<AnimationControllerAsset>();
    ASSERT_TRUE(Read(*unsized, ControllerAssetStream(*definition, 0, allocator)));
    EXPECT_GT(unsized->GetArena().BlockCount(), 1u);

    // A stored size past what the data can need reserves no more than that.
    AnimationControllerAsset* damaged = Make<AnimationControllerAsset>();
    // 0xFFFFFFF0 is just under 4 GiB; taken at its word it would ask for that much memory for one
    // state.
    ASSERT_TRUE(Read(*damaged, ControllerAssetStream(*ManyStates(1), 0xFFFFFFF0u, allocator)));
    EXPECT_NE(damaged->GetControllerDefinition(false), nullptr);
}

// Controllers whose definitions hold null records (each stored as a default record, which a
// read makes): written through the asset and read back, natively and by name, each keeps
// every field and its stored size, and the read lands in the one block the size reserves.
TEST_F(AnimationControllerAssetTest, ADefinitionWithNullRecordsReadsBackWholeInOneBlock)
{
    AnimationClip* idle = Make<AnimationClip>();
    AnimationClip* spin = Make<AnimationClip>();
    const SpinController::Parameter parameters[] = {{"speed", ValueType::Float}, {"go", ValueType::Trigger}};
    struct Case {
        const char* what;
        AnimationControllerAsset* asset;
        ControllerDefinition* built;
    };
    std::vector<Case> cases;
    // A fresh asset writes the default root it makes, whose records are all null.
    cases.push_back({"fresh", Make<AnimationControllerAsset>(),
                     new (allocator.Allocate(sizeof(ControllerDefinition), 4)) ControllerDefinition()});
    // The sample writer's controllers: layers without masks, single-clip trees.
    cases.push_back({"sample spin", Make<AnimationControllerAsset>(), SpinController::MakeDefinition(allocator)});
    ASSERT_TRUE(SpinController::FillAsset(*cases.back().asset, *idle, *spin));
    // MakeDefinition and FillAsset get the same parameters and trigger name, or the definition
    // bytes would differ further down.
    cases.push_back({"sample with parameters", Make<AnimationControllerAsset>(),
                     SpinController::MakeDefinition(allocator, parameters, "go")});
    ASSERT_TRUE(SpinController::FillAsset(*cases.back().asset, *idle, *spin, parameters, "go"));
    // The same null records, once with no stored size and once with one. The asset is filled by a
    // read, so it holds default records where built still has nulls.
    for (const uint32_t storedSize : {0u, SpinController::StoredBlobReserve}) {
        cases.push_back({storedSize == 0 ? "null layer, no size" : "null layer, sized",
                         Make<AnimationControllerAsset>(), WithNullRecords()});
        ASSERT_NE(cases.back().built, nullptr);
        ASSERT_TRUE(Read(*cases.back().asset, ControllerAssetStream(*cases.back().built, storedSize, allocator)));
        ASSERT_NE(cases.back().asset->GetControllerDefinition(false), nullptr);
    }

    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        ASSERT_NE(row.built, nullptr);
        // The empty name's length word and the stored size come before the definition.
        constexpr size_t DefinitionAt = 8;
        // Written straight from built, nulls included. Finding the same bytes inside the asset's
        // stream shows that a null record and its default are stored alike.
        const std::vector<uint8_t> definition = BlobTest::Write(*row.built, &allocator);
        const std::vector<uint8_t> bytes = Write(*row.asset);
        ASSERT_GE(bytes.size(), DefinitionAt + definition.size());
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + DefinitionAt, bytes.begin() + DefinitionAt + definition.size()),
                  definition);
        StoredForm stored;
        StoreObject(stored, *row.asset);

        AnimationControllerAsset* native = Make<AnimationControllerAsset>();
        AnimationControllerAsset* byName = Make<AnimationControllerAsset>();
        {
            // Scoped to the two reads, so reports from the later writes and lookups don't count.
            ReportCapture reports;
            EXPECT_TRUE(Read(*native, bytes));
            BoundByName named(stored);
            byName->TransferByName(named.transfer);
            EXPECT_EQ(reports.Count(), 0u) << "neither read is refused";
        }
        for (AnimationControllerAsset* read : {native, byName}) {
            SCOPED_TRACE(read == native ? "native" : "by name");
            const ControllerDefinition* readBack = read->GetControllerDefinition(false);
            ASSERT_NE(readBack, nullptr);
            EXPECT_EQ(read->GetArena().BlockCount(), 1u) << "no record spills out of the reserved block";
            EXPECT_EQ(read->GetControllerSize(), row.asset->GetControllerSize());
            // The stored form holds every field: the asset writes the same bytes again.
            EXPECT_EQ(Write(*read), bytes);
            EXPECT_EQ(readBack->layers.Size(), row.built->layers.Size());
            for (uint32_t layer = 0; layer < readBack->layers.Size(); ++layer) {
                ASSERT_FALSE(readBack->layers[layer].IsNull()) << layer;
                // built has no masks, and in two rows a null layer as well; the read has put an
                // empty record in each of these places, so neither is null here.
                ASSERT_FALSE(readBack->layers[layer]->mask.IsNull()) << layer;
                EXPECT_EQ(readBack->layers[layer]->mask->entries.Size(), 0u) << layer;
            }
            EXPECT_EQ(readBack->stateMachines.Size(), row.built->stateMachines.Size());
            ASSERT_FALSE(readBack->valueLayout.IsNull());
            ASSERT_FALSE(readBack->defaultValues.IsNull());
            EXPECT_EQ(read->GetClips().Size(), row.asset->GetClips().Size());
            EXPECT_EQ(read->GetNameTable().Size(), row.asset->GetNameTable().Size());
        }
    }
}

TEST_F(AnimationControllerAssetTest, RefusedDefinitionsAreDroppedAfterLoad)
{
    ControllerDefinition* definition = ManyStates(2);
    // With two states the valid indexes are 0 and 1, so 5 makes the machine's start state point
    // past the end.
    definition->stateMachines[0]->defaultState = 5;
    AnimationControllerAsset* asset = Make<AnimationControllerAsset>();
    ReportCapture capture;
    // The result of Read isn't checked: the refusal shows in the dropped definition and in exactly
    // one report.
    Read(*asset, ControllerAssetStream(*definition, 0, allocator));
    EXPECT_EQ(asset->GetControllerDefinition(false), nullptr);
    EXPECT_EQ(capture.CountContaining({"starts in state 5"}), 1u);
}

// A range entry as older data stored it: a key without keyB.
struct OlderRangeKey {
    // The one field of the older key. A type of its own is needed because the present key has keyB
    // too, and storing that would leave nothing absent from the data.
    uint32_t keyA = 0;
    static constexpr const char* TypeName = "pair";
    static constexpr uint32_t MinimumStreamSize = 4;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.UInt32(ControllerAssetField::KeyA, keyA);
    }
};
struct OlderRangeEntry {
    OlderRangeKey key;
    RangeTableRange range;
    static constexpr const char* TypeName = "pair";
    static constexpr uint32_t MinimumStreamSize = 12;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        // The names decide where a by-name read puts the values: first into key, second into
        // range.
        visitor.Record(ControllerAssetField::PairFirst, key);
        visitor.Record(ControllerAssetField::PairSecond, range);
    }
};
struct OlderRangeTable {
    std::vector<OlderRangeEntry> entries;
    std::vector<int32_t> indices;
    static constexpr const char* TypeName = "RangeTable";
    // Two arrays, each at least a four-byte count, give the minimum of 8.
    static constexpr uint32_t MinimumStreamSize = 8;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.RecordArray(ControllerAssetField::Entries, entries, "entries");
        visitor.Int32Array(ControllerAssetField::Indices, indices);
    }
};

class RangeTableTest : public RecordTransferTest {};

TEST_F(RangeTableTest, AnEntryReadByNameWithoutKeyBKeepsMinusOne)
{
    OlderRangeTable older;
    // keyA 7 with the range 3, 4: distinct values, so one landing in the wrong field shows.
    older.entries.push_back(OlderRangeEntry{{7u}, {3u, 4u}});
    RecordTransfers::Stored stored;
    RecordTransfers::Store(stored, older);
    RangeTable table;
    EXPECT_FALSE(RecordTransfers::ReadByName(table, stored.tree, stored.bytes));
    ASSERT_EQ(table.entries.size(), 1u);
    EXPECT_EQ(table.entries[0].key.keyA, 7u);
    // The data has no keyB, so the field keeps the -1 that a new entry starts with.
    EXPECT_EQ(table.entries[0].key.keyB, -1);
    EXPECT_EQ(table.entries[0].range.valueB, 4u);
}

TEST_F(AnimationControllerAssetTest, ClipChangesReachTheUsersOnce)
{
    AnimationControllerAsset* asset = Make<AnimationControllerAsset>();
    AnimationClip* clip = Make<AnimationClip>();
    // Makes the asset a user of the clip, so that the clip's NotifyUsers reaches it; user in turn
    // stands behind the asset and counts what is passed on.
    clip->AddUser(asset->Users());
    AssetUser* user = UserOf(*asset);
    // Gives the fresh asset a definition by reading back its own empty form. The clip is added
    // afterwards, since the read fills the clip list from the data.
    ASSERT_TRUE(Read(*asset, Write(*asset)));
    asset->clips.PushBack(ObjectRef{clip->GetInstanceId()});
    ClipSet* set = asset->EnsureClipSet();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->runtime->clips[0].clip, clip);
    EXPECT_EQ(asset->EnsureClipSet(), set);
    // One message in, one message out: building the set has sent nothing, or the count would be
    // higher.
    clip->NotifyUsers(ClipChangedMessage);
    EXPECT_EQ(user->messages, 1);
    // The set held the clip itself: it goes with the change and comes back on demand.
    EXPECT_EQ(asset->GetClipSet(), nullptr);
    EXPECT_NE(asset->EnsureClipSet(), nullptr);
    // Destruction tells the users once more and leaves them unlinked.
    Forget(asset);
    // The count goes from 1 to 2, so the destruction sent a single message and the rebuilt set
    // added none.
    EXPECT_EQ(user->messages, 2);
    EXPECT_EQ(user->users.Size(), 0u);
}

}  // namespace
