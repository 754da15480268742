/*
 * Works out whether entities are active, passes changes down the transform tree and keeps the two
 * lists of active entities in step. A change sets the own flag, then runs a pass that compares
 * each cached answer with a fresh one, from the starting entity down. Components being deactivated
 * are told during the walk, while those being activated wait in a queue until the whole subtree
 * has settled. The cache therefore has to keep its old value until the pass reaches the entity.
 * The tag searches walk the tagged list only.
 */
#include "objects/entity_activation.h"

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "objects/entity.h"
#include "objects/load_queue.h"
#include "objects/transform/transform.h"

namespace {

ActiveEntityLists* activeEntityLists = nullptr;

// The cast holds because the node is the first member of ActiveEntityLink. A list head has no
// entity behind it, so walks must stop before converting it.
Entity* EntityOfNode(ListNode* node) { return reinterpret_cast<ActiveEntityLink*>(node)->entity; }

// The entity of the transform's parent, or null for a root (or a parent without entity).
Entity* ParentEntity(const Entity& entity)
{
    const Transform* transform = entity.GetTransform();
    if (transform == nullptr || transform->GetParent() == nullptr)
        return nullptr;
    return transform->GetParent()->GetEntity();
}

// BeingDestroyed is left out, so an entity on its way out can still be deactivated.
constexpr uint32_t ActivationChangeRunning =
    Entity::Activating | Entity::ActivatingComponents | Entity::Deactivating | Entity::DeactivatingComponents;

void UnlinkAll(ListNode& head)
{
    while (!head.IsEmptyHead())
        ListNode::Unlink(*head.Next());
}

}  // namespace

ActiveEntityLists* GetActiveEntityLists() { return activeEntityLists; }

void CreateActiveEntityLists()
{
    if (activeEntityLists != nullptr)
        return;
    activeEntityLists = NewLabelled<ActiveEntityLists>(LabelTypeRecords);
    activeEntityLists->tagged.InitEmptyHead();
    activeEntityLists->untagged.InitEmptyHead();
}

void DestroyActiveEntityLists()
{
    if (activeEntityLists == nullptr)
        return;
    // The nodes live inside entities, which may outlive the lists; unlinking them first leaves no
    // node pointing into the freed heads.
    UnlinkAll(activeEntityLists->tagged);
    UnlinkAll(activeEntityLists->untagged);
    DeleteLabelled(activeEntityLists, LabelTypeRecords);
    activeEntityLists = nullptr;
}

// ---- Entity activity queries ------------------------------------------------------------------

bool Entity::IsActive()
{
    if (activeCache != ActiveCacheUnknown)
        return activeCache != 0;
    const bool value = isActiveSelf != 0 && !IsPersistent();
    // Cached before the parent is asked, so a parent chain that leads back here ends.
    activeCache = value ? 1 : 0;
    Entity* parentEntity = ParentEntity(*this);
    if (parentEntity == nullptr)
        return value;
    // An entity that is off by itself does not ask its parent, whose cache may then stay unknown.
    const bool answer = value && parentEntity->IsActive();
    activeCache = answer ? 1 : 0;
    return answer;
}

bool Entity::IsActiveUncached() const
{
    if (isActiveSelf == 0)
        return false;
    const Entity* parentEntity = ParentEntity(*this);
    return parentEntity == nullptr || parentEntity->IsActiveUncached();
}

// ---- Activation changes -----------------------------------------------------------------------

void Entity::SetActive(bool value)
{
    if (value)
        Activate();
    else
        Deactivate(DeactivateMode::EntityDeactivated);
}

bool Entity::RefuseWhileChanging() const
{
    if ((activationState & ActivationChangeRunning) == 0)
        return false;
    ReportError(FormatString("The entity '%s' is changing its activation already; the new change is refused", GetName())
                    .c_str());
    return true;
}

void Entity::Activate()
{
    // Asked before the refusal, so a request that is already met returns without a report. It also
    // fills the cache, giving the pass a known old state to compare with.
    if (IsActive())
        return;
    if ((activationState & BeingDestroyed) != 0) {
        ReportError(FormatString("The entity '%s' is being destroyed and cannot be activated", GetName()).c_str());
        return;
    }
    if (RefuseWhileChanging())
        return;
    isActiveSelf = 1;
    RunActivationPass(DeactivateMode::EntityDeactivated);
}

void Entity::Deactivate(DeactivateMode mode)
{
    if (RefuseWhileChanging())
        return;
    // Read before the flag is cleared, which leaves the old answer in the cache: 1 here and 0 in
    // the pass make a change. Under an inactive parent the answer is already 0, so clearing the
    // flag is enough.
    const bool wasActive = IsActive();
    isActiveSelf = 0;
    if (wasActive)
        RunActivationPass(mode);
}

void Entity::SetActiveRecursively(bool value)
{
    if (RefuseWhileChanging())
        return;
    SetActiveSelfBelow(value);
    RunActivationPass(DeactivateMode::EntityDeactivated);
}

// Touches own flags only; the caches keep the old answers that the following pass compares
// against.
void Entity::SetActiveSelfBelow(bool value)
{
    if (const Transform* transform = GetTransform()) {
        for (uint32_t i = 0; i < transform->GetChildCount(); ++i) {
            if (Entity* child = transform->GetChild(i)->GetEntity())
                child->SetActiveSelfBelow(value);
        }
    }
    isActiveSelf = value ? 1 : 0;
}

void Entity::RefreshActivation()
{
    // With no cached answer there is nothing stale to correct; the next IsActive computes it from
    // the new parent.
    if (activeCache == ActiveCacheUnknown)
        return;
    RunActivationPass(DeactivateMode::EntityDeactivated);
}

void Entity::RunActivationPass(DeactivateMode mode)
{
    LoadQueue queue;
    queue.Init(LabelTempThread);
    ActivateRecursive(this, mode, queue);
    // By now the walk has reset the activation state of the entities it handled, so an OnLoaded
    // callback can start a new change on them without being refused.
    queue.AwakeAllOrdered(LoadMode::Activated, false);
    queue.Release();
}

void Entity::ActivateRecursive(Entity* entity, DeactivateMode mode, LoadQueue& queue)
{
    if ((entity->activationState & ActivationChangeRunning) != 0) {
        entity->ReportError(FormatString("The entity '%s' is changing its activation already; the new change is "
                                         "refused",
                                         entity->GetName())
                                .c_str());
        return;
    }
    const uint8_t oldCache = entity->activeCache;
    // Refreshed before the descent, because each child's IsActive reads this entity's cache.
    entity->activeCache = ActiveCacheUnknown;
    const bool active = entity->IsActive();
    // An unknown cache (255) counts as a change, so components are told even if the entity was
    // inactive all along. A cache of 0 that stays 0 skips them, though the children are still
    // visited.
    const bool changed = oldCache == ActiveCacheUnknown || (oldCache != 0) != active;
    entity->activationState = active ? Activating : Deactivating;

    if (const Transform* transform = entity->GetTransform()) {
        for (uint32_t i = 0; i < transform->GetChildCount(); ++i) {
            if (Entity* child = transform->GetChild(i)->GetEntity())
                ActivateRecursive(child, mode, queue);
        }
    }

    if (changed) {
        entity->activationState = active ? ActivatingComponents : DeactivatingComponents;
        // The count is read again every step: a callback may add or remove components.
        for (uint32_t index = 0; index < entity->components.Size(); ++index) {
            Component* component = entity->components[index].component;
            if (component == nullptr)
                continue;
            if (active) {
                component->entity = entity;
                queue.Add(component);
            } else {
                component->Deactivate(mode);
            }
        }
        // The link follows the component loop: components being deactivated still find their
        // entity listed, and queued ones find it listed when OnLoaded runs.
        if (active)
            entity->UpdateActiveListLink();
        else
            ListNode::Unlink(entity->activeLink.node);
    }
    entity->activationState = 0;
}

void Entity::UpdateActiveListLink()
{
    // Unlinking first lets a tag change from 0 to 5 move the entity between lists. An entity that
    // stays in its list goes to the end.
    ListNode::Unlink(activeLink.node);
    if (!IsActive() || activeEntityLists == nullptr)
        return;
    ListNode& list = tag != 0 ? activeEntityLists->tagged : activeEntityLists->untagged;
    ListNode::Append(list, activeLink.node);
}

Entity* FindActiveEntityWithTag(int32_t tag)
{
    if (activeEntityLists == nullptr)
        return nullptr;
    ListNode& head = activeEntityLists->tagged;
    for (ListNode* node = head.Next(); node != &head; node = node->Next()) {
        Entity* entity = EntityOfNode(node);
        // The stored tag has 16 bits, so a request such as 65536 matches nothing rather than
        // wrapping to 0.
        if (entity->GetTag() == tag)
            return entity;
    }
    return nullptr;
}

// Matches are appended in list order, after whatever the array already holds.
void FindActiveEntitiesWithTag(int32_t tag, DynamicArray<Entity*>& out)
{
    if (activeEntityLists == nullptr)
        return;
    ListNode& head = activeEntityLists->tagged;
    for (ListNode* node = head.Next(); node != &head; node = node->Next()) {
        Entity* entity = EntityOfNode(node);
        if (entity->GetTag() == tag)
            out.PushBack(entity);
    }
}
