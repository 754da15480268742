#pragma once
// The engine's fixed rules between component classes: which classes a component needs on
// its entity (requirements), which must not share an entity with it (conflicts, one-way,
// inherited by derived classes), and which may appear more than once on one entity.
//
// The three relations are filled from one table by the first query, from the class tree of
// that moment (a requirement or conflict of A is entered for A and for every class derived
// from A, abstract ones included; A's own entry exists even when A is not registered), and
// only read afterwards. Their control blocks are under Label51, their nodes and vectors on
// the plain path (LabelNewDelete). ObjectSystem::Teardown frees them. Main thread only.

#include <cstdint>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "core/memory/stl_allocator.h"

class Entity;

using ClassIdList = std::vector<int32_t, StlAllocator<int32_t, LabelNewDelete>>;

// A class pending in one AddComponent call: the persistent class id and, for script
// behaviours (114), the script class.
struct PendingComponent {
    int32_t classId;
    void* scriptClass;
};

namespace ComponentRelations {
// Frees the relations; the next query fills them again.
void Destroy();
}  // namespace ComponentRelations

// The ascending ids a component of the class needs (an empty entry is made for an id
// without one).
const ClassIdList& GetRequiredClasses(int32_t classId);
// The ascending ids whose components (or those derived from them) must not share an entity
// with the class.
const ClassIdList& GetConflictingClasses(int32_t classId);
bool IsMultipleAllowed(int32_t classId);

// False when the entity has a component derived from the class and the class may not
// repeat; otherwise true exactly when Entity::FindConflictingComponent finds nothing.
bool CanAddComponentClass(const Entity& entity, int32_t classId);
// The first conflict id of the class from which a pending class derives (pending pairs in
// order, conflict ids ascending), or -1.
int32_t FindConflictInList(const DynamicArray<PendingComponent>& pending, int32_t classId);
// Whether a pending class derives from the class.
bool ListContainsDerived(const DynamicArray<PendingComponent>& pending, int32_t classId);
