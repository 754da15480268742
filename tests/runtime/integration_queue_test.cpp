// The integration queue over the real object store: the chunk rings (sizes, padding at a
// ring's end, no allocation in the steady state), the per-frame budget, unfinished uploads, a
// busy integration lock, the routing of loaded objects, the extra step of a finished load and
// the load by path without an index.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "core/memory/memory_manager.h"
#include "runtime/background_job_worker.h"
#include "runtime/integration_queue.h"
#include "runtime/load_operation.h"
#include "runtime/runtime_service_slots.h"
#include "tests/runtime/scene_test_support.h"

namespace {

// Uploads the test marks as running, by instance id.
struct FakeUploads {
    static inline std::vector<int32_t> running;
    static bool Find(NativeObject* object, TextureUploadHandle& out)
    {
        for (const int32_t id : running) {
            if (id == object->GetInstanceId()) {
                out.first = uintptr_t(id);
                out.second = 7;
                return true;
            }
        }
        return false;
    }
    static bool IsDone(const TextureUploadHandle& upload)
    {
        for (const int32_t id : running) {
            if (uintptr_t(id) == upload.first)
                return false;
        }
        return true;
    }
};

class IntegrationQueueTest : public ObjectStoreTest {
protected:
    EngineTestStartupOptions StartupOptions() override
    {
        EngineTestStartupOptions options = ObjectStoreTest::StartupOptions();
        auto records = options.registerClasses;
        options.registerClasses = [records] {
            records();
            TextureRecord::RegisterClass();
        };
        return options;
    }
    void TearDown() override
    {
        GetRuntimeServiceSlots() = RuntimeServiceSlots{};
        FakeUploads::running.clear();
        DestroyBackgroundJobWorker();
        ObjectStoreTest::TearDown();
    }
    // Reads the objects of a file in one batch; they wait for integration.
    std::vector<int32_t> LoadWaiting(const std::string& path, std::initializer_list<int64_t> localIds,
                                     IntegrationQueue* routeInto = nullptr)
    {
        std::vector<int32_t> ids;
        for (const int64_t localId : localIds)
            ids.push_back(store->InstanceIdOf(path, localId));
        LoadProgress progress;
        if (routeInto != nullptr)
            progress.callbacks.PushBack(
                LoadProgressCallback{&IntegrationQueue::OnObjectLoaded, reinterpret_cast<uintptr_t>(routeInto)});
        store->LoadObjects(ids.data(), uint32_t(ids.size()), progress);
        return ids;
    }
    static bool IsIntegrated(int32_t instanceId) { return InstanceIdMap::Get()->Find(instanceId) != nullptr; }
};

}  // namespace

TEST(ItemRingQueueTest, ChunksTakeThePowerOfTwoAtOrAboveTheRequestedSize)
{
    IntegrationQueue queue;
    EXPECT_EQ(queue.IdQueue().ChunkCapacity(), 4096u);
    EXPECT_EQ(queue.UploadQueue().ChunkCapacity(), 16384u);
    EXPECT_EQ(queue.UploadQueue().ItemSize(), sizeof(IntegrationQueue::UploadItem));
    EXPECT_EQ(queue.IdQueue().TotalCapacity(), 0u);  // no chunk before the first item
}

TEST(ItemRingQueueTest, ItemsNeverStraddleTheRingsEndAndTheSteadyStateAllocatesNothing)
{
    ItemRingQueue ring(sizeof(IntegrationQueue::UploadItem), IntegrationQueue::UploadChunkSize);
    const uint32_t perRing = ring.ChunkCapacity() / ring.ItemSize();
    ASSERT_NE(ring.ChunkCapacity() % ring.ItemSize(), 0u);  // the ring ends in padding
    auto push = [&](int32_t id) {
        IntegrationQueue::UploadItem item{{uintptr_t(id), ~uintptr_t(id)}, id};
        ASSERT_TRUE(ring.Push(&item));
    };
    auto popExpecting = [&](int32_t id) {
        const void* peeked = ring.Peek();
        ASSERT_NE(peeked, nullptr);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(peeked) % alignof(IntegrationQueue::UploadItem), 0u);
        IntegrationQueue::UploadItem item;
        std::memcpy(&item, peeked, sizeof(item));
        EXPECT_EQ(item.instanceId, id);
        EXPECT_EQ(item.upload.first, uintptr_t(id));
        EXPECT_EQ(item.upload.second, ~uintptr_t(id));
        ring.Pop();
    };
    // A full ring of items, emptied, then one more: it goes after the padding, into the same chunk.
    for (uint32_t index = 0; index < perRing; ++index)
        push(int32_t(index));
    EXPECT_EQ(ring.TotalCapacity(), ring.ChunkCapacity());
    for (uint32_t index = 0; index < perRing; ++index)
        popExpecting(int32_t(index));
    push(-5);
    popExpecting(-5);
    EXPECT_EQ(ring.Peek(), nullptr);

    // A producer a few items ahead of the consumer, over many laps of the ring: the live
    // allocations of the chunks' label do not change.
    AllocatorBase* allocator = MemoryManager::Get().AllocatorForLabel(ItemRingQueue::ChunkLabel);
    ASSERT_NE(allocator, nullptr);
    int32_t next = 0;
    int32_t expected = 0;
    for (; next < 5; ++next)
        push(next);
    const size_t allocationsBefore = allocator->GetAllocationCount();
    for (int32_t step = 0; step < 20000; ++step) {
        push(next++);
        popExpecting(expected++);
    }
    EXPECT_EQ(allocator->GetAllocationCount(), allocationsBefore);
    EXPECT_EQ(ring.TotalCapacity(), ring.ChunkCapacity());
    while (expected < next)
        popExpecting(expected++);
    EXPECT_TRUE(ring.Empty());

    // Past a full ring a second chunk joins; the first is freed once read.
    for (uint32_t index = 0; index < perRing + 1; ++index)
        push(next++);
    EXPECT_EQ(ring.TotalCapacity(), 2 * ring.ChunkCapacity());
    while (expected < next)
        popExpecting(expected++);
    EXPECT_EQ(ring.TotalCapacity(), ring.ChunkCapacity());
}

TEST_F(IntegrationQueueTest, ABudgetOfZeroIntegratesNothingAndAnUnboundedOneEverything)
{
    const std::string path = WriteRecords("a.bin", {{1, 11}, {2, 22}});
    const std::vector<int32_t> ids = LoadWaiting(path, {1, 2});
    IntegrationQueue queue;
    EXPECT_TRUE(queue.Integrate(0));  // nothing waits
    for (const int32_t id : ids)
        queue.PushId(id);
    queue.PushId(987654);  // never loaded: skipped without a word
    EXPECT_FALSE(queue.Integrate(0));
    EXPECT_FALSE(IsIntegrated(ids[0]));
    EXPECT_TRUE(queue.Integrate(AsyncOperation::UnboundedBudget));
    EXPECT_TRUE(IsIntegrated(ids[0]));
    EXPECT_TRUE(IsIntegrated(ids[1]));
    EXPECT_EQ(StoreEventLog::Loaded(), ids);
}

TEST_F(IntegrationQueueTest, AnUnfinishedUploadHoldsBackBothQueuesForTheFrame)
{
    RuntimeServiceSlots& slots = GetRuntimeServiceSlots();
    slots.FindPendingUpload = &FakeUploads::Find;
    slots.IsUploadDone = &FakeUploads::IsDone;
    const std::string path =
        WriteRecords("a.bin", {{1, 11, {0, 0}, 27}, {2, 22, {0, 0}, 27}, {3, 33, {0, 0}, 27}});
    FakeUploads::running = {store->InstanceIdOf(path, 1)};
    IntegrationQueue queue;
    const std::vector<int32_t> ids = LoadWaiting(path, {1, 2, 3}, &queue);
    EXPECT_EQ(queue.UploadQueue().BytesQueued(), sizeof(IntegrationQueue::UploadItem));
    EXPECT_EQ(queue.IdQueue().BytesQueued(), 2 * sizeof(int32_t));
    EXPECT_FALSE(queue.Integrate(AsyncOperation::UnboundedBudget));
    for (const int32_t id : ids)
        EXPECT_FALSE(IsIntegrated(id));
    FakeUploads::running.clear();
    EXPECT_TRUE(queue.Integrate(AsyncOperation::UnboundedBudget));
    EXPECT_EQ(StoreEventLog::Loaded(), ids);  // the upload first, then queue A
}

TEST_F(IntegrationQueueTest, ABusyIntegrationLockStopsTheFrameAndLosesNothing)
{
    const std::string path = WriteRecords("a.bin", {{1, 11}, {2, 22}});
    const std::vector<int32_t> ids = LoadWaiting(path, {1, 2});
    IntegrationQueue queue;
    for (const int32_t id : ids)
        queue.PushId(id);
    std::mutex mutex;
    std::condition_variable changed;
    bool locked = false;
    bool release = false;
    std::thread holder([&] {
        store->LockIntegration();
        {
            std::unique_lock<std::mutex> lock(mutex);
            locked = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
        }
        store->IntegrateOne(0);  // leaves the lock
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return locked; });
    }
    EXPECT_FALSE(queue.Integrate(AsyncOperation::UnboundedBudget));
    EXPECT_FALSE(IsIntegrated(ids[0]));
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    changed.notify_all();
    holder.join();
    EXPECT_TRUE(queue.Integrate(AsyncOperation::UnboundedBudget));
    EXPECT_EQ(StoreEventLog::Loaded(), ids);
}

TEST_F(IntegrationQueueTest, TexturesArriveAtOnceAndTheRestThroughThePendingIntegrations)
{
    const std::string path = WriteRecords("a.bin", {{1, 11}, {2, 22, {0, 0}, 27}, {3, 33}});
    IntegrationQueue queue;
    LoadWaiting(path, {1, 2, 3}, &queue);
    EXPECT_EQ(queue.IdQueue().BytesQueued(), sizeof(int32_t));  // the texture alone
    store->QueuePendingIntegrations([](int32_t id, void* user) { static_cast<IntegrationQueue*>(user)->PushId(id); },
                                    &queue);
    EXPECT_TRUE(queue.Integrate(AsyncOperation::UnboundedBudget));
    const std::vector<int32_t> loaded = StoreEventLog::Loaded();
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[0], store->InstanceIdOf(path, 2));
}

TEST_F(IntegrationQueueTest, AFinishedLoadAnswersNotFinishedOnceMore)
{
    const std::string path = WriteRecords("a.bin", {{1, 11}});
    auto* operation = AsyncOperation::Create<LoadOperation>();
    operation->Ids().PushBack(store->InstanceIdOf(path, 1));
    operation->Execute();
    EXPECT_EQ(operation->GetProgress(), LoadOperation::LoadingFraction);
    // Before the worker's part is done the integration may finish without the extra call.
    EXPECT_TRUE(operation->IntegrateStep(AsyncOperation::UnboundedBudget));
    operation->SetState(AsyncOperationState::Executed);
    EXPECT_FALSE(operation->IntegrateStep(AsyncOperation::UnboundedBudget));
    EXPECT_TRUE(operation->IntegrateStep(AsyncOperation::UnboundedBudget));
    EXPECT_TRUE(operation->IntegrateStep(AsyncOperation::UnboundedBudget));
    EXPECT_EQ(StoreEventLog::Loaded(), std::vector<int32_t>{store->InstanceIdOf(path, 1)});
    operation->Release();
}

TEST_F(IntegrationQueueTest, ALoadByPathWithoutAnIndexCompletesAtOnceUnqueued)
{
    for (const char* path : {"", "textures/stone"}) {
        LoadOperation* operation = LoadResourcesAsync(path);
        EXPECT_TRUE(operation->IsDone()) << path;
        EXPECT_EQ(operation->GetProgress(), 1.0f);
        EXPECT_EQ(operation->ReferenceCount(), 1);
        operation->Release();
    }
    EXPECT_FALSE(GetBackgroundJobWorker().HasWork());
}
