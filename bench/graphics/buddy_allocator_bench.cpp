// BuddyAllocator::Allocate and Free of mixed sizes at 1, 4 and 8 threads, against the same
// algorithm with every operation behind one std::mutex (the baseline). The figure that counts
// is the ratio: at 8 threads the lock-free form should reach at least twice the locked
// throughput, at 1 thread take at most 1.2 times its time.

#include <benchmark/benchmark.h>

#include <mutex>
#include <random>
#include <vector>

#include "graphics/buddy_allocator.h"

namespace {

BuddyAllocator& SharedAllocator()
{
    // Made once and kept for the process: the benchmark threads share it.
    static BuddyAllocator* allocator = [] {
        auto* made = new BuddyAllocator();
        made->Construct(LabelNewDelete, 256, 1u << 20, 32);
        return made;
    }();
    return *allocator;
}

std::mutex& BaselineLock()
{
    static std::mutex lock;
    return lock;
}

template <bool Locked>
void MixedAllocateFree(benchmark::State& state)
{
    BuddyAllocator& allocator = SharedAllocator();
    std::mt19937 random(static_cast<uint32_t>(state.thread_index()));
    std::vector<uint32_t> held;
    held.reserve(64);
    for (auto _ : state) {
        if (held.size() < 32 && (random() & 3) != 0) {
            const uint32_t size = 64u << (random() % 8);
            uint32_t handle;
            if constexpr (Locked) {
                std::lock_guard<std::mutex> lock(BaselineLock());
                handle = allocator.Allocate(size);
            } else {
                handle = allocator.Allocate(size);
            }
            if (handle != BuddyAllocator::InvalidHandle)
                held.push_back(handle);
        } else if (!held.empty()) {
            const uint32_t handle = held.back();
            held.pop_back();
            if constexpr (Locked) {
                std::lock_guard<std::mutex> lock(BaselineLock());
                allocator.Free(handle);
            } else {
                allocator.Free(handle);
            }
        }
    }
    for (uint32_t handle : held)
        allocator.Free(handle);
    state.SetItemsProcessed(state.iterations());
}

void BM_BuddyAllocatorMixed(benchmark::State& state) { MixedAllocateFree<false>(state); }
void BM_BuddyAllocatorMixedLockedBaseline(benchmark::State& state) { MixedAllocateFree<true>(state); }

BENCHMARK(BM_BuddyAllocatorMixed)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(BM_BuddyAllocatorMixedLockedBaseline)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

}  // namespace
