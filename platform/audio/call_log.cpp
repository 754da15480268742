#include "platform/audio/call_log.h"

#include <algorithm>

namespace AudioEngine {

namespace {

std::atomic<CallLog*> installed{nullptr};

}  // namespace

int32_t CallLog::Count(const char* name) const
{
    return int32_t(std::count(calls.begin(), calls.end(), name));
}

void SetCallLog(CallLog* log) { installed.store(log, std::memory_order_release); }

CallLog* GetCallLog() { return installed.load(std::memory_order_acquire); }

bool LogCall(const char* name, int32_t* answer)
{
    CallLog* log = GetCallLog();
    if (log == nullptr)
        return false;
    log->calls.emplace_back(name);
    for (auto at = log->answers.begin(); at != log->answers.end(); ++at) {
        if (at->first != name)
            continue;
        *answer = at->second;
        log->answers.erase(at);
        return true;
    }
    return false;
}

bool OpensHeld()
{
    const CallLog* log = GetCallLog();
    return log != nullptr && log->holdOpens.load(std::memory_order_acquire);
}

}  // namespace AudioEngine
