/*
 * Holds an alpha and three flags for an entity and broadcasts a message down its subtree when they
 * change. The setters store a value and go through NotifyChanged, while loading and removal send
 * the message themselves. Reading works the other way: AlphaBetween climbs from a transform
 * towards the root and multiplies the alphas it meets.
 */
#include "modules/ui/canvas/ui_canvas_group.h"

#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

namespace {

// The negated test also sends NaN to 0, since any comparison with NaN is false.
float Clamp01(float value) { return !(value > 0.0f) ? 0.0f : (value > 1.0f ? 1.0f : value); }

}  // namespace

void UICanvasGroup::RegisterClass()
{
    RegisterNativeClass<UICanvasGroup, EnabledComponent>("UICanvasGroup", {
        .flags = ClassFlagFlag2,
        .classNamespace = "Engine",
    });
}

void UICanvasGroup::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<UICanvasGroup>::routines);
}

UICanvasGroup::UICanvasGroup(MemoryLabel label, CreateMode mode) : EnabledComponent(label, mode) {}

void UICanvasGroup::Reset()
{
    EnabledComponent::Reset();
    alpha = 1.0f;
    flagA = 1;
    flagB = 1;
    ignoreParentGroups = 0;
}

void UICanvasGroup::OnLoaded(LoadMode mode)
{
    EnabledComponent::OnLoaded(mode);
    // A loaded alpha has not passed through SetAlpha, so it is clamped here before anyone is told.
    alpha = Clamp01(alpha);
    // Both bits must be set to skip the message; a load with only one of them still broadcasts.
    const bool readAndMade = HasAnyLoadBit(mode, LoadMode::Bit1) && HasAnyLoadBit(mode, LoadMode::MadeByCode);
    if (readAndMade)
        return;
    Entity* entity = GetEntity();
    if (entity != nullptr && entity->IsActive()) {
        MessageData data;
        Transform::BroadcastToSubtree(entity->GetTransform(), CanvasGroupChangedMessage, &data);
    }
}

void UICanvasGroup::AddToManager() { NotifyChanged(); }

// Leaving the manager is a change too: the renderers below see the group gone.
void UICanvasGroup::RemoveFromManager()
{
    // Does not use NotifyChanged, whose IsEnabled test would hold the message back if the
    // component already counts as disabled.
    Entity* entity = GetEntity();
    if (entity == nullptr || !entity->IsActive())
        return;
    MessageData data;
    Transform::BroadcastToSubtree(entity->GetTransform(), CanvasGroupChangedMessage, &data);
}

void UICanvasGroup::SetAlpha(float value)
{
    value = Clamp01(value);
    // Compared after clamping, so SetAlpha(2) on a group at 1 sends nothing.
    if (value == alpha)
        return;
    alpha = value;
    NotifyChanged();
}

void UICanvasGroup::SetFlagA(bool value)
{
    if (uint8_t(value ? 1 : 0) == flagA)
        return;
    flagA = value ? 1 : 0;
    NotifyChanged();
}

void UICanvasGroup::SetFlagB(bool value)
{
    if (uint8_t(value ? 1 : 0) == flagB)
        return;
    flagB = value ? 1 : 0;
    NotifyChanged();
}

void UICanvasGroup::SetIgnoreParentGroups(bool value)
{
    if (uint8_t(value ? 1 : 0) == ignoreParentGroups)
        return;
    ignoreParentGroups = value ? 1 : 0;
    NotifyChanged();
}

void UICanvasGroup::NotifyChanged()
{
    Entity* entity = GetEntity();
    if (!IsEnabled() || entity == nullptr || !entity->IsActive())
        return;
    MessageData data;
    Transform::BroadcastToSubtree(entity->GetTransform(), CanvasGroupChangedMessage, &data);
}

// With alphas 0.5 at `from` and 0.8 on its parent, and x 0.5, the result is 0.2. If the lower
// group ignores parent groups the result is 0.5: the 0.8 and x are both left out.
float UICanvasGroup::AlphaBetween(Transform* from, Transform* until, float x)
{
    float product = 1.0f;
    for (Transform* at = from; at != nullptr && at != until; at = at->GetParent()) {
        Entity* entity = at->GetEntity();
        if (entity == nullptr)
            continue;
        auto* group = static_cast<UICanvasGroup*>(entity->QueryComponentByTypeRange(typeRecord));
        // A group that is not added to its manager counts as absent, and so does its
        // ignoreParentGroups flag.
        if (group == nullptr || !group->IsAddedToManager())
            continue;
        product *= group->alpha;
        // x stands for what lies above `until`, so it is dropped along with the parent groups.
        if (group->ignoreParentGroups != 0)
            return product;
    }
    return x * product;
}
