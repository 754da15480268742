#include "modules/web/http_startup.h"

#include <curl/curl.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/report_capture.h"

namespace {

// The counters are atomic because one test drives the library from several threads.
std::atomic<int> initializeCalls{0};
std::atomic<int> cleanUpCalls{0};
CURLcode initializeResult = CURLE_OK;

int32_t CountInitialize(int64_t flags)
{
    EXPECT_EQ(flags, CURL_GLOBAL_ALL);
    ++initializeCalls;
    return initializeResult;
}
void CountCleanUp() { ++cleanUpCalls; }

// The table has static lifetime, so the address handed to SetLibraryCalls stays valid across the
// tests.
constexpr HttpStartup::LibraryCalls CountingCalls{&CountInitialize, &CountCleanUp};

// Each test starts from a cleaned-up library with no users, on counting library calls.
class HttpStartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HttpStartup::SetLibraryCalls(&CountingCalls);
        ASSERT_EQ(HttpStartup::UserCount(), 0);
        ASSERT_EQ(HttpStartup::CoreRequestCount(), 0);
        // Core requests alone leave the library initialised. An Acquire followed by a Release
        // makes a last user go, which forces the clean-up; the counters are reset only afterwards,
        // so this step is not counted.
        if (HttpStartup::IsInitialized()) {
            HttpStartup::Acquire();
            HttpStartup::Release();
        }
        ASSERT_FALSE(HttpStartup::IsInitialized());
        initializeCalls = 0;
        cleanUpCalls = 0;
        initializeResult = CURLE_OK;
    }
    void TearDown() override
    {
        // The clean-up has to run while the counting calls are still installed, hence before the
        // table is taken away.
        if (HttpStartup::IsInitialized()) {
            HttpStartup::Acquire();
            HttpStartup::Release();
        }
        HttpStartup::SetLibraryCalls(nullptr);
    }
};

TEST_F(HttpStartupTest, ManyRequestsOnSeveralThreadsInitialiseOnce)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 50; ++i) {
                // 8 threads with 50 rounds each ask 400 times, and the counter must still read 1.
                HttpStartup::CoreRequestCreated();
                HttpStartup::InitializeOnce();
                HttpStartup::CoreRequestDestroyed();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(initializeCalls, 1);
    EXPECT_EQ(cleanUpCalls, 0);  // core requests alone never clean up
    EXPECT_TRUE(HttpStartup::IsInitialized());
}

TEST_F(HttpStartupTest, LastReleaseCleansUpAndANewUserInitialisesAgain)
{
    HttpStartup::Acquire();
    HttpStartup::Acquire();
    HttpStartup::Release();
    EXPECT_TRUE(HttpStartup::IsInitialized());
    EXPECT_EQ(cleanUpCalls, 0);
    HttpStartup::Release();
    EXPECT_FALSE(HttpStartup::IsInitialized());
    EXPECT_EQ(cleanUpCalls, 1);

    // Creating a core request initialises the library without any user: the first call came from
    // Acquire, this is the second.
    HttpStartup::CoreRequestCreated();
    EXPECT_TRUE(HttpStartup::IsInitialized());
    EXPECT_EQ(initializeCalls, 2);
    HttpStartup::CoreRequestDestroyed();
    EXPECT_EQ(cleanUpCalls, 1);
}

TEST_F(HttpStartupTest, CleanUpWaitsForTheLastCoreRequest)
{
    HttpStartup::Acquire();
    HttpStartup::CoreRequestCreated();
    HttpStartup::CoreRequestCreated();
    HttpStartup::Release();
    EXPECT_TRUE(HttpStartup::IsInitialized());
    HttpStartup::CoreRequestDestroyed();
    EXPECT_EQ(cleanUpCalls, 0);
    HttpStartup::CoreRequestDestroyed();
    EXPECT_EQ(cleanUpCalls, 1);
    EXPECT_FALSE(HttpStartup::IsInitialized());
}

TEST_F(HttpStartupTest, AnAcquireWhileRequestsRunCancelsTheWaitingCleanUp)
{
    HttpStartup::Acquire();
    HttpStartup::CoreRequestCreated();
    HttpStartup::Release();
    // The new user takes back the clean-up that the release left waiting, so the end of the
    // request no longer triggers it.
    HttpStartup::Acquire();
    HttpStartup::CoreRequestDestroyed();
    EXPECT_EQ(cleanUpCalls, 0);
    EXPECT_TRUE(HttpStartup::IsInitialized());
    HttpStartup::Release();
    EXPECT_EQ(cleanUpCalls, 1);
}

TEST_F(HttpStartupTest, FailedInitialisationIsReportedOnceAndCountsAsDone)
{
    ReportCapture reports;
    initializeResult = CURLE_FAILED_INIT;
    HttpStartup::InitializeOnce();
    // A failed start is not tried again, so there is one call and one report.
    HttpStartup::InitializeOnce();
    EXPECT_EQ(initializeCalls, 1);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, 17u);
    EXPECT_EQ(reports.CountContaining({"HTTP library failed to initialise"}), 1u);
}

TEST_F(HttpStartupTest, UnbalancedReleasesAreRefused)
{
    ReportCapture reports;
    // Neither count may drop below zero, or later pairs would no longer balance.
    HttpStartup::Release();
    HttpStartup::CoreRequestDestroyed();
    EXPECT_EQ(reports.Count(), 2u);
    EXPECT_EQ(HttpStartup::UserCount(), 0);
    EXPECT_EQ(HttpStartup::CoreRequestCount(), 0);
    EXPECT_EQ(cleanUpCalls, 0);
}

}  // namespace
