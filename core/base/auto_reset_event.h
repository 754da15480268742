#pragma once
// AutoResetEvent: an event that one Signal lets exactly one Wait through, then resets.
// A Signal with nobody waiting stays set until the next Wait takes it; further Signals
// while set change nothing. Linux form: a mutex, a condition variable and a flag (the
// plain wait stands for the alertable one). A waiter that returned may destroy the event at
// once: Signal touches nothing of it after releasing the lock.

#include <condition_variable>
#include <mutex>

class AutoResetEvent {
public:
    AutoResetEvent() = default;
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    void Signal();
    // Blocks until signalled and resets the event.
    void Wait();
    // Whether a Signal is waiting to be taken (diagnostics and tests).
    bool IsSignalled();

private:
    std::mutex mutex;
    std::condition_variable condition;
    bool signalled = false;
};
