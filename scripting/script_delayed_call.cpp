/*
 * Turns a script's request to call a method by name later into scheduler entries, and finds those
 * entries again to cancel or query them. An entry is recognised by the behaviour's instance id and
 * the Run callback, narrowed by SameName when one method is meant. Scheduling hands over a
 * runtime-allocated name together with FreeName, while cancelling and querying compare against a
 * temporary copy that lives only for the call.
 */
#include "scripting/script_delayed_call.h"

#include <cmath>
#include <cstring>
#include <string>

#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/behaviour.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"

namespace ScriptDelayedInvoke {

namespace {

// The comparison is symmetric, so it does not matter which argument is the stored name; both must
// be zero-terminated.
bool SameName(void* userData, void* name)
{
    return std::strcmp(static_cast<const char*>(userData), static_cast<const char*>(name)) == 0;
}

}  // namespace

// Rates of 0 and 0.5 pass, while 0.00001, -1 and NaN raise: the negated test also holds when every
// comparison with NaN fails.
void Schedule(Behaviour* behaviour, ScriptStringPtr name, float delaySeconds, float repeatRateSeconds)
{
    // Raised before anything is held: the raise does not return.
    if (!(repeatRateSeconds == 0.0f || repeatRateSeconds > MinimumRepeatRate))
        ScriptException::ThrowViaCore("The repeat rate %g is invalid: it must be 0 or above %g seconds",
                                      static_cast<double>(repeatRateSeconds), static_cast<double>(MinimumRepeatRate));
    DelayedCallScheduler* scheduler = DelayedCallScheduler::Get();
    if (scheduler == nullptr || name == nullptr)
        return;
    // This function owns the text until the scheduler receives it with FreeName, so a return added
    // in between would have to free it.
    char* text = GetScriptRuntimeApi().StringToUtf8(name);
    if (text == nullptr)
        return;
    const float delay = std::isnan(delaySeconds) ? 0.0f : delaySeconds;
    scheduler->Schedule(&Run, NativeObject::InstanceIdOrZero(behaviour), delay, text, repeatRateSeconds, &FreeName,
                        SchedulerFlags);
}

void Cancel(Behaviour* behaviour, ScriptStringPtr name)
{
    DelayedCallScheduler* scheduler = DelayedCallScheduler::Get();
    if (scheduler == nullptr || name == nullptr)
        return;
    std::string text = ScriptString::ToStdString(name);
    scheduler->Cancel(NativeObject::InstanceIdOrZero(behaviour), &Run, &SameName, text.data());
}

void CancelAll(Behaviour* behaviour)
{
    if (DelayedCallScheduler* scheduler = DelayedCallScheduler::Get())
        scheduler->Cancel(NativeObject::InstanceIdOrZero(behaviour), &Run, nullptr, nullptr);
}

bool IsPending(Behaviour* behaviour, ScriptStringPtr name)
{
    DelayedCallScheduler* scheduler = DelayedCallScheduler::Get();
    if (scheduler == nullptr || name == nullptr)
        return false;
    std::string text = ScriptString::ToStdString(name);
    return scheduler->HasCall(NativeObject::InstanceIdOrZero(behaviour), &Run, &SameName, text.data());
}

bool IsAnyPending(Behaviour* behaviour)
{
    DelayedCallScheduler* scheduler = DelayedCallScheduler::Get();
    return scheduler != nullptr && scheduler->HasCall(NativeObject::InstanceIdOrZero(behaviour), &Run, nullptr, nullptr);
}

int32_t Run(NativeObject* target, void* name)
{
    // The target is examined when the call falls due, as its script instance may have gone since
    // scheduling; the answer is 1 either way.
    Behaviour* behaviour = Behaviour::Cast(target);
    if (behaviour != nullptr && behaviour->Instance() != nullptr)
        behaviour->CallMethodByName(static_cast<const char*>(name));
    return 1;
}

void FreeName(void* name)
{
    GetScriptRuntimeApi().Free(name);
}

}  // namespace ScriptDelayedInvoke
