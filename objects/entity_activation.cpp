#include "objects/entity_activation.h"

#include "core/memory/labelled_new.h"
#include "objects/entity.h"

namespace {

ActiveEntityLists* activeEntityLists = nullptr;

Entity* EntityOfNode(ListNode* node) { return reinterpret_cast<ActiveEntityLink*>(node)->entity; }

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
    activeCache = value ? 1 : 0;
    // The parent entity's answer joins here with the transform hierarchy: an entity whose
    // transform has a parent answers (value and the parent's IsActive), cached the same way.
    return value;
}

bool Entity::IsActiveUncached() const
{
    // With the transform hierarchy, the parent entity's IsActiveUncached joins here.
    return isActiveSelf != 0;
}

void Entity::UpdateActiveListLink()
{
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
        if (entity->GetTag() == tag)
            return entity;
    }
    return nullptr;
}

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
