/*
 * Every change of state is a compare-exchange loop on one word, and the value it replaced tells
 * the thread whether to block or whom to wake. The leaving thread updates the counts before it
 * posts a semaphore, so a woken thread already owns its place and returns without touching the
 * word.
 */
#include "core/base/rw_lock.h"

namespace {

constexpr uint32_t OneReader = 1u << RWLock::ReaderShift;
constexpr uint32_t OneWaitingReader = 1u << RWLock::WaitingReaderShift;
constexpr uint32_t OneWriter = 1u << RWLock::WriterShift;
constexpr uint32_t ReadersMask = RWLock::ReaderFieldMask << RWLock::ReaderShift;
constexpr uint32_t WaitingReadersMask = RWLock::ReaderFieldMask << RWLock::WaitingReaderShift;

}  // namespace

void RWLock::LockRead()
{
    uint32_t old = state.load(std::memory_order_relaxed);
    uint32_t next;
    do {
        // Seeing a writer and joining the waiting count happen in one exchange, so the UnlockWrite
        // that follows cannot miss this reader.
        next = Writers(old) != 0 ? old + OneWaitingReader : old + OneReader;
    } while (!state.compare_exchange_weak(old, next, std::memory_order_acquire, std::memory_order_relaxed));
    if (Writers(old) != 0)
        WaitForEventAlertable(readSemaphore);
}

void RWLock::UnlockRead()
{
    uint32_t old = state.load(std::memory_order_relaxed);
    // Acquire as well: the last reader out hands the writer, through the semaphore, what every
    // earlier reader released, and a plain release would carry only its own.
    while (!state.compare_exchange_weak(old, old - OneReader, std::memory_order_acq_rel, std::memory_order_relaxed)) {
    }
    // The last reader out lets a waiting writer in.
    if (Readers(old) == 1 && Writers(old) != 0)
        writeSemaphore.Release();
}

void RWLock::LockWrite()
{
    uint32_t old = state.load(std::memory_order_relaxed);
    // The writer is counted before it waits; from then on, arriving readers queue instead of
    // entering.
    while (!state.compare_exchange_weak(old, old + OneWriter, std::memory_order_acquire, std::memory_order_relaxed)) {
    }
    if (Readers(old) != 0 || Writers(old) != 0)
        WaitForEventAlertable(writeSemaphore);
}

void RWLock::UnlockWrite()
{
    uint32_t old = state.load(std::memory_order_relaxed);
    uint32_t next;
    do {
        next = old - OneWriter;
        const uint32_t waiting = WaitingReaders(next);
        // No reader is inside while a writer holds the lock, so the reader field can simply be
        // replaced. With two writers and three waiting readers, the new word holds one writer,
        // none waiting and three readers inside.
        if (waiting != 0)
            next = (next & ~(WaitingReadersMask | ReadersMask)) | (waiting << ReaderShift);
    } while (!state.compare_exchange_weak(old, next, std::memory_order_release, std::memory_order_relaxed));

    const uint32_t admitted = Readers(next);
    if (admitted != 0) {
        // One post for each admitted reader. A writer still waiting is left to the last of them,
        // whose UnlockRead releases it.
        for (uint32_t reader = 0; reader < admitted; ++reader)
            readSemaphore.Release();
    } else if (Writers(next) != 0) {
        writeSemaphore.Release();
    }
}

uint32_t RWLock::SemaphoreValue(Semaphore& semaphore)
{
    int value = 0;
    sem_getvalue(semaphore.Handle(), &value);
    // POSIX lets sem_getvalue report waiters as a negative number, which counts here as no pending
    // release.
    return value > 0 ? static_cast<uint32_t>(value) : 0;
}
