// Engine.Core.Time: the clocks of the time manager (global slot 7). The manager keeps its times
// as doubles; scripts read them narrowed to floats. Without a time manager every clock reads 0
// and every setter does nothing. The setters' own rules hold: the fixed delta is clamped, the
// two maximum deltas never fall below it, and an out-of-range time scale is refused.
#include "runtime/time_manager.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/core_binding_registration.h"

namespace {

// Every getter and setter is a small lambda handed to one of two helpers, which fetch the time
// manager afresh on each call and run the lambda only when there is one. ReadOrZero converts the
// reading to the type the script receives, named by the caller; WriteIfPresent passes on a manager
// that may be changed. Narrowing to float costs precision as a clock grows: 16777217.0 seconds
// reads as 16777216.
template <class Value, class Read>
Value ReadOrZero(Read read)
{
    const TimeManager* manager = TimeManager::Get();
    // Value{} is zero for both types used here, float and int32_t.
    return manager != nullptr ? static_cast<Value>(read(*manager)) : Value{};
}

template <class Write>
void WriteIfPresent(Write write)
{
    // A dropped write is silent: the setters return nothing, so a script can only notice by
    // reading the value back.
    if (TimeManager* manager = TimeManager::Get())
        write(*manager);
}

// This clock, the delta and the smoothed delta come from the manager's active values; the fixed
// and unscaled getters ask for their clock by name.
float GetTime() { return ReadOrZero<float>([](const TimeManager& m) { return m.GetActiveTime(); }); }
float GetTimeSinceLevelLoad() { return ReadOrZero<float>([](const TimeManager& m) { return m.GetTimeSinceSceneLoad(); }); }
float GetDeltaTime() { return ReadOrZero<float>([](const TimeManager& m) { return m.GetActiveDelta(); }); }
float GetFixedTime() { return ReadOrZero<float>([](const TimeManager& m) { return m.GetFixedTime(); }); }
// Not the same reading as GetRealtimeSinceStartup: the two ask the manager for different clocks
// despite their similar names.
float GetUnscaledTime() { return ReadOrZero<float>([](const TimeManager& m) { return m.GetRealTimeSinceStart(); }); }
float GetUnscaledDeltaTime() { return ReadOrZero<float>([](const TimeManager& m) { return m.GetUnscaledDelta(); }); }
float GetFixedDeltaTime() { return ReadOrZero<float>([](const TimeManager& m) { return m.GetFixedDeltaTime(); }); }
float GetMaximumDeltaTime() { return ReadOrZero<float>([](const TimeManager& m) { return m.GetMaximumDeltaTime(); }); }
float GetSmoothDeltaTime() { return ReadOrZero<float>([](const TimeManager& m) { return m.GetActiveSmoothedDelta(); }); }
float GetTimeScale() { return ReadOrZero<float>([](const TimeManager& m) { return m.GetTimeScale(); }); }
// Counts stay integers, so they remain exact beyond the range in which a float holds every whole
// number.
int32_t GetFrameCount() { return ReadOrZero<int32_t>([](const TimeManager& m) { return m.GetFrameCount(); }); }
float GetRealtimeSinceStartup() { return ReadOrZero<float>([](const TimeManager& m) { return m.GetRealTime(); }); }

float GetMaximumParticleDeltaTime()
{
    return ReadOrZero<float>([](const TimeManager& m) { return m.GetMaximumParticleDeltaTime(); });
}

int32_t GetRenderedFrameCount()
{
    return ReadOrZero<int32_t>([](const TimeManager& m) { return m.GetRenderedFrameCount(); });
}

int32_t GetCaptureFramerate() { return ReadOrZero<int32_t>([](const TimeManager& m) { return m.GetCaptureFramerate(); }); }

// The value kept may differ from the one given, and the maximum deltas may move with it, so
// scripts should read all three back after a change.
void SetFixedDeltaTime(float value) { WriteIfPresent([value](TimeManager& m) { m.SetFixedDeltaTime(value); }); }
void SetMaximumDeltaTime(float value) { WriteIfPresent([value](TimeManager& m) { m.SetMaximumDelta(value); }); }
void SetTimeScale(float value) { WriteIfPresent([value](TimeManager& m) { m.SetTimeScale(value); }); }

void SetMaximumParticleDeltaTime(float value)
{
    WriteIfPresent([value](TimeManager& m) { m.SetMaximumParticleDelta(value); });
}

// Stored as given: a rate below 1 turns the fixed-rate capture off.
void SetCaptureFramerate(int32_t rate) { WriteIfPresent([rate](TimeManager& m) { m.SetCaptureFramerate(rate); }); }

#define TIME_CALL(function) BindNativeCall<&function>("Engine.Core.Time::" #function)

// A property that can be changed has two entries, one for reading and one for writing; the end
// mark stays last.
const NativeCallBinding Calls[] = {
    TIME_CALL(GetTime),
    TIME_CALL(GetTimeSinceLevelLoad),
    TIME_CALL(GetDeltaTime),
    TIME_CALL(GetFixedTime),
    TIME_CALL(GetUnscaledTime),
    TIME_CALL(GetUnscaledDeltaTime),
    TIME_CALL(GetFixedDeltaTime),
    TIME_CALL(SetFixedDeltaTime),
    TIME_CALL(GetMaximumDeltaTime),
    TIME_CALL(SetMaximumDeltaTime),
    TIME_CALL(GetSmoothDeltaTime),
    TIME_CALL(GetMaximumParticleDeltaTime),
    TIME_CALL(SetMaximumParticleDeltaTime),
    TIME_CALL(GetTimeScale),
    TIME_CALL(SetTimeScale),
    TIME_CALL(GetFrameCount),
    TIME_CALL(GetRenderedFrameCount),
    TIME_CALL(GetRealtimeSinceStartup),
    TIME_CALL(GetCaptureFramerate),
    TIME_CALL(SetCaptureFramerate),
    NativeCallBinding::EndMark(),
};

#undef TIME_CALL

}  // namespace

void TimeBindings::Register() { RegisterNativeCallTable(Calls); }
