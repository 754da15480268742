/*
 * Manages the one built-in unit a filter component may hold, from its creation on first demand to
 * its release. Creating, enabling and loading each push the concrete filter's fields through
 * Update, and SetUnitParameter ignores the push while no unit exists, so the fields are the
 * lasting copy of the settings.
 */
#include "modules/audio/audio_filter_base.h"

#include "modules/audio/audio_error_string.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"

using namespace AudioEngine;

void AudioFilterBase::RegisterClass() { RegisterAbstractClass<AudioFilterBase, EnabledComponent>("AudioFilterBase"); }

AudioFilterBase::~AudioFilterBase() { ReleaseUnit(); }

void AudioFilterBase::CreateUnit()
{
    AudioManager* manager = AudioManager::Get();
    if (unit != nullptr || dspType == NoBuiltInType || manager == nullptr || manager->disableAudio != 0 ||
        manager->GetSystem() == nullptr)
        return;
    if (manager->GetSystem()->CreateUnitByType(UnitType(dspType), &unit) != Result::Ok) {
        // The null pointer is what marks a missing unit, so a later request tries again.
        unit = nullptr;
        return;
    }
    manager->AddFilterUnit(unitNode);
    unit->SetBypass(!IsAddedToManager());
    // A unit made again after a system reload starts from the fields, not the layer's defaults.
    Update();
}

Unit* AudioFilterBase::GetOrCreateUnit()
{
    if (unit == nullptr)
        CreateUnit();
    return unit;
}

void AudioFilterBase::ReleaseUnit()
{
    // Unlinked before the null test, so the node leaves the manager's list in either case.
    unitNode.Unlink();
    if (unit == nullptr)
        return;
    unit->Release();
    unit = nullptr;
}

void AudioFilterBase::AddToManager()
{
    AudioManager* manager = AudioManager::Get();
    if (manager == nullptr || manager->disableAudio != 0)
        return;
    if (GetOrCreateUnit() == nullptr)
        return;
    Update();
    unit->SetBypass(false);
}

void AudioFilterBase::RemoveFromManager()
{
    if (unit != nullptr)
        unit->SetBypass(true);
}

void AudioFilterBase::OnLoaded(LoadMode mode)
{
    EnabledComponent::OnLoaded(mode);
    Update();
}

void AudioFilterBase::SetUnitParameter(int32_t index, float value)
{
    if (unit != nullptr)
        unit->SetParameter(index, value);
}
