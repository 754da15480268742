/*
 * Keeps the engine's frame clock and fixed-step clock, paces frames and offers the times to the
 * object model. Update derives the next frame time from the platform clock; StepFixed then moves
 * the fixed time towards it one step per call. The active set is a copy of whichever clock ran
 * last, so code that reads it sees fixed time inside a fixed step and frame time elsewhere. Reset
 * and ResetSceneLoadTime set flags that the following Update calls consume. The platform slots and
 * the time source slots are process-wide.
 */
#include "runtime/time_manager.h"

#include <algorithm>
#include <cmath>

#include "core/log/report.h"
#include "core/services/slot_install_registry.h"
#include "core/startup/command_line.h"
#include "core/startup/global_run_flag.h"
#include "core/text/format_string.h"
#include "core/threads/sleep.h"
#include "objects/global_manager_table.h"
#include "objects/time_source_slots.h"
#include "objects/native_class_registration.h"
#include "runtime/real_time_clock.h"

namespace {

constexpr TimePlatformSlots RealTimePlatform{&RealTimeSeconds, &SleepSeconds, &CommandLine::IsInteractive};

// A changeable copy of the real platform. GetTimePlatformSlots hands out a reference to it, so a
// replaced slot takes effect on the next clock reading or wait.
TimePlatformSlots platformSlots = RealTimePlatform;

double Now() { return platformSlots.Now(); }

float ClampFixedDelta(float x)
{
    // A NaN compares false both ways and becomes the minimum.
    if (!(x >= TimeConstants::MinimumFixedDelta))
        return TimeConstants::MinimumFixedDelta;
    return std::min(x, TimeConstants::MaximumFixedDelta);
}

}  // namespace

TimePlatformSlots& GetTimePlatformSlots() { return platformSlots; }
void ResetTimePlatformSlots() { platformSlots = RealTimePlatform; }

// 0.02 gives 50. Zero, negative values, NaN and values up to the smallest positive constant give 1
// in place of a huge or infinite result.
float SafeReciprocal(float x) { return x > TimeConstants::SmallestPositive ? 1.0f / x : 1.0f; }

void TimeManager::RegisterClass()
{
    // The size registered is the object's own: the stored 208 bytes describe a 32-bit layout,
    // and nothing stored depends on the size.
    RegisterNativeClass<TimeManager, GlobalManager>(GlobalManagerTable::SlotClassNames[GlobalManagerSlot]);
}

TimeManager::TimeManager(MemoryLabel label, CreateMode mode) : GlobalManager(label, mode)
{
    // The fixed delta must be set before Reset, which computes its reciprocal from it.
    state.fixedSet.delta = TimeConstants::DefaultFixedDelta;
    state.fixedSet.smoothedDelta = TimeConstants::DefaultFixedDelta;
    Reset(GetGlobalFlag());
}

TimeManager* TimeManager::Get()
{
    NativeObject* object = GetGlobalManager(GlobalManagerSlot);
    // The type record must be exactly this class's; an object with another record gives null, even
    // one of a derived class.
    return object != nullptr && object->GetTypeRecord() == &typeRecord ? static_cast<TimeManager*>(object) : nullptr;
}

void TimeManager::WillDestroy() { GlobalManagerTable::RemoveManager(this); }

// ---- Per frame ---------------------------------------------------------------------------

bool TimeManager::IsFixedStepDue() const
{
    // With a delta of 0.02 and fixed time 0.04, a frame time of 0.05 is too early because the step
    // would end at 0.06; at 0.07 one step is due and the next, ending at 0.08, is not.
    return static_cast<double>(state.fixedSet.delta) + state.fixedSet.time <= state.frameSet.time || state.forceFixedStep != 0;
}

// Meant to be repeated until it returns false: each true result is one fixed step to run, and the
// false one puts the frame clock back as the active set.
bool TimeManager::StepFixed()
{
    if (!IsFixedStepDue()) {
        state.activeSet = state.frameSet;
        state.inFixedStep = 0;
        return false;
    }
    state.fixedSet.previousTime = state.fixedSet.time;
    // A forced step (the first after a reset) runs at the present fixed time.
    if (state.forceFixedStep == 0)
        state.fixedSet.time += state.fixedSet.delta;
    // Copied after the time has moved, so the step sees its own new time.
    state.activeSet = state.fixedSet;
    // Cleared once used; left set, it would make a step due at every query.
    state.forceFixedStep = 0;
    state.inFixedStep = 1;
    return true;
}

int32_t TimeManager::Update()
{
    // Both counters rise on every call, including calls that are held or skipped and leave the
    // frame time alone.
    ++state.frameCount;
    ++state.renderedFrameCount;
    if (state.hold != 0)
        return state.captureFramerate;

    const double now = Now();
    // Uses the previous realTimeSinceStart, so it must run before the next line overwrites it.
    // After a hold this delta covers the whole held time.
    state.unscaledDelta = (now - state.startClock) - state.realTimeSinceStart;
    state.realTimeSinceStart = now - state.startClock;

    const double frameTime = state.frameSet.time;
    double next = 0.0;
    if (state.captureFramerate > 0) {
        // While capturing, the step depends on the rate and not on the clock: rate 25 at time
        // scale 2 advances 0.08 seconds per call.
        next = frameTime + (1.0 / state.captureFramerate) * state.timeScale;
    } else if (state.skipNextUpdate != 0) {
        // The first Update after Reset ends here with the frame time unchanged; the next one
        // advances by the nominal delta.
        state.skipNextUpdate = 0;
        return state.captureFramerate;
    } else if (state.useNominalDeltaNext != 0) {
        next = frameTime + state.timeScale * TimeConstants::NominalDelta;
    } else {
        // realTimeOffset is the clock reading that matches frame time 0. With offset 100, frame
        // time 5 and a clock at 105.016, 0.016 real seconds have passed. The limits below apply to
        // this unscaled value, before the time scale.
        const double elapsed = (now - state.realTimeOffset) - frameTime;
        if (elapsed > state.maximumDeltaTime)
            next = frameTime + state.maximumDeltaTime * state.timeScale;
        else if (elapsed < TimeConstants::MinimumDelta)
            next = frameTime + state.timeScale * TimeConstants::MinimumDelta;
        else if (std::fabs(state.timeScale - 1.0f) <= TimeConstants::ScaleEpsilon)
            next = now - state.realTimeOffset;  // unscaled: the frame clock follows the real one exactly
        else
            next = frameTime + static_cast<float>(elapsed) * state.timeScale;
    }

    state.frameSet.previousTime = frameTime;
    state.frameSet.time = next;
    state.frameSet.delta = static_cast<float>(next - frameTime);
    // A time scale of 0 makes the delta 0, and the fallback rate then avoids a division by zero.
    state.frameSet.inverseDelta =
        state.frameSet.delta > TimeConstants::SmallestPositive ? 1.0f / state.frameSet.delta : TimeConstants::FallbackRate;

    // The first smoothed value after a reset (weight 0) equals the delta; the weight then
    // approaches 1 / (1 - decay).
    state.frameSet.smoothingWeight = state.frameSet.smoothingWeight * TimeConstants::SmoothingDecay + 1.0f;
    // Successive weights 1, 1.8 and 2.44 give the newest delta a share of 1, 0.56 and 0.41,
    // falling towards 0.2.
    const float weight = 1.0f / state.frameSet.smoothingWeight;
    state.frameSet.smoothedDelta = (1.0f - weight) * state.frameSet.smoothedDelta + weight * state.frameSet.delta;

    state.activeSet = state.frameSet;
    // Ties the new frame time to this clock reading. Time cut off by the maximum delta, or changed
    // by the scale, goes into the offset and is not made up in later frames.
    state.realTimeOffset = now - next;
    if (state.useNominalDeltaNext != 0) {
        state.useNominalDeltaNext = 0;
        // Forgets the nominal frame in the smoothing: with weight 0 the next measured delta
        // replaces the smoothed value entirely.
        state.frameSet.smoothingWeight = 0.0f;
    }
    return state.captureFramerate;
}

// Sets both clocks to 0 and restarts the real-time origin. The fixed delta, time scale, delta
// limits and hold are kept, while a capture rate is cleared.
void TimeManager::Reset(bool useDefaultDelta)
{
    state.frameSet.time = 0.0;
    state.frameSet.previousTime = 0.0;
    state.frameSet.delta = useDefaultDelta ? TimeConstants::DefaultFrameDelta : 0.0f;
    state.frameSet.inverseDelta = useDefaultDelta ? TimeConstants::DefaultFrameRate : 0.0f;
    state.frameSet.smoothedDelta = 0.0f;
    state.frameSet.smoothingWeight = 0.0f;
    state.fixedSet.time = 0.0;
    state.fixedSet.previousTime = 0.0;
    state.fixedSet.inverseDelta = SafeReciprocal(state.fixedSet.delta);

    // Must follow the frame set assignments above, since it copies them.
    state.activeSet = state.frameSet;
    state.skipNextUpdate = 1;
    state.useNominalDeltaNext = 1;
    // Makes the first StepFixed run at fixed time 0 without waiting for the frame time to reach a
    // whole step.
    state.forceFixedStep = 1;
    state.frameCount = 0;
    state.renderedFrameCount = 0;

    state.startClock = Now();
    state.realTimeOffset = state.startClock;
    state.sceneLoadOffset = 0.0;
    state.captureFramerate = 0;
    state.realTimeSinceStart = 0.0;
    state.unscaledDelta = 0.0;
}

// Waits until the frame has lasted one period, sleeping first and then polling the clock. Rate 50
// gives 0.02 - 0.00005 = 0.01995 seconds; with 0.005 already spent, it sleeps 0.01495. A rate of 0
// or below only records the frame start.
void TimeManager::LimitFrameRate(float rate)
{
    const double now = Now();
    if (rate > 0.0f) {
        const double period = 1.0 / rate - TimeConstants::PacingMargin;
        const bool sameReading =
            std::fabs(static_cast<float>(now) - static_cast<float>(state.lastFrameStart)) <= TimeConstants::ScaleEpsilon;
        const double elapsed = now - state.lastFrameStart;
        // When the clock still shows the last frame start and the platform reports interactive,
        // there is no wait and the cadence restarts from the present reading.
        if (!(sameReading && platformSlots.IsInteractive()) && period > elapsed) {
            platformSlots.Sleep(period - elapsed);
            double reading = Now();
            double checkpoint = reading;
            int32_t readings = 0;
            // A sleep may end early, so the clock is polled for what remains.
            while (reading - state.lastFrameStart < period) {
                if (++readings == TimeConstants::StalledClockReadings) {
                    // A clock that stopped would state.hold the frame for ever.
                    if (reading == checkpoint) {
                        // Gives up the wait and restarts the cadence from the stopped reading.
                        state.lastFrameStart = reading;
                        return;
                    }
                    checkpoint = reading;
                    readings = 0;
                }
                reading = Now();
            }
            // The cadence follows the period, not the wake-up time.
            state.lastFrameStart += period;
            return;
        }
        // A frame that already took the period (or longer) does not wait, and the cadence
        // restarts from the clock instead of running behind it.
    }
    state.lastFrameStart = now;
}

// Reads the clock at the moment of the call, so it moves within a frame and during a hold, unlike
// realTimeSinceStart, which Update stamps.
double TimeManager::GetRealTime() const { return Now() - state.startClock; }

// ---- Settings ----------------------------------------------------------------------------

void TimeManager::SetTimeScale(float x)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too. A
    // refused value leaves the present scale in place; it is not clamped.
    if (!(x >= TimeConstants::MinimumTimeScale && x <= TimeConstants::MaximumTimeScale)) {
        ReportAt(FormatString("Time scale %g is out of range; it must lie within %g to %g", static_cast<double>(x),
                              static_cast<double>(TimeConstants::MinimumTimeScale),
                              static_cast<double>(TimeConstants::MaximumTimeScale))
                     .c_str(),
                 ReportMode::Error);
        return;
    }
    state.timeScale = x;
}

void TimeManager::SetFixedDeltaTime(float x)
{
    const float fixedDelta = ClampFixedDelta(x);
    state.fixedSet.delta = fixedDelta;
    state.fixedSet.smoothedDelta = fixedDelta;
    // The clamp above keeps the divisor at 0.0001 or more, so a plain division is enough.
    state.fixedSet.inverseDelta = 1.0f / fixedDelta;
    // The frame limit may not be shorter than one fixed step: a fixed delta of 0.5 raises a limit
    // of 0.333 to 0.5.
    state.maximumDeltaTime = std::max(state.maximumDeltaTime, fixedDelta);
}

// With a fixed delta of 0.02, a request for 0.01 is stored as 0.02.
void TimeManager::SetMaximumDelta(float x) { state.maximumDeltaTime = std::max(x, state.fixedSet.delta); }

void TimeManager::SetMaximumParticleDelta(float x) { state.maximumParticleDeltaTime = std::max(x, state.fixedSet.delta); }

void TimeManager::ResetSceneLoadTime()
{
    // The frame time itself runs on; adding this offset to it gives the time since this call. At
    // frame time 12.5 the offset is -12.5.
    state.sceneLoadOffset = -state.frameSet.time;
    // The next Update is skipped and the one after uses the nominal delta, so a long load does not
    // appear as a long frame.
    state.skipNextUpdate = 1;
    state.useNominalDeltaNext = 1;
}

void TimeManager::ResetToDefaults()
{
    state.fixedSet.delta = TimeConstants::DefaultFixedDelta;
    state.maximumDeltaTime = TimeConstants::DefaultMaximumDelta;
    state.timeScale = TimeConstants::DefaultTimeScale;
    state.maximumParticleDeltaTime = TimeConstants::DefaultMaximumParticleDelta;
}

void TimeManager::OnLoaded(LoadMode mode)
{
    (void)mode;
    // Derives the dependent fixed-step values from the loaded delta. SafeReciprocal gives 1 for a
    // loaded delta of 0.
    state.fixedSet.smoothedDelta = state.fixedSet.delta;
    state.fixedSet.inverseDelta = SafeReciprocal(state.fixedSet.delta);
}

void TimeManager::CheckConsistency()
{
    // The delta is clamped first because both limits below are raised to at least its final value.
    state.fixedSet.delta = ClampFixedDelta(state.fixedSet.delta);
    state.maximumDeltaTime = std::max(state.maximumDeltaTime, state.fixedSet.delta);
    state.maximumParticleDeltaTime = std::max(state.maximumParticleDeltaTime, state.fixedSet.delta);
}

// ---- Object-model time source ------------------------------------------------------------

namespace {

// One query of the manager in slot 7; 0 without one.
template <auto Query>
auto QueryTimeManager()
{
    const TimeManager* manager = TimeManager::Get();
    using Result = decltype((manager->*Query)());
    // The type in decltype is worked out without running the call, so the null test here comes
    // before any use of the manager.
    return manager != nullptr ? (manager->*Query)() : Result{};
}

void FindEmptyTimeSourceSlots(EmptySlotList& list)
{
    // Lists the slots that InstallTimeSource fills; a slot added there belongs here as well.
    const TimeSourceSlots& slots = GetTimeSourceSlots();
    list.Expect(slots.FixedStepTime, "FixedStepTime");
    list.Expect(slots.FrameTime, "FrameTime");
    list.Expect(slots.ActiveTime, "ActiveTime");
    list.Expect(slots.FrameCount, "FrameCount");
}

const SlotRecordOwner timeSourceSlotsOwner{"TimeSourceSlots", "runtime", &UninstallTimeSource,
                                           &FindEmptyTimeSourceSlots};

}  // namespace

void InstallTimeSource()
{
    // When the registry refuses the install, the slots keep what they hold.
    if (!RecordSlotInstall(timeSourceSlotsOwner))
        return;
    TimeSourceSlots& slots = GetTimeSourceSlots();
    slots.FixedStepTime = &QueryTimeManager<&TimeManager::GetFixedTime>;
    slots.FrameTime = &QueryTimeManager<&TimeManager::GetFrameTime>;
    slots.ActiveTime = &QueryTimeManager<&TimeManager::GetActiveTime>;
    slots.FrameCount = &QueryTimeManager<&TimeManager::GetFrameCount>;
}

void UninstallTimeSource()
{
    // Assigning a default record replaces all the slots at once, including any added later.
    GetTimeSourceSlots() = TimeSourceSlots{};
    RecordSlotUninstall(timeSourceSlotsOwner);
}
