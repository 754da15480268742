#pragma once
// TimeManager (persistent id 5, base GlobalManager, global manager slot 7): the engine's three
// clocks as 64-bit seconds. The frame time advances once per frame (Update) by the scaled and
// clamped real time that passed; the fixed time advances in steps of the fixed delta while
// it lags behind the frame time (StepFixed, the frame loop's fixed-step loop); the real time
// counts from the last reset. Every query of "the" time reads the active set, which StepFixed
// switches to the fixed set for each fixed step and back to the frame set after the last, so
// one query gives fixed-step values inside the fixed loop and frame values elsewhere.
//
// Serialized form: four 32-bit floats, fixedDeltaTime, maximumDeltaTime, timeScale and
// maximumParticleDeltaTime, in every transfer context; a by-name read keeps the value of a
// missing field. The whole live state also travels between machines as a 177-byte snapshot
// (WriteState / ReadState, time_state_snapshot.cpp), which is checked before it is applied.
//
// Main thread only. Update and StepFixed allocate nothing and read the clock once at most.

#include <cstdint>

#include "objects/manager_object.h"
#include "runtime/time_constants.h"
#include "runtime/time_manager_state.h"

class StreamReadTransfer;
class StreamWriteTransfer;

// The platform services the time manager reads: the clock (seconds, steadily increasing),
// the sleep (seconds) and whether the program runs interactively. Filled with the real
// services; tests replace them with fakes. Main thread.
struct TimePlatformSlots {
    double (*Now)();
    void (*Sleep)(double seconds);
    bool (*IsInteractive)();
};
TimePlatformSlots& GetTimePlatformSlots();
// Back to the real clock, sleep and command-line query.
void ResetTimePlatformSlots();

// 1 / x when x is above TimeConstants::SmallestPositive, else 1.
float SafeReciprocal(float x);

class TimeManager : public GlobalManager {
public:
    static constexpr int32_t PersistentId = 5;
    static constexpr int32_t GlobalManagerSlot = 7;
    static constexpr uint32_t StateSnapshotSize = 177;  // bytes

    static constexpr const char* FixedDeltaTimeFieldName = "fixedDeltaTime";
    static constexpr const char* MaximumDeltaTimeFieldName = "maximumDeltaTime";
    static constexpr const char* TimeScaleFieldName = "timeScale";
    static constexpr const char* MaximumParticleDeltaTimeFieldName = "maximumParticleDeltaTime";

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    TimeManager(MemoryLabel label, CreateMode mode);

    // The manager in global manager slot 7, or null.
    static TimeManager* Get();

    // ---- Per frame ---------------------------------------------------------------------------
    // Advances the frame clock once; answers captureFramerate.
    virtual int32_t Update();
    // Whether a fixed step is due; when it is, makes the fixed set active for that step.
    bool StepFixed();
    // StepFixed's test without its side effects.
    bool IsFixedStepDue() const;
    void Reset(bool useDefaultDelta);
    // Paces frames to rate per second: 0 or below never waits.
    void LimitFrameRate(float rate);
    // Clock minus startClock, seconds.
    double GetRealTime() const;

    // ---- Settings ----------------------------------------------------------------------------
    // Refused with one error when x is not within [MinimumTimeScale, MaximumTimeScale].
    void SetTimeScale(float x);
    // Clamped to [MinimumFixedDelta, MaximumFixedDelta] without a report.
    void SetFixedDeltaTime(float x);
    void SetMaximumDelta(float x);
    void SetMaximumParticleDelta(float x);
    void SetNominalDeltaNext() { state.useNominalDeltaNext = 1; }
    void ResetSceneLoadTime();
    void SetCaptureFramerate(int32_t rate) { state.captureFramerate = rate; }

    // Empties slot 7 when it holds this manager, so that the frame loop never steps a freed one.
    void WillDestroy() override;
    void ResetToDefaults();
    void Reset() override { ResetToDefaults(); }
    void OnLoaded(LoadMode mode) override;
    void CheckConsistency();

    // ---- Queries -----------------------------------------------------------------------------
    double GetActiveTime() const { return state.activeSet.time; }
    float GetActiveDelta() const { return state.activeSet.delta; }
    float GetActiveSmoothedDelta() const { return state.activeSet.smoothedDelta; }
    double GetTimeSinceSceneLoad() const { return state.sceneLoadOffset + state.activeSet.time; }
    double GetFrameTime() const { return state.frameSet.time; }
    double GetFixedTime() const { return state.fixedSet.time; }
    float GetFixedDeltaTime() const { return state.fixedSet.delta; }
    float GetMaximumDeltaTime() const { return state.maximumDeltaTime; }
    float GetMaximumParticleDeltaTime() const { return state.maximumParticleDeltaTime; }
    float GetTimeScale() const { return state.timeScale; }
    int32_t GetFrameCount() const { return state.frameCount; }
    int32_t GetRenderedFrameCount() const { return state.renderedFrameCount; }
    int32_t GetCaptureFramerate() const { return state.captureFramerate; }
    double GetRealTimeSinceStart() const { return state.realTimeSinceStart; }
    double GetUnscaledDelta() const { return state.unscaledDelta; }
    bool IsInFixedStep() const { return state.inFixedStep != 0; }
    const TimeSet& GetFrameSet() const { return state.frameSet; }
    const TimeSet& GetFixedSet() const { return state.fixedSet; }
    const TimeSet& GetActiveSet() const { return state.activeSet; }

    // ---- State snapshot ----------------------------------------------------------------------
    // The 177 bytes of the live state, field by field in the machine's byte order.
    void WriteState(StreamWriteTransfer& writer) const;
    // Reads a snapshot into a temporary and takes it only when it is whole and sound (finite
    // values, settings within their ranges); otherwise one report and the state is kept.
    // Answers whether it was taken.
    bool ReadState(StreamReadTransfer& reader);
    const TimeManagerState& GetState() const { return state; }

    // ---- Stored fields -----------------------------------------------------------------------
    // The four serialized settings, in stream order: the one list every transfer context runs.
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float(FixedDeltaTimeFieldName, state.fixedSet.delta);
        visitor.Float(MaximumDeltaTimeFieldName, state.maximumDeltaTime);
        visitor.Float(TimeScaleFieldName, state.timeScale);
        visitor.Float(MaximumParticleDeltaTimeFieldName, state.maximumParticleDeltaTime);
    }

private:
    TimeManagerState state;
};

// Fills the object model's time source (objects/time_source_slots.h) with readers of the
// time manager in slot 7; with no manager there, they read 0. The runtime owns the record:
// RuntimeStartup installs it, the engine's shut-down uninstalls it.
void InstallTimeSource();
void UninstallTimeSource();
