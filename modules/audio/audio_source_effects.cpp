// AudioSource: the effect chain of its entity's filters and script filters, and the low-pass
// cutoff over distance.

#include <algorithm>

#include "modules/audio/audio_effect_units.h"
#include "modules/audio/audio_error_string.h"
#include "modules/audio/audio_filter_base.h"
#include "modules/audio/audio_source.h"
#include "modules/audio/low_pass_filter.h"

using namespace AudioEngine;

void AudioSource::CollectEffectUnits(bool create, std::vector<Unit*>& units) const
{
    units.clear();
    ForEachEffectUnit(GetEntity(), create, [&](Unit& unit, ScriptFilterUnit*) { units.push_back(&unit); });
}

void AudioSource::InsertEffectUnits()
{
    if (effectGroup == nullptr)
        return;
    std::vector<Unit*> units;
    CollectEffectUnits(true, units);
    for (Unit* unit : units) {
        AUDIO_CHECK(unit->Remove());
        AUDIO_CHECK(effectGroup->AddUnit(unit, nullptr));
    }
}

void AudioSource::UpdateEffectsActive(bool force)
{
    const AudioManager* manager = AudioManager::Get();
    const bool deactivateVirtual = manager != nullptr && manager->GetActiveConfiguration().deactivateVirtualEffects != 0;
    if (!force && !deactivateVirtual)
        return;
    const bool active = (force && !deactivateVirtual) || !AreAllChannelsVirtual();
    const bool heard = active && bypassEffects == 0;
    ForEachEffectUnit(GetEntity(), false, [&](Unit& unit, ScriptFilterUnit*) { AUDIO_CHECK(unit.SetActive(heard)); });
}

void AudioSource::ApplyLowPassCutoff(float distance)
{
    LowPassFilter* lowPass = nullptr;
    AudioFilterBase::ForEachOnEntity(GetEntity(), [&](AudioFilterBase& filter) {
        if (lowPass == nullptr && filter.IsDerivedFrom(LowPassFilter::typeRecord))
            lowPass = static_cast<LowPassFilter*>(&filter);
    });
    if (lowPass == nullptr)
        return;
    const float fraction = maxDistance > 0.0f ? distance / maxDistance : 0.0f;
    lowPass->ApplyCutoff(LowPassFilter::FrequencyOf(lowPass->NormalizedCutoffAt(fraction)));
}
