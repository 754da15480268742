#include <gtest/gtest.h>

#include <algorithm>

#include <limits>

#include "objects/script_class_slots.h"
#include "serialize/object_store.h"
#include "tests/serialize/object_store_test_support.h"

namespace {

// Collects the objects a batch reports as read.
struct ReadObjects {
    std::vector<NativeObject*> objects;
    void Attach(LoadProgress& progress)
    {
        progress.callbacks.PushBack(LoadProgressCallback{
            [](NativeObject* object, uintptr_t self) { reinterpret_cast<ReadObjects*>(self)->objects.push_back(object); },
            reinterpret_cast<uintptr_t>(this)});
    }
};

// ===== Fast mode =====

TEST_F(ObjectStoreTest, FastModeGivesRangeIdsThatAreNotPersistentAndStopMappingBackAfterTheCall)
{
    const std::string path = WriteRecords("a.bin", {{1, 11}, {2, 22}, {7, 77}});
    store->FileIndexForPath(path, true);
    const int32_t before = store->Remapper().LastId();
    int64_t localIds[] = {1, 2, 7};
    int32_t ids[3] = {};
    LoadProgress progress;
    ASSERT_EQ(store->LoadFileObjects(path, localIds, ids, 3, true, progress), 0);
    const int32_t first = before + 2;
    EXPECT_EQ(store->Remapper().LastId(), first + 14);  // 8 ids: local ids 0 to 7
    EXPECT_EQ(ids[0], first + 2);
    EXPECT_EQ(ids[1], first + 4);
    EXPECT_EQ(ids[2], first + 14);
    for (int32_t id : ids) {
        NativeObject* object = store->FindCompletedObject(id);
        ASSERT_NE(object, nullptr);
        EXPECT_FALSE(object->IsPersistent());
        ObjectLocation location{-1, 0};
        EXPECT_FALSE(store->Remapper().Lookup(id, location));
    }
    EXPECT_EQ(static_cast<StoreRecord*>(store->FindCompletedObject(ids[2]))->value, 77);
}

TEST_F(ObjectStoreTest, FastModeFallsBackToIdByIdWhenRangeIdsWouldLeaveThePositiveRange)
{
    const int64_t huge = int64_t(std::numeric_limits<int32_t>::max());
    struct Case {
        const char* name;
        std::vector<int64_t> localIds;
    };
    const Case cases[] = {
        {"a local id whose range id passes the 32-bit range", {1, huge}},
        {"a negative local id", {-3, 1}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<RecordSpec> records;
        for (int64_t localId : test.localIds)
            records.push_back({localId, int32_t(localId % 1000)});
        const std::string path = WriteRecords(std::string(test.name).substr(0, 10) + ".bin", records);
        std::vector<int64_t> localIds = test.localIds;
        std::vector<int32_t> ids(localIds.size(), 0);
        LoadProgress progress;
        ASSERT_EQ(store->LoadFileObjects(path, localIds.data(), ids.data(), int32_t(ids.size()), true, progress), 0);
        for (size_t index = 0; index < ids.size(); ++index) {
            EXPECT_GT(ids[index], 0);
            EXPECT_EQ(ids[index], store->InstanceIdOf(path, localIds[index]));  // maps back
            NativeObject* object = store->FindCompletedObject(ids[index]);
            ASSERT_NE(object, nullptr);
            EXPECT_TRUE(object->IsPersistent());
        }
    }
}

// ===== Lists of ids =====

TEST_F(ObjectStoreTest, LoadObjectsSkipsLiveAndWaitingIdsButStillAdvancesTheProgress)
{
    const std::string path = WriteRecords("a.bin", {{1, 11}, {2, 22}, {3, 33}});
    const int32_t live = store->InstanceIdOf(path, 1);
    const int32_t waiting = store->InstanceIdOf(path, 2);
    const int32_t fresh = store->InstanceIdOf(path, 3);
    ASSERT_NE(Load(live), nullptr);
    LoadProgress first;
    store->LoadObjects(&waiting, 1, first);

    float output = -1.0f;
    LoadProgress progress;
    progress.output = &output;
    progress.scale = 2.0f;
    progress.total = 4.0f;
    ReadObjects read;
    read.Attach(progress);
    const int32_t ids[] = {live, waiting, fresh, 0};
    store->LoadObjects(ids, 4, progress);
    EXPECT_EQ(read.objects, (std::vector<NativeObject*>{store->FindCompletedObject(fresh)}));
    EXPECT_EQ(StoreEventLog::Count(live, "read"), 1);
    EXPECT_EQ(StoreEventLog::Count(waiting, "read"), 1);
    EXPECT_EQ(progress.done, 4.0f);
    EXPECT_EQ(output, 2.0f);
    EXPECT_EQ(ids[0], live);  // the caller's list is left as it was
}

// ===== Whole files =====

TEST_F(ObjectStoreTest, LoadFileObjectsOfAWholeFileReadsEveryInstantiableObjectUnlessCancelled)
{
    // Four instantiable objects; the abstract and the unregistered ones are not listed.
    const std::string path = WriteRecords(
        "a.bin", {{1, 11}, {2, 22}, {3, 0, {0, 0}, AbstractStoreRecord::PersistentId}, {4, 44}, {5, 0, {0, 0}, 999}, {6, 66}});
    LoadProgress progress;
    progress.total = 1.0f;
    ReadObjects read;
    read.Attach(progress);
    ASSERT_EQ(store->LoadFileObjects(path, nullptr, nullptr, -1, false, progress), 0);
    EXPECT_EQ(progress.total, 5.0f);
    EXPECT_EQ(read.objects.size(), 4u);
    EXPECT_EQ(store->LoadedCount(), 4u);

    const std::string other = WriteRecords("b.bin", {{1, 11}, {2, 22}});
    store->SetCancelRequested(true);
    LoadProgress cancelled;
    EXPECT_EQ(store->LoadFileObjects(other, nullptr, nullptr, -1, false, cancelled), 0);
    EXPECT_EQ(cancelled.done, 0.0f);
    EXPECT_EQ(store->LoadedCount(), 4u);
}

TEST_F(ObjectStoreTest, APathWithoutAFileReturnsOneAndLeavesTheProgressAlone)
{
    float output = -1.0f;
    LoadProgress progress;
    progress.output = &output;
    progress.total = 3.0f;
    EXPECT_EQ(store->LoadFileObjects(folder + "/missing.bin", nullptr, nullptr, -1, false, progress), 1);
    EXPECT_EQ(progress.total, 3.0f);
    EXPECT_EQ(progress.done, 0.0f);
    EXPECT_EQ(output, -1.0f);
    EXPECT_EQ(store->LoadFile(folder + "/missing.bin"), 1);
}

TEST_F(ObjectStoreTest, LoadFileIntegratesEveryObjectReadAndEmptiesTheTable)
{
    const std::string path = WriteRecords("a.bin", {{1, 11, {0, 3}}, {2, 22}, {3, 33}});
    // References produced while reading are read as well.
    store->SetProduceReferenced(true);
    ASSERT_EQ(store->LoadFile(path), 0);
    EXPECT_EQ(store->LoadedCount(), 0u);
    for (int64_t localId : {1, 2, 3}) {
        const int32_t id = store->InstanceIdOf(path, localId);
        EXPECT_EQ(StoreEventLog::Count(id, "loaded 3"), 1) << localId;
        EXPECT_EQ(StoreEventLog::Count(id, "read"), 1) << localId;
        EXPECT_NE(InstanceIdMap::Get()->Find(id), nullptr);
    }
}

TEST_F(ObjectStoreTest, TakeLoadedObjectsHandsTheEntriesToTheCallersQueue)
{
    const std::string path = WriteRecords("a.bin", {{1, 11}, {2, 22}});
    LoadProgress progress;
    ASSERT_EQ(store->LoadFileObjects(path, nullptr, nullptr, -1, false, progress), 0);
    InstanceIdSet pending;
    store->CollectPendingIds(pending);
    ASSERT_EQ(pending.size(), 2u);
    const int32_t ids[] = {*pending.begin(), 12345};
    LoadQueue queue;
    queue.Init(Label68);
    store->TakeLoadedObjects(ids, 2, queue);
    EXPECT_EQ(store->LoadedCount(), 1u);
    queue.RegisterAll();
    queue.AwakeAll();
    EXPECT_EQ(StoreEventLog::Loaded(), (std::vector<int32_t>{ids[0]}));
}

// An entry produced unread outside any batch is read by the end of the next batch, and only once.
TEST_F(ObjectStoreTest, AnEntryProducedBeforeABatchIsReadByItsEnd)
{
    const std::string first = WriteRecords("a.bin", {{1, 11}, {2, 22}});
    const std::string second = WriteRecords("b.bin", {{1, 33}});
    const int32_t produced = store->InstanceIdOf(first, 2);
    ASSERT_NE(store->ProduceObjectForId(produced), nullptr);
    EXPECT_EQ(store->FindCompletedObject(produced), nullptr);
    for (int batch = 0; batch < 2; ++batch) {
        LoadProgress progress;
        ASSERT_EQ(store->LoadFileObjects(second, nullptr, nullptr, -1, true, progress), 0);
        ASSERT_NE(store->FindCompletedObject(produced), nullptr);
        EXPECT_EQ(static_cast<StoreRecord*>(store->FindCompletedObject(produced))->value, 22);
        EXPECT_EQ(StoreEventLog::Count(produced, "read"), 1);
    }
}

// Every entry taken out leaves the table empty at the size the next batch of the file needs;
// the batch fills it again, in either mode, with every object complete.
TEST_F(ObjectStoreTest, ABatchAfterEveryEntryWasTakenFillsTheTableAgain)
{
    std::vector<RecordSpec> records;
    for (int64_t localId = 1; localId <= 300; ++localId)
        records.push_back({localId, int32_t(localId * 3)});
    const std::string path = WriteRecords("many.bin", records);
    for (const bool fast : {false, false, true, true, false}) {
        SCOPED_TRACE(fast ? "fast" : "per id");
        DynamicArray<int64_t> localIds(Label68);
        DynamicArray<int32_t> ids(Label68);
        for (const RecordSpec& record : records)
            localIds.PushBack(record.localId);
        ids.ResizeZeroFilled(localIds.Size(), Label68);
        LoadProgress progress;
        ASSERT_EQ(store->LoadFileObjects(path, localIds.Data(), ids.Data(), int32_t(ids.Size()), fast, progress), 0);
        ASSERT_EQ(store->LoadedCount(), records.size());
        for (uint32_t index = 0; index < ids.Size(); ++index) {
            const StoreRecord* object = static_cast<StoreRecord*>(store->FindCompletedObject(ids[index]));
            ASSERT_NE(object, nullptr) << index;
            EXPECT_EQ(object->value, records[index].value);
        }
        LoadQueue queue;
        queue.Init(Label68);
        store->TakeLoadedObjects(ids.Data(), ids.Size(), queue);
        EXPECT_EQ(store->LoadedCount(), 0u);
        for (int32_t bucket = 0; bucket < LoadBucketCount; ++bucket)
            for (const LoadQueueItem& item : queue.GetBucket(static_cast<LoadBucket>(bucket)))
                NativeObject::DestroyWithoutStore(item.object);
    }
}

// Bucket by bucket in load order (script behaviours last), each bucket by increasing id; the
// objects keep waiting for their integration.
TEST_F(ObjectStoreTest, QueuePendingIntegrationsHandsOutTheWaitingIdsInLoadQueueOrder)
{
    const std::string path =
        WriteRecords("a.bin", {{1, 11, {0, 0}, ScriptBehaviourClassId}, {2, 22}, {3, 33}, {4, 44, {0, 0}, ScriptBehaviourClassId}});
    LoadProgress progress;
    ASSERT_EQ(store->LoadFileObjects(path, nullptr, nullptr, -1, false, progress), 0);
    std::vector<int32_t> handed;
    store->QueuePendingIntegrations(
        [](int32_t instanceId, void* userData) { static_cast<std::vector<int32_t>*>(userData)->push_back(instanceId); },
        &handed);
    std::vector<int32_t> records = {store->InstanceIdOf(path, 2), store->InstanceIdOf(path, 3)};
    std::vector<int32_t> behaviours = {store->InstanceIdOf(path, 1), store->InstanceIdOf(path, 4)};
    std::sort(records.begin(), records.end());
    std::sort(behaviours.begin(), behaviours.end());
    std::vector<int32_t> expected = records;
    expected.insert(expected.end(), behaviours.begin(), behaviours.end());
    EXPECT_EQ(handed, expected);
    EXPECT_EQ(store->LoadedCount(), 4u);
    EXPECT_TRUE(StoreEventLog::Loaded().empty());
}

}  // namespace
