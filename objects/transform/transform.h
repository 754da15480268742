#pragma once
// Transform (persistent id 4, base Component): an entity's place in a tree of transforms, with
// a parent, an ordered child list and a local pose relative to the parent.
//
// The object holds the tree links as pointers, a serialized copy of its local pose, its link
// into a scene's root list and a TransformNodeRef into the TransformHierarchy of its tree,
// where the live pose lives. Invariants:
// - children is the sibling order and the depth-first order of the hierarchy's node list; every
//   child's parent is this transform.
// - The serialized pose is authoritative only while there is no hierarchy; it is refreshed from
//   the hierarchy before every write and when the hierarchy is released.
// - Roots that the object store does not track (not persistent) sit in one scene's root list
//   when a scene manager is installed (objects/scene_root_slots.h).
// The pose operations create the tree's hierarchy on first use. Main thread only; errors are
// reported with mode 1 and the instance id of the transform they name.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/containers/core_string.h"
#include "core/transfer/field_list.h"
#include "math/matrix3x3.h"
#include "math/matrix4x4.h"
#include "math/quaternion.h"
#include "math/rotation_order.h"
#include "math/vector3.h"
#include "objects/component.h"
#include "objects/scene_root_slots.h"
#include "objects/transform/transform_hierarchy.h"

class Transform : public Component {
public:
    static constexpr int32_t PersistentId = 4;
    // SetParent flags.
    static constexpr uint32_t KeepWorldPose = 1;
    static constexpr uint32_t LinksOnly = 8;  // object links only: no messages, node moves or change reports
    // Entity flag of a transform whose entity handles TransformChangedMessage.
    static constexpr uint32_t HandlesChangedMessageFlag = 8;
    // FindByPath nesting limit.
    static constexpr int32_t MaxPathNesting = 2000;
    // Squared axis length at or below which RotateAroundParentAxis does nothing.
    static constexpr float AxisSqrLengthThreshold = 1e-12f;
    // Serialized rotation length below which CheckConsistency stores the identity.
    static constexpr float RotationLengthThreshold = 1e-5f;
    // Stored field and type names; meta flags of the child references and of the parent.
    static constexpr const char* LocalRotationField = "localRotation";
    static constexpr const char* LocalPositionField = "localPosition";
    static constexpr const char* LocalScaleField = "localScale";
    static constexpr const char* ChildrenField = "children";
    static constexpr const char* ParentField = "parent";
    static constexpr const char* TransformReferenceType = "ObjectRef<Transform>";
    static constexpr const char* ChildListWhat = "the child list of a transform";
    static constexpr uint32_t ChildrenFieldMetaFlags = 65;
    static constexpr uint32_t ParentFieldMetaFlags = 1;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    Transform(MemoryLabel label, CreateMode mode);
    ~Transform() override;

    // ---- Virtual operations ------------------------------------------------------------------
    // Builds the tree's hierarchy when missing; InPlace (fields changed in memory) writes the
    // serialized pose into the node and reports it as loaded; a root joins a scene's list.
    void OnLoaded(LoadMode mode) override;
    // Serialized rotation (0, 0, 0, 1), position zero and scale one.
    void Reset() override;
    // 8 when the entity handles TransformChangedMessage, else 0. Also keeps the query of the
    // changed-message payloads that every taker on the entity ignores.
    uint32_t GetEntityFlags() const override;
    // Entity::SharedIgnoredPayloads of TransformChangedMessage as of the entity's last flag
    // refresh; the changed messages it answers true for are not sent.
    MessagePayloadIgnored ChangedPayloadsIgnored() const { return changedPayloadsIgnored; }
    // Sets the node's message bit when flags has 8, clears it otherwise.
    void OnEntityFlagsChanged(uint32_t flags) override;
    // Runs Teardown before the object leaves the registry.
    void WillDestroy() override;

    // Repairs after reading (never fails): a looping parent chain is cut (reported) and the
    // transform becomes a root; NaN and infinite pose floats become 0; the rotation is
    // normalised (the identity when too short); a parent that does not list the transform
    // lists it again; null, foreign and repeated children are removed, each reported.
    void CheckConsistency();
    // A root leaves its scene list; the transform in slot 0 destroys its hierarchy; the
    // hierarchy pointer is cleared.
    void Teardown();

    // ---- Tree structure -------------------------------------------------------------------------
    Transform* GetParent() const { return parent; }
    uint32_t GetChildCount() const { return children.Size(); }
    Transform* GetChild(uint32_t index) const { return children[index]; }
    // Re-parents (null: becomes a root). Refused (false, nothing changed) when an entity of
    // the two is being destroyed, when newParent is the transform or below it, and (reported)
    // when the old or new parent's entity is changing its activation.
    static bool SetParent(Transform* transform, Transform* newParent, uint32_t flags);
    // Leaves the parent's child array; with updateNodes the subtree's slots are released in
    // the parent's hierarchy (the objects keep pointing at them) and the parent is told.
    static void DetachFromParent(Transform* transform, bool updateNodes);
    // Moves to index among the siblings (clamped as unsigned: negative means last).
    static void SetSiblingIndex(Transform* transform, int32_t index, bool notify);
    static int32_t GetSiblingIndex(const Transform* transform);
    static Transform* GetRoot(Transform* transform);
    static int32_t GetDepth(const Transform* transform);
    // other is the transform or one of its ancestors.
    static bool IsChildOf(const Transform* transform, const Transform* other);
    // Position of child in the child array; the child count when absent.
    static uint32_t FindChild(const Transform* transform, const Transform* child);
    static uint32_t GetTreeCapacity(Transform* transform);
    static uint32_t GetTreeNodeCount(Transform* transform);
    // A value below the used count is reported as a warning and raised to it.
    static void SetTreeCapacity(Transform* transform, uint32_t value);
    // The scene of the root list holding the transform or its topmost ancestor; null without.
    static Scene* GetScene(const Transform* transform);
    bool IsInSceneList() const { return sceneLink.node.IsInList(); }
    // The scene manager's moves of roots between scenes. UnlinkFromScene takes the transform
    // out of its scene's root list (when linked) and clears its scene; LinkToScene links it at
    // the end of the scene's list when it is in no list, and sets its scene in every case.
    static void UnlinkFromScene(Transform* transform) { transform->LeaveSceneList(); }
    static void LinkToScene(Transform* transform, Scene* scene);

    // ---- Names and paths --------------------------------------------------------------------------
    static Transform* FindDescendantByName(Transform* transform, const char* name);
    // Segments joined by "/": ".." is the parent, a leading "/" searches roots. Null when
    // nothing matches or beyond MaxPathNesting nested calls.
    static Transform* FindByPath(Transform* transform, const char* path, bool activeOnly);
    static Transform* FindRootByPath(const char* path);
    // Names from below stopAt (null: from the root, inclusive) down to the transform.
    static CoreString BuildPath(const Transform* transform, const Transform* stopAt);
    static void AppendPathComponent(CoreString& text, const char* name);
    // The current nesting of FindByPath calls (0 outside any).
    static int32_t GetPathNesting();

    // ---- Hierarchy storage ------------------------------------------------------------------------
    static uint32_t CountSubtree(const Transform* transform);
    // The slot of the last list entry of the transform's subtree.
    static int32_t LastDescendantIndex(const Transform* transform);
    // A hierarchy of exactly the tree's size built depth first from the root; the root's old
    // hierarchy is destroyed.
    static void RebuildHierarchy(Transform* transform);
    static void BuildHierarchyNodes(Transform* transform, TransformHierarchy* hierarchy, int32_t& counter,
                                    int32_t parentSlot);
    static void EnsureHierarchy(Transform* transform);
    // Grows the tree to twice (used + extra) when its capacity is below used + extra.
    static void ReserveHierarchy(Transform* transform, uint32_t extra);
    static void GrowHierarchy(Transform* transform, uint32_t newCapacity);
    // Copies every node's pose into its transform, clears their hierarchy pointers and
    // destroys the hierarchy.
    static void ReleaseHierarchy(Transform* transform);
    void SyncSerializedFromHierarchy();
    const TransformNodeRef& GetNodeRef() const { return node; }

    // ---- Change reporting -----------------------------------------------------------------------
    static void SendTransformChanged(Transform* transform, uint32_t flags);
    static void SendTransformChangedWithNotices(Transform* transform, uint32_t flags);
    static void SendDeferredChanges(Transform* transform);
    // SendDeferredChanges in its two halves (TransformHierarchy::CollectDeferredChanges): the
    // half a job may run for a tree only it writes, then the main-thread half, which queues the
    // hierarchy the transform is in by then.
    static void CollectDeferredChanges(Transform* transform, DynamicArray<TransformChangedNotice>& out);
    static void SendCollectedChanges(Transform* transform, const DynamicArray<TransformChangedNotice>& notices);
    static void BroadcastToSubtree(Transform* transform, const MessageDescriptor& message, MessageData* data);
    static bool GetPollFlag(Transform* transform);
    static void SetPollFlag(Transform* transform, bool value);
    static uint32_t GetPollBitMask();

    // ---- Pose -------------------------------------------------------------------------------------
    Vector3f GetPosition();
    void SetPosition(const Vector3f& position);
    bool SetPositionDeferred(const Vector3f& position);
    Vector3f GetLocalPosition();
    void SetLocalPosition(const Vector3f& position);
    void SetLocalPositionDeferred(const Vector3f& position);
    Quaternionf GetRotation();
    void SetRotation(const Quaternionf& rotation);
    bool SetRotationDeferred(const Quaternionf& rotation);
    Quaternionf GetLocalRotation();
    void SetLocalRotation(const Quaternionf& rotation);
    void SetLocalRotationDeferred(const Quaternionf& rotation);
    Vector3f GetLocalScale();
    void SetLocalScale(const Vector3f& scale);
    void SetLocalScaleDeferred(const Vector3f& scale);
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    bool SetPositionAndRotationDeferred(const Vector3f& position, const Quaternionf& rotation);
    void SetLocalPose(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    Vector3f GetWorldScaleDiagonal();
    Matrix3x3 GetWorldScaleMatrix();
    uint32_t GetWorldScaleFlags();
    // An order outside 0 to 5 answers (0, 0, 0) and changes nothing.
    Vector3f GetLocalEulerAngles(RotationOrder order);
    void SetLocalEulerAngles(const Vector3f& angles, RotationOrder order);
    void RotateAroundParentAxis(const Vector3f& axis, float angle);
    void RotateAroundWorldAxis(const Vector3f& axis, float angle);
    // The turn about an axis of the transform's own space, applied after its local rotation;
    // an axis no longer than AxisSqrLengthThreshold allows does nothing.
    void RotateAroundLocalAxis(const Vector3f& axis, float angle);
    void MoveLocalPointTo(const Vector3f& worldTarget, const Vector3f& localPoint);
    Vector3f TransformPoint(const Vector3f& v);
    Vector3f InverseTransformPoint(const Vector3f& v);
    Vector3f TransformVector(const Vector3f& v);
    Vector3f InverseTransformVector(const Vector3f& v);
    Vector3f TransformDirection(const Vector3f& v);
    Vector3f InverseTransformDirection(const Vector3f& v);
    Matrix4x4f GetLocalToWorldMatrix();
    Matrix4x4f GetWorldToLocalMatrix();
    Matrix4x4f GetLocalToWorldMatrixNoScale();
    Matrix4x4f GetWorldToLocalMatrixNoScale();

    // ---- Stored fields ----------------------------------------------------------------------
    // After the Component fields:
    //   localRotation  Quaternionf: four floats x, y, z, w
    //   localPosition  Vector3f
    //   localScale     Vector3f
    //   children       unless option 0x4000: a sequence (meta flags 65) of references to
    //                  Transform
    //   parent         unless option 0x4000: a reference to Transform (meta flags 1)
    // By name, an absent field keeps its value, and each vector component is found on its
    // own. The reads fill the serialized fields and the links and leave the hierarchy alone; a
    // reference to an object that is not a Transform reads as null (CheckConsistency drops
    // it). A stored child count is checked against the bytes that remain (the children and
    // the parent reference after them) before the array is resized: a count that cannot fit
    // is reported and fails the read with the array unchanged. The write refreshes the
    // serialized pose from the hierarchy first (BeforeWrite). The remap maps every child
    // (meta flags 65), then the parent (meta flags 1).
    template <class Visitor>
    void Fields(Visitor& visitor);
    template <class Query>
    void BeforeWrite(Query&)
    {
        SyncSerializedFromHierarchy();
    }

    // The serialized pose (authoritative while there is no hierarchy).
    Quaternionf serializedRotation;
    Vector3f serializedPosition;
    Vector3f serializedScale;

private:
    friend struct TransformTestAccess;
    friend void InstallTransformObjectSlots();

    // The node after EnsureHierarchy.
    TransformHierarchy* Hierarchy();
    void ReportError(const char* text) const;
    void EraseChildAt(uint32_t index);
    void InsertChildAt(uint32_t index, Transform* child);
    void LeaveSceneList();
    void JoinSceneList(Scene* candidate);
    // Moves the nodes of the subtree after the object links changed (oldParent: the parent
    // before; insertion: the slot after which the nodes go in the new parent's hierarchy).
    void MoveNodes(Transform* oldParent, TransformHierarchy* oldHierarchy, int32_t oldSlot, int32_t oldLast,
                   int32_t insertion);

    TransformNodeRef node;
    // Taken with the entity's flags: every change to the entity's components refreshes its
    // flags, which asks each component for its own, so it is as fresh as the node's message
    // bit. The messages it answers true for would reach no handler that acts.
    mutable MessagePayloadIgnored changedPayloadsIgnored = nullptr;
    DynamicArray<Transform*> children;
    Transform* parent = nullptr;
    TransformSceneLink sceneLink;
    Scene* scene = nullptr;
};

// Fills TransformObjectSlots with the Transform side (the class's Initialise does it); its
// Cleanup empties them.
void InstallTransformObjectSlots();
void UninstallTransformObjectSlots();

// ===== Field list =====

template <class Visitor>
void Transform::Fields(Visitor& visitor)
{
    Component::Fields(visitor);
    Quaternionf& rotation = serializedRotation;
    visitor.Floats(LocalRotationField, FieldList::QuaternionType, {&rotation.x, &rotation.y, &rotation.z, &rotation.w},
                   FieldList::QuaternionNames, FieldList::MathsValueMetaFlag);
    Vector3f& position = serializedPosition;
    visitor.Floats(LocalPositionField, FieldList::Vector3Type, {&position.x, &position.y, &position.z},
                   FieldList::Vector3Names, FieldList::MathsValueMetaFlag);
    Vector3f& scale = serializedScale;
    visitor.Floats(LocalScaleField, FieldList::Vector3Type, {&scale.x, &scale.y, &scale.z}, FieldList::Vector3Names,
                   FieldList::MathsValueMetaFlag);
    if (!visitor.HasOption(FieldList::CopyingBetweenObjects)) {
        // The parent reference always follows the children: their count is bounded with it.
        visitor.RefSequence(ChildrenField, TransformReferenceType, children, ChildrenFieldMetaFlags, ChildListWhat,
                            FieldList::ReferenceStreamSize);
        visitor.Ref(ParentField, TransformReferenceType, parent, ParentFieldMetaFlags);
    }
}
