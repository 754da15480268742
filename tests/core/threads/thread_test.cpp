/*
 * Tests the Thread wrapper over real kernel threads: start, exit, quit request, reuse, self-join,
 * priority, name and stack size. Most tests hand a BodyRecord to one of three bodies, which note
 * what they see from inside the thread, and compare it with the wrapper's view after WaitForExit.
 * Where a thread must be caught while it runs, semaphores hold the body at a known point.
 * Priorities are checked through nice values read from the kernel.
 */
#include "core/threads/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>

#include <atomic>
#include <cstring>
#include <string>

#include "core/base/semaphore.h"
#include "core/threads/thread_identity.h"
#include "tests/core/threads/thread_test_support.h"

namespace {

// On Linux nice values belong to single threads, and PRIO_PROCESS accepts a kernel thread id, with
// 0 for the calling thread.
int NiceOf(uint32_t threadId) { return getpriority(PRIO_PROCESS, threadId); }
int NiceOfCallingThread() { return getpriority(PRIO_PROCESS, 0); }

// Levels 0 and 1 lower a thread's standing by 10 and 5 nice steps from the process's
// start value; lowering needs no privilege, so these tests hold for any user.
constexpr int NiceOfLevel0 = 10;
constexpr int NiceOfLevel1 = 5;
// Linux caps nice at 19 without an error, so a test whose lowered value would pass it has to skip:
// the value read back would not match.
constexpr int HighestNice = 19;

// Shared by a test and the body it starts. `thread` must be set before Run, since the bodies read
// through it. The plain fields carry no lock; the tests read them after WaitForExit, when the body
// has finished writing. The record lives on the test's stack and so has to outlast the thread.
struct BodyRecord {
    Thread* thread = nullptr;
    uint32_t identity = 0;
    bool sawRunning = false;
    bool sawQuit = false;
    int nice = 0;
    char name[32] = {};
    size_t stackSize = 0;
    std::atomic<bool> finished{false};
    Semaphore proceed;  // the body waits on it where a test needs to hold it
    Semaphore reached;  // the body releases it where a test waits for it
};

void* RecordSelf(void* data)
{
    auto& record = *static_cast<BodyRecord*>(data);
    record.identity = GetCurrentThreadIdentity();
    record.sawRunning = record.thread->IsRunning();
    record.sawQuit = record.thread->IsQuitRequested();
    record.nice = NiceOfCallingThread();
    pthread_getname_np(pthread_self(), record.name, sizeof(record.name));
    pthread_attr_t attributes;
    // pthread_getattr_np fills the attributes from the running thread, so the size is the one
    // really in use; it stays 0 if the query fails. The attributes own memory and need the
    // destroy.
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &record.stackSize);
        pthread_attr_destroy(&attributes);
    }
    record.finished = true;
    return data;
}

// Ends only after a quit request, so a test must stop it with WaitForExit(true); a plain wait
// would hang.
void* WaitForQuit(void* data)
{
    auto& record = *static_cast<BodyRecord*>(data);
    while (!record.thread->IsQuitRequested())
        sched_yield();
    record.sawQuit = true;
    record.finished = true;
    return nullptr;
}

// Releases `reached` first to show that the body is running, then holds until `proceed`. A test
// has to release `proceed` before it waits for the exit, and may inspect or change the live thread
// in between.
void* WaitForProceed(void* data)
{
    auto& record = *static_cast<BodyRecord*>(data);
    record.reached.Release();
    WaitForEventAlertable(record.proceed);
    record.sawQuit = record.thread->IsQuitRequested();
    record.finished = true;
    return nullptr;
}

}  // namespace

TEST(Thread, ConstructsStoppedWithNormalPriorityAnd64KBTemporaryMemory)
{
    Thread thread;
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.IsQuitRequested());
    EXPECT_EQ(thread.threadId, 0u);
    EXPECT_EQ(thread.priority, 2);
    EXPECT_EQ(thread.tempAllocatorSize, 0x10000u);
    EXPECT_EQ(thread.name, nullptr);
}

TEST(Thread, RunFillsTheIdentityBeforeReturningAndTheBodySeesItselfRunning)
{
    Thread thread;
    BodyRecord record;
    record.thread = &thread;
    thread.Run(&RecordSelf, &record, 0, 0);
    // Copied before WaitForExit, so a match proves that Run itself had filled in the id, not some
    // later step.
    const uint32_t identityAfterRun = thread.threadId;

    thread.WaitForExit(false);
    EXPECT_TRUE(record.finished);
    EXPECT_NE(identityAfterRun, 0u);
    EXPECT_EQ(identityAfterRun, record.identity);
    EXPECT_NE(record.identity, GetCurrentThreadIdentity());
    EXPECT_TRUE(record.sawRunning);
    EXPECT_FALSE(thread.IsRunning());
}

TEST(Thread, WaitForExitWithQuitRequestStopsAPollingBody)
{
    Thread thread;
    BodyRecord record;
    record.thread = &thread;
    thread.Run(&WaitForQuit, &record, 0, 0);
    thread.WaitForExit(true);
    EXPECT_TRUE(record.finished);
    EXPECT_TRUE(record.sawQuit);
    EXPECT_FALSE(thread.IsRunning());
}

TEST(Thread, WaitForExitWithoutQuitRequestWaitsForTheBodyToEndByItself)
{
    Thread worker;
    BodyRecord record;
    record.thread = &worker;
    worker.Run(&WaitForProceed, &record, 0, 0);
    WaitForEventAlertable(record.reached);

    // The releaser lets the body go only once this thread sleeps inside WaitForExit, so a
    // WaitForExit that returned without waiting would find the body unfinished.
    struct Releaser {
        BodyRecord* record;
        uint32_t waiter;
        std::atomic<bool> waiterAboutToWait{false};
    } releaser{&record, GetCurrentThreadIdentity()};
    Thread releaseThread;
    releaseThread.Run(
        [](void* data) -> void* {
            auto& state = *static_cast<Releaser*>(data);
            // Two conditions are needed: this thread could also be asleep earlier, for instance
            // while starting the releaser, so sleep counts only after the flag is set.
            WaitUntil([&] { return state.waiterAboutToWait.load(); });
            WaitUntilAsleep(state.waiter);
            state.record->proceed.Release();
            return nullptr;
        },
        &releaser, 0, 0);

    // Must be the last step before WaitForExit; a blocking call in between could be taken for the
    // wait and let the body go early.
    releaser.waiterAboutToWait = true;
    worker.WaitForExit(false);
    EXPECT_TRUE(record.finished);
    EXPECT_FALSE(record.sawQuit);
    EXPECT_FALSE(worker.IsQuitRequested());
    EXPECT_FALSE(worker.IsRunning());
    releaseThread.WaitForExit(false);
}

TEST(Thread, RunsAgainAfterExitWithTheQuitRequestCleared)
{
    Thread thread;
    BodyRecord first;
    first.thread = &thread;
    thread.Run(&WaitForQuit, &first, 0, 0);
    thread.WaitForExit(true);
    ASSERT_TRUE(first.sawQuit);

    BodyRecord second;
    second.thread = &thread;
    // The first run ended with a quit request pending. If Run did not clear it, the second body
    // would record sawQuit as true at once.
    thread.Run(&RecordSelf, &second, 0, 0);
    thread.WaitForExit(false);
    EXPECT_EQ(thread.threadId, second.identity);
    EXPECT_TRUE(second.finished);
    EXPECT_FALSE(second.sawQuit);
    EXPECT_TRUE(second.sawRunning);
    EXPECT_NE(second.identity, 0u);
}

TEST(Thread, JoiningItselfDoesNotWaitAndStillReleasesTheHandle)
{
    struct SelfJoin {
        Thread thread;
        Semaphore joined;
        bool handleReleased = false;
    } state;
    state.thread.name = "self-joiner";
    state.thread.Run(
        [](void* data) -> void* {
            auto& self = *static_cast<SelfJoin*>(data);
            // A thread that waited for its own end would never reach it. Join has to notice this,
            // give up the handle without waiting and let the body carry on.
            self.thread.Join();
            self.handleReleased = self.thread.handle == pthread_t{};
            self.joined.Release();
            return nullptr;
        },
        &state, 0, 0);

    // `handleReleased` is written before the release, so it may be read once this wait returns.
    // WaitForExit cannot serve here, as the handle is already gone.
    WaitForEventAlertable(state.joined);
    EXPECT_TRUE(state.handleReleased);
    // The body still clears `running` when it returns; the detached thread ends alone.
    WaitUntil([&] { return !state.thread.IsRunning(); });
    // With the handle already empty there is nothing left to join; the call must return and leave
    // it empty.
    state.thread.WaitForExit(false);
    EXPECT_EQ(state.thread.handle, pthread_t{});
}

TEST(Thread, SetPriorityOnAStoppedThreadOnlyStoresTheLevelAndStartAppliesIt)
{
    const int baseNice = NiceOfCallingThread();
    if (baseNice + NiceOfLevel0 > HighestNice)
        GTEST_SKIP() << "the process runs too low to lower a thread by 10 nice steps";

    Thread thread;
    BodyRecord record;
    record.thread = &thread;
    // There is no thread to act on yet. The level is kept until Run, and the body then reads a
    // nice value 10 above the base.
    thread.SetPriority(0);
    EXPECT_EQ(thread.priority, 0);
    EXPECT_EQ(NiceOfCallingThread(), baseNice);  // no platform call reached any thread

    thread.Run(&RecordSelf, &record, 0, 0);
    thread.WaitForExit(false);
    EXPECT_EQ(record.nice, baseNice + NiceOfLevel0);
}

TEST(Thread, NormalPriorityIsNotAppliedAtStart)
{
    // A new thread inherits its creator's nice value and level 2 leaves it as inherited.
    // The creator is a thread of its own so that this test thread keeps its value.
    if (NiceOfCallingThread() + 3 > HighestNice)
        GTEST_SKIP() << "the process runs too low to lower a thread by 3 nice steps";
    // The outer thread lowers itself by 3, a step that neither level 0 (10) nor level 1 (5)
    // produces, and starts the inner one, which inherits the value. An inner thread that reads
    // anything else had a priority applied to it at start.
    struct Creator {
        int inheritedNice = 0;
        bool lowered = false;
        BodyRecord record;
        Thread inner;
    } creator;
    creator.record.thread = &creator.inner;
    Thread outer;
    outer.Run(
        [](void* data) -> void* {
            auto& state = *static_cast<Creator*>(data);
            state.inheritedNice = NiceOfCallingThread() + 3;
            state.lowered = setpriority(PRIO_PROCESS, 0, state.inheritedNice) == 0;
            state.inner.Run(&RecordSelf, &state.record, 0, 0);
            state.inner.WaitForExit(false);
            return nullptr;
        },
        &creator, 0, 0);
    outer.WaitForExit(false);
    // Without the lowering the inner thread would inherit another value and the comparison below
    // would mean nothing.
    ASSERT_TRUE(creator.lowered);
    EXPECT_EQ(creator.record.nice, creator.inheritedNice);
}

TEST(Thread, SetPriorityOnARunningThreadAppliesAtOnceUnlessTheLevelIsCurrent)
{
    const int baseNice = NiceOfCallingThread();
    if (baseNice + NiceOfLevel0 > HighestNice)
        GTEST_SKIP() << "the process runs too low to lower a thread by 10 nice steps";

    Thread thread;
    BodyRecord record;
    record.thread = &thread;
    thread.Run(&WaitForProceed, &record, 0, 0);
    WaitForEventAlertable(record.reached);

    thread.SetPriority(1);
    EXPECT_EQ(NiceOf(thread.threadId), baseNice + NiceOfLevel1);

    // Moved behind the wrapper's back: setting the current level again must leave it.
    const int movedNice = baseNice + NiceOfLevel1 + 2;
    // Now 7 above the base, while level 1 stands for 5. A repeated SetPriority(1) that reached the
    // kernel would show as a return to 5.
    ASSERT_EQ(setpriority(PRIO_PROCESS, thread.threadId, movedNice), 0);
    thread.SetPriority(1);
    EXPECT_EQ(NiceOf(thread.threadId), movedNice);

    // A different level is applied, and counted from the base: the result is base + 10, not 10
    // more than the moved value. This thread's own nice value must not follow.
    thread.SetPriority(0);
    EXPECT_EQ(NiceOf(thread.threadId), baseNice + NiceOfLevel0);
    EXPECT_EQ(NiceOfCallingThread(), baseNice);

    record.proceed.Release();
    thread.WaitForExit(false);
}

TEST(Thread, NamesTheThreadWithTheFirst15Characters)
{
    Thread thread;
    BodyRecord record;
    record.thread = &thread;
    // Set before Run, which applies it at start. Linux keeps 16 bytes for a thread name including
    // the terminator, so 15 characters remain.
    thread.name = "FileReadThread-with-a-long-tail";
    thread.Run(&RecordSelf, &record, 0, 0);
    thread.WaitForExit(false);
    EXPECT_STREQ(record.name, "FileReadThread-");
}

TEST(Thread, SetNameNamesAnotherRunningThread)
{
    Thread thread;
    BodyRecord record;
    record.thread = &thread;
    thread.Run(&WaitForProceed, &record, 0, 0);
    WaitForEventAlertable(record.reached);

    // SetName goes by kernel thread id, while the check reads the name back through the pthread
    // handle. The body is held at `proceed`, so the id is still valid.
    Thread::SetName(thread.threadId, "renamed-from-outside");
    char name[32] = {};
    ASSERT_EQ(pthread_getname_np(thread.handle, name, sizeof(name)), 0);
    EXPECT_STREQ(name, "renamed-from-ou");

    record.proceed.Release();
    thread.WaitForExit(false);
}

TEST(Thread, RunsWithTheGivenStackSize)
{
    constexpr size_t requested = 512 * 1024;
    Thread thread;
    BodyRecord record;
    record.thread = &thread;
    thread.Run(&RecordSelf, &record, requested, 0);
    thread.WaitForExit(false);
    EXPECT_GE(record.stackSize, requested);
    // The upper bound of 1 MiB shows that the request was followed, and not replaced by a much
    // larger default.
    EXPECT_LT(record.stackSize, 2 * requested);

    // A size below the platform minimum is raised to it instead of failing the start.
    BodyRecord tiny;
    tiny.thread = &thread;
    // One byte is far below what pthreads accept as a stack size; the body finishing proves that
    // the thread did start.
    thread.Run(&RecordSelf, &tiny, 1, 0);
    thread.WaitForExit(false);
    EXPECT_TRUE(tiny.finished);
}
