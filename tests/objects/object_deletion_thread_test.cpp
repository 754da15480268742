#include "objects/object_deletion_thread.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "tests/core/threads/thread_test_support.h"
#include "tests/objects/object_test_support.h"

namespace {

// Records, at its destruction, how many objects the map still held: every object of a batch
// leaves the map before the first destructor of that batch runs.
class Counted : public Widget {
public:
    static constexpr int32_t PersistentId = 305;
    static inline TypeRecord typeRecord{};
    static inline std::map<uint32_t, int> liveCountsSeen;
    static inline std::atomic<bool>* gate = nullptr;  // the first destructor waits for it
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &Widget::typeRecord, "Counted", PersistentId, &ConstructObject<Counted>);
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    Counted(MemoryLabel label, CreateMode mode) : Widget(label, mode) {}
    ~Counted() override
    {
        if (gate != nullptr) {
            while (!gate->load())
                std::this_thread::yield();
            gate = nullptr;
        }
        // The map changes under the object lock on the main thread while this runs on the
        // deletion thread.
        uint32_t live = 0;
        {
            ObjectLockScope lock;
            live = InstanceIdMap::Get()->Size();
        }
        ++liveCountsSeen[live];
    }
};

class ObjectDeletionThreadTest : public ObjectSystemTest {
protected:
    void SetUp() override
    {
        Counted::liveCountsSeen.clear();
        ObjectSystemTest::SetUp();
    }
    void RegisterMoreClasses() override { Counted::RegisterClass(); }
    void TearDown() override
    {
        ObjectDeletionThread::Stop();
        ObjectSystemTest::TearDown();
    }
    static std::vector<int32_t> MakeCounted(uint32_t count)
    {
        std::vector<int32_t> ids;
        for (uint32_t index = 0; index < count; ++index)
            ids.push_back(ProduceObject(&Counted::typeRecord, 0, LabelCoreRecords, CreateMode::Normal)->GetInstanceId());
        return ids;
    }
};

}  // namespace

TEST_F(ObjectDeletionThreadTest, QueuingSixHundredIdsSendsBatchesOf256And256And88)
{
    // Without the thread, each batch is unregistered whole and then destroyed on this thread,
    // so the live counts the destructors see tell the batch sizes apart.
    const std::vector<int32_t> ids = MakeCounted(600);
    ObjectDeletionThread::QueueIds(ids.data(), static_cast<uint32_t>(ids.size()));
    EXPECT_EQ(Counted::liveCountsSeen, (std::map<uint32_t, int>{{344, 256}, {88, 256}, {0, 88}}));
    EXPECT_EQ(LiveObjects(), 0u);
}

TEST_F(ObjectDeletionThreadTest, StopReturnsAfterEveryQueuedObjectWasDestroyed)
{
    ObjectDeletionThread::Start();
    const std::vector<int32_t> ids = MakeCounted(1000);
    Widget* keptAlive = MakeWidget();
    // An id whose object is gone leaves a null slot; ids that never named one, too.
    const int32_t destroyedId = keptAlive->GetInstanceId();
    NativeObject::Destroy(keptAlive);
    std::vector<int32_t> queued = ids;
    queued.insert(queued.begin() + 10, destroyedId);
    queued.push_back(12345);
    ObjectDeletionThread::QueueIds(queued.data(), static_cast<uint32_t>(queued.size()));
    // The ids leave the map at once, the storage later.
    EXPECT_EQ(LiveObjects(), 0u);
    ObjectDeletionThread::Stop();
    EXPECT_EQ(Widget::destructorCalls, 1001);
    EXPECT_EQ(Widget::willDestroyCalls, 1001);
}

TEST_F(ObjectDeletionThreadTest, APartlyFilledBatchIsSubmittedWithNullSlots)
{
    ObjectDeletionThread::Start();
    Widget* widgets[3] = {MakeWidget(), MakeWidget(), MakeWidget()};
    DeletionBatch batch;
    ObjectDeletionThread::ReserveBatch(batch, 1000);
    EXPECT_EQ(batch.capacity, 256u);
    // Garbage in the unused slots would be destroyed by the thread: fill them first.
    for (uint32_t index = 0; index < 256; ++index)
        batch.Set(index, reinterpret_cast<NativeObject*>(uintptr_t{0xBADC0DE0}));
    for (Widget* widget : widgets)
        batch.Append(widget);
    ObjectDeletionThread::SubmitBatch(batch);
    EXPECT_EQ(LiveObjects(), 0u);
    ObjectDeletionThread::Stop();
    EXPECT_EQ(Widget::destructorCalls, 3);
}

TEST_F(ObjectDeletionThreadTest, AFullRingBlocksTheWriterAndDropsNothing)
{
    constexpr uint32_t Batches = 300;  // 300 full-size batches pass the 512 KB ring
    ObjectDeletionThread::Start();
    std::atomic<bool> gate{false};
    Counted::gate = &gate;
    const std::vector<int32_t> ids = MakeCounted(Batches);
    std::atomic<uint32_t> writerId{0};
    std::atomic<bool> writerDone{false};
    std::thread writer([&] {
        writerId = static_cast<uint32_t>(syscall(SYS_gettid));
        for (const int32_t id : ids) {
            DeletionBatch batch;
            ObjectDeletionThread::ReserveBatch(batch, DeletionBatch::MaxSlots);
            batch.Append(InstanceIdMap::Get()->Find(id));
            ObjectDeletionThread::SubmitBatch(batch);
        }
        writerDone = true;
    });
    // The first destructor holds the deletion thread; the writer must come to sleep on the
    // full ring instead of dropping batches.
    WaitUntil([&] { return writerId.load() != 0; });
    WaitUntil([&] { return writerDone.load() || ThreadIsAsleep(writerId.load()); });
    EXPECT_FALSE(writerDone.load());
    gate = true;
    writer.join();
    ObjectDeletionThread::Stop();
    EXPECT_EQ(Widget::destructorCalls, static_cast<int>(Batches));
}
