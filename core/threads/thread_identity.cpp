/*
 * Gives each thread its kernel id, cached per thread, and compares it with one shared recorded id
 * to recognise the main thread.
 */
#include "core/threads/thread_identity.h"

#include <atomic>

#include <unistd.h>

namespace {
std::atomic<uint32_t> mainThreadIdentity{0};
thread_local uint32_t cachedIdentity = 0;
}  // namespace

uint32_t GetCurrentThreadIdentity()
{
    if (cachedIdentity == 0)
        cachedIdentity = static_cast<uint32_t>(gettid());
    return cachedIdentity;
}

void SetMainThreadIdentity(uint32_t identity) { mainThreadIdentity.store(identity, std::memory_order_release); }

uint32_t GetMainThreadIdentity() { return mainThreadIdentity.load(std::memory_order_acquire); }

bool CurrentThreadIsMainThread()
{
    const uint32_t main = GetMainThreadIdentity();
    // While nothing is recorded, main is 0 and every thread gets false.
    return main != 0 && main == GetCurrentThreadIdentity();
}
