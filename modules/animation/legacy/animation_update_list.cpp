#include "modules/animation/legacy/animation_update_list.h"

#include "modules/animation/legacy/animation_component.h"

namespace {

// How many components ahead the pass asks for a component's fields, so that the misses of
// several idle components are in flight at once. Fetching their state arrays and first
// states ahead as well measured slower: the line fill buffers are already full.
constexpr uint32_t FieldsAhead = 12;

}  // namespace

void AnimationUpdateList::Append(Animation& component)
{
    component.updateList = this;
    component.updateSlot = slots.Size();
    slots.PushBack(&component);
    ++linkedCount;
}

void AnimationUpdateList::Remove(Animation& component)
{
    slots[component.updateSlot] = nullptr;
    component.updateList = nullptr;
    --linkedCount;
    if (passDepth == 0 && slots.Size() - linkedCount >= linkedCount)
        Compact();
}

void AnimationUpdateList::Clear()
{
    for (Animation* component : slots)
        if (component != nullptr)
            component->updateList = nullptr;
    slots.ClearAndFree();
    linkedCount = 0;
}

DynamicArray<Animation*> AnimationUpdateList::Components() const
{
    DynamicArray<Animation*> linked(Label25);
    for (Animation* component : slots)
        if (component != nullptr)
            linked.PushBack(component);
    return linked;
}

void AnimationUpdateList::UpdateAll(double now)
{
    ++passDepth;
    // Read at every step: an update may link components (at the end, past the pass) and so
    // move the array.
    for (uint32_t i = slots.Size(); i-- > 0;) {
        if (i >= FieldsAhead)
            if (const Animation* ahead = slots[i - FieldsAhead])
                __builtin_prefetch(ahead->PassFields());
        // The idle test inline: most linked components rest, and a call per component would
        // cost the pass more than the test.
        Animation* component = slots[i];
        if (component != nullptr && !component->HasNothingToUpdate())
            component->UpdateAnimation(now);
    }
    if (--passDepth == 0 && linkedCount != slots.Size())
        Compact();
}

void AnimationUpdateList::Compact()
{
    uint32_t kept = 0;
    for (uint32_t i = 0; i < slots.Size(); ++i) {
        Animation* component = slots[i];
        if (component == nullptr)
            continue;
        if (kept != i)
            component->updateSlot = kept;
        slots[kept++] = component;
    }
    slots.Resize(kept);
}
