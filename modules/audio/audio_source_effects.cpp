// AudioSource: the effect chain of its entity's filters and script filters, its spatializer,
// and the low-pass cutoff over distance.

#include <algorithm>
#include <iterator>
#include <mutex>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "modules/audio/audio_dsp_host_clock.h"
#include "modules/audio/audio_effect_plugin.h"
#include "modules/audio/audio_effect_units.h"
#include "modules/audio/audio_error_string.h"
#include "modules/audio/audio_filter_base.h"
#include "modules/audio/audio_source.h"
#include "modules/audio/audio_listener.h"
#include "modules/audio/low_pass_filter.h"
#include "modules/audio/script_filter_unit.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"

using namespace AudioEngine;

namespace {

// The manager while its system runs.
AudioManager* RunningManager()
{
    // A manager can exist without a system. Callers use GetSystem() unchecked after this test, so
    // both conditions have to hold before a pointer is handed out.
    AudioManager* manager = AudioManager::Get();
    return manager != nullptr && manager->GetSystem() != nullptr ? manager : nullptr;
}

}  // namespace

// The list is rebuilt on each call, so a caller may reuse its vector. With create false, units
// that were never made are simply left out.
void AudioSource::CollectEffectUnits(bool create, std::vector<Unit*>& units) const
{
    units.clear();
    ForEachEffectUnit(GetEntity(), create, [&](Unit& unit, ScriptFilterUnit*) { units.push_back(&unit); });
}

// Rebuilds the chain from scratch: each unit is taken out of wherever it sits and added again, so
// the order of the adds follows the component order. It can be repeated after any change, and does
// nothing until the effect group exists.
void AudioSource::InsertEffectUnits()
{
    if (effectGroup == nullptr)
        return;
    std::vector<Unit*> units;
    CollectEffectUnits(true, units);
    Unit* played = playingUnit != nullptr ? playingUnit->PeekUnit() : nullptr;
    for (Unit* unit : units) {
        // The script filter played in place of a clip feeds a channel of its own; removing it here
        // would cut that channel off from its sound.
        if (unit == played)
            continue;
        AUDIO_CHECK(unit->Remove());
        AUDIO_CHECK(effectGroup->AddUnit(unit, nullptr));
    }
    // The spatializer goes before the effects unless it is to follow them (and they are heard).
    if (spatializerUnit != nullptr && sourceGroup != nullptr) {
        // This runs after the loop, so in the effect group the spatializer is added behind every
        // filter. With bypassEffects 1 and spatializeAfterEffects 1 it still goes to the source
        // group, since the effect group is then not heard.
        AUDIO_CHECK(spatializerUnit->Remove());
        ChannelGroup* group = bypassEffects != 0 || spatializeAfterEffects == 0 ? sourceGroup : effectGroup;
        AUDIO_CHECK(group->AddUnit(spatializerUnit, nullptr));
    }
}

bool AudioSource::PlayWithoutClip(AudioManager& manager)
{
    Unit* first = nullptr;
    ScriptFilterUnit* filter = nullptr;
    // The visit doesn't stop early, so the null test keeps the first unit. Its filter stays null
    // when that unit belongs to an ordinary effect, which is how the two cases are told apart
    // below.
    ForEachEffectUnit(GetEntity(), true, [&](Unit& unit, ScriptFilterUnit* scriptFilter) {
        if (first == nullptr) {
            first = &unit;
            filter = scriptFilter;
        }
    });
    // Without effect units nothing plays and nothing is said.
    if (first == nullptr)
        return false;
    const Entity* entity = GetEntity();
    if (filter == nullptr) {
        ReportAt(FormatString("The audio source on '%s' has no clip, and the first effect of its entity is no "
                              "script filter it could play.",
                              entity != nullptr ? entity->GetName() : "")
                     .c_str(),
                 ReportMode::Warning, GetInstanceId());
        return false;
    }
    // A unit can feed one channel at a time. The owner may also be this source, so
    // ForgetPlayingUnit has to run before the same filter can be played again.
    if (AudioSource* owner = filter->GetPlayingSource()) {
        ReportAt(FormatString("The script filter of '%s' is already played by the audio source '%s'.",
                              entity != nullptr ? entity->GetName() : "", owner->GetName())
                     .c_str(),
                 ReportMode::Warning, GetInstanceId());
        return false;
    }
    // InsertEffectUnits may have placed the unit in the effect group, so it leaves the chain
    // before it becomes a channel's sound.
    AUDIO_CHECK(first->Remove());
    Channel* channel = nullptr;
    const int32_t result = manager.GetSystem()->PlayUnit(first, nullptr, true, &channel);
    if (result != Result::Ok) {
        if (result == Result::NoFreeChannel)
            ReportAt(FormatString("No channel was free for the audio source '%s'.", GetName()).c_str(),
                     ReportMode::Warning, GetInstanceId());
        else
            ReportAt(FormatString("The audio source '%s' could not play its script filter: %s", GetName(),
                                  AudioErrorString(result))
                         .c_str(),
                     ReportMode::Error, GetInstanceId());
        return false;
    }
    // The sound handle is empty because there is no clip. If no wrapper can be made, the started
    // channel is stopped, as nothing would keep hold of it.
    AudioChannel* wrapper = AudioChannel::Make(SoundHandle(), true);
    if (wrapper == nullptr) {
        AUDIO_CHECK(channel->Stop());
        return false;
    }
    // The filter is claimed only after every step that can fail, so an early return leaves it free
    // for other sources and playingUnit unchanged.
    filter->SetPlayingSource(this);
    playingUnit = filter;
    wrapper->AttachUnit(channel);
    mainChannel = AudioChannelHandle(wrapper->box);
    return true;
}

void AudioSource::ForgetPlayingUnit()
{
    ScriptFilterUnit* filter = playingUnit;
    playingUnit = nullptr;
    if (filter == nullptr)
        return;
    // Without a running system the unit is not touched, but the filter is still released below so
    // that another source can claim it.
    if (Unit* unit = filter->PeekUnit(); unit != nullptr && RunningManager() != nullptr)
        AUDIO_CHECK(unit->Remove());
    filter->SetPlayingSource(nullptr);
}

void AudioSource::UpdateSpatializer()
{
    if (spatialize == 0) {
        ReleaseSpatializer();
        return;
    }
    AudioManager* manager = RunningManager();
    // An existing instance is kept, which makes repeated calls cheap. After a failure the unit
    // stays null, so the next call tries again and may warn again.
    if (spatializerUnit != nullptr || manager == nullptr || !manager->HasSpatializerPlugin())
        return;
    AudioEffectPluginHandle* plugin = manager->FindSpatializerPlugin();
    if (plugin != nullptr)
        spatializerUnit =
            plugin->Instantiate(manager->GetSystem(), nullptr, &GetAudioDspHostClock(), nullptr, &spatializerData);
    if (spatializerUnit == nullptr) {
        spatializerData = nullptr;
        ReportAt(FormatString("The audio source '%s' plays without spatializer: '%s' %s.", GetName(),
                              manager->spatializerPluginName.c_str(),
                              plugin == nullptr ? "is not a registered spatializer" : "could not be instantiated")
                     .c_str(),
                 ReportMode::Warning, GetInstanceId());
    }
}

void AudioSource::SetSpatialize(bool value)
{
    spatialize = value ? 1 : 0;
    // Acts only when the wish and the state differ: true without an instance makes one, false with
    // an instance releases it.
    if (value != (spatializerUnit != nullptr))
        EnsureChannelGroups();
    RefreshChannels3D();
}

void AudioSource::SetSpatializeAfterEffects(bool value)
{
    // The old value is compared before the store, and the store comes before InsertEffectUnits,
    // which reads the flag to choose the group.
    const bool changed = (spatializeAfterEffects != 0) != value;
    spatializeAfterEffects = value ? 1 : 0;
    if (spatializerUnit != nullptr || changed)
        InsertEffectUnits();
    RefreshChannels3D();
}

bool AudioSource::SetSpatializerFloat(int32_t index, float value)
{
    if (spatializerUnit == nullptr || RunningManager() == nullptr)
        return false;
    return spatializerUnit->SetParameter(index, value) == Result::Ok;
}

bool AudioSource::GetSpatializerFloat(int32_t index, float* value)
{
    if (spatializerUnit == nullptr || value == nullptr || RunningManager() == nullptr)
        return false;
    return spatializerUnit->GetParameter(index, value, nullptr) == Result::Ok;
}

// Both pointers are dropped even when the system is gone. The data belongs to the instance, so
// keeping it would let UpdateSpatializerData write through a dangling pointer.
void AudioSource::ReleaseSpatializer()
{
    if (spatializerUnit != nullptr && RunningManager() != nullptr)
        AUDIO_CHECK(spatializerUnit->Release());
    spatializerUnit = nullptr;
    spatializerData = nullptr;
}

void AudioSource::UpdateSpatializerData(const SpatialFrame& frame)
{
    AudioManager* manager = RunningManager();
    if (spatializerData == nullptr || manager == nullptr)
        return;
    Transform* transform = GetEntity() != nullptr ? GetEntity()->GetTransform() : nullptr;
    const Matrix4x4f source = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f{};
    const AudioListener* listener = manager->GetFirstListener();
    const Matrix4x4f heard = listener != nullptr ? listener->ReadWorldToLocal() : source;
    // The plugin reads the data while it processes, under the graph lock.
    std::lock_guard<std::mutex> guard(manager->GetSystem()->GraphLock());
    spatializerData->spatialBlend = frame.blend;
    spatializerData->spread = frame.spread;
    // Only the copy is limited: a stereoPan of 1.5 reaches the plugin as 1.0 while the field keeps
    // 1.5.
    spatializerData->stereoPan = std::clamp(stereoPan, MinimumPan, 1.0f);
    std::copy(std::begin(source.data), std::end(source.data), spatializerData->sourceMatrix);
    std::copy(std::begin(heard.data), std::end(heard.data), spatializerData->listenerMatrix);
}

void AudioSource::UpdateEffectsActive(bool force)
{
    const AudioManager* manager = AudioManager::Get();
    const bool deactivateVirtual = manager != nullptr && manager->GetActiveConfiguration().deactivateVirtualEffects != 0;
    if (!force && !deactivateVirtual)
        return;
    // With deactivation of virtual effects off, a forced call always activates. With it on, the
    // channels decide even when forced: if all are virtual, (true && false) || false gives
    // inactive.
    const bool active = (force && !deactivateVirtual) || !AreAllChannelsVirtual();
    // Bypassing effects silences the filters only; the spatializer follows active alone.
    const bool heard = active && bypassEffects == 0;
    if (spatializerUnit != nullptr)
        AUDIO_CHECK(spatializerUnit->SetActive(active));
    ForEachEffectUnit(GetEntity(), false, [&](Unit& unit, ScriptFilterUnit*) { AUDIO_CHECK(unit.SetActive(heard)); });
}

void AudioSource::ApplyLowPassCutoff(float distance)
{
    LowPassFilter* lowPass = nullptr;
    AudioFilterBase::ForEachOnEntity(GetEntity(), [&](AudioFilterBase& filter) {
        // The first low-pass filter wins and later ones are ignored. The type test is what makes
        // the static_cast valid.
        if (lowPass == nullptr && filter.IsDerivedFrom(LowPassFilter::typeRecord))
            lowPass = static_cast<LowPassFilter*>(&filter);
    });
    if (lowPass == nullptr)
        return;
    // At distance 50 with a maximum of 500 the curve is read at 0.1. Beyond the maximum the
    // fraction exceeds 1 and is passed on unclamped; a maximum of 0 reads the curve at 0 instead
    // of dividing by zero.
    const float fraction = maxDistance > 0.0f ? distance / maxDistance : 0.0f;
    lowPass->ApplyCutoff(LowPassFilter::FrequencyOf(lowPass->NormalizedCutoffAt(fraction)));
}
