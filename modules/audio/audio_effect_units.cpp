/*
 * Two walks over an entity's components, one handing out effect units and one releasing them. Both
 * test for a filter component first and a behaviour second, so a component is handled by one path
 * at most, and a null entity means nothing to do. A unit that cannot be had is skipped without a
 * report, so the visitor only ever receives units that exist.
 */
#include "modules/audio/audio_effect_units.h"

#include "modules/audio/audio_filter_base.h"
#include "modules/audio/script_filter_unit.h"
#include "objects/entity.h"
#include "scripting/behaviour.h"

void ForEachEffectUnit(const Entity* entity, bool create,
                       const std::function<void(AudioEngine::Unit&, ScriptFilterUnit*)>& visit)
{
    if (entity == nullptr)
        return;
    for (uint32_t index = 0; index < entity->GetComponentCount(); ++index) {
        Component* component = entity->GetComponentAtIndex(index);
        if (component == nullptr)
            continue;
        if (component->IsDerivedFrom(AudioFilterBase::typeRecord)) {
            auto* filter = static_cast<AudioFilterBase*>(component);
            // Even with create the getter can return null, for example while audio is disabled;
            // the filter is then passed over.
            if (AudioEngine::Unit* unit = create ? filter->GetOrCreateUnit() : filter->GetUnit())
                visit(*unit, nullptr);
            continue;
        }
        Behaviour* behaviour = Behaviour::Cast(component);
        if (behaviour == nullptr)
            continue;
        // A behaviour needs two steps, the filter and then its unit, and create picks the getter
        // in both.
        auto* filter = static_cast<ScriptFilterUnit*>(create ? behaviour->GetOrCreateAudioFilter()
                                                             : behaviour->AudioFilter());
        if (filter == nullptr)
            continue;
        if (AudioEngine::Unit* unit = create ? filter->GetUnit() : filter->PeekUnit())
            visit(*unit, filter);
    }
}

void ReleaseEffectUnits(const Entity* entity)
{
    if (entity == nullptr)
        return;
    for (uint32_t index = 0; index < entity->GetComponentCount(); ++index) {
        Component* component = entity->GetComponentAtIndex(index);
        if (component == nullptr)
            continue;
        if (component->IsDerivedFrom(AudioFilterBase::typeRecord)) {
            static_cast<AudioFilterBase*>(component)->ReleaseUnit();
            continue;
        }
        if (Behaviour* behaviour = Behaviour::Cast(component))
            if (auto* filter = static_cast<ScriptFilterUnit*>(behaviour->AudioFilter()))
                filter->ReleaseUnit();
    }
}
