// Uncontended RWLock read and write lock/unlock pairs beside std::shared_mutex doing the
// same on one thread. Target: RWLock at most 1× the baseline (one compare-and-exchange per
// call, no kernel entry).

#include <benchmark/benchmark.h>

#include <shared_mutex>

#include "core/base/rw_lock.h"

namespace {

void BM_RWLock_ReadPair(benchmark::State& state)
{
    RWLock lock;
    for (auto _ : state) {
        lock.LockRead();
        benchmark::ClobberMemory();
        lock.UnlockRead();
    }
}
BENCHMARK(BM_RWLock_ReadPair);

void BM_Baseline_SharedMutex_ReadPair(benchmark::State& state)
{
    std::shared_mutex lock;
    for (auto _ : state) {
        lock.lock_shared();
        benchmark::ClobberMemory();
        lock.unlock_shared();
    }
}
BENCHMARK(BM_Baseline_SharedMutex_ReadPair);

void BM_RWLock_WritePair(benchmark::State& state)
{
    RWLock lock;
    for (auto _ : state) {
        lock.LockWrite();
        benchmark::ClobberMemory();
        lock.UnlockWrite();
    }
}
BENCHMARK(BM_RWLock_WritePair);

void BM_Baseline_SharedMutex_WritePair(benchmark::State& state)
{
    std::shared_mutex lock;
    for (auto _ : state) {
        lock.lock();
        benchmark::ClobberMemory();
        lock.unlock();
    }
}
BENCHMARK(BM_Baseline_SharedMutex_WritePair);

}  // namespace
