/*
 * Owns the single registry instance and folds queued changes into its id set. Create and Destroy
 * may be repeated: each does nothing when its work is already done.
 */
#include "render/screen/screen_element_registry.h"

#include <new>

namespace {

ScreenElementRegistry* registryInstance = nullptr;

}  // namespace

bool ScreenElementRegistry::Create()
{
    if (registryInstance != nullptr)
        return true;
    void* block = MemAlloc(sizeof(ScreenElementRegistry), 16, MemoryLabel::LabelNewDelete,
                           AllocOptionAllowFailure);
    if (block == nullptr)
        return false;
    registryInstance = new (block) ScreenElementRegistry();
    return true;
}

void ScreenElementRegistry::Destroy()
{
    if (registryInstance == nullptr)
        return;
    registryInstance->~ScreenElementRegistry();
    MemFree(registryInstance, MemoryLabel::LabelNewDelete);
    registryInstance = nullptr;
}

ScreenElementRegistry* ScreenElementRegistry::Get() { return registryInstance; }

void ScreenElementRegistry::ApplyChanges()
{
    // Order decides the outcome: add 7 then remove 7 leaves 7 out, while remove 7 then add 7
    // leaves it in.
    for (const ScreenElementChange& change : pending) {
        if (change.add != 0)
            elements.insert(change.instanceId);
        else
            elements.erase(change.instanceId);
    }
    pending.clear();
}
