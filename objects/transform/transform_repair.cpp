// Loading and the repairs of Transform after a read.

#include <cmath>

#include "core/containers/dynamic_array.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "objects/transform/transform.h"
#include "objects/transform/transform_change_notifier.h"

namespace {

// Whether the parent chain from transform runs into a loop (two-speed walk: a loop is found
// after at most twice its length plus the chain before it).
bool ParentChainLoops(const Transform* transform)
{
    const Transform* slow = transform;
    const Transform* fast = transform;
    while (fast != nullptr && fast->GetParent() != nullptr) {
        slow = slow->GetParent();
        fast = fast->GetParent()->GetParent();
        if (slow == fast)
            return true;
    }
    return false;
}

float Finite(float value) { return std::isfinite(value) ? value : 0.0f; }

// Links read from files may hold null, foreign or repeated children and parent loops anywhere
// in the tree, and the hierarchy is measured and laid out from those links: every transform of
// the tree is repaired before it is built. The transform itself goes first, so that a loop in
// its parent chain is cut and its root can be reached.
void RepairTree(Transform* transform)
{
    transform->CheckConsistency();
    DynamicArray<Transform*> pending(Label68);
    pending.PushBack(Transform::GetRoot(transform));
    while (!pending.Empty()) {
        Transform* next = pending[pending.Size() - 1];
        pending.Resize(pending.Size() - 1);
        // A repaired child names this transform as its parent, so the walk meets no transform
        // twice.
        next->CheckConsistency();
        for (uint32_t index = 0; index < next->GetChildCount(); ++index)
            pending.PushBack(next->GetChild(index));
    }
}

}  // namespace

void Transform::OnLoaded(LoadMode mode)
{
    Component::OnLoaded(mode);
    if (node.hierarchy == nullptr) {
        RepairTree(this);
        RebuildHierarchy(this);
    }
    TransformHierarchy* hierarchy = node.hierarchy;
    if (mode == LoadMode::InPlace && hierarchy != nullptr) {
        TransformHierarchy::SetLocalTRS(hierarchy, node.index, serializedPosition, serializedRotation,
                                        serializedScale);
        TransformHierarchy::MarkSubtreeTRSInterest(hierarchy, node.index);
        TransformHierarchy::MarkChanged(hierarchy, node.index,
                                        uint32_t(TransformChangeFlag::Loaded) | uint32_t(TransformChangeFlag::Position) |
                                            uint32_t(TransformChangeFlag::Rotation) |
                                            uint32_t(TransformChangeFlag::Scale));
        TransformChangeNotifier::QueueChangedHierarchy(hierarchy);
    }
    if (!sceneLink.node.IsInList()) {
        const SceneRootSlots& slots = GetSceneRootSlots();
        Scene* candidate = slots.getLastIntegratingScene != nullptr ? slots.getLastIntegratingScene() : nullptr;
        if (candidate == nullptr && slots.getActiveScene != nullptr)
            candidate = slots.getActiveScene();
        JoinSceneList(candidate);
    }
}

void Transform::CheckConsistency()
{
    // A loop in the parent chain would make every walk upwards endless: cut it here first.
    if (ParentChainLoops(this)) {
        ReportError(FormatString("The parent chain of transform %d loops back on itself; the transform is made a root",
                                 GetInstanceId())
                        .c_str());
        const uint32_t index = FindChild(parent, this);
        if (index < parent->children.Size())
            parent->EraseChildAt(index);
        parent = nullptr;
    }

    float* fields[] = {&serializedRotation.x, &serializedRotation.y, &serializedRotation.z, &serializedRotation.w,
                       &serializedPosition.x, &serializedPosition.y, &serializedPosition.z, &serializedScale.x,
                       &serializedScale.y,    &serializedScale.z};
    for (float* field : fields)
        *field = Finite(*field);
    const Quaternionf& q = serializedRotation;
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length < RotationLengthThreshold)
        serializedRotation = Quaternionf::Identity();
    else
        serializedRotation = Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);

    if (parent != nullptr && FindChild(parent, this) == parent->children.Size())
        parent->children.PushBack(this);

    uint32_t i = 0;
    while (i < children.Size()) {
        Transform* child = children[i];
        if (child == nullptr) {
            ReportError(FormatString("Transform %d lists a missing child; the entry is removed", GetInstanceId()).c_str());
            EraseChildAt(i);
            continue;
        }
        if (child->parent != this) {
            child->ReportError(FormatString("Transform %d is listed as a child of transform %d but has another "
                                            "parent; the entry is removed",
                                            child->GetInstanceId(), GetInstanceId())
                                   .c_str());
            EraseChildAt(i);
            continue;
        }
        bool repeated = false;
        for (uint32_t j = children.Size() - 1; j > i; --j) {
            if (children[j] == child) {
                EraseChildAt(j);
                repeated = true;
            }
        }
        if (repeated)
            child->ReportError(FormatString("Transform %d is listed more than once as a child of transform %d; the "
                                            "repeats are removed",
                                            child->GetInstanceId(), GetInstanceId())
                                   .c_str());
        ++i;
    }
}
