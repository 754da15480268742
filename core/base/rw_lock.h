#pragma once
// RWLock: the engine's reader/writer lock, writer-preferring, on one atomic 32-bit state
// word and two semaphores. Uncontended lock and unlock are one compare-and-exchange each and
// never enter the kernel; a thread blocks on a semaphore only when the word says it must.
//
// State word: bits 0-10 readers inside, bits 11-21 readers waiting, bits 22-31 writers (the
// one inside plus those waiting). Limits: 1023 readers inside, 1023 waiting, 511 writers.
//
// A reader that arrives while any writer holds or waits for the lock queues behind it. When
// a writer leaves, every reader that queued meanwhile enters at once, even if more writers
// wait; those enter after the last of these readers leaves.
//
// Neither recursive nor upgradable: a thread holding it for reading that asks for writing
// waits for itself. Any thread may use it. The lock must not move while in use (its
// semaphores live inside it).

#include <atomic>
#include <cstdint>

#include "core/base/semaphore.h"

class RWLock {
public:
    static constexpr uint32_t ReaderShift = 0;
    static constexpr uint32_t WaitingReaderShift = 11;
    static constexpr uint32_t WriterShift = 22;
    static constexpr uint32_t ReaderFieldMask = 0x7FFu;

    RWLock() = default;
    RWLock(const RWLock&) = delete;
    RWLock& operator=(const RWLock&) = delete;

    void LockRead();
    void UnlockRead();
    void LockWrite();
    void UnlockWrite();

    // The state word as it is now (diagnostics and tests; it may change at once).
    uint32_t StateWord() const { return state.load(std::memory_order_relaxed); }
    // Releases of each semaphore that no waiter has taken yet (diagnostics and tests): 0
    // whenever every thread that was let in has woken.
    uint32_t PendingReadReleases() { return SemaphoreValue(readSemaphore); }
    uint32_t PendingWriteReleases() { return SemaphoreValue(writeSemaphore); }

    static constexpr uint32_t Readers(uint32_t word) { return (word >> ReaderShift) & ReaderFieldMask; }
    static constexpr uint32_t WaitingReaders(uint32_t word) { return (word >> WaitingReaderShift) & ReaderFieldMask; }
    static constexpr uint32_t Writers(uint32_t word) { return word >> WriterShift; }

private:
    static uint32_t SemaphoreValue(Semaphore& semaphore);

    std::atomic<uint32_t> state{0};
    Semaphore readSemaphore;
    Semaphore writeSemaphore;
};

// Holds an RWLock for reading, or for writing, for a scope.
class RWLockReadScope {
public:
    explicit RWLockReadScope(RWLock& lock) : held(lock) { held.LockRead(); }
    ~RWLockReadScope() { held.UnlockRead(); }
    RWLockReadScope(const RWLockReadScope&) = delete;
    RWLockReadScope& operator=(const RWLockReadScope&) = delete;

private:
    RWLock& held;
};

class RWLockWriteScope {
public:
    explicit RWLockWriteScope(RWLock& lock) : held(lock) { held.LockWrite(); }
    ~RWLockWriteScope() { held.UnlockWrite(); }
    RWLockWriteScope(const RWLockWriteScope&) = delete;
    RWLockWriteScope& operator=(const RWLockWriteScope&) = delete;

private:
    RWLock& held;
};
