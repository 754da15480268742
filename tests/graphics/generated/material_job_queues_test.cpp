// The job manager's queues: command buffers that keep or free their memory, the hand-over to
// the manager thread, producers of the main queue on many threads, a read-back that waits for
// its own answer, and a stop that lets a waiting producer go.

#include "graphics/generated/material_job_queues.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/base/semaphore.h"

namespace {

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// There is no time limit: a condition that never comes true hangs the test instead of failing it.
template <class Condition>
void WaitUntil(Condition condition)
{
    while (!condition())
        Pause();
}

// Receives the queues' callbacks through the user data pointer and records what arrives. The
// vectors have no lock, so a test reads the manager's one only after the queues report that the
// manager thread is done with its commands.
struct Recorder {
    std::vector<MaterialJobCommand> manager;
    std::vector<MaterialJobCommand> main;
    std::thread::id managerThread;
    Semaphore gate;
    std::atomic<int32_t> gatedRunning{0};
    // Must be set before a PostToMainKind command runs, since the handler posts through it.
    MaterialJobQueues* queues = nullptr;
    MaterialJobReadback served;

    static constexpr int32_t GatedKind = 100;
    static constexpr int32_t PostToMainKind = 101;

    static void OnManager(void* userData, const MaterialJobCommand& command)
    {
        auto& self = *static_cast<Recorder*>(userData);
        self.managerThread = std::this_thread::get_id();
        self.manager.push_back(command);
        if (command.kind == GatedKind) {
            // Set before blocking, so a test that sees 1 knows that the manager thread is inside
            // this command and has already recorded it.
            self.gatedRunning.store(1);
            // Holds the manager thread, and with it the back buffer, until the test releases the
            // gate.
            WaitForEventAlertable(self.gate);
        }
        if (command.kind == PostToMainKind)
            self.queues->PostToMain(MaterialJobCommand{7, {command.words[0]}});
    }
    static void OnMain(void* userData, const MaterialJobCommand& command)
    {
        static_cast<Recorder*>(userData)->main.push_back(command);
    }
    static void Serve(void* userData, const MaterialJobReadback& request)
    {
        static_cast<Recorder*>(userData)->served = request;
        *static_cast<uint32_t*>(request.image) = 0xFF0000FFu;
    }
    MaterialJobQueueHandlers Handlers() { return {&OnManager, &OnMain, &Serve, this}; }
};

TEST(MaterialJobCommandTest, BuffersBelowTheLimitKeepTheirMemory)
{
    struct Case {
        uint32_t count;
        bool keeps;
    };
    // The limit lies between 42 and 43 commands: after a run of 42 the buffer still has capacity,
    // after 43 it has none.
    for (const Case& c : {Case{1, true}, Case{42, true}, Case{43, false}, Case{64, false}}) {
        MaterialJobCommandBuffer buffer(Label68);
        for (uint32_t index = 0; index < c.count; ++index)
            buffer.PushBack(MaterialJobCommand{int32_t(index), {index}});
        // The buffer is filled directly, not through the queues, so the counter is set by hand;
        // the run has to bring it back to 0.
        std::atomic<int32_t> queued{int32_t(c.count)};
        std::vector<int32_t> kinds;
        RunMaterialJobCommands(
            buffer,
            [](void* userData, const MaterialJobCommand& command) {
                static_cast<std::vector<int32_t>*>(userData)->push_back(command.kind);
            },
            &kinds, queued);
        ASSERT_EQ(kinds.size(), c.count);
        for (uint32_t index = 0; index < c.count; ++index)
            EXPECT_EQ(kinds[index], int32_t(index));
        EXPECT_EQ(queued.load(), 0);
        EXPECT_EQ(buffer.Size(), 0u);
        EXPECT_EQ(buffer.Capacity() != 0, c.keeps) << c.count;
    }
}

TEST(MaterialJobQueuesTest, FrontBufferRunsOnTheManagerThreadInOrder)
{
    Recorder recorder;
    // Declared after the recorder and so destroyed before it, which keeps the handlers' user data
    // pointer valid for as long as the queues exist.
    MaterialJobQueues queues(recorder.Handlers());
    recorder.queues = &queues;
    EXPECT_EQ(queues.QueuedCommands(), 0);
    EXPECT_FALSE(queues.HandOverFront());  // nothing to hand over
    ASSERT_TRUE(queues.Start(0));
    // The kinds are not in numeric order, so the checks below show posting order and not sorting.
    // The first word is ten times the kind, hence 30 for the last.
    for (int32_t kind : {6, 8, 3})
        queues.PostToManager(MaterialJobCommand{kind, {uintptr_t(kind) * 10}});
    EXPECT_EQ(queues.QueuedCommands(), 3);
    ASSERT_TRUE(queues.HandOverFront());
    EXPECT_TRUE(queues.FrontBufferEmpty());
    // Waits for the count and the back buffer before reading the recorder; reading earlier could
    // race with the manager thread's push_back.
    WaitUntil([&] { return queues.QueuedCommands() == 0 && !queues.BackBufferBusy(); });
    ASSERT_EQ(recorder.manager.size(), 3u);
    EXPECT_EQ(recorder.manager[0].kind, 6);
    EXPECT_EQ(recorder.manager[2].words[0], 30u);
    EXPECT_NE(recorder.managerThread, std::this_thread::get_id());
    EXPECT_TRUE(recorder.main.empty());
}

TEST(MaterialJobQueuesTest, BusyBackBufferKeepsNewCommandsInTheFront)
{
    Recorder recorder;
    MaterialJobQueues queues(recorder.Handlers());
    recorder.queues = &queues;
    ASSERT_TRUE(queues.Start(0));
    queues.PostToManager(MaterialJobCommand{Recorder::GatedKind, {1}});
    ASSERT_TRUE(queues.HandOverFront());
    // A successful hand-over does not mean that the command has started, so wait until the handler
    // reports itself.
    WaitUntil([&] { return recorder.gatedRunning.load() != 0; });

    queues.PostToManager(MaterialJobCommand{6, {42}});
    EXPECT_FALSE(queues.HandOverFront());
    // The search compares the kind and the first word: 6 with 42 is found, while 6 with 43 and 8
    // with 42 are not. The refused hand-over left the command in the front buffer.
    EXPECT_NE(queues.FindQueuedForManager(6, 42), nullptr);
    EXPECT_EQ(queues.FindQueuedForManager(6, 43), nullptr);
    EXPECT_EQ(queues.FindQueuedForManager(8, 42), nullptr);
    // A running command still counts: the gated one and the one waiting in the front make 2.
    EXPECT_EQ(queues.QueuedCommands(), 2);

    recorder.gate.Release();
    // A hand-over is refused while the back buffer is busy, so it must be free before the next
    // attempt.
    WaitUntil([&] { return !queues.BackBufferBusy(); });
    ASSERT_TRUE(queues.HandOverFront());
    WaitUntil([&] { return queues.QueuedCommands() == 0 && !queues.BackBufferBusy(); });
    ASSERT_EQ(recorder.manager.size(), 2u);
    EXPECT_EQ(recorder.manager[1].words[0], 42u);
}

// Several producers sleeping on the main queue at once must all wake, not just the first.
TEST(MaterialJobQueuesTest, EveryProducerOfTheMainQueueGetsThrough)
{
    Recorder recorder;
    MaterialJobQueues queues(recorder.Handlers());
    constexpr uintptr_t Producers = 4;
    constexpr uintptr_t PostsEach = 400;
    std::atomic<uintptr_t> finished{0};
    std::vector<std::thread> producers;
    for (uintptr_t producer = 0; producer < Producers; ++producer)
        producers.emplace_back([&, producer] {
            for (uintptr_t post = 0; post < PostsEach; ++post)
                queues.PostToMain(MaterialJobCommand{12, {producer, post}});
            finished.fetch_add(1);
        });
    // The order of the two tests matters. Once all producers have finished, no post can follow, so
    // a count of 0 is final; reading the count first could miss a last post. The queue is drained
    // before joining because a producer may be asleep until this thread runs it.
    while (finished.load() < Producers || queues.QueuedCommands() != 0) {
        queues.RunMainQueueIfFree();
        std::this_thread::yield();
    }
    for (std::thread& producer : producers)
        producer.join();

    ASSERT_EQ(recorder.main.size(), Producers * PostsEach);
    std::vector<uintptr_t> next(Producers, 0);
    for (const MaterialJobCommand& command : recorder.main) {
        ASSERT_LT(command.words[0], Producers);
        // Commands of different producers may interleave, but those of one producer must arrive in
        // the order it posted them, so next holds the post number expected from each.
        EXPECT_EQ(command.words[1], next[command.words[0]]++);
    }
}

// A lock waiter released by the main thread must not release the read-back requester, whose
// answer is not written yet.
TEST(MaterialJobQueuesTest, ReadbackWaitsForItsOwnAnswer)
{
    Recorder recorder;
    MaterialJobQueues queues(recorder.Handlers());
    queues.LockMainQueue();  // as a producer would hold it
    std::thread producer([&] { queues.PostToMain(MaterialJobCommand{2, {9}}); });
    // The producer must already be waiting for the lock before the read-back is requested, so that
    // both threads wait at the same time.
    WaitUntil([&] { return queues.MainQueueWaiters() == 1; });

    uint32_t pixel = 0;
    std::atomic<int32_t> answered{0};
    std::thread requester([&] {
        queues.RequestReadback(MaterialJobReadback{nullptr, 5, &pixel});
        answered.store(1);
    });
    WaitUntil([&] { return queues.ReadbackPending(); });

    queues.UnlockMainQueue();
    while (recorder.main.empty()) {
        queues.RunMainQueueIfFree();
        Pause();
    }
    producer.join();
    EXPECT_EQ(recorder.main.size(), 1u);
    // That the requester stays blocked can only be seen by giving it time: had it been woken by
    // mistake, it would most likely have set answered within these 20 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(answered.load(), 0);
    EXPECT_EQ(pixel, 0u);

    // The answer is written on this thread. Joining the requester afterwards makes it certain that
    // answered is set before it is checked.
    queues.ServeReadback();
    requester.join();
    EXPECT_EQ(answered.load(), 1);
    EXPECT_EQ(pixel, 0xFF0000FFu);
    EXPECT_EQ(recorder.served.textureId, 5u);
    EXPECT_FALSE(queues.ReadbackPending());
}

// Stopping while the manager thread sleeps on the main queue lets it post and leave; what it
// posted is not run.
TEST(MaterialJobQueuesTest, StopReleasesAManagerThreadWaitingForTheMainQueue)
{
    Recorder recorder;
    MaterialJobQueues queues(recorder.Handlers());
    recorder.queues = &queues;
    ASSERT_TRUE(queues.Start(0));
    queues.LockMainQueue();
    queues.PostToManager(MaterialJobCommand{Recorder::PostToMainKind, {3}});
    ASSERT_TRUE(queues.HandOverFront());
    WaitUntil([&] { return queues.MainQueueWaiters() == 1; });
    queues.UnlockMainQueue();  // released without a wake, as producers release it

    // The manager thread may still be asleep, because the unlock above woke nobody. Stop has to
    // wake it before waiting for it to end, or both would wait forever.
    queues.Stop();
    EXPECT_FALSE(queues.ManagerThread().IsRunning());
    // The manager's command has run and left the count; the 1 is the command it posted to the main
    // queue, which stays there without being run.
    EXPECT_EQ(queues.QueuedCommands(), 1);
    EXPECT_TRUE(recorder.main.empty());
}

}  // namespace
