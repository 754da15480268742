// Re-parenting, sibling order, tree queries and the scene root lists of Transform.

#include <cstring>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/transform/anchored_transform.h"
#include "objects/transform/transform.h"
#include "objects/transform/transform_change_notifier.h"

namespace {

// SetParent tests the old and new parent against these bits; the moved transform itself is tested
// for BeingDestroyed only.
constexpr uint32_t ActivationChangeBits =
    Entity::Activating | Entity::ActivatingComponents | Entity::Deactivating | Entity::DeactivatingComponents;

// A null transform or one without an entity gives 0, so SetParent can pass a missing old or new
// parent and find no bit set.
uint32_t ActivationStateOf(const Transform* transform)
{
    if (transform == nullptr || transform->GetEntity() == nullptr)
        return 0;
    return transform->GetEntity()->GetActivationState();
}

uint32_t KindMask(TransformChangeKind kind) { return TransformChangeNotifier::GetInterestMask(uint32_t(kind)); }

// Accepts null because either end of a move in SetParent may be no parent at all.
void SendChildrenChanged(Transform* transform)
{
    if (transform == nullptr)
        return;
    MessageData data;
    transform->SendMessage(TransformChildrenChangedMessage, &data);
}

}  // namespace

// Moves the later pointers down one place, so the remaining children keep their order. The index
// must be below Size(): with 5 children and index 1, 5 - 1 - 1 = 3 pointers move. The node links
// are the caller's job.
void Transform::EraseChildAt(uint32_t index)
{
    Transform** data = children.Data();
    std::memmove(static_cast<void*>(data + index), data + index + 1, (children.Size() - index - 1) * sizeof(Transform*));
    children.Resize(children.Size() - 1);
}

void Transform::InsertChildAt(uint32_t index, Transform* child)
{
    children.PushBack(child);
    // Data() is read after PushBack, because growing the array may move its storage.
    Transform** data = children.Data();
    // Size() already counts the new entry: 4 children become 5, and inserting at 1 moves 5 - 1 - 1
    // = 3 pointers up. An index equal to the old size moves none.
    std::memmove(static_cast<void*>(data + index + 1), data + index, (children.Size() - 1 - index) * sizeof(Transform*));
    data[index] = child;
}

// ---- Scene root lists ---------------------------------------------------------------------------------

void Transform::LeaveSceneList()
{
    // LinkToScene can set scene without linking the node, so an unlisted transform may still have
    // a pointer to clear.
    if (!sceneLink.node.IsInList()) {
        scene = nullptr;
        return;
    }
    const SceneRootSlots& slots = GetSceneRootSlots();
    if (slots.removeRootTransform != nullptr)
        slots.removeRootTransform(scene, sceneLink);
    else
        ListNode::Unlink(sceneLink.node);
    // Cleared last, because removeRootTransform takes the scene as an argument.
    scene = nullptr;
}

// Does nothing for a child, a persistent transform or one already listed. SetParent therefore has
// to clear parent before it calls this.
void Transform::JoinSceneList(Scene* candidate)
{
    const SceneRootSlots& slots = GetSceneRootSlots();
    if (candidate == nullptr || slots.addRootTransform == nullptr || parent != nullptr || IsPersistent() ||
        sceneLink.node.IsInList())
        return;
    LinkToScene(this, candidate);
}

void Transform::LinkToScene(Transform* transform, Scene* scene)
{
    const SceneRootSlots& slots = GetSceneRootSlots();
    if (!transform->sceneLink.node.IsInList() && slots.addRootTransform != nullptr && scene != nullptr)
        slots.addRootTransform(scene, transform->sceneLink);
    // Written even when the list step was skipped, so GetScene can still answer for a root that is
    // in no list.
    transform->scene = scene;
}

// A listed transform answers from its own field. Any other climbs to its root and takes that
// scene, so the scene field of an unlisted child is ignored; the result may be null.
Scene* Transform::GetScene(const Transform* transform)
{
    if (transform->sceneLink.node.IsInList())
        return transform->scene;
    while (transform->parent != nullptr)
        transform = transform->parent;
    return transform->scene;
}

// ---- Tree queries ------------------------------------------------------------------------------------

int32_t Transform::GetSiblingIndex(const Transform* transform)
{
    // There is no children array to search for a root, so 0 here does not tell one root from
    // another.
    if (transform->parent == nullptr)
        return 0;
    return int32_t(FindChild(transform->parent, transform));
}

Transform* Transform::GetRoot(Transform* transform)
{
    while (transform->parent != nullptr)
        transform = transform->parent;
    return transform;
}

// A root has depth 0 and its grandchild 2; the parents are walked anew at each call.
int32_t Transform::GetDepth(const Transform* transform)
{
    int32_t depth = 0;
    for (const Transform* ancestor = transform->parent; ancestor != nullptr; ancestor = ancestor->parent)
        ++depth;
    return depth;
}

// The walk starts at the transform itself, so a transform counts as its own child. A null other
// gives false, since the loop ends before comparing null.
bool Transform::IsChildOf(const Transform* transform, const Transform* other)
{
    for (const Transform* ancestor = transform; ancestor != nullptr; ancestor = ancestor->parent) {
        if (ancestor == other)
            return true;
    }
    return false;
}

// Returns Size() when the child is absent, so a caller must compare the result with the child
// count before indexing with it.
uint32_t Transform::FindChild(const Transform* transform, const Transform* child)
{
    for (uint32_t i = 0; i < transform->children.Size(); ++i) {
        if (transform->children[i] == child)
            return i;
    }
    return transform->children.Size();
}

// ---- Re-parenting --------------------------------------------------------------------------------------

bool Transform::SetParent(Transform* transform, Transform* newParent, uint32_t flags)
{
    // Kept in a local because parent is overwritten halfway, while the node move, the messages and
    // the scene lists still need the old one.
    Transform* oldParent = transform->parent;
    if (newParent == oldParent)
        return true;
    // This refusal is silent; the activation case below reports an error as well.
    if ((ActivationStateOf(transform) & Entity::BeingDestroyed) != 0 ||
        (ActivationStateOf(newParent) & Entity::BeingDestroyed) != 0)
        return false;
    if ((ActivationStateOf(oldParent) & ActivationChangeBits) != 0 ||
        (ActivationStateOf(newParent) & ActivationChangeBits) != 0) {
        transform->ReportError(
            FormatString("The parent of transform %d cannot change while its old or new parent is being activated or "
                         "deactivated",
                         transform->GetInstanceId())
                .c_str());
        return false;
    }
    // Also refuses newParent == transform. Without this test the parent chain could form a loop,
    // and walks such as GetRoot would never end.
    if (newParent != nullptr && IsChildOf(newParent, transform))
        return false;

    // With LinksOnly just the children arrays, the parent pointer and the scene lists change;
    // nodes stay put and no message is sent.
    const bool moveNodes = (flags & LinksOnly) == 0;
    if (moveNodes) {
        MessageData data;
        BroadcastToSubtree(transform, BeforeTransformParentChangeMessage, &data);
    }

    Vector3f worldPosition;
    Quaternionf worldRotation;
    Matrix3x3 worldScale;
    // An anchored transform keeps its world rectangle too, through its anchors and offset.
    AnchoredTransform* anchored =
        AnchoredTransform::IsAnchored(transform) ? static_cast<AnchoredTransform*>(transform) : nullptr;
    AnchoredTransform::ReparentState anchoredState{};
    TransformHierarchy* oldHierarchy = nullptr;
    int32_t oldSlot = -1;
    int32_t oldLast = -1;
    if (moveNodes) {
        oldHierarchy = transform->Hierarchy();
        if (oldHierarchy == nullptr)
            return false;
        // The subtree is the linked range from oldSlot to oldLast. Both are taken before anything
        // is relinked, and MoveNodes needs them to cut the range out.
        oldSlot = transform->node.index;
        oldLast = LastDescendantIndex(transform);
        // The world pose has to be read while the node still hangs under its old parent. Rotation
        // comes first because the scale matrix is computed from it.
        if ((flags & KeepWorldPose) != 0) {
            TransformHierarchy::GetWorldPositionAndRotation(oldHierarchy, oldSlot, worldPosition, worldRotation);
            worldScale = TransformHierarchy::GetWorldScaleMatrix(oldHierarchy, oldSlot, worldRotation);
            if (anchored != nullptr)
                anchoredState = anchored->SaveForReparent();
        }
    }

    if (oldParent != nullptr) {
        const uint32_t index = FindChild(oldParent, transform);
        if (index < oldParent->children.Size())
            oldParent->EraseChildAt(index);
    }

    int32_t insertion = -1;
    if (newParent != nullptr) {
        if (moveNodes) {
            EnsureHierarchy(newParent);
            // Room is reserved only for a subtree from another hierarchy, as a move within one
            // reuses its slots.
            if (newParent->node.hierarchy != transform->node.hierarchy)
                ReserveHierarchy(newParent, oldHierarchy->subtreeCount[oldSlot]);
            // The subtree is linked after this slot, as the last child, to match PushBack below.
            // Keep the order: erase from the old parent, reserve, read this slot, then add to the
            // new parent.
            insertion = LastDescendantIndex(newParent);
        }
        newParent->children.PushBack(transform);
    }
    // MoveNodes finds its destination through parent, so this must be set before the call.
    transform->parent = newParent;

    if (moveNodes) {
        transform->MoveNodes(oldParent, oldHierarchy, oldSlot, oldLast, insertion);
        // Read again after the move, since the subtree may now sit in another hierarchy or slot
        // and oldSlot may no longer apply.
        TransformHierarchy* hierarchy = transform->node.hierarchy;
        const int32_t slot = transform->node.index;
        const uint32_t childrenMask = KindMask(TransformChangeKind::Children);
        // The old parent's hierarchy is queued separately, because after a move between
        // hierarchies it is not the one queued further down.
        if (oldParent != nullptr && oldParent->node.hierarchy != nullptr) {
            TransformHierarchy::MarkAncestorsInterest(oldParent->node.hierarchy, oldParent->node.index, childrenMask);
            TransformChangeNotifier::QueueChangedHierarchy(oldParent->node.hierarchy);
        }
        if (newParent != nullptr)
            TransformHierarchy::MarkAncestorsInterest(hierarchy, newParent->node.index, childrenMask);
        TransformHierarchy::MarkSubtreeTRSInterest(hierarchy, slot);
        if ((flags & KeepWorldPose) != 0) {
            // Applied after the move, so that the saved world pose is set against the new parent.
            TransformHierarchy::SetWorldPose(hierarchy, slot, worldPosition, worldRotation, worldScale);
            if (anchored != nullptr)
                anchored->RestoreAfterReparent(anchoredState, true);
        }
        TransformChangeNotifier::QueueChangedHierarchy(hierarchy);
        // Position, rotation and scale are flagged on each node move, even when KeepWorldPose has
        // restored the world pose.
        SendTransformChangedWithNotices(transform, uint32_t(TransformChangeFlag::Position) |
                                                       uint32_t(TransformChangeFlag::Rotation) |
                                                       uint32_t(TransformChangeFlag::Scale) |
                                                       uint32_t(TransformChangeFlag::ParentChanged));
        SendChildrenChanged(oldParent);
        SendChildrenChanged(newParent);
    }

    // A former root leaves its scene list and a new root joins one. A move from parent to parent
    // touches neither, as JoinSceneList admits only parentless transforms.
    if (oldParent == nullptr) {
        transform->LeaveSceneList();
    } else if (newParent == nullptr) {
        // The search starts at the old parent because the transform's own chain is already cut.
        // The active scene is asked only when that tree has no scene.
        Scene* candidate = GetScene(oldParent);
        if (candidate == nullptr && GetSceneRootSlots().getActiveScene != nullptr)
            candidate = GetSceneRootSlots().getActiveScene();
        transform->JoinSceneList(candidate);
    }
    return true;
}

// Takes one of three routes, chosen by the parent SetParent has just set: a fresh hierarchy for a
// new root, a relink within one hierarchy, or a copy into another. The insertion slot belongs to
// the destination and is unused for a new root. Each completed route ends with RebindTransforms,
// once the nodes are in place.
void Transform::MoveNodes(Transform* oldParent, TransformHierarchy* oldHierarchy, int32_t oldSlot, int32_t oldLast,
                          int32_t insertion)
{
    const uint32_t count = oldHierarchy->subtreeCount[oldSlot];
    // Signed, so that it can be negated. A node with two descendants has count 3: the old parent's
    // side gets -3 and the new parent's side +3.
    const int32_t delta = int32_t(count);
    const uint32_t storageMask = KindMask(TransformChangeKind::HierarchyStorage);
    if (parent == nullptr) {
        // Leaving the tree to become a root: a hierarchy sized exactly to the subtree.
        TransformHierarchy* fresh = TransformHierarchy::Create(count);
        if (fresh == nullptr)
            return;
        // The copy reads the old slots, so it must come before they are unlinked and released. The
        // subtree's top node lands in slot 0, where rebinding starts.
        TransformHierarchy::CopySubtreeCompact(oldHierarchy, oldSlot, fresh, storageMask, false);
        TransformHierarchy::UnlinkRange(oldHierarchy, oldSlot, oldLast);
        TransformHierarchy::AddToSubtreeCounts(oldHierarchy, oldParent->node.index, -delta);
        TransformHierarchy::ReleaseRange(oldHierarchy, oldSlot, oldLast);
        TransformHierarchy::RebindTransforms(fresh, 0);
        return;
    }
    TransformHierarchy* destination = parent->node.hierarchy;
    if (destination == oldHierarchy) {
        // The slots are kept, so nothing is copied or released. The range has to leave the chain
        // before it is linked in again elsewhere.
        TransformHierarchy::UnlinkRange(oldHierarchy, oldSlot, oldLast);
        TransformHierarchy::AddToSubtreeCounts(oldHierarchy, oldParent->node.index, -delta);
        TransformHierarchy::LinkRangeAfter(oldHierarchy, insertion, oldSlot, oldLast);
        TransformHierarchy::AddToSubtreeCounts(oldHierarchy, parent->node.index, delta);
        // Needed although no slot moved, because rebinding also renews parentIndex.
        TransformHierarchy::RebindTransforms(oldHierarchy, oldSlot);
        return;
    }
    int32_t first = -1;
    int32_t last = -1;
    TransformHierarchy::CopySubtreeToFreeSlots(oldHierarchy, oldSlot, destination, first, last, storageMask, false);
    // With an old parent, other nodes still live in the old hierarchy and only this range is
    // released. A former root was the top of that hierarchy, so nothing remains and it is
    // destroyed whole.
    if (oldParent != nullptr) {
        TransformHierarchy::UnlinkRange(oldHierarchy, oldSlot, oldLast);
        TransformHierarchy::AddToSubtreeCounts(oldHierarchy, oldParent->node.index, -delta);
        TransformHierarchy::ReleaseRange(oldHierarchy, oldSlot, oldLast);
    } else {
        TransformHierarchy::Destroy(oldHierarchy);
    }
    TransformHierarchy::LinkRangeAfter(destination, insertion, first, last);
    TransformHierarchy::AddToSubtreeCounts(destination, parent->node.index, delta);
    TransformHierarchy::RebindTransforms(destination, first);
}

// Removes the transform from its parent's array and, with updateNodes, gives up its subtree's
// slots without placing them elsewhere. The transform's own parent and node fields keep their
// values. Without updateNodes, not even the children message is sent.
void Transform::DetachFromParent(Transform* transform, bool updateNodes)
{
    Transform* oldParent = transform->parent;
    if (oldParent == nullptr)
        return;
    const uint32_t index = FindChild(oldParent, transform);
    if (index < oldParent->children.Size())
        oldParent->EraseChildAt(index);
    if (!updateNodes)
        return;
    TransformHierarchy* hierarchy = transform->node.hierarchy;
    if (hierarchy != nullptr && hierarchy == oldParent->node.hierarchy) {
        const int32_t slot = transform->node.index;
        // The last slot and the count are read before the range is unlinked and released, while
        // the slots still describe the subtree.
        const int32_t last = LastDescendantIndex(transform);
        const int32_t count = int32_t(hierarchy->subtreeCount[slot]);
        TransformHierarchy::UnlinkRange(hierarchy, slot, last);
        TransformHierarchy::ReleaseRange(hierarchy, slot, last);
        TransformHierarchy::AddToSubtreeCounts(hierarchy, oldParent->node.index, -count);
        TransformHierarchy::MarkAncestorsInterest(hierarchy, oldParent->node.index,
                                                  KindMask(TransformChangeKind::Children));
        TransformChangeNotifier::QueueChangedHierarchy(hierarchy);
    }
    SendChildrenChanged(oldParent);
}

void Transform::SetSiblingIndex(Transform* transform, int32_t index, bool notify)
{
    Transform* owner = transform->parent;
    if (owner == nullptr)
        return;
    const uint32_t lastPosition = owner->children.Size() - 1;
    // The cast sends a negative index to the end: -1 becomes 4294967295, which with 4 children is
    // clamped to 3.
    const uint32_t target = uint32_t(index) > lastPosition ? lastPosition : uint32_t(index);
    const uint32_t current = FindChild(owner, transform);
    // A current above lastPosition is FindChild's answer for a child that is not in the array.
    if (current == target || current > lastPosition)
        return;
    // The target is a position in the finished list: moving A to 2 in A B C D leaves B C D, then
    // gives B C A D.
    owner->EraseChildAt(current);
    owner->InsertChildAt(target, transform);

    TransformHierarchy* hierarchy = transform->node.hierarchy;
    if (hierarchy == nullptr || hierarchy != owner->node.hierarchy)
        return;
    const int32_t slot = transform->node.index;
    const int32_t last = LastDescendantIndex(transform);
    TransformHierarchy::UnlinkRange(hierarchy, slot, last);
    // The node chain follows the children order: a first child comes right after the owner's node,
    // others after the last descendant of the sibling before them. The array is already reordered,
    // so in the example children[1] is C. Subtree counts stay as they are, since the owner is the
    // same.
    const int32_t after = target == 0 ? owner->node.index : LastDescendantIndex(owner->children[target - 1]);
    TransformHierarchy::LinkRangeAfter(hierarchy, after, slot, last);
    // Without notify the new order stands, but nothing is marked, queued or sent.
    if (!notify)
        return;
    TransformHierarchy::MarkAncestorsInterest(hierarchy, owner->node.index, KindMask(TransformChangeKind::Children));
    TransformChangeNotifier::QueueChangedHierarchy(hierarchy);
    TransformHierarchy::MarkChanged(hierarchy, slot, uint32_t(TransformChangeFlag::SiblingOrder));
    SendChildrenChanged(owner);
}
