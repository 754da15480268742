// The structural half of object cloning: clone objects, entities with their component lists,
// and transform subtrees copied node by node.

#include "serialize/object_cloning_structure.h"

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "objects/entity.h"
#include "objects/native_object.h"
#include "objects/transform/transform.h"
#include "objects/transform/transform_object_slots.h"
#include "objects/type_registry.h"
#include "serialize/clone_map.h"
#include "serialize/clone_temporary_table.h"
#include "serialize/object_cloning.h"
#include "serialize/object_cloning_slots.h"

namespace {

constexpr int32_t ScriptBehaviourClassId = 114;

void ReportRefusedClone(const NativeObject& source, const char* why)
{
    ReportAt(FormatString("Cannot clone '%s' (a '%s'): %s", source.GetName(), source.GetClassName(), why).c_str(),
             ReportMode::Error, source.GetInstanceId());
}

// A new registered object of the source's class, or null (reported).
NativeObject* ProduceCloneOf(const NativeObject& source)
{
    NativeObject* clone = ProduceObject(source.GetTypeRecord(), 0, CloneObjectLabel, CreateMode::NoLock);
    if (clone == nullptr)
        ReportRefusedClone(source, "its class cannot produce an object");
    return clone;
}

// A script behaviour clone gets the source's script side; nothing for other classes.
void SetUpScriptSide(NativeObject& clone, const NativeObject& source)
{
    const ObjectCloningSlots& slots = GetObjectCloningSlots();
    if (slots.SetUpScriptBehaviourClone == nullptr)
        return;
    const TypeRecord* scriptBehaviour = TypeRegistry::FindByPersistentID(ScriptBehaviourClassId);
    if (scriptBehaviour == nullptr || !scriptBehaviour->HasClassIndex() || !clone.IsDerivedFrom(*scriptBehaviour))
        return;
    slots.SetUpScriptBehaviourClone(static_cast<Component*>(&clone), static_cast<const Component*>(&source));
}

// Produces and records one clone; null (the map unchanged) when it cannot be made or recorded.
NativeObject* ProduceAndRecord(NativeObject& source, CloneMap& map)
{
    NativeObject* clone = ProduceCloneOf(source);
    if (clone == nullptr)
        return nullptr;
    if (!map.Add(source.GetInstanceId(), clone)) {
        NativeObject::DestroyInsideLock(clone);
        return nullptr;
    }
    SetUpScriptSide(*clone, source);
    return clone;
}

}  // namespace

namespace ObjectCloning {

NativeObject* CloneSingleObject(NativeObject& source, CloneMap& map) { return ProduceAndRecord(source, map); }

Entity* CloneEntity(Entity& source, CloneMap& map)
{
    NativeObject* produced = ProduceAndRecord(source, map);
    if (produced == nullptr)
        return nullptr;
    Entity* clone = static_cast<Entity*>(produced);
    clone->CopySettingsFrom(source);
    for (uint32_t i = 0; i < source.GetComponentCount(); ++i) {
        Component* component = source.GetComponentAtIndex(i);
        NativeObject* cloneComponent = ProduceAndRecord(*component, map);
        if (cloneComponent == nullptr)
            return nullptr;
        clone->AddComponentRaw(static_cast<Component*>(cloneComponent));
    }
    return clone;
}

bool CloneTransformSubtree(Transform& transform, Transform* newParent, CloneMap& map)
{
    Transform::EnsureHierarchy(&transform);
    if (transform.GetNodeRef().hierarchy == nullptr)
        return false;
    const uint32_t count = transform.GetNodeRef().hierarchy->subtreeCount[transform.GetNodeRef().index];

    // The clone transform of each node, by position in the subtree's list order.
    CloneTemporaryTable<Transform*> clones(count);
    if (!clones.Ok())
        return false;
    {
        const TransformHierarchy* source = transform.GetNodeRef().hierarchy;
        int32_t slot = transform.GetNodeRef().index;
        for (uint32_t i = 0; i < count; ++i, slot = source->next[slot]) {
            Transform* owner = source->transforms[slot];
            Entity* entity = owner->GetEntity();
            NativeObject* clone = nullptr;
            if (entity == nullptr) {
                clone = CloneSingleObject(*owner, map);
            } else if (const int32_t index = entity->GetComponentIndex(owner); index < 0) {
                ReportRefusedClone(*owner, "its entity does not list it");
            } else if (Entity* cloneEntity = CloneEntity(*entity, map)) {
                clone = cloneEntity->GetComponentAtIndex(uint32_t(index));
            }
            if (clone == nullptr)
                return false;
            clones[i] = static_cast<Transform*>(clone);
        }
    }

    // The destination: room in the parent's tree (which may move the source's slots when it
    // is the same tree), or a tree of its own.
    TransformHierarchy* destination = nullptr;
    int32_t parentSlot = -1;
    if (newParent != nullptr) {
        Transform::ReserveHierarchy(newParent, count);
        destination = newParent->GetNodeRef().hierarchy;
        if (destination == nullptr || destination->capacity - destination->subtreeCount[0] < count) {
            ReportRefusedClone(transform, "the new parent's transform tree has no room for it");
            return false;
        }
        parentSlot = newParent->GetNodeRef().index;
    } else {
        destination = TransformHierarchy::Create(count);
        if (destination == nullptr)
            return false;
    }
    const TransformHierarchy* source = transform.GetNodeRef().hierarchy;
    const int32_t sourceRoot = transform.GetNodeRef().index;

    // The destination slot of each copied source slot.
    CloneTemporaryTable<int32_t> destinationSlotOf(source->capacity);
    if (!destinationSlotOf.Ok()) {
        if (newParent == nullptr)
            TransformHierarchy::Destroy(destination);
        return false;
    }
    int32_t insertion = -1;
    if (newParent != nullptr) {
        insertion = Transform::LastDescendantIndex(newParent);
        // Refused while the parent's entity is being destroyed or (reported) changes its
        // activation; nothing is linked then.
        if (!Transform::SetParent(clones[0], newParent, Transform::LinksOnly)) {
            ReportRefusedClone(transform, "the new parent cannot take a child now");
            return false;
        }
    }

    const uint32_t pollBits = Transform::GetPollBitMask();
    int32_t first = 0;
    int32_t last = 0;
    if (newParent != nullptr) {
        TransformHierarchy::CopySubtreeToFreeSlots(source, sourceRoot, destination, first, last, pollBits, true);
    } else {
        TransformHierarchy::CopySubtreeCompact(source, sourceRoot, destination, pollBits, true);
        last = int32_t(count) - 1;
    }

    // The copied nodes still name the source transforms: each takes its clone, its parent slot
    // in the destination, and the clone transform its parent link and its node.
    const TransformObjectSlots& objectSlots = GetTransformObjectSlots();
    int32_t sourceSlot = sourceRoot;
    int32_t slot = first;
    for (uint32_t i = 0; i < count; ++i) {
        destinationSlotOf[size_t(sourceSlot)] = slot;
        Transform* clone = clones[i];
        destination->transforms[slot] = clone;
        if (i == 0) {
            destination->parentIndex[slot] = parentSlot;
        } else {
            const int32_t parent = destinationSlotOf[size_t(source->parentIndex[sourceSlot])];
            destination->parentIndex[slot] = parent;
            // Children arrive in list order, which is each parent's child order.
            Transform::SetParent(clone, destination->transforms[parent], Transform::LinksOnly);
        }
        if (objectSlots.bindNode != nullptr)
            objectSlots.bindNode(clone, TransformNodeRef{destination, slot});
        sourceSlot = source->next[sourceSlot];
        slot = destination->next[slot];
    }

    if (newParent != nullptr) {
        TransformHierarchy::LinkRangeAfter(destination, insertion, first, last);
        TransformHierarchy::AddToSubtreeCounts(destination, parentSlot, int32_t(count));
    }
    return true;
}

}  // namespace ObjectCloning
