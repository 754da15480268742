// The library's globals: the registered hooks, the counting allocator and the refusal switches.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/realtime_gi/realtime_gi_library.h"

namespace {

// Keeps the process-wide state of the library in three atomics, so these functions take no lock.
// Reports go out through the registered hooks. Allocation first consults the refusal bits, then
// counts each block it hands out, and freeing takes that count back. The work step instead shares
// its state through the caller's context.
std::atomic<GIHooks*> registeredHooks{nullptr};
std::atomic<int64_t> liveBlocks{0};
std::atomic<uint32_t> refusals{0};

}  // namespace

void GIRegisterHooks(GIHooks* hooks) { registeredHooks.store(hooks, std::memory_order_release); }

GIHooks* GIRegisteredHooks() { return registeredHooks.load(std::memory_order_acquire); }

void* GIAllocate(size_t size, size_t alignment, const char* /*tag*/, int32_t /*line*/, const char* /*name*/)
{
    if (size == 0 || GIIsRefused(GIRefusal::Allocate))
        return nullptr;
    if (alignment < 8)
        alignment = 8;
    // The rounding mask below works only for a power of two: size 20 at alignment 16 becomes 32.
    if ((alignment & (alignment - 1)) != 0)
        return nullptr;
    // aligned_alloc wants a size that is a multiple of the alignment.
    const size_t rounded = (size + alignment - 1) & ~(alignment - 1);
    // A size near the top of size_t wraps to a small number when rounded, which would give a block
    // far too short.
    if (rounded < size)
        return nullptr;
    void* block = std::aligned_alloc(alignment, rounded);
    if (block != nullptr)
        liveBlocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void GIFree(void* pointer, const char* /*tag*/, int32_t /*line*/, const char* /*name*/)
{
    if (pointer == nullptr)
        return;
    // The count stays right only if the pointer came from GIAllocate.
    liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    std::free(pointer);
}

int64_t GILiveBlockCount() { return liveBlocks.load(std::memory_order_relaxed); }

void GIReportError(int32_t level, const char* format, ...)
{
    GIHooks* hooks = GIRegisteredHooks();
    if (hooks == nullptr)
        return;
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    // Longer text is cut to 511 characters and a terminator.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    hooks->Report(level, text);
}

void GISetRefusal(GIRefusal call, bool refuse)
{
    const uint32_t bit = 1u << uint32_t(call);
    if (refuse)
        refusals.fetch_or(bit);
    else
        refusals.fetch_and(~bit);
}

bool GIIsRefused(GIRefusal call) { return (refusals.load() & (1u << uint32_t(call))) != 0; }

void GIClearRefusals() { refusals.store(0); }

bool GIRunWorkStep(void* context, void* argument)
{
    auto* work = static_cast<GIWorkContext*>(context);
    int64_t left = work->stepsLeft.load(std::memory_order_relaxed);
    // A failed exchange reloads left, so the loop retries with the current count and stops at 0. A
    // plain decrement could take the counter below 0 when several workers race for the last step.
    while (left > 0 && !work->stepsLeft.compare_exchange_weak(left, left - 1, std::memory_order_acq_rel)) {
    }
    if (left <= 0)
        return false;
    if (work->step != nullptr)
        work->step(work->user, left - 1);
    work->stepsTaken.fetch_add(1, std::memory_order_relaxed);
    if (argument != nullptr)
        ++*static_cast<int64_t*>(argument);
    // Indices run downwards: with 3 steps left, calls run 2, 1 and 0, and the last answers false
    // although it did work.
    return left - 1 > 0;
}
