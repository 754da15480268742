#include "modules/web/http_startup.h"

#include "core/base/mutex.h"
#include "core/log/report.h"

namespace HttpStartup {
namespace {

constexpr LibraryCalls DefaultCalls{&curl_global_init, &curl_global_cleanup};

struct StartupState {
    Mutex lock;
    LibraryCalls calls = DefaultCalls;
    bool initialized = false;
    int32_t userCount = 0;
    int32_t coreRequestCount = 0;
    // The module released its last use while core requests were alive; the last of them
    // cleans up.
    bool cleanUpPending = false;
};

StartupState& State()
{
    // Never destroyed: requests may end during static destruction.
    static StartupState* state = new StartupState();
    return *state;
}

// Caller holds the lock.
void InitializeLocked(StartupState& state)
{
    if (state.initialized)
        return;
    if (state.calls.initialize(CURL_GLOBAL_ALL) != CURLE_OK)
        ReportAt("The HTTP library failed to initialise", ReportMode::ErrorAlt);
    state.initialized = true;
}

// Caller holds the lock.
void CleanUpWhenUnusedLocked(StartupState& state)
{
    if (state.userCount != 0 || state.coreRequestCount != 0 || !state.initialized)
        return;
    state.calls.cleanUp();
    state.initialized = false;
    state.cleanUpPending = false;
}

}  // namespace

void InitializeOnce()
{
    StartupState& state = State();
    MutexLock hold(state.lock);
    InitializeLocked(state);
}

void Acquire()
{
    StartupState& state = State();
    MutexLock hold(state.lock);
    ++state.userCount;
    state.cleanUpPending = false;
    InitializeLocked(state);
}

void Release()
{
    StartupState& state = State();
    MutexLock hold(state.lock);
    if (state.userCount <= 0) {
        ReportAt("HTTP start-up released more often than acquired", ReportMode::Error);
        return;
    }
    --state.userCount;
    if (state.userCount != 0)
        return;
    state.cleanUpPending = true;
    CleanUpWhenUnusedLocked(state);
}

void CoreRequestCreated()
{
    StartupState& state = State();
    MutexLock hold(state.lock);
    ++state.coreRequestCount;
    InitializeLocked(state);
}

void CoreRequestDestroyed()
{
    StartupState& state = State();
    MutexLock hold(state.lock);
    if (state.coreRequestCount <= 0) {
        ReportAt("HTTP start-up lost count of its core requests", ReportMode::Error);
        return;
    }
    --state.coreRequestCount;
    // Core requests alone never clean up: only a module that released its last use leaves
    // the library for the last request to clean.
    if (state.cleanUpPending)
        CleanUpWhenUnusedLocked(state);
}

bool IsInitialized()
{
    StartupState& state = State();
    MutexLock hold(state.lock);
    return state.initialized;
}

int32_t UserCount()
{
    StartupState& state = State();
    MutexLock hold(state.lock);
    return state.userCount;
}

int32_t CoreRequestCount()
{
    StartupState& state = State();
    MutexLock hold(state.lock);
    return state.coreRequestCount;
}

void SetLibraryCalls(const LibraryCalls* calls)
{
    StartupState& state = State();
    MutexLock hold(state.lock);
    state.calls = calls != nullptr ? *calls : DefaultCalls;
}

}  // namespace HttpStartup
