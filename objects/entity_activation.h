#pragma once
// Entity activity: the cached active state of an entity (Entity::IsActive and its uncached
// twin), and the two lists of active entities that make finding entities by tag cheap.
//
// An entity is active while its own flag is set, it is not persistent and its parent entity
// is active. The answer is cached in the entity's activeCache (255 unknown) until an
// activation pass or a read from a file resets it; the cache is never swept globally.
//
// ActiveEntityLists: two circular ListNode heads in one block (label 50), made by the Entity
// class's Initialise callback and freed by its Cleanup callback: the tagged list (active
// entities with a tag other than 0) and the untagged list. An entity joins at the end, so
// walking a list visits the entities in the order they joined. Main thread only.

#include <cstdint>

#include "core/base/list_node.h"
#include "core/containers/dynamic_array.h"

class Entity;

struct ActiveEntityLists {
    ListNode tagged;
    ListNode untagged;
};

// The lists; null outside the Entity class's Initialise .. Cleanup.
ActiveEntityLists* GetActiveEntityLists();
// The Entity class's Initialise and Cleanup callbacks. Cleanup unlinks whatever entity is
// still listed before it frees the heads.
void CreateActiveEntityLists();
void DestroyActiveEntityLists();

// The first entity of the tagged list whose tag equals tag, or null.
Entity* FindActiveEntityWithTag(int32_t tag);
// Appends every entity of the tagged list whose tag equals tag, in list order.
void FindActiveEntitiesWithTag(int32_t tag, DynamicArray<Entity*>& out);
