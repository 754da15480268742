#include "modules/web/http_startup.h"

#include <curl/curl.h>

#include "core/base/mutex.h"
#include "core/log/report.h"

namespace HttpStartup {
namespace {

int32_t GlobalInit(int64_t flags)
{
    return static_cast<int32_t>(curl_global_init(static_cast<long>(flags)));
}

constexpr LibraryCalls DefaultCalls{&GlobalInit, &curl_global_cleanup};

struct StartupState {
    Mutex lock;
    LibraryCalls calls = DefaultCalls;
    bool initialized = false;
    int32_t userCount = 0;
    int32_t coreRequestCount = 0;
    // The module released its last use while core requests were alive; the last of them
    // cleans up.
    bool cleanUpPending = false;
    CoreString authorityFile;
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

// Caller holds the lock. An unmatched drop is a caller's fault: refused, never counted below 0.
bool DropOneLocked(int32_t& count, const char* refusal)
{
    if (count <= 0) {
        ReportAt(refusal, ReportMode::Error);
        return false;
    }
    --count;
    return true;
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
    if (!DropOneLocked(state.userCount, "HTTP start-up released more often than acquired") || state.userCount != 0)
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
    if (!DropOneLocked(state.coreRequestCount, "HTTP start-up lost count of its core requests"))
        return;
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

void SetAuthorityFile(const char* path)
{
    StartupState& state = State();
    MutexLock hold(state.lock);
    state.authorityFile = path != nullptr ? path : "";
}

CoreString AuthorityFile()
{
    StartupState& state = State();
    MutexLock hold(state.lock);
    return state.authorityFile;
}

void SetLibraryCalls(const LibraryCalls* calls)
{
    StartupState& state = State();
    MutexLock hold(state.lock);
    state.calls = calls != nullptr ? *calls : DefaultCalls;
}

}  // namespace HttpStartup
