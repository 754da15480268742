#pragma once
// ScriptFilterUnit: the library unit through which a script behaviour's audio-filter method
// processes the audio of the listener (in the manager's effects group) or of a source (in its
// effect group). Its process callback, on the mixing thread, copies the block into the shared
// filter array of the manager's ScriptSampleBuffers, calls the method with the array and the
// channel count, and copies the array back; every filter unit shares that array under its
// lock, so the methods of all filters run one at a time.
//
// The behaviour reaches its filter through the core's audio interface by a key
// (CreateBehaviourFilter, FilterOfKey, SetFilterBypass, ReleaseFilterKey); the module keeps
// the live filters and their keys here.
//
// The mixing thread never reads the behaviour: what it calls (the managed instance and the
// method) is taken on the main thread whenever the behaviour switches its filter on, and
// cleared when it switches it to bypass, under the filter lock. A behaviour that is not on
// gets no call, and its block passes through.
//
// Threads: everything but Process runs on the main thread. Process runs under the layer's
// graph lock, which Unit::Release also takes, so a unit never outlives a running call.

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/audio/audio_graph.h"
#include "platform/script_runtime/script_runtime_handles.h"

class AudioSource;
class Behaviour;
class ScriptSampleBuffers;

class ScriptFilterUnit {
public:
    static constexpr const char* UnitName = "Script Filter";

    // A new filter for the behaviour with its key; its unit is made when the system runs.
    static ScriptFilterUnit* Create(Behaviour* behaviour);
    // Releases the unit and frees the filter; null does nothing.
    static void Destroy(ScriptFilterUnit* filter);
    static ScriptFilterUnit* OfKey(uint32_t key);
    // Every live filter, oldest first.
    static void ForEach(const std::function<void(ScriptFilterUnit&)>& visit);
    static uint32_t LiveCount();

    uint32_t Key() const { return key; }
    Behaviour* GetBehaviour() const { return behaviour; }

    // Nothing when audio is disabled or the unit exists; else a bypassed unit of the manager's
    // system whose user data is this filter, and the current script domain for the mixing
    // thread's attach.
    void CreateUnit();
    // The unit, made when missing (null without a system).
    AudioEngine::Unit* GetUnit();
    AudioEngine::Unit* PeekUnit() const { return unit; }
    // Stops the source that plays the unit, then releases the unit (failures reported); the
    // unit becomes null.
    void ReleaseUnit();

    // The source that plays the unit on a channel of its own (a source without a clip plays
    // the first script filter of its entity), or null.
    AudioSource* GetPlayingSource() const { return playingSource; }
    void SetPlayingSource(AudioSource* source) { playingSource = source; }

    // On: the behaviour's instance and method are what the next blocks call, and the unit is
    // no longer bypassed. Off: no further call, and the unit is bypassed.
    void SetOn(bool on);
    bool IsOn() const { return on; }
    // True while the mixing thread runs the behaviour's method.
    bool IsBusy() const { return busy.load(std::memory_order_acquire); }

    // A reload of the system keeps each unit's bypass: kept before the unit goes, put back on
    // the new unit.
    void KeepBypassForReload();
    void RestoreBypassAfterReload();

    // The unit's process callback (see the header comment).
    static int32_t Process(AudioEngine::UnitState* state, const float* input, float* output, uint32_t frames,
                           int32_t inChannels, int32_t outChannels);

    // Under the buffers' FilterLock: copies the block into the filter array, calls the method
    // on the target with the array and the channel count, and copies the array to output;
    // false (output untouched) without target or method, without an array for the block, or
    // when the method threw.
    static bool RunBlock(ScriptSampleBuffers& buffers, ScriptObjectPtr target, const ScriptMethodHandle& method,
                         int32_t context, const float* input, float* output, uint32_t samples, int32_t channels);

private:
    explicit ScriptFilterUnit(Behaviour* owner);
    ~ScriptFilterUnit();
    ScriptFilterUnit(const ScriptFilterUnit&) = delete;
    ScriptFilterUnit& operator=(const ScriptFilterUnit&) = delete;

    // Under the filter lock: runs the method over the block; true when it returned normally.
    bool RunMethod(const float* input, float* output, uint32_t samples, int32_t channels);
    void ApplyBypass();

    ScriptDomainPtr domain = nullptr;
    AudioEngine::Unit* unit = nullptr;
    Behaviour* behaviour = nullptr;
    std::atomic<bool> busy{false};
    AudioSource* playingSource = nullptr;
    uint32_t key = 0;
    bool on = false;
    bool keptBypass = true;
    // What the mixing thread calls; written and read under the filter lock.
    ScriptObjectPtr target = nullptr;
    ScriptMethodHandle method{};
    int32_t context = 0;  // the behaviour's instance id, for the exception's report
};
