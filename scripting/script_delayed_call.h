#pragma once
// ScriptDelayedInvoke: calling a parameterless method of a script behaviour by name after a
// delay, once or repeatedly, and cancelling or querying such calls.
//
// Each call is one entry of the delayed-call scheduler: the behaviour's instance id as target
// (0 for a null behaviour), Run as callback, the method name as a UTF-8 text owned by the
// script runtime as user data, FreeName as its clean-up, and flags 3 (the frame and the fixed
// step enter its time base, and it runs in both their phases). The scheduler releases each
// name exactly once: at the end of a one-shot call (Run answers 1), or when a repeating call
// is cancelled, cleared or dropped for a dead behaviour. Names match byte for byte.
//
// Main thread only, called from native calls of scripts (Schedule raises a script exception).

#include <cstdint>

#include "objects/delayed_call_scheduler.h"
#include "platform/script_runtime/script_runtime_handles.h"

class Behaviour;
class NativeObject;

namespace ScriptDelayedInvoke {
// A repeat rate must be 0 (one call) or above this, in seconds.
constexpr float MinimumRepeatRate = 0.00001f;
constexpr uint32_t SchedulerFlags = DelayedCallFixedStep | DelayedCallFrame;

// Raises the engine's script exception for a repeat rate that is neither 0 nor above the
// minimum (NaN included), before anything is scheduled. A NaN delay is taken as 0: the
// scheduler orders its entries by due time and a NaN key would break that order.
void Schedule(Behaviour* behaviour, ScriptStringPtr name, float delaySeconds, float repeatRateSeconds);
void Cancel(Behaviour* behaviour, ScriptStringPtr name);
void CancelAll(Behaviour* behaviour);
bool IsPending(Behaviour* behaviour, ScriptStringPtr name);
bool IsAnyPending(Behaviour* behaviour);

// The scheduler's callback: calls the method when the behaviour has a script instance; 1.
int32_t Run(NativeObject* behaviour, void* name);
// The scheduler's clean-up: releases the name through the runtime.
void FreeName(void* name);
}  // namespace ScriptDelayedInvoke
