#include "core/base/auto_reset_event.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

TEST(AutoResetEvent, OneSignalLetsOneWaitThroughAndResets)
{
    AutoResetEvent event;
    EXPECT_FALSE(event.IsSignalled());
    event.Signal();
    event.Signal();
    EXPECT_TRUE(event.IsSignalled());
    event.Wait();
    EXPECT_FALSE(event.IsSignalled());
}

// A waiter that returns destroys the event at once, as a request kept on the caller's stack
// does. The signalling thread must be done with the event by then: under ThreadSanitizer a
// notify after the lock is released shows as a race with the destruction.
TEST(AutoResetEvent, WaiterMayDestroyTheEventAsSoonAsItReturns)
{
    constexpr int Rounds = 500;
    for (int round = 0; round < Rounds; ++round) {
        auto event = std::make_unique<AutoResetEvent>();
        AutoResetEvent* signalled = event.get();
        std::thread signaller([signalled] { signalled->Signal(); });
        event->Wait();
        event.reset();
        signaller.join();
    }
}
