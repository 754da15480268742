/*
 * Checks the table that gives every class index a bucket override and an order key, and the effect
 * of both on the load queue. The fixture creates the table through the engine sequence slots once
 * the script world stands, and destroys it before that world goes down. Tests change entries in
 * place and then ask the table, the queue or the script bridge slots for the result. The last one
 * sends behaviours through a queue, where the order set on their script assets decides.
 */
#include "scripting/load_order_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "objects/load_queue.h"
#include "objects/script_bridge_object_slots.h"
#include "objects/type_registry.h"
#include "runtime/engine_sequence.h"
#include "scripting/script_asset.h"
#include "tests/scripting/script_object_fixture.h"

namespace {

class LoadOrderTableTest : public ScriptObjectTest {
protected:
    void SetUp() override
    {
        ScriptObjectTest::SetUp();
        // A fatal failure in the base's SetUp only leaves that function, so it has to be asked for
        // here before the table is made.
        if (HasFatalFailure())
            return;
        GetEngineSequenceSlots().CreateLoadOrderTable();
        ASSERT_NE(LoadOrderTable::Get(), nullptr);
    }
    void TearDown() override
    {
        // A test may have destroyed the table already, so this call can come a second time and has
        // to cope with there being none.
        if (GetEngineSequenceSlots().DestroyLoadOrderTable != nullptr)
            GetEngineSequenceSlots().DestroyLoadOrderTable();
        EXPECT_EQ(LoadOrderTable::Get(), nullptr);
        ScriptObjectTest::TearDown();
    }

    // A behaviour bound to a user script class whose asset has the execution order.
    Behaviour* MakeBehaviour(const char* className, int32_t executionOrder)
    {
        ScriptClassPtr klass = UserClass(className, behaviourBase);
        ScriptAsset* asset = ScriptAsset::CreateForClass(klass);
        asset->SetExecutionOrder(executionOrder);
        Behaviour* behaviour = Make<Behaviour>();
        behaviour->SetScriptClass(klass, nullptr, asset);
        return behaviour;
    }
};

}  // namespace

TEST_F(LoadOrderTableTest, EveryClassIndexStartsWithoutOverrideAndKeyZero)
{
    LoadOrderTable* table = LoadOrderTable::Get();
    ASSERT_EQ(table->Size(), TypeRegistry::ClassCount());
    for (uint32_t index = 0; index < table->Size(); ++index) {
        const LoadOrderTable::Entry* entry = table->EntryAt(static_cast<int32_t>(index));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->bucketOverride, LoadOrderTable::NoBucketOverride) << index;
        EXPECT_EQ(entry->orderKey, 0) << index;
    }
    // Valid indices run from 0 to Size() - 1; one step outside at either end gives null.
    EXPECT_EQ(table->EntryAt(-1), nullptr);
    EXPECT_EQ(table->EntryAt(static_cast<int32_t>(table->Size())), nullptr);
    Widget* widget = Make<Widget>();
    EXPECT_EQ(LoadQueue::BucketForClass(&Widget::typeRecord), LoadBucket::PlainObjects);
    EXPECT_EQ(LoadOrderTable::OrderKey(widget->GetInstanceId(), &Widget::typeRecord), 0);
    // A null class is a permitted question and counts as having no override.
    EXPECT_EQ(LoadOrderTable::BucketOverride(nullptr), LoadOrderTable::NoBucketOverride);
}

TEST_F(LoadOrderTableTest, TheLoadQueueReadsTheEntriesThroughTheBridge)
{
    // EntryAt gives the live entry, so writing through the pointer takes effect at the next query
    // without any further call.
    LoadOrderTable::Entry* entry = LoadOrderTable::Get()->EntryAt(Widget::typeRecord.classIndex);
    entry->bucketOverride = static_cast<int32_t>(LoadBucket::Entities);
    entry->orderKey = 7;
    EXPECT_EQ(LoadQueue::BucketForClass(&Widget::typeRecord), LoadBucket::Entities);
    // A subclass has its own entry.
    EXPECT_EQ(LoadQueue::BucketForClass(&Gadget::typeRecord), LoadBucket::PlainObjects);

    const ScriptBridgeObjectSlots& slots = GetScriptBridgeObjectSlots();
    Widget* widget = Make<Widget>();
    EXPECT_EQ(slots.ExecutionOrderOf(widget->GetInstanceId(), &Widget::typeRecord), 7);
    // An id of no object in memory still answers the class's key, and loads nothing.
    EXPECT_EQ(slots.ExecutionOrderOf(123456, &Widget::typeRecord), 7);
    EXPECT_EQ(slots.BucketOverride(&Widget::typeRecord), static_cast<int32_t>(LoadBucket::Entities));

    // Without the table every class goes by the queue's own rules.
    GetEngineSequenceSlots().DestroyLoadOrderTable();
    EXPECT_EQ(LoadQueue::BucketForClass(&Widget::typeRecord), LoadBucket::PlainObjects);
    // The slots stay callable after the table is gone: the key falls back from 7 to 0.
    EXPECT_EQ(slots.ExecutionOrderOf(widget->GetInstanceId(), &Widget::typeRecord), 0);
}

TEST_F(LoadOrderTableTest, BehavioursGetTheirLoadCallbacksInExecutionOrder)
{
    Behaviour* zero = MakeBehaviour("OrderZero", 0);
    Behaviour* early = MakeBehaviour("OrderEarly", -100);
    Behaviour* late = MakeBehaviour("OrderLate", 50);
    Behaviour* zeroAgain = MakeBehaviour("OrderZeroAgain", 0);  // made later: the smaller id
    ASSERT_EQ(early->ExecutionOrder(), -100);
    // The behaviour's key is its script's order, whatever its class entry holds.
    LoadOrderTable::Get()->EntryAt(Behaviour::typeRecord.classIndex)->orderKey = 1000;
    EXPECT_EQ(LoadOrderTable::OrderKey(early->GetInstanceId(), &Behaviour::typeRecord), -100);
    // Id 0 stands for no behaviour, so there is no script to ask and the class entry's 1000 is the
    // answer.
    EXPECT_EQ(LoadOrderTable::OrderKey(0, &Behaviour::typeRecord), 1000);

    LoadQueue queue;
    queue.Init(Label68);
    // The adding order differs from the expected one, so the test cannot pass unless the queue
    // sorts.
    for (Behaviour* behaviour : {zero, late, early, zeroAgain})
        ASSERT_TRUE(queue.Add(behaviour));
    queue.AwakeAllOrdered(LoadMode::MadeByCode, false);
    // The items are still in their bucket after the awake, so the order can be read back from
    // there, before Release. By key it is -100, 0, 0, 50.
    std::vector<NativeObject*> order;
    for (const LoadQueueItem& item : queue.GetBucket(LoadBucket::ScriptBehaviours))
        order.push_back(item.object);
    // Equal orders: the queue puts the larger id (the earlier object) first.
    EXPECT_EQ(order, (std::vector<NativeObject*>{early, zero, zeroAgain, late}));
    queue.Release();
}
