#pragma once
// Aids for job-system tests: a fixture that makes the test thread the main thread and frees
// the job records afterwards, and a gate job that holds a worker until the test opens it.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "core/base/semaphore.h"
#include "core/log/log.h"
#include "core/threads/job_queue.h"
#include "core/threads/thread_identity.h"
#include "tests/core/threads/thread_test_support.h"

class JobTest : public ::testing::Test {
protected:
    void SetUp() override { SetMainThreadIdentity(GetCurrentThreadIdentity()); }
    // Standalone queues made by a test must be gone by then.
    void TearDown() override { DestroyMainJobQueue(); }
};

// Scheduled as a job, holds the thread that runs it until Open.
struct Gate {
    std::atomic<bool> entered{false};
    std::atomic<uint32_t> runnerThread{0};
    Semaphore open;

    static void Hold(void* data)
    {
        auto& gate = *static_cast<Gate*>(data);
        gate.runnerThread.store(GetCurrentThreadIdentity());
        gate.entered.store(true);
        WaitForEventAlertable(gate.open);
    }
    void WaitUntilEntered() const
    {
        WaitUntil([this] { return entered.load(); });
    }
    void Open() { open.Release(); }
};

// Counts the calls of a plain job and remembers the thread of the last one.
struct CountedJob {
    std::atomic<int> calls{0};
    std::atomic<uint32_t> thread{0};

    static void Run(void* data)
    {
        auto& job = *static_cast<CountedJob*>(data);
        job.thread.store(GetCurrentThreadIdentity());
        job.calls.fetch_add(1);
    }
};

// Counts the errors logged while it lives. The listener list is process-wide, so it is emptied
// again at the end even when an assertion ends the test early; a listener left behind would
// count every later error twice.
class LoggedErrorCounter {
public:
    LoggedErrorCounter()
    {
        count_ = 0;
        Log::AddListener(&Count);
    }
    ~LoggedErrorCounter() { Log::RemoveAllListeners(); }
    LoggedErrorCounter(const LoggedErrorCounter&) = delete;
    LoggedErrorCounter& operator=(const LoggedErrorCounter&) = delete;

    int Errors() const { return count_.load(); }

private:
    static uint8_t Count(LogType type, const char*, va_list)
    {
        if (type == LogType::Error)
            count_.fetch_add(1);
        return 0;
    }
    static inline std::atomic<int> count_{0};
};
