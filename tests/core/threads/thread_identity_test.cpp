#include "core/threads/thread_identity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/threads/thread.h"

// The main thread's identity is the process's: other tests record it as start-up does. The
// fixture starts from none recorded and puts back what it found.
class ThreadIdentity : public ::testing::Test {
protected:
    void SetUp() override { SetMainThreadIdentity(0); }
    void TearDown() override { SetMainThreadIdentity(found); }
    const uint32_t found = GetMainThreadIdentity();
};

TEST_F(ThreadIdentity, IsTheKernelThreadIdAndTellsTheMainThreadApart)
{
    EXPECT_EQ(GetCurrentThreadIdentity(), static_cast<uint32_t>(gettid()));
    EXPECT_FALSE(CurrentThreadIsMainThread());  // nothing recorded yet
    SetMainThreadIdentity(GetCurrentThreadIdentity());
    EXPECT_TRUE(CurrentThreadIsMainThread());

    struct Seen {
        uint32_t identity = 0;
        bool main = true;
    } seen;
    Thread other;
    other.Run(
        [](void* data) -> void* {
            auto& record = *static_cast<Seen*>(data);
            record.identity = GetCurrentThreadIdentity();
            record.main = CurrentThreadIsMainThread();
            return nullptr;
        },
        &seen, 0, 0);
    other.WaitForExit(false);
    EXPECT_EQ(seen.identity, other.threadId);
    EXPECT_NE(seen.identity, GetMainThreadIdentity());
    EXPECT_FALSE(seen.main);
}
