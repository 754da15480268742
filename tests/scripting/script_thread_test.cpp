/*
 * Checks how threads share the table of script attach entries, using real threads and a fake
 * runtime that counts the calls reaching it. Each thread runs one step at a time while the test
 * waits, so the entry a thread gets and the counts afterwards are predictable. The table is
 * reached through static functions, so every test has to detach whatever it attached, and the
 * teardown checks that. The last two tests go through installed function slots instead of calling
 * the thread classes alone.
 */
#include "scripting/script_thread.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "core/threads/thread_identity.h"
#include "objects/script_bridge_object_slots.h"
#include "platform/script_fake/script_fake_runtime.h"
#include "scripting/script_api.h"
#include "runtime/runtime_service_slots.h"
#include "scripting/script_bridge_slots.h"
#include "scripting/script_runtime_slots.h"

namespace {

// A thread that runs the steps it is handed one at a time, so that a test can interleave
// the attaches and detaches of several threads in a fixed order.
class StepThread {
public:
    StepThread() : worker([this] { Loop(); }) {}
    ~StepThread()
    {
        // The step that sets quit runs on the worker itself under the lock, so Loop sees it in its
        // next check and ends; only then can join return.
        Run([this] { quit = true; });
        worker.join();
    }
    // Runs the step on the thread and waits for it.
    void Run(std::function<void()> step)
    {
        // Both sides wait on the same condition variable with opposite conditions: Loop for a
        // pending step, Run for none. Loop holds the lock while a step runs, so a step must not
        // call Run on its own StepThread, which would deadlock.
        std::unique_lock hold(lock);
        pending = std::move(step);
        wake.notify_all();
        wake.wait(hold, [this] { return !pending; });
    }
    uint32_t Attach(ScriptDomainPtr domain)
    {
        uint32_t answer = 0;
        // Capturing locals by reference works because Run returns only after the step has
        // finished.
        Run([&] { answer = ScriptThread::Attach(domain); });
        return answer;
    }
    bool Detach()
    {
        bool answer = false;
        Run([&] { answer = ScriptThread::Detach(); });
        return answer;
    }
    uint32_t Id()
    {
        uint32_t id = 0;
        Run([&] { id = GetCurrentThreadIdentity(); });
        return id;
    }

private:
    void Loop()
    {
        // The lock is given up only inside wait, so a step and the clearing of pending look like
        // one action to Run.
        std::unique_lock hold(lock);
        while (!quit) {
            wake.wait(hold, [this] { return static_cast<bool>(pending); });
            pending();
            // An empty pending is the sign of completion that Run waits for, so it is cleared
            // after the step and before the notify.
            pending = nullptr;
            wake.notify_all();
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    std::function<void()> pending;
    bool quit = false;
    // Declared last so that the lock, the condition variable, pending and quit are constructed
    // before the new thread enters Loop.
    std::thread worker;
};

class ScriptThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.Install());
        domain = fake.Api().CreateRootDomain("EngineTest", "v4.0");
        ASSERT_NE(domain, nullptr);
    }
    void TearDown() override
    {
        for (int32_t index = 0; index < ScriptThread::EntryCount; ++index)
            EXPECT_EQ(ScriptThread::EntryAt(index).threadId, 0u) << "entry " << index << " left attached";
    }
    int32_t EntriesOf(uint32_t threadId)
    {
        // Counts over the whole table instead of stopping at the first match, so a thread holding
        // two entries shows up as 2.
        int32_t count = 0;
        for (int32_t index = 0; index < ScriptThread::EntryCount; ++index)
            count += ScriptThread::EntryAt(index).threadId == threadId ? 1 : 0;
        return count;
    }

    ScriptFakeRuntime fake;
    ScriptDomainPtr domain = nullptr;
};

}  // namespace

TEST_F(ScriptThreadTest, AThreadThatAttachesTwiceAndDetachesOnceStaysAttached)
{
    StepThread worker;
    const uint32_t id = worker.Id();
    EXPECT_EQ(worker.Attach(domain), id);
    EXPECT_EQ(worker.Attach(domain), id);
    // The second attach only raises the entry's count, so the runtime saw one call for two
    // attaches.
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::AttachThread), 1u);

    EXPECT_TRUE(worker.Detach());
    EXPECT_EQ(EntriesOf(id), 1);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::DetachThread), 0u);
    bool attached = false;
    // Asked on the worker, because CurrentThread answers for the thread that calls it.
    worker.Run([&] { attached = fake.Api().CurrentThread() != nullptr; });
    EXPECT_TRUE(attached);

    EXPECT_TRUE(worker.Detach());
    EXPECT_EQ(EntriesOf(id), 0);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::DetachThread), 1u);
    EXPECT_FALSE(worker.Detach()) << "a thread without an entry";
}

TEST_F(ScriptThreadTest, AThreadNeverHoldsTwoEntriesWhenAnEarlierEntryIsFreedBetweenItsAttaches)
{
    StepThread first;
    StepThread second;
    ASSERT_NE(first.Attach(domain), 0u);
    const uint32_t secondId = second.Attach(domain);
    ASSERT_NE(secondId, 0u);
    ASSERT_EQ(ScriptThread::EntryAt(1).threadId, secondId);
    EXPECT_TRUE(first.Detach());  // entry 0 is free again, before the second thread's entry

    // The search has to look for the thread's own entry before it takes a free one. Taking the
    // first free entry would put this thread in entry 0 while entry 1 still names it.
    EXPECT_EQ(second.Attach(domain), secondId);
    EXPECT_EQ(EntriesOf(secondId), 1);
    EXPECT_EQ(ScriptThread::EntryAt(1).attachCount, 2);
    EXPECT_EQ(ScriptThread::EntryAt(0).threadId, 0u);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::AttachThread), 2u) << "one runtime attach per thread";

    EXPECT_TRUE(second.Detach());
    EXPECT_TRUE(second.Detach());
    EXPECT_FALSE(second.Detach());
}

TEST_F(ScriptThreadTest, AFullTableAnswersZeroAndDoesNotAttach)
{
    StepThread holders[ScriptThread::EntryCount];
    for (StepThread& holder : holders)
        ASSERT_NE(holder.Attach(domain), 0u);
    // Drops the holders' attach calls, so the zero expected below speaks for the late thread
    // alone.
    fake.ClearCalls();

    StepThread late;
    EXPECT_EQ(late.Attach(domain), 0u);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::AttachThread), 0u);
    EXPECT_FALSE(late.Detach());

    // Once an entry is free the late thread gets it.
    EXPECT_TRUE(holders[2].Detach());
    EXPECT_EQ(late.Attach(domain), late.Id());
    EXPECT_TRUE(late.Detach());
    for (int32_t index = 0; index < ScriptThread::EntryCount; ++index) {
        // Entry holder 2 detached above; a second detach would answer false.
        if (index != 2) {
            EXPECT_TRUE(holders[index].Detach());
        }
    }
}

TEST_F(ScriptThreadTest, TheThreadSlotIsPerThreadAndIsWhatTheLoadQueueSees)
{
    InstallScriptBridgeSlots();
    const ScriptBridgeObjectSlots& bridge = GetScriptBridgeObjectSlots();
    ASSERT_EQ(bridge.GetScriptThreadSlot, &ScriptThreadSlot::Get);
    ASSERT_EQ(bridge.SetScriptThreadSlot, &ScriptThreadSlot::Set);

    int mainValue = 0;
    int otherValue = 0;
    bridge.SetScriptThreadSlot(&mainValue);
    // Starts as non-null, so the null expected later must have come from the other thread's read.
    void* seenOnOther = &mainValue;
    std::thread other([&] {
        seenOnOther = ScriptThreadSlot::Get();
        ScriptThreadSlot::Set(&otherValue);
    });
    other.join();
    EXPECT_EQ(seenOnOther, nullptr);
    EXPECT_EQ(ScriptThreadSlot::Get(), &mainValue);
    // The main thread's slot outlives this test, and mainValue does not.
    ScriptThreadSlot::Set(nullptr);

    UninstallScriptBridgeSlots();
    EXPECT_EQ(bridge.GetScriptThreadSlot, nullptr);
    EXPECT_EQ(bridge.SetScriptThreadSlot, nullptr);
}

TEST_F(ScriptThreadTest, TheBackgroundWorkerSlotsAttachThroughTheTable)
{
    InstallScriptRuntimeSlots();
    const RuntimeScriptSlots& slots = GetRuntimeScriptSlots();
    StepThread worker;
    const uint32_t id = worker.Id();
    // A script that attached the worker's thread itself, then the worker's own attach: one
    // entry, one runtime attach.
    ASSERT_EQ(worker.Attach(domain), id);
    void* record = nullptr;
    worker.Run([&] { record = slots.AttachThreadToScriptDomain(domain); });
    // The record is the thread identity widened to a pointer, not the address of an object.
    EXPECT_EQ(record, reinterpret_cast<void*>(uintptr_t{id}));
    EXPECT_EQ(EntriesOf(id), 1);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::AttachThread), 1u);

    worker.Run([&] { slots.DetachThreadFromScript(record); });
    // The two attaches made the count 2 and the slot's detach brings it to 1, so the runtime
    // detach waits for the worker's own Detach.
    EXPECT_EQ(ScriptThread::EntryAt(0).attachCount, 1);
    EXPECT_TRUE(worker.Detach());
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::DetachThread), 1u);
    UninstallScriptRuntimeSlots();
}
