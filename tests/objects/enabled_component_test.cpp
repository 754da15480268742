#include "objects/enabled_component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serialize/field_visitors/field_list_routines.h"
#include "tests/core/containers/fake_transfer_contexts.h"
#include "tests/objects/lifecycle_test_support.h"

namespace {

class EnabledComponentTest : public LifecycleTest {};

// Copies between objects leave the owner out, so only the enabled byte travels.
constexpr uint32_t CopyFlags = 0x4000;

// The owner reference is never reached with the copy flags.
struct ByteWriter : FakeStreamWriter {
    uint32_t Flags() const { return CopyFlags; }
    void WriteObjectRef(int32_t) { ADD_FAILURE() << "the owner is left out"; }
    void Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
};

struct ByteReader : FakeStreamReader {
    using FakeStreamReader::FakeStreamReader;
    uint32_t Flags() const { return CopyFlags; }
    void ReadObjectRef(int32_t&) { ADD_FAILURE() << "the owner is left out"; }
    NativeObject* ResolveObjectRef(int32_t) { return nullptr; }
    void Align() { position = (position + 3) & ~size_t{3}; }
};

struct TreeBuilder : FakeFieldTreeBuilder {
    uint32_t Flags() const { return CopyFlags; }
    void Align() { calls.push_back("Align"); }
};

}  // namespace

TEST_F(EnabledComponentTest, JoinsItsManagerExactlyWhileEnabledAndItsEntityIsActive)
{
    Entity* entity = MakeEntity("Owner", false);
    Recorder* recorder = MakeRecorder("r");
    // Without an entity nothing is added, whatever the flag.
    recorder->SetEnabled(false);
    recorder->SetEnabled(true);
    recorder->OnLoaded(LoadMode::InPlace);
    EXPECT_EQ(recorder->addCalls, 0);

    // On an inactive entity, enabling only stores the flag.
    entity->AddComponentInternal(recorder);
    recorder->SetEnabled(false);
    recorder->SetEnabled(true);
    EXPECT_EQ(recorder->addCalls, 0);
    EXPECT_FALSE(recorder->IsAddedToManager());

    // Activating the entity adds it, with the flag already set inside the call.
    entity->Activate();
    EXPECT_EQ(recorder->addCalls, 1);
    EXPECT_TRUE(recorder->flagSeenByAdd);
    EXPECT_TRUE(recorder->IsAddedToManager());

    recorder->SetEnabled(false);
    EXPECT_EQ(recorder->removeCalls, 1);
    EXPECT_FALSE(recorder->flagSeenByRemove);
    recorder->SetEnabled(true);
    EXPECT_EQ(recorder->addCalls, 2);

    // Deactivating the entity removes it; a second Deactivate does nothing.
    entity->Deactivate(DeactivateMode::EntityDeactivated);
    EXPECT_EQ(recorder->removeCalls, 2);
    recorder->Deactivate(DeactivateMode::EntityDeactivated);
    EXPECT_EQ(recorder->removeCalls, 2);
}

TEST_F(EnabledComponentTest, SettingTheSameValueCallsNothingEvenAfterTheEntityChanged)
{
    Entity* entity = MakeEntity("Owner");
    Recorder* recorder = MakeRecorder("r");
    entity->AddComponentInternal(recorder);
    ASSERT_EQ(recorder->addCalls, 1);
    // The entity goes inactive behind the component's back (its own flag, no pass).
    EntityTestAccess::SetActiveSelf(*entity, false);
    recorder->SetEnabled(true);
    EXPECT_EQ(recorder->removeCalls, 0);
    EXPECT_TRUE(recorder->IsAddedToManager());
    // The load callback brings the state up to date.
    recorder->OnLoaded(LoadMode::InPlace);
    EXPECT_EQ(recorder->removeCalls, 1);
}

TEST_F(EnabledComponentTest, TheEnabledByteTravelsAsStored)
{
    Recorder* recorder = MakeRecorder("r");
    recorder->SetEnabledByte(2);
    ByteWriter writer;
    RunFieldList(FieldList::PassTag<FieldList::TransferPass::Write>{}, *recorder, writer);
    EXPECT_EQ(writer.bytes, (std::vector<uint8_t>{2, 0, 0, 0}));

    Recorder* copy = MakeRecorder("copy");
    ByteReader reader(writer.bytes, LabelCoreRecords);
    RunFieldList(FieldList::PassTag<FieldList::TransferPass::Read>{}, *copy, reader);
    EXPECT_EQ(copy->GetEnabledByte(), 2);
    EXPECT_TRUE(copy->IsEnabled());
    EXPECT_EQ(reader.position, 4u);
    EXPECT_EQ(copy->addCalls, 0);  // reading does not touch the manager state

    TreeBuilder tree;
    RunFieldList(FieldList::PassTag<FieldList::TransferPass::FieldTree>{}, *copy, tree);
    EXPECT_EQ(tree.calls, (std::vector<std::string>{"Begin enabled uint8 meta 257", "Size 1", "End", "Align"}));
}
