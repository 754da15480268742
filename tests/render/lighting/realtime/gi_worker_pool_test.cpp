// The lighting worker pool: batches on one and on several threads, cancelled items, inline
// runs, and a long run of batches in which no signal may be lost.

#include "render/lighting/realtime/gi_worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "tests/support/report_capture.h"

namespace {

struct StopAfter final : GICancel {
    explicit StopAfter(int32_t answers) : answersLeft(answers) {}
    bool ShouldStop() override { return --answersLeft <= 0; }
    int32_t answersLeft;
};

// Counts how often each index was run, so that a step run twice or never shows.
struct IndexCounts {
    explicit IndexCounts(size_t count) : runs(count) {}
    static void Step(void* user, int64_t index) { static_cast<IndexCounts*>(user)->runs[size_t(index)]++; }
    std::vector<std::atomic<int32_t>> runs;
};

TEST(GIWorkerPoolTest, StopOnAPoolNeverStartedDoesNothing)
{
    GIWorkerPool* pool = GIWorkerPool::Create(3);
    EXPECT_EQ(pool->GetThreadCount(), 3);
    EXPECT_FALSE(pool->IsStarted());
    pool->Stop();
    pool->Stop();
    EXPECT_FALSE(pool->IsStarted());
    GIWorkerPool::Destroy(pool);
}

TEST(GIWorkerPoolTest, AOneThreadPoolRunsTheWholeBatchOnItsWorker)
{
    ReportCapture quiet;
    GIWorkerPool* pool = GIWorkerPool::Create(1);
    pool->Start();
    EXPECT_TRUE(pool->IsStarted());
    GIWorkContext context;
    context.stepsLeft = 50;
    int64_t taken = 0;
    GIWorkItem item{&context, nullptr, &taken};
    pool->RunBatch(&item);
    EXPECT_EQ(taken, 50);
    EXPECT_EQ(context.stepsLeft.load(), 0);
    // A second batch after the first: the re-created semaphores carry nothing over.
    context.stepsLeft = 5;
    pool->RunBatch(&item);
    EXPECT_EQ(taken, 55);
    GIWorkerPool::Destroy(pool);
}

TEST(GIWorkerPoolTest, ACancelThatStopsAfterTheFirstStepEndsTheItemAfterOneStep)
{
    ReportCapture quiet;
    GIWorkContext context;
    context.stepsLeft = 100;
    StopAfter cancel(1);
    int64_t taken = 0;
    GIWorkItem item{&context, &cancel, &taken};
    GIWorkerPool* pool = GIWorkerPool::Create(2);
    EXPECT_FALSE(pool->RunWorkItemInline(item));
    EXPECT_EQ(taken, 1);
    StopAfter never(1000);
    GIWorkItem whole{&context, &never, &taken};
    EXPECT_TRUE(pool->RunWorkItemInline(whole));
    EXPECT_EQ(taken, 100);

    pool->Start();
    GIWorkContext threaded;
    threaded.stepsLeft = 100;
    StopAfter first(1), second(1);
    int64_t counts[2] = {0, 0};
    GIWorkItem items[2] = {{&threaded, &first, &counts[0]}, {&threaded, &second, &counts[1]}};
    pool->RunBatch(items);
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[1], 1);
    GIWorkerPool::Destroy(pool);
}

// 1,000 batches on 4 threads: every step of every batch runs exactly once and every batch
// returns (a lost go or done signal would hang or skip a worker). Run under ThreadSanitizer.
TEST(GIWorkerPoolTest, AThousandBatchesOnFourThreadsLoseNoSignal)
{
    ReportCapture quiet;
    GIWorkerPool* pool = GIWorkerPool::Create(4);
    pool->Start();
    constexpr int32_t Batches = 1000;
    constexpr int64_t Steps = 16;
    IndexCounts counts(size_t(Batches * Steps));
    int64_t perWorker[4] = {};
    for (int32_t batch = 0; batch < Batches; ++batch) {
        GIWorkContext context;
        context.stepsLeft = Steps;
        context.step = [](void* user, int64_t index) {
            auto* self = static_cast<std::pair<IndexCounts*, int32_t>*>(user);
            IndexCounts::Step(self->first, int64_t(self->second) * Steps + index);
        };
        std::pair<IndexCounts*, int32_t> user{&counts, batch};
        context.user = &user;
        GIWorkItem items[4];
        for (int32_t i = 0; i < 4; ++i)
            items[i] = GIWorkItem{&context, nullptr, &perWorker[i]};
        pool->RunBatch(items);
        ASSERT_EQ(context.stepsTaken.load(), Steps) << batch;
    }
    int32_t wrong = 0;
    for (const auto& runs : counts.runs)
        wrong += runs.load() != 1 ? 1 : 0;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(perWorker[0] + perWorker[1] + perWorker[2] + perWorker[3], Batches * Steps);
    pool->Stop();
    EXPECT_FALSE(pool->IsStarted());
    GIWorkerPool::Destroy(pool);
}

}  // namespace
