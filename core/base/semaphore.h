#pragma once
// The engine's one semaphore recipe: initial count 0, maximum 0x7FFFFFFF, released by 1,
// and the wait that survives interruptions. A Semaphore must keep its address while it
// lives (it is neither copied nor moved); where its owner moves, it lives in a heap cell
// of its own.
//
// Linux: a process-private POSIX semaphore, whose maximum is SEM_VALUE_MAX (0x7FFFFFFF).

#include <semaphore.h>

#include <cstdint>

class Semaphore {
public:
    static constexpr uint32_t MaximumCount = 0x7FFFFFFF;

    Semaphore();
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Adds one count, waking one waiter; a count already at the maximum stays there.
    void Release();

    sem_t* Handle() { return &handle; }

private:
    sem_t handle;
};

// Waits without time-out until the semaphore can be taken and takes one count. A wait
// that a signal interrupts is resumed, never ended early (the Linux form of the alertable
// wait that survives I/O-completion wake-ups).
void WaitForEventAlertable(Semaphore& semaphore);
