/*
 * Carries audio blocks from the library's mixing thread into a script method and back. On the main
 * thread Create lists a filter under a new key and makes its unit in bypass; SetOn then takes the
 * behaviour's instance and method and lifts the bypass. On the mixing thread Process finds the
 * filter through the unit's user data, attaches the thread if needed and goes through RunMethod,
 * which holds the filter lock, to RunBlock. Around a system reload the order is
 * KeepBypassForReload, ReleaseUnit, RestoreBypassAfterReload.
 */
#include "modules/audio/script_filter_unit.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "core/memory/memory_manager.h"
#include "core/threads/thread_identity.h"
#include "modules/audio/audio_error_string.h"
#include "modules/audio/audio_labels.h"
#include "modules/audio/audio_manager.h"
#include "modules/audio/audio_source.h"
#include "modules/audio/script_sample_buffers.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/behaviour.h"
#include "scripting/script_api.h"
#include "scripting/script_invocation.h"
#include "scripting/script_thread.h"

using namespace AudioEngine;

namespace {

// The live filters in creation order, and the last key given; main thread.
std::vector<ScriptFilterUnit*>& LiveFilters()
{
    static std::vector<ScriptFilterUnit*> filters;
    return filters;
}
uint32_t lastKey = 0;

System* RunningSystem()
{
    const AudioManager* manager = AudioManager::Get();
    return manager != nullptr && manager->disableAudio == 0 ? manager->GetSystem() : nullptr;
}

// The shared arrays, made with the filter array for the running system's largest block.
ScriptSampleBuffers* BuffersForFilters(System& system)
{
    AudioManager* manager = AudioManager::Get();
    ScriptSampleBuffers* buffers = manager != nullptr ? manager->GetScriptSampleBuffers() : nullptr;
    if (buffers == nullptr)
        return nullptr;
    uint32_t blockLength = 0;
    int32_t outputChannels = 0;
    int32_t maxInputChannels = 0;
    AUDIO_CHECK(system.GetDSPBufferSize(&blockLength, nullptr));
    AUDIO_CHECK(system.GetSoftwareFormat(nullptr, nullptr, &outputChannels, &maxInputChannels, nullptr, nullptr));
    // Room for the widest block: 1024 frames with 2 output and 8 input channels ask for 1024 x 8 =
    // 8192 floats. At least one channel is asked for, as AllocateFilterArray refuses a product of
    // 0.
    const int32_t channels = std::max({outputChannels, maxInputChannels, system.OutputChannels()});
    if (!buffers->AllocateFilterArray(blockLength, uint32_t(std::max(channels, 1))))
        return nullptr;
    return buffers;
}

}  // namespace

ScriptFilterUnit* ScriptFilterUnit::Create(Behaviour* behaviour)
{
    void* storage = MemAlloc(sizeof(ScriptFilterUnit), alignof(ScriptFilterUnit), AudioLabels::Plain, 0);
    if (storage == nullptr)
        return nullptr;
    auto* filter = new (storage) ScriptFilterUnit(behaviour);
    // Keys wrap: after 4294967295 the increment gives 0, which is skipped, so the filter gets 1.
    filter->key = ++lastKey;
    if (filter->key == 0)
        filter->key = ++lastKey;  // 0 names no filter
    // Listed before the unit is made, and returned even when no unit could be made: GetUnit tries
    // again later.
    LiveFilters().push_back(filter);
    filter->CreateUnit();
    return filter;
}

void ScriptFilterUnit::Destroy(ScriptFilterUnit* filter)
{
    if (filter == nullptr)
        return;
    std::vector<ScriptFilterUnit*>& live = LiveFilters();
    // Out of the list first, so OfKey and ForEach no longer find the filter while its destructor
    // stops the source and releases the unit.
    live.erase(std::remove(live.begin(), live.end(), filter), live.end());
    filter->~ScriptFilterUnit();
    MemFree(filter, AudioLabels::Plain);
}

ScriptFilterUnit* ScriptFilterUnit::OfKey(uint32_t key)
{
    if (key == 0)
        return nullptr;
    for (ScriptFilterUnit* filter : LiveFilters())
        if (filter->key == key)
            return filter;
    return nullptr;
}

void ScriptFilterUnit::ForEach(const std::function<void(ScriptFilterUnit&)>& visit)
{
    // A copy: a visit may release or make filters.
    const std::vector<ScriptFilterUnit*> filters = LiveFilters();
    for (ScriptFilterUnit* filter : filters)
        visit(*filter);
}

uint32_t ScriptFilterUnit::LiveCount() { return uint32_t(LiveFilters().size()); }

ScriptFilterUnit::ScriptFilterUnit(Behaviour* owner) : behaviour(owner) {}

ScriptFilterUnit::~ScriptFilterUnit()
{
    SetOn(false);
    ReleaseUnit();
}

void ScriptFilterUnit::CreateUnit()
{
    System* system = RunningSystem();
    if (system == nullptr || unit != nullptr)
        return;
    UnitDescription description{};
    std::strncpy(description.name, UnitName, sizeof(description.name) - 1);
    description.process = &ScriptFilterUnit::Process;
    description.userData = this;
    if (AUDIO_CHECK(system->CreateUnit(&description, &unit)) != Result::Ok) {
        unit = nullptr;
        return;
    }
    AUDIO_CHECK(unit->SetBypass(true));
    domain = ScriptRuntimeApiInstalled() ? ScriptApi::GetDomain() : nullptr;
    // A filter switched on before its system ran gets its array now.
    if (on)
        SetOn(true);
}

Unit* ScriptFilterUnit::GetUnit()
{
    if (unit == nullptr)
        CreateUnit();
    return unit;
}

void ScriptFilterUnit::ReleaseUnit()
{
    if (unit == nullptr)
        return;
    // The source's stop takes the unit off its channel and clears the playing source.
    if (AudioSource* source = playingSource)
        source->Stop(true);
    playingSource = nullptr;
    // Release takes the graph lock, and a running Process holds that lock while it waits for the
    // filter lock; calling this with the filter lock held could deadlock.
    AUDIO_CHECK(unit->Release());
    unit = nullptr;
}

void ScriptFilterUnit::SetOn(bool value)
{
    on = value;
    System* system = RunningSystem();
    ScriptSampleBuffers* buffers = nullptr;
    // The buffers are fetched before the lock is taken, because AllocateFilterArray locks the same
    // std::mutex itself and one thread must not lock it twice. Switching off asks only for
    // existing buffers and makes none.
    if (on && system != nullptr)
        buffers = BuffersForFilters(*system);
    else if (const AudioManager* manager = AudioManager::Get())
        buffers = manager->ExistingScriptSampleBuffers();
    {
        std::unique_lock<std::mutex> guard;
        if (buffers != nullptr)
            guard = std::unique_lock<std::mutex>(buffers->FilterLock());
        // With the lock held, these writes wait for a running method to return, and the next block
        // sees all three values change together.
        target = on ? behaviour->Instance() : nullptr;
        method = on ? behaviour->AudioFilterMethod() : ScriptMethodHandle{};
        context = on ? behaviour->GetInstanceId() : 0;
    }
    ApplyBypass();
}

void ScriptFilterUnit::ApplyBypass()
{
    if (unit != nullptr)
        AUDIO_CHECK(unit->SetBypass(!on));
}

void ScriptFilterUnit::KeepBypassForReload()
{
    bool bypass = !on;
    // With no unit, or when the query fails, the bypass that follows from the on flag is kept.
    if (unit != nullptr && AUDIO_CHECK(unit->GetBypass(&bypass)) != Result::Ok)
        bypass = !on;
    keptBypass = bypass;
}

void ScriptFilterUnit::RestoreBypassAfterReload()
{
    // GetUnit may make the unit, and for a filter that is on CreateUnit then lifts the bypass
    // itself; with keptBypass true the last branch puts it back.
    if (GetUnit() == nullptr)
        return;
    // A filter switched on is on again: its call targets follow the new system's array.
    if (!keptBypass && on)
        SetOn(true);
    else
        AUDIO_CHECK(unit->SetBypass(keptBypass));
}

bool ScriptFilterUnit::RunMethod(const float* input, float* output, uint32_t samples, int32_t channels)
{
    const AudioManager* manager = AudioManager::Get();
    ScriptSampleBuffers* buffers = manager != nullptr ? manager->ExistingScriptSampleBuffers() : nullptr;
    if (buffers == nullptr)
        return false;
    // Held through the script call, so a slow method delays the other filters and any SetOn on the
    // main thread.
    std::lock_guard<std::mutex> guard(buffers->FilterLock());
    return RunBlock(*buffers, target, method, context, input, output, samples, channels);
}

bool ScriptFilterUnit::RunBlock(ScriptSampleBuffers& buffers, ScriptObjectPtr target, const ScriptMethodHandle& method,
                                int32_t context, const float* input, float* output, uint32_t samples,
                                int32_t channels)
{
    if (target == nullptr || method.IsEmpty())
        return false;
    ScriptArrayPtr array = buffers.GetFilterArray(samples);
    if (array == nullptr)
        return false;
    // The array is pinned, so this address stays valid while script code runs and the runtime
    // collects; the copy to output uses it again.
    auto* data = reinterpret_cast<float*>(ScriptArray::ElementAddress(array, 0, sizeof(float)));
    std::memcpy(data, input, size_t(samples) * sizeof(float));
    ScriptInvocation invocation;
    invocation.InitWithTarget(target, method);
    invocation.context = context;
    if (invocation.PushObject(array) < 0 || invocation.PushInt(channels) < 0)
        return false;
    ScriptObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
    // After an exception the array may be half processed, so it is not copied out.
    if (exception != nullptr)
        return false;
    std::memcpy(output, data, size_t(samples) * sizeof(float));
    return true;
}

int32_t ScriptFilterUnit::Process(UnitState* state, const float* input, float* output, uint32_t frames,
                                  int32_t inChannels, int32_t outChannels)
{
    (void)outChannels;
    void* data = nullptr;
    if (state == nullptr || state->unit == nullptr || state->unit->GetUserData(&data) != Result::Ok || data == nullptr)
        return Result::Ok;
    auto* filter = static_cast<ScriptFilterUnit*>(data);
    if (inChannels <= 0)
        return Result::Ok;
    // Counted in 64 bits: 2^31 frames of 2 channels would wrap to 0 in 32 bits and slip past the
    // check.
    const uint64_t samples = uint64_t(frames) * uint64_t(inChannels);
    if (samples > UINT32_MAX)
        return Result::Ok;
    filter->busy.store(true, std::memory_order_release);
    // The library's threads run script code only while attached to the runtime.
    const bool attach = !CurrentThreadIsMainThread();
    // The main thread skips the attach; on another thread a failed attach means the method is not
    // run. Detach undoes only an attach made here.
    const bool attached = attach && ScriptRuntimeApiInstalled() && ScriptThread::Attach(filter->domain) != 0;
    if (!attach || attached)
        filter->RunMethod(input, output, uint32_t(samples), inChannels);
    if (attached)
        ScriptThread::Detach();
    filter->busy.store(false, std::memory_order_release);
    return Result::Ok;
}
