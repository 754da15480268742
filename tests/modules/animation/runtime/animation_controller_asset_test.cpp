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
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/serialize/transfers/record_transfer_support.h"
#include "tests/support/report_capture.h"

namespace {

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
    static bool Read(AnimationControllerAsset& asset, const std::vector<uint8_t>& bytes)
    {
        BoundReader reader(bytes);
        asset.TransferRead(reader.transfer);
        return !reader.transfer.Failed() && reader.End() == bytes.size();
    }
    // A definition of one state machine of many default states: more than one arena block.
    ControllerDefinition* ManyStates(uint32_t count)
    {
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
    ASSERT_EQ(bytes.size(), ControllerAt + ControllerBytes + 5 * 4 + 4);
    for (size_t at = 0; at < bytes.size() - 4; ++at)
        EXPECT_EQ(bytes[at], 0) << at;
    EXPECT_EQ(bytes[bytes.size() - 4], 1) << "flagA";

    AnimationControllerAsset* read = Make<AnimationControllerAsset>();
    ASSERT_TRUE(Read(*read, bytes));
    ASSERT_NE(read->GetControllerDefinition(false), nullptr);
    EXPECT_EQ(read->GetControllerDefinition(false)->layers.Size(), 0u);
    EXPECT_EQ(read->GetControllerDefinition(false)->stateMachines.Size(), 0u);
    EXPECT_EQ(read->GetNameTable().Size(), 0u);
    EXPECT_EQ(read->GetClips().Size(), 0u);
    EXPECT_TRUE(read->GetRangeTable().entries.empty());
    EXPECT_TRUE(read->GetFlag());
    EXPECT_EQ(Write(*read), bytes);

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
    ASSERT_TRUE(Read(*sized, ControllerAssetStream(*definition, 64 * 1024, allocator)));
    EXPECT_EQ(sized->GetArena().BlockCount(), 1u);
    EXPECT_EQ(sized->GetControllerDefinition(false)->stateMachines[0]->states.Size(), 200u);

    AnimationControllerAsset* unsized = Make<AnimationControllerAsset>();
    ASSERT_TRUE(Read(*unsized, ControllerAssetStream(*definition, 0, allocator)));
    EXPECT_GT(unsized->GetArena().BlockCount(), 1u);

    // A stored size past what the data can need reserves no more than that.
    AnimationControllerAsset* damaged = Make<AnimationControllerAsset>();
    ASSERT_TRUE(Read(*damaged, ControllerAssetStream(*ManyStates(1), 0xFFFFFFF0u, allocator)));
    EXPECT_NE(damaged->GetControllerDefinition(false), nullptr);
}

TEST_F(AnimationControllerAssetTest, RefusedDefinitionsAreDroppedAfterLoad)
{
    ControllerDefinition* definition = ManyStates(2);
    definition->stateMachines[0]->defaultState = 5;
    AnimationControllerAsset* asset = Make<AnimationControllerAsset>();
    ReportCapture capture;
    Read(*asset, ControllerAssetStream(*definition, 0, allocator));
    EXPECT_EQ(asset->GetControllerDefinition(false), nullptr);
    EXPECT_EQ(capture.CountContaining({"starts in state 5"}), 1u);
}

// A range entry as older data stored it: a key without keyB.
struct OlderRangeKey {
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
        visitor.Record(ControllerAssetField::PairFirst, key);
        visitor.Record(ControllerAssetField::PairSecond, range);
    }
};
struct OlderRangeTable {
    std::vector<OlderRangeEntry> entries;
    std::vector<int32_t> indices;
    static constexpr const char* TypeName = "RangeTable";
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
    older.entries.push_back(OlderRangeEntry{{7u}, {3u, 4u}});
    RecordTransfers::Stored stored;
    RecordTransfers::Store(stored, older);
    RangeTable table;
    EXPECT_FALSE(RecordTransfers::ReadByName(table, stored.tree, stored.bytes));
    ASSERT_EQ(table.entries.size(), 1u);
    EXPECT_EQ(table.entries[0].key.keyA, 7u);
    EXPECT_EQ(table.entries[0].key.keyB, -1);
    EXPECT_EQ(table.entries[0].range.valueB, 4u);
}

TEST_F(AnimationControllerAssetTest, ClipChangesReachTheUsersOnce)
{
    AnimationControllerAsset* asset = Make<AnimationControllerAsset>();
    AnimationClip* clip = Make<AnimationClip>();
    clip->AddUser(asset->Users());
    AssetUser* user = UserOf(*asset);
    ASSERT_TRUE(Read(*asset, Write(*asset)));
    asset->clips.PushBack(ObjectRef{clip->GetInstanceId()});
    ClipSet* set = asset->EnsureClipSet();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->runtime->clips[0].clip, clip);
    EXPECT_EQ(asset->EnsureClipSet(), set);
    clip->NotifyUsers(ClipChangedMessage);
    EXPECT_EQ(user->messages, 1);
    // The set held the clip itself: it goes with the change and comes back on demand.
    EXPECT_EQ(asset->GetClipSet(), nullptr);
    EXPECT_NE(asset->EnsureClipSet(), nullptr);
    // Destruction tells the users once more and leaves them unlinked.
    Forget(asset);
    EXPECT_EQ(user->messages, 2);
    EXPECT_EQ(user->users.Size(), 0u);
}

}  // namespace
