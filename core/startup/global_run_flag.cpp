/*
 * Keeps the flag in a relaxed atomic: any thread may access it, but it orders no other memory.
 */
#include "core/startup/global_run_flag.h"

#include <atomic>

namespace {
std::atomic<bool> globalRunFlag{false};
}

bool GetGlobalFlag()
{
    return globalRunFlag.load(std::memory_order_relaxed);
}

void SetGlobalFlag(bool running)
{
    globalRunFlag.store(running, std::memory_order_relaxed);
}
