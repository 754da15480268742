// FrameLoop::RunFrame with an empty hook in each of the 98 main slots and a time manager that
// gives no fixed step, beside a loop that calls the same 98 function pointers from a plain
// array (the baseline). Target: at most 1.3 times the baseline. Then the same frame with every
// slot empty beside a plain loop over 98 null pointers that skips them. Target: at most 1.5
// times.

#include <benchmark/benchmark.h>

#include "bench/runtime/time_bench_support.h"
#include "runtime/frame_hook_table.h"
#include "runtime/frame_loop.h"

namespace {

// One empty hook in every slot: both loops then call one target, so the indirect-branch
// predictor favours neither and the figure compares the dispatch itself.
void EmptyHook() { benchmark::ClobberMemory(); }

bool IsMainSlot(int32_t slot) { return slot != 88 && slot <= 99; }

void BM_RunFrame(benchmark::State& state)
{
    TimeManager& time = BenchTimeManager();
    // Clears the forced step of the reset; with the frame clock never advanced no step is due.
    while (time.StepFixed()) {
    }
    FrameHookTable& table = FrameHookTable::Get();
    for (int32_t slot = 1; slot <= FrameHookTable::SlotCount; ++slot)
        table.SetHook(FrameHookSlot(slot), IsMainSlot(slot) ? &EmptyHook : nullptr);
    for (auto _ : state)
        FrameLoop::RunFrame();
}
BENCHMARK(BM_RunFrame);

// The same 98 pointers in a plain array.
FrameHook plainHooks[98];

void BM_PlainHookArrayBaseline(benchmark::State& state)
{
    int32_t count = 0;
    for (int32_t slot = 1; slot <= FrameHookTable::SlotCount; ++slot)
        if (IsMainSlot(slot))
            plainHooks[count++] = &EmptyHook;
    for (auto _ : state) {
        for (const FrameHook hook : plainHooks)
            if (hook != nullptr)
                hook();
    }
}
BENCHMARK(BM_PlainHookArrayBaseline);

void BM_RunFrameEverySlotEmpty(benchmark::State& state)
{
    TimeManager& time = BenchTimeManager();
    while (time.StepFixed()) {
    }
    FrameHookTable& table = FrameHookTable::Get();
    for (int32_t slot = 1; slot <= FrameHookTable::SlotCount; ++slot)
        table.SetHook(FrameHookSlot(slot), nullptr);
    for (auto _ : state)
        FrameLoop::RunFrame();
}
BENCHMARK(BM_RunFrameEverySlotEmpty);

FrameHook emptyHooks[98];

void BM_PlainNullHookArrayBaseline(benchmark::State& state)
{
    for (auto _ : state) {
        // The array is read again each pass, as the table is.
        benchmark::ClobberMemory();
        for (const FrameHook hook : emptyHooks)
            if (hook != nullptr)
                hook();
    }
}
BENCHMARK(BM_PlainNullHookArrayBaseline);

}  // namespace
