// The remap context: meta-flag stacking, visiting without write-back, and an entity's and a
// component's references mapped through a table with write-back.

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "serialize/remap_transfer.h"
#include "tests/objects/entity_test_support.h"
#include "tests/serialize/object_transfer_test_support.h"

namespace {

// Maps ids through a table (unlisted ids unchanged) and records every call.
class TableFunctor : public RemapFunctor {
public:
    // The call is logged before the lookup, so ids the table doesn't list are recorded too, in
    // visiting order and with the flags in force at that moment.
    int32_t Remap(int32_t instanceId, uint32_t metaFlags) override
    {
        calls.emplace_back(instanceId, metaFlags);
        const auto found = table.find(instanceId);
        return found != table.end() ? found->second : instanceId;
    }
    std::map<int32_t, int32_t> table;
    std::vector<std::pair<int32_t, uint32_t>> calls;
};

// Maps every id to 0.
class ClearingFunctor : public RemapFunctor {
public:
    // Zero is the null reference, so this functor makes any write-back visible whatever id went
    // in.
    int32_t Remap(int32_t, uint32_t) override { return 0; }
};

TEST(RemapTransferTest, PushedFlagsCombineWithTheEnclosingOnesAndTheBaseEntryStays)
{
    RemapTransfer transfer(0, true);
    TableFunctor functor;
    functor.table[5] = 9;
    transfer.SetFunctor(&functor);
    EXPECT_EQ(transfer.CurrentMetaFlags(), 0u);
    transfer.PushFlags(0x40);
    transfer.PushFlags(0x1);
    int32_t id = 5;
    // The flags in force are 0x40 | 0x1 = 0x41, and with write-back on the mapped id 9 replaces
    // the 5 in place.
    transfer.TransferObjectRef(id);
    EXPECT_EQ(id, 9);
    transfer.PopFlags();
    EXPECT_EQ(transfer.CurrentMetaFlags(), 0x40u);
    transfer.PopFlags();
    transfer.PopFlags();  // unbalanced: the base entry 0 stays
    EXPECT_EQ(transfer.CurrentMetaFlags(), 0u);
    int32_t ids[3] = {5, 6, 5};
    // The range is given as begin and end pointers. Each element is mapped on its own: both 5s
    // become 9, and 6 has no entry and stays 6.
    transfer.TransferObjectRefVector(ids, ids + 3);
    EXPECT_EQ(ids[0], 9);
    EXPECT_EQ(ids[1], 6);
    EXPECT_EQ(ids[2], 9);
    // The first call carries the stacked flags, the three from the vector only the base entry 0.
    // The repeated 5 shows up twice because a result isn't reused for an equal id.
    const std::vector<std::pair<int32_t, uint32_t>> expected{{5, 0x41}, {5, 0}, {6, 0}, {5, 0}};
    EXPECT_EQ(functor.calls, expected);
}

TEST(RemapTransferTest, WithoutWriteBackReferencesAreOnlyVisited)
{
    // The second argument turns write-back off. The functor answers 0 for both ids, so 3 and 4 can
    // survive only if its answers are dropped.
    RemapTransfer transfer(0, false);
    ClearingFunctor functor;
    transfer.SetFunctor(&functor);
    DynamicArray<ObjectRef> references(Label68);
    references.PushBack(ObjectRef{3});
    references.PushBack(ObjectRef{4});
    transfer.TransferObjectRefArray(references);
    EXPECT_EQ(references[0].instanceId, 3);
    EXPECT_EQ(references[1].instanceId, 4);
}

TEST_F(EntityTransferTest, AnEntitysComponentReferencesRemapThroughAMap)
{
    Entity* entity = MakeEntity("Original");
    Probe* probe = AddComponent(entity);
    Quiet* quiet = AddComponent<Quiet>(entity);
    // These two are made apart from the entity and serve only as targets of the mapping. Each old
    // component is paired with one of its own class.
    Probe* otherProbe = MakeComponent();
    Quiet* otherQuiet = MakeComponent<Quiet>();

    RemapTransfer transfer(0, true);
    TableFunctor functor;
    functor.table = {{probe->GetInstanceId(), otherProbe->GetInstanceId()},
                     {quiet->GetInstanceId(), otherQuiet->GetInstanceId()}};
    transfer.SetFunctor(&functor);
    entity->TransferRemap(transfer);

    // Mapping replaces references in their slots, so both the count and the order of the
    // components stay as they were.
    ASSERT_EQ(entity->GetComponentCount(), 2u);
    EXPECT_EQ(entity->GetComponentAtIndex(0), otherProbe);
    EXPECT_EQ(entity->GetComponentAtIndex(1), otherQuiet);
    // Both references are visited as owned ones (meta flags 0x41).
    ASSERT_EQ(functor.calls.size(), 2u);
    EXPECT_EQ(functor.calls[0].second, 0x41u);
    // The flags pushed for the component references have been popped again, which leaves the base
    // entry.
    EXPECT_EQ(transfer.CurrentMetaFlags(), 0u);
}

TEST_F(EntityTransferTest, ARemapThatMapsEveryIdToZeroClearsAllReferences)
{
    Entity* entity = MakeEntity("Owner");
    Probe* probe = AddComponent(entity);
    AddComponent<Quiet>(entity);

    RemapTransfer transfer(0, true);
    ClearingFunctor functor;
    transfer.SetFunctor(&functor);
    entity->TransferRemap(transfer);
    // The component holds its own reference back to the entity, which the entity's transfer
    // doesn't reach, so it needs a transfer of its own.
    probe->TransferRemap(transfer);

    // Clearing empties the references but removes no slot: the count stays 2 and both entries read
    // as null.
    ASSERT_EQ(entity->GetComponentCount(), 2u);
    EXPECT_EQ(entity->GetComponentAtIndex(0), nullptr);
    EXPECT_EQ(entity->GetComponentAtIndex(1), nullptr);
    EXPECT_EQ(probe->GetEntity(), nullptr);
}

TEST_F(EntityTransferTest, UnderTheCopyFlagOwnerReferencesAreNotVisited)
{
    Entity* entity = MakeEntity("Owner");
    Probe* probe = AddComponent(entity);
    // The table is empty, so even a visited reference would keep its id. The empty call log is
    // therefore what shows that neither owner reference was visited.
    RemapTransfer transfer(FlagBits(TransferFlags::CopyingBetweenObjects), true);
    TableFunctor functor;
    transfer.SetFunctor(&functor);
    entity->TransferRemap(transfer);
    probe->TransferRemap(transfer);
    EXPECT_TRUE(functor.calls.empty());
    EXPECT_EQ(probe->GetEntity(), entity);
}

}  // namespace
