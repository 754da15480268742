/*
 * Keeps a tree of Transform objects in step with the flat TransformHierarchy that stores its live
 * pose, and turns changes of pose or structure into messages. The static operations fetch the
 * storage through Hierarchy(), which builds it for the entire tree on first use. A build numbers
 * the slots depth first with the root in slot 0; a release copies the poses back into the
 * serialized fields. Changes are marked in the hierarchy, and the function installed in
 * TransformObjectSlots delivers the resulting notices to the entities. Class initialisation
 * creates the change notifier and fills those slots, and cleanup undoes both.
 */
#include "objects/transform/transform.h"

#include "core/log/report.h"
#include "core/services/slot_install_registry.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/native_class_registration.h"
#include "objects/non_object_types.h"
#include "objects/transform/transform_change_notifier.h"
#include "objects/transform/transform_hierarchy.h"
#include "objects/transform/transform_object_slots.h"

namespace {

// The object model's Transform owns TransformObjectSlots: filled while its class is initialised.
void FindEmptyTransformObjectSlots(EmptySlotList& list)
{
    const TransformObjectSlots& slots = GetTransformObjectSlots();
    list.Expect(slots.sendChangedMessages, "sendChangedMessages");
    list.Expect(slots.bindNode, "bindNode");
    list.Expect(slots.getParent, "getParent");
    list.Expect(slots.getNodeIndex, "getNodeIndex");
}

const SlotRecordOwner transformObjectSlotsOwner{"TransformObjectSlots", "objects", &UninstallTransformObjectSlots,
                                                &FindEmptyTransformObjectSlots};

// The changed messages of one marking, in order, each through its entity's general send.
void SendChangedMessages(const TransformChangedNotice* notices, uint32_t count)
{
    const TypeRecord* integerType = GetNonObjectTypeRecord(NonObjectTypeId::Integer);
    for (uint32_t index = 0; index < count; ++index) {
        const Transform* transform = notices[index].transform;
        MessageData data = MessageData::Integer(integerType, static_cast<int32_t>(notices[index].argument));
        const MessagePayloadIgnored ignored = transform->ChangedPayloadsIgnored();
        // Asked for each notice, because the answer depends on the flags carried in data: one
        // notice of a transform may be dropped and its next one sent.
        if (ignored != nullptr && ignored(data))
            continue;
        if (Entity* entity = transform->GetEntity())
            entity->SendMessage(TransformChangedMessage, &data);
    }
}

void InitialiseTransformClass()
{
    TransformChangeNotifier::Create();
    TransformChangeNotifier::AllocatePollBit();
    InstallTransformObjectSlots();
}

void CleanupTransformClass()
{
    TransformChangeNotifier::Destroy();
    UninstallTransformObjectSlots();
}

}  // namespace

void Transform::RegisterClass()
{
    RegisterNativeClass<Transform, Component>(
        "Transform", {.initialise = &InitialiseTransformClass, .cleanup = &CleanupTransformClass});
}

void InstallTransformObjectSlots()
{
    // When the install is not recorded, the slots stay exactly as they were.
    if (!RecordSlotInstall(transformObjectSlotsOwner))
        return;
    TransformObjectSlots& slots = GetTransformObjectSlots();
    slots.sendChangedMessages = &SendChangedMessages;
    // The lambdas may touch the private node and parent because they are written inside
    // InstallTransformObjectSlots, a friend of Transform. Moved to a helper outside it, they would
    // not compile.
    slots.bindNode = [](Transform* transform, const TransformNodeRef& node) { transform->node = node; };
    slots.getParent = [](Transform* transform) { return transform->parent; };
    slots.getNodeIndex = [](Transform* transform) { return transform->node.index; };
}

void UninstallTransformObjectSlots()
{
    // Assigning a default record empties every slot at once, including one added to the struct
    // later.
    GetTransformObjectSlots() = TransformObjectSlots();
    RecordSlotUninstall(transformObjectSlotsOwner);
}

Transform::Transform(MemoryLabel label, CreateMode mode) : Component(label, mode), children(label)
{
    sceneLink.owner = this;
}

// Frees only the child array. The scene link and the hierarchy are handled by Teardown, which
// WillDestroy runs.
Transform::~Transform() { children.ClearAndFree(); }

void Transform::ReportError(const char* text) const { ReportAt(text, ReportMode::Error, GetInstanceId()); }

// Resets the serialized copy only. While a hierarchy exists the live pose stays as it is, and the
// next SyncSerializedFromHierarchy overwrites these values unless they were written into the node
// first.
void Transform::Reset()
{
    static constexpr Vector3f zero(0.0f, 0.0f, 0.0f);
    static constexpr Vector3f one(1.0f, 1.0f, 1.0f);
    serializedRotation = Quaternionf::Identity();
    serializedPosition = zero;
    serializedScale = one;
}

void Transform::WillDestroy()
{
    Teardown();
    Component::WillDestroy();
}

void Transform::Teardown()
{
    if (parent == nullptr)
        LeaveSceneList();
    // The storage is shared by the tree, so only the transform in slot 0 destroys it. One in slot
    // 3 just drops its pointer and leaves the storage to the others.
    if (node.hierarchy != nullptr && node.index == 0)
        TransformHierarchy::Destroy(node.hierarchy);
    node.hierarchy = nullptr;
}

uint32_t Transform::GetEntityFlags() const
{
    Entity* entity = GetEntity();
    // Without an entity the query becomes null, so SendChangedMessages does not ask one left from
    // an earlier entity.
    changedPayloadsIgnored = entity != nullptr ? entity->SharedIgnoredPayloads(TransformChangedMessage) : nullptr;
    return entity != nullptr && entity->WillHandleMessage(TransformChangedMessage) ? HandlesChangedMessageFlag : 0;
}

void Transform::OnEntityFlagsChanged(uint32_t flags)
{
    // Nothing is lost without a hierarchy: BuildHierarchyNodes asks the entity itself when it
    // makes a node from the serialized fields.
    if (node.hierarchy != nullptr)
        node.hierarchy->SetMessageBit(node.index, (flags & HandlesChangedMessageFlag) != 0);
}

// ---- Hierarchy storage ----------------------------------------------------------------------------

TransformHierarchy* Transform::Hierarchy()
{
    // The pointer is still null afterwards when TransformHierarchy::Create gave none, so callers
    // must test the result.
    EnsureHierarchy(this);
    return node.hierarchy;
}

uint32_t Transform::CountSubtree(const Transform* transform)
{
    // Starts at 1 for the transform itself: a leaf gives 1, a root with two leaf children 1 + 1 +
    // 1 = 3.
    uint32_t count = 1;
    for (const Transform* child : transform->children)
        count += CountSubtree(child);
    return count;
}

int32_t Transform::LastDescendantIndex(const Transform* transform)
{
    // In depth-first order a subtree ends with the last child of the last child, and so on; a leaf
    // answers its own slot. With A in slot 0, its children B in 1 and C in 2, and D in 3 below C,
    // the walk from A goes through C to D and gives 3.
    while (!transform->children.Empty())
        transform = transform->children[transform->children.Size() - 1];
    return transform->node.index;
}

void Transform::RebuildHierarchy(Transform* transform)
{
    // One hierarchy serves the whole tree, so the build starts at the root even when a child asked
    // for it.
    Transform* root = GetRoot(transform);
    const uint32_t count = CountSubtree(root);
    TransformHierarchy* hierarchy = TransformHierarchy::Create(count);
    // Nothing has been touched yet, so a failed creation leaves the old nodes in place.
    if (hierarchy == nullptr)
        return;
    // Must be read before the build, which overwrites root->node. A root in a slot other than 0
    // does not head the storage it points at, so that storage is not destroyed here.
    TransformHierarchy* previous = root->node.index == 0 ? root->node.hierarchy : nullptr;
    // The build below fills slots 0 to count - 1; for 3 transforms the value passed is 2.
    TransformHierarchy::TakeFreePrefix(hierarchy, int32_t(count) - 1);
    int32_t counter = 0;
    BuildHierarchyNodes(root, hierarchy, counter, -1);
    // Comes after the build because BuildHierarchyNodes copies poses and bits out of the old
    // storage.
    TransformHierarchy::Destroy(previous);
}

// Gives the transform the next slot, then its children in sibling order. A node in other storage
// keeps its live pose; one without storage starts from the serialized pose. The counter is shared
// by the whole recursion, so slots come out consecutive.
void Transform::BuildHierarchyNodes(Transform* transform, TransformHierarchy* hierarchy, int32_t& counter,
                                    int32_t parentSlot)
{
    const int32_t slot = counter;
    // A copy, since transform->node is replaced below.
    const TransformNodeRef old = transform->node;
    if (old.hierarchy != nullptr && old.hierarchy != hierarchy) {
        TransformHierarchy::CopyNode(hierarchy, slot, old.hierarchy, old.index);
        // Carrying the pending bits over keeps changes that are not yet reported from being lost
        // in the rebuild. The union has to include them as well.
        hierarchy->pendingBits[slot] = old.hierarchy->pendingBits[old.index];
        hierarchy->interestBits[slot] = old.hierarchy->interestBits[old.index];
        hierarchy->pendingUnion |= hierarchy->pendingBits[slot];
        // Slot numbers of the old storage mean nothing in the new one, so the parent link is set
        // afresh.
        hierarchy->parentIndex[slot] = parentSlot;
        hierarchy->transforms[slot] = transform;
    } else {
        Entity* entity = transform->GetEntity();
        const bool handles = entity != nullptr && entity->WillHandleMessage(TransformChangedMessage);
        TransformHierarchy::InitNodeFromFields(hierarchy, slot, parentSlot, transform, transform->serializedPosition,
                                               transform->serializedRotation, transform->serializedScale, handles);
    }
    transform->node = TransformNodeRef{hierarchy, slot};
    ++counter;
    for (Transform* child : transform->children)
        BuildHierarchyNodes(child, hierarchy, counter, slot);
    // By now the counter has passed the whole subtree: for slot 1 with two leaf children it stands
    // at 4, giving 4 - 1 = 3.
    hierarchy->subtreeCount[slot] = uint32_t(counter - slot);
}

void Transform::EnsureHierarchy(Transform* transform)
{
    if (transform->node.hierarchy == nullptr)
        RebuildHierarchy(transform);
}

void Transform::ReserveHierarchy(Transform* transform, uint32_t extra)
{
    TransformHierarchy* hierarchy = transform->Hierarchy();
    if (hierarchy == nullptr)
        return;
    const uint32_t needed = hierarchy->subtreeCount[0] + extra;
    // Doubling spares a reallocation for each small addition. With 6 nodes used, 4 extra and a
    // capacity of 8, needed is 10 and the capacity becomes 20.
    if (hierarchy->capacity < needed)
        GrowHierarchy(transform, needed * 2);
}

void Transform::GrowHierarchy(Transform* transform, uint32_t newCapacity)
{
    TransformHierarchy* hierarchy = transform->Hierarchy();
    // Only an equal capacity is skipped. A smaller one is passed on too, so the caller must keep
    // it at or above the used count, as SetTreeCapacity does.
    if (hierarchy == nullptr || newCapacity == hierarchy->capacity)
        return;
    TransformHierarchy::Grow(hierarchy, newCapacity);
}

void Transform::ReleaseHierarchy(Transform* transform)
{
    // Reads the node directly, because Hierarchy() would build storage merely to release it.
    TransformHierarchy* hierarchy = transform->node.hierarchy;
    if (hierarchy == nullptr)
        return;
    int32_t slot = 0;
    for (uint32_t visited = 0; visited < hierarchy->subtreeCount[0]; ++visited) {
        Transform* owner = hierarchy->transforms[slot];
        // Must run before the pointer is cleared, since SyncSerializedFromHierarchy returns early
        // without a hierarchy and the live pose would be lost.
        owner->SyncSerializedFromHierarchy();
        owner->node.hierarchy = nullptr;
        // Follows the node list instead of counting slots up, as list order and slot order may
        // differ.
        slot = hierarchy->next[slot];
    }
    TransformHierarchy::Destroy(hierarchy);
}

void Transform::SyncSerializedFromHierarchy()
{
    if (node.hierarchy == nullptr)
        return;
    serializedPosition = TransformHierarchy::GetLocalPosition(node.hierarchy, node.index);
    serializedRotation = TransformHierarchy::GetLocalRotation(node.hierarchy, node.index);
    serializedScale = TransformHierarchy::GetLocalScale(node.hierarchy, node.index);
}

uint32_t Transform::GetTreeCapacity(Transform* transform)
{
    TransformHierarchy* hierarchy = transform->Hierarchy();
    return hierarchy != nullptr ? hierarchy->capacity : 0;
}

uint32_t Transform::GetTreeNodeCount(Transform* transform)
{
    TransformHierarchy* hierarchy = transform->Hierarchy();
    return hierarchy != nullptr ? hierarchy->subtreeCount[0] : 0;
}

void Transform::SetTreeCapacity(Transform* transform, uint32_t value)
{
    // Counting also builds a missing hierarchy. For a tree of 5 transforms, a value of 3 is
    // reported and becomes 5.
    const uint32_t used = GetTreeNodeCount(transform);
    if (value < used) {
        ReportAt("The tree capacity cannot be smaller than the number of transforms in the tree; that number is used",
                 ReportMode::Warning, transform->GetInstanceId());
        value = used;
    }
    GrowHierarchy(transform, value);
}

// ---- Change reporting -------------------------------------------------------------------------------

void Transform::SendTransformChanged(Transform* transform, uint32_t flags)
{
    TransformHierarchy* hierarchy = transform->Hierarchy();
    if (hierarchy == nullptr)
        return;
    TransformHierarchy::MarkChanged(hierarchy, transform->node.index, flags);
    TransformChangeNotifier::QueueChangedHierarchy(hierarchy);
}

// Adds the structure messages to the marking; unlike SendTransformChanged it makes no
// QueueChangedHierarchy call itself. ParentChanged takes precedence: with both flags set, only the
// subtree is told.
void Transform::SendTransformChangedWithNotices(Transform* transform, uint32_t flags)
{
    TransformHierarchy* hierarchy = transform->Hierarchy();
    if (hierarchy == nullptr)
        return;
    TransformHierarchy::MarkChanged(hierarchy, transform->node.index, flags);
    if ((flags & uint32_t(TransformChangeFlag::ParentChanged)) != 0) {
        // Refreshed before the broadcast, so handlers run after activation has been brought in
        // line with the new parent.
        if (Entity* entity = transform->GetEntity())
            entity->RefreshActivation();
        MessageData data;
        // Goes to all descendants, since their chain of ancestors changed as well.
        BroadcastToSubtree(transform, TransformParentChangedMessage, &data);
    } else if ((flags & uint32_t(TransformChangeFlag::SiblingOrder)) != 0 && transform->parent != nullptr) {
        MessageData data;
        transform->parent->SendMessage(TransformChildrenChangedMessage, &data);
    }
}

void Transform::SendDeferredChanges(Transform* transform)
{
    TransformHierarchy* hierarchy = transform->Hierarchy();
    if (hierarchy != nullptr)
        TransformHierarchy::SendDeferredChanges(hierarchy, transform->node.index);
}

void Transform::CollectDeferredChanges(Transform* transform, DynamicArray<TransformChangedNotice>& out)
{
    TransformHierarchy* hierarchy = transform->Hierarchy();
    if (hierarchy != nullptr)
        TransformHierarchy::CollectDeferredChanges(hierarchy, transform->node.index, out);
}

void Transform::SendCollectedChanges(Transform* transform, const DynamicArray<TransformChangedNotice>& notices)
{
    TransformHierarchy* hierarchy = transform->Hierarchy();
    if (hierarchy != nullptr)
        TransformHierarchy::SendCollectedChanges(hierarchy, notices);
}

void Transform::BroadcastToSubtree(Transform* transform, const MessageDescriptor& message, MessageData* data)
{
    // The child arrays give the list order; receivers may not restructure the subtree.
    transform->SendMessage(message, data);
    // Parents receive the message before their children. Every receiver gets the same data
    // pointer, so a change made to it by one is visible to the later ones.
    for (uint32_t i = 0; i < transform->children.Size(); ++i)
        BroadcastToSubtree(transform->children[i], message, data);
}

bool Transform::GetPollFlag(Transform* transform)
{
    TransformHierarchy* hierarchy = transform->Hierarchy();
    return hierarchy != nullptr && TransformHierarchy::GetPollFlag(hierarchy, transform->node.index);
}

void Transform::SetPollFlag(Transform* transform, bool value)
{
    TransformHierarchy* hierarchy = transform->Hierarchy();
    if (hierarchy != nullptr)
        TransformHierarchy::SetPollFlag(hierarchy, transform->node.index, value);
}

// The bit is allocated in InitialiseTransformClass, so ask for the mask only after the class is
// initialised.
uint32_t Transform::GetPollBitMask() { return TransformChangeNotifier::GetPollBitMask(); }
