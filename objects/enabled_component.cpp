/*
 * Keeps a component's membership in its manager in step with its enabled byte and its entity's
 * active state. Enabling and loading both go through UpdateManagerState, which acts only on a
 * change.
 */
#include "objects/enabled_component.h"

#include "objects/behaviour_update_list.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"

void EnabledComponent::RegisterClass()
{
    RegisterAbstractClass<EnabledComponent, Component>("EnabledComponent", {
        .initialise = &BehaviourUpdateList::CreateAll,
        .cleanup = &BehaviourUpdateList::DestroyAll,
    });
}

void EnabledComponent::SetEnabled(bool value)
{
    const uint8_t byte = value ? 1 : 0;
    // A loaded byte of 2 differs from 1, so enabling rewrites it to 1, yet UpdateManagerState sees
    // no change.
    if (enabled == byte)
        return;
    enabled = byte;
    UpdateManagerState();
}

void EnabledComponent::UpdateManagerState()
{
    Entity* owner = GetEntity();
    const bool active = owner != nullptr && owner->IsActive() && enabled != 0;
    if (active == (addedToManager != 0))
        return;
    if (active) {
        addedToManager = 1;
        AddToManager();
    } else {
        addedToManager = 0;
        RemoveFromManager();
    }
}

void EnabledComponent::OnLoaded(LoadMode mode)
{
    Component::OnLoaded(mode);
    UpdateManagerState();
}

void EnabledComponent::Deactivate(DeactivateMode)
{
    // The guard keeps RemoveFromManager from running twice.
    if (addedToManager == 0)
        return;
    addedToManager = 0;
    RemoveFromManager();
}
