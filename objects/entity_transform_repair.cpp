// Entity::EnsureSingleTransform and ReplaceTransform: after reading, an entity has exactly one
// transform and it stands first in its component list.

#include "core/text/format_string.h"
#include "objects/entity.h"
#include "objects/transform/anchored_transform.h"
#include "objects/transform/transform.h"
#include "objects/type_registry.h"

void ReplaceTransform(Transform* from, Transform* to, bool copyPose)
{
    Transform::EnsureHierarchy(from);
    Transform::EnsureHierarchy(to);
    const Vector3f position = from->GetLocalPosition();
    const Quaternionf rotation = from->GetLocalRotation();
    const Vector3f scale = from->GetLocalScale();
    // The links change below with the object links only; both trees are rebuilt at the end,
    // their poses kept in the serialized fields meanwhile.
    Transform::ReleaseHierarchy(from);
    Transform::ReleaseHierarchy(to);

    Transform* parent = from->GetParent();
    if (parent == nullptr && to->GetParent() == nullptr && from->IsInSceneList()) {
        // To leaves its scene's list and joins the one of from (a root joins the scene of the
        // parent it leaves).
        Scene* scene = Transform::GetScene(from);
        if (Transform::GetScene(to) != scene && Transform::SetParent(to, from, Transform::LinksOnly))
            Transform::SetParent(to, nullptr, Transform::LinksOnly);
    }
    if (parent != nullptr) {
        const int32_t index = Transform::GetSiblingIndex(from);
        Transform::SetParent(from, nullptr, Transform::LinksOnly);
        if (to->GetParent() == nullptr && Transform::SetParent(to, parent, Transform::LinksOnly))
            Transform::SetSiblingIndex(to, index, false);
    }

    DynamicArray<Transform*> children(LabelTempArray);
    for (uint32_t i = 0; i < from->GetChildCount(); ++i)
        children.PushBack(from->GetChild(i));
    for (Transform* child : children) {
        if (child != to && Transform::FindChild(to, child) == to->GetChildCount())
            Transform::SetParent(child, to, Transform::LinksOnly);
    }

    if (copyPose) {
        to->serializedPosition = position;
        to->serializedRotation = rotation;
        to->serializedScale = scale;
        // An anchored replacement places itself through its offset, so the offset takes the
        // remembered position as well.
        if (AnchoredTransform::IsAnchored(to))
            static_cast<AnchoredTransform*>(to)->SetAnchorOffsetRaw(Vector2f(position.x, position.y));
    }
    Transform::RebuildHierarchy(to);
    if (parent != nullptr && parent->GetNodeRef().hierarchy == nullptr)
        Transform::RebuildHierarchy(parent);
}

bool Entity::EnsureSingleTransform(bool preferNew, bool force)
{
    uint32_t count = 0;
    int32_t keptIndex = -1;
    bool replaced = false;
    for (uint32_t index = 0; index < components.Size();) {
        Component* component = components[index].component;
        if (component == nullptr ||
            !TypeRegistry::IsDerivedFrom(static_cast<uint32_t>(components[index].classIndex), Transform::typeRecord)) {
            ++index;
            continue;
        }
        ++count;
        Transform* candidate = static_cast<Transform*>(component);
        if (keptIndex < 0) {
            keptIndex = static_cast<int32_t>(index);
            ++index;
            continue;
        }
        if (!force && IsPersistent())
            return false;
        Transform* kept = static_cast<Transform*>(components[static_cast<uint32_t>(keptIndex)].component);
        Transform* doomed = candidate;
        uint32_t doomedIndex = index;
        if (replaced || candidate->GetClassIndex() == kept->GetClassIndex()) {
            ReplaceTransform(candidate, kept, false);
        } else if (preferNew || !AnchoredTransform::IsExactlyAnchored(kept)) {
            // Only the anchored transform's own class outranks a plain transform; a class
            // derived from it gives way as any other would.
            ReplaceTransform(kept, candidate, true);
            doomed = kept;
            doomedIndex = static_cast<uint32_t>(keptIndex);
            keptIndex = static_cast<int32_t>(index) - 1;  // the kept pair moves down one place
        } else {
            ReplaceTransform(candidate, kept, true);
        }
        replaced = true;
        ErasePair(doomedIndex);
        NativeObject::Destroy(doomed);
        // Either erase leaves the pair after the current one at index: the walk goes on there.
    }

    if (keptIndex < 0) {
        ReportError(FormatString("The entity '%s' has no Transform; one is added", GetName()).c_str());
        Transform* transform = static_cast<Transform*>(
            ProduceObject(&Transform::typeRecord, 0, GetMemoryLabel(), CreateMode::Normal));
        if (transform == nullptr)
            return false;
        transform->Reset();
        AddComponentInternal(transform);
        keptIndex = static_cast<int32_t>(components.Size()) - 1;
    }

    const ComponentPair keptPair = components[static_cast<uint32_t>(keptIndex)];
    for (uint32_t index = static_cast<uint32_t>(keptIndex); index > 0; --index)
        components[index] = components[index - 1];
    components[0] = keptPair;
    return count == 1;
}
