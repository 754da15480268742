#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/base/semaphore.h"
#include "serialize/object_store.h"
#include "tests/serialize/object_store_test_support.h"

namespace {

// A loader thread's batch stops inside its progress callback after the first object, with
// the load lock held, until the main thread lets it go on.
struct PausedBatch {
    Semaphore firstRead;
    Semaphore goOn;
    std::atomic<int> calls{0};

    void Attach(LoadProgress& progress)
    {
        progress.callbacks.PushBack(LoadProgressCallback{
            [](NativeObject*, uintptr_t self) {
                PausedBatch& batch = *reinterpret_cast<PausedBatch*>(self);
                if (batch.calls++ == 0) {
                    batch.firstRead.Release();
                    WaitForEventAlertable(batch.goOn);
                }
            },
            reinterpret_cast<uintptr_t>(this)});
    }
};

TEST_F(ObjectStoreTest, TheMainThreadIntegratesFinishedObjectsWhileALoaderThreadHoldsTheLoadLock)
{
    const std::string path = WriteRecords("a.bin", {{1, 11}, {2, 22}});
    const int32_t ids[] = {store->InstanceIdOf(path, 1), store->InstanceIdOf(path, 2)};
    PausedBatch batch;
    LoadProgress progress;
    batch.Attach(progress);
    std::thread loader([&] { store->LoadObjects(ids, 2, progress); });
    WaitForEventAlertable(batch.firstRead);

    // The loader is inside its batch: a load from here would wait for it.
    std::atomic<bool> otherLoadDone{false};
    std::thread otherLoad([&] {
        store->InstanceIdOf(path, 2);
        otherLoadDone = true;
    });
    ASSERT_TRUE(store->TryLockIntegration());
    NativeObject* first = store->IntegrateOne(ids[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(StoreEventLog::Count(ids[0], "loaded 3"), 1);
    EXPECT_EQ(InstanceIdMap::Get()->Find(ids[0]), first);
    // An id not yet read has no complete entry; the lock is left all the same.
    ASSERT_TRUE(store->TryLockIntegration());
    EXPECT_EQ(store->IntegrateOne(ids[1]), nullptr);
    for (int wait = 0; wait < 20 && !otherLoadDone; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(otherLoadDone.load());

    batch.goOn.Release();
    loader.join();
    otherLoad.join();
    EXPECT_NE(store->FindCompletedObject(ids[1]), nullptr);
    // The integration lock is free again: another thread can take it.
    bool taken = false;
    std::thread probe([&] {
        taken = store->TryLockIntegration();
        if (taken)
            store->IntegrateOne(0);
    });
    probe.join();
    EXPECT_TRUE(taken);
}

TEST_F(ObjectStoreTest, ForgetObjectLooksTheIdUpUnderTheGlobalObjectLockOnly)
{
    const std::string path = WriteRecords("a.bin", {{1, 11}});
    StoreRecord* object = Load(store->InstanceIdOf(path, 1));
    const int32_t id = object->GetInstanceId();
    std::atomic<bool> done{false};
    ObjectLock::Lock();
    std::thread forgetter([&] {
        store->ForgetObject(id, false);
        done = true;
    });
    for (int wait = 0; wait < 20 && !done; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(done.load());
    // The store's load lock is not held while the lookup waits: other store work goes on.
    EXPECT_TRUE(store->HasObject(id));
    ObjectLock::Unlock();
    forgetter.join();
    EXPECT_FALSE(object->IsPersistent());
    EXPECT_FALSE(store->HasObject(id));
}

TEST_F(ObjectStoreTest, LoaderThreadsAndMainThreadDereferencesMeetWithoutDeadlock)
{
    std::vector<RecordSpec> records;
    for (int64_t localId = 1; localId <= 40; ++localId)
        records.push_back({localId, int32_t(localId), {0, localId % 40 + 1}});
    const std::string path = WriteRecords("a.bin", records);
    std::vector<int32_t> ids;
    for (int64_t localId = 1; localId <= 40; ++localId)
        ids.push_back(store->InstanceIdOf(path, localId));
    std::thread loader([&] {
        LoadProgress progress;
        store->LoadObjects(ids.data(), uint32_t(ids.size()), progress);
    });
    // Main thread: integrate what is ready without blocking, and dereference the rest.
    for (size_t index = ids.size(); index-- > 0;) {
        if (store->TryLockIntegration())
            store->IntegrateOne(ids[index]);
        EXPECT_NE(ObjectRef::Dereference(ids[index]), nullptr);
    }
    loader.join();
    store->LockLoad();
    store->Integrate();
    store->UnlockLoad();
    for (int32_t id : ids) {
        EXPECT_EQ(StoreEventLog::Count(id, "read"), 1) << id;
        EXPECT_EQ(StoreEventLog::Count(id, "loaded 3"), 1) << id;
    }
}

}  // namespace
