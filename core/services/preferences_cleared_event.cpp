#include "core/services/preferences_cleared_event.h"

#include <new>

#include "core/memory/memory_manager.h"

namespace {

PreferencesClearedEvent::Listeners* listeners = nullptr;

}  // namespace

PreferencesClearedEvent::Listeners* PreferencesClearedEvent::Get() { return listeners; }

PreferencesClearedEvent::Listeners* PreferencesClearedEvent::Ensure()
{
    if (listeners != nullptr)
        return listeners;
    void* block = MemAlloc(sizeof(Listeners), ListAlignment, ListLabel, AllocOptionAllowFailure);
    if (block == nullptr)
        return nullptr;
    // Value-initialised: 64 empty entries and a count of 0.
    listeners = new (block) Listeners();
    return listeners;
}

void PreferencesClearedEvent::Raise(int32_t stage)
{
    if (listeners != nullptr)
        listeners->Invoke(stage);
}
