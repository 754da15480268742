#include "core/threads/thread_identity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/threads/thread.h"

TEST(ThreadIdentity, IsTheKernelThreadIdAndTellsTheMainThreadApart)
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
