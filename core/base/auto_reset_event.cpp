#include "core/base/auto_reset_event.h"

void AutoResetEvent::Signal()
{
    // Notified under the lock: a waiter cannot take the flag and return (and its owner then
    // destroy the event) before the signaller has left the condition variable.
    std::lock_guard<std::mutex> lock(mutex);
    signalled = true;
    condition.notify_one();
}

void AutoResetEvent::Wait()
{
    std::unique_lock<std::mutex> lock(mutex);
    condition.wait(lock, [this] { return signalled; });
    signalled = false;
}

bool AutoResetEvent::IsSignalled()
{
    std::lock_guard<std::mutex> lock(mutex);
    return signalled;
}
