#pragma once
// ReadWriteSpinLock: a reader/writer lock of one 32-bit word for tables that many threads read
// and few ever extend (shader property names, tag words, keywords). 0 means free, n > 0 that n
// readers are inside, WriterHeld that one writer is. Readers raise the word by compare-exchange
// unless a writer holds it and never wait for each other; a writer swaps 0 for WriterHeld. Both
// spin with the processor's pause hint between attempts, so hold it only for short lookups and
// inserts, never across an allocation that could block for long.
//
// Not re-entrant: a thread holding it for reading that asks again for writing spins forever.

#include <atomic>
#include <cstdint>

#include "core/base/cpu_relax.h"

class ReadWriteSpinLock {
public:
    static constexpr int32_t Free = 0;
    static constexpr int32_t WriterHeld = -15;

    ReadWriteSpinLock() = default;
    ReadWriteSpinLock(const ReadWriteSpinLock&) = delete;
    ReadWriteSpinLock& operator=(const ReadWriteSpinLock&) = delete;

    void LockRead()
    {
        int32_t observed = word.load(std::memory_order_relaxed);
        for (;;) {
            if (observed == WriterHeld) {
                CpuRelax();
                observed = word.load(std::memory_order_relaxed);
                continue;
            }
            if (word.compare_exchange_weak(observed, observed + 1, std::memory_order_acquire,
                                           std::memory_order_relaxed))
                return;
            CpuRelax();
        }
    }
    void UnlockRead() { word.fetch_sub(1, std::memory_order_release); }

    void LockWrite()
    {
        for (;;) {
            int32_t expected = Free;
            if (word.compare_exchange_weak(expected, WriterHeld, std::memory_order_acquire,
                                           std::memory_order_relaxed))
                return;
            CpuRelax();
        }
    }
    void UnlockWrite() { word.store(Free, std::memory_order_release); }

    // The raw word, for tests and assertions.
    int32_t Word() const { return word.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> word{Free};
};

class ReadSpinLockScope {
public:
    explicit ReadSpinLockScope(ReadWriteSpinLock& held) : lock(held) { lock.LockRead(); }
    ~ReadSpinLockScope() { lock.UnlockRead(); }
    ReadSpinLockScope(const ReadSpinLockScope&) = delete;
    ReadSpinLockScope& operator=(const ReadSpinLockScope&) = delete;

private:
    ReadWriteSpinLock& lock;
};

class WriteSpinLockScope {
public:
    explicit WriteSpinLockScope(ReadWriteSpinLock& held) : lock(held) { lock.LockWrite(); }
    ~WriteSpinLockScope() { lock.UnlockWrite(); }
    WriteSpinLockScope(const WriteSpinLockScope&) = delete;
    WriteSpinLockScope& operator=(const WriteSpinLockScope&) = delete;

private:
    ReadWriteSpinLock& lock;
};
