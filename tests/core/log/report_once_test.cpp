/*
 * Checks that ReportOnce reports a single time for each combination of message text, mode and
 * context instance id, and on every call while no registry exists. A report hook that only counts
 * makes the outcome visible. RunInits creates the registry and RunCleanups destroys it, so the
 * order of these calls decides which of the two behaviours a test sees.
 */
#include "core/log/report_once.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/log/log.h"
#include "core/startup/priority_init_table.h"

namespace {

// Atomic because the concurrent test can run the hook on several threads at once.
std::atomic<int> reports{0};

void CountReport(const char*, int32_t, const char*, int32_t, uint32_t, int32_t, uint32_t, uint32_t) { ++reports; }
bool Silence(int32_t, const char*, va_list) { return false; }

class ReportOnceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reports = 0;
        Log::SetReportHook(&CountReport);
        Log::SetPrintHook(&Silence);
    }
    void TearDown() override
    {
        // The registry goes with the start-up table's clean-ups, which leave its entry
        // pending for the next test.
        PriorityInitTable::RunCleanups();
        Log::SetReportHook(nullptr);
        Log::SetPrintHook(nullptr);
    }
    // How many of the calls reported.
    static int Reported(const char* message, uint32_t mode, int32_t contextInstanceId)
    {
        // Measures the difference around one call, so earlier reports do not matter: 1 means it
        // reported, 0 that it was held back.
        const int before = reports.load();
        ReportOnce(message, mode, contextInstanceId);
        return reports.load() - before;
    }
};

TEST_F(ReportOnceTest, WithoutARegistryEveryCallReports)
{
    EXPECT_EQ(Reported("missing", 1, 10), 1);
    EXPECT_EQ(Reported("missing", 1, 10), 1);
}

TEST_F(ReportOnceTest, ReportsOncePerKeyUntilCleared)
{
    PriorityInitTable::RunInits();  // the registry's entry creates it
    struct Step {
        const char* name;
        const char* message;
        uint32_t mode;
        int32_t contextInstanceId;
        int reported;
    };
    // The steps share one registry and depend on their order. "miss" and "missing!" report
    // although "missing" is known, so the whole text is compared and not just a common beginning.
    const Step steps[] = {
        {"first time", "missing", 1, 10, 1},
        {"same key", "missing", 1, 10, 0},
        {"another mode", "missing", 0x200, 10, 1},
        {"another object", "missing", 1, 12, 1},
        {"a prefix of the message", "miss", 1, 10, 1},
        {"a longer message", "missing!", 1, 10, 1},
        {"the prefix again", "miss", 1, 10, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(Reported(step.message, step.mode, step.contextInstanceId), step.reported);
    }

    // Clear forgets the keys but keeps the registry: the next call reports and the one after it is
    // silent again.
    ReportOnce::Clear();
    EXPECT_EQ(Reported("missing", 1, 10), 1);
    EXPECT_EQ(Reported("missing", 1, 10), 0);

    PriorityInitTable::RunCleanups();  // destroys the registry: every call reports again
    EXPECT_EQ(Reported("missing", 1, 10), 1);
    EXPECT_EQ(Reported("missing", 1, 10), 1);
}

TEST_F(ReportOnceTest, ConcurrentCallsReportEachKeyExactlyOnce)
{
    PriorityInitTable::RunInits();
    constexpr int ThreadCount = 8;
    constexpr int KeyCount = 50;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < ThreadCount; ++thread) {
        threads.emplace_back([thread] {
            for (int i = 0; i < 4 * KeyCount; ++i) {
                // Each thread makes 200 calls, four rounds over the 50 keys, starting 7 keys after
                // the thread before it; thread 7 begins at key 49. The 1600 calls must still give
                // 50 reports.
                const std::string message = "key " + std::to_string((i + thread * 7) % KeyCount);
                ReportOnce(message.c_str(), 1, 0);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(reports.load(), KeyCount);
}

}  // namespace
