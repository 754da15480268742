#pragma once
// TransformHierarchy: the local poses, parent links and change bookkeeping of one tree of
// transforms, as parallel arrays indexed by node slot in one block (LabelCoreRecords, alignment
// 16). Slot 0 is the root; a hierarchy never holds more than one tree.
//
// Invariants:
// - The used slots form one doubly linked list through `next` / `prev` that starts at slot 0
//   and visits the tree depth first, each node before its descendants. The subtree of node n
//   is the subtreeCount[n] consecutive list entries from n: walks follow `next` that many
//   times and need no end marker.
// - The free slots form a second list through the same arrays, headed by `firstFree`. Slots
//   are never compacted in place.
// - For every used slot n, transforms[n] is the owner of the node and parentIndex[n] the slot
//   of its parent (-1 for slot 0). subtreeCount[0] is the number of used slots.
// - A slot's arrays are written before the slot is used; a fresh block leaves them
//   uninitialised apart from the two list arrays.
//
// The owner objects are only referred to here: the object side (child arrays, the node
// reference a transform holds, the entity that hears of changes) is reached through the
// slots of objects/transform/transform_object_slots.h. Not thread-safe: one tree is changed
// by one thread at a time.

#include <xmmintrin.h>

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/matrix3x3.h"
#include "math/matrix4x4.h"
#include "math/quaternion.h"
#include "math/rotation_order.h"
#include "math/vector3.h"

class Transform;
struct TransformHierarchy;

// One changed message waiting to be sent: its receiver and its integer argument.
struct TransformChangedNotice {
    Transform* transform;
    uint32_t argument;
};

// The node a transform holds and hands out.
struct TransformNodeRef {
    TransformHierarchy* hierarchy = nullptr;
    int32_t index = -1;
};

// One node's local pose: position (x, y, z; lane 3 unused), rotation quaternion (x, y, z, w),
// scale (x, y, z; lane 3 unused). Each is one 4-float register.
struct TransformTRS {
    __m128 position;
    __m128 rotation;
    __m128 scale;
};
static_assert(sizeof(TransformTRS) == 48 && alignof(TransformTRS) == 16, "three aligned 4-float vectors");

// Per-node scale flags.
enum class TransformScaleFlags : uint32_t {
    None = 0,
    Uniform = 1,     // uniform scale other than one, even number of negative components
    NonUniform = 2,  // components differ, or an odd number of them is negative
    Mirrored = 4,    // an odd number of negative components
};

// A 3x4 affine matrix as four columns: three axes (lane 3 zero) and the translation.
struct TransformMatrix3x4 {
    __m128 columns[4];
};

// Widens to a Matrix4x4f with the fourth row (0, 0, 0, 1).
Matrix4x4f Matrix3x4ToMatrix4x4(const TransformMatrix3x4& m);

// The Euler angles (radians) of q for one of the six orders, as Quaternionf::ToEulerOrdered
// gives them; an order outside 0 to 5 gives (0, 0, 0).
Vector3f QuaternionToEuler(RotationOrder order, const Quaternionf& q);

struct TransformHierarchy {
    // ---- Header (the per-slot arrays follow it in the same block) -----------------------------
    uint32_t capacity;
    int32_t firstFree;
    TransformTRS* localTRS;
    int32_t* parentIndex;
    uint32_t* subtreeCount;
    uint32_t* messageBits;  // (capacity + 31) / 32 words: the node's entity handles the changed message
    Transform** transforms;
    uint8_t* changeBytes;
    int32_t queueIndex;  // position in the notifier's list, -1 when not queued
    uint32_t pendingUnion;
    uint32_t kindMasks[4];  // interest masks of the kinds position, rotation, scale and 0x20
    uint32_t* pendingBits;
    uint32_t* interestBits;
    uint32_t* scaleFlags;
    int32_t* next;
    int32_t* prev;

    // Stored constants of the scale flags and of rotation normalisation.
    static constexpr float ScaleUniformTolerance = 1e-5f;  // largest difference between components
    static constexpr float ScaleOneTolerance = 1e-5f;      // largest difference from one
    static constexpr float RotationSqrLengthThreshold = 1e-30f;
    static constexpr Quaternionf DefaultRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);

    // ---- Storage --------------------------------------------------------------------------
    // A block of capacity slots (at least 1), all on the free list in slot order, not queued,
    // with the notifier's kind masks copied (zero without a notifier). Null when the
    // allocation fails.
    static TransformHierarchy* Create(uint32_t capacity);
    // Takes the hierarchy off the notifier's list and frees the block. Null is ignored.
    static void Destroy(TransformHierarchy* hierarchy);

    bool IsMessageBitSet(int32_t index) const { return (messageBits[index >> 5] >> (index & 31) & 1u) != 0; }
    void SetMessageBit(int32_t index, bool value);

    // Claims the free list up to and including last, which stays linked in its order.
    static void TakeFreePrefix(TransformHierarchy* hierarchy, int32_t last);
    // Puts an unlinked range first on the free list.
    static void ReleaseRange(TransformHierarchy* hierarchy, int32_t first, int32_t last);
    // Removes the range from the node list; first is never slot 0.
    static void UnlinkRange(TransformHierarchy* hierarchy, int32_t first, int32_t last);
    // Splices an unlinked range in after slot after.
    static void LinkRangeAfter(TransformHierarchy* hierarchy, int32_t after, int32_t first, int32_t last);
    // Adds delta to the subtree count of index and of each ancestor.
    static void AddToSubtreeCounts(TransformHierarchy* hierarchy, int32_t index, int32_t delta);
    // Copies the local pose, scale flags, subtree count, owner and message bit and clears the
    // destination's change byte; parentIndex, pendingBits and interestBits are the caller's.
    static void CopyNode(TransformHierarchy* dst, int32_t dstIndex, const TransformHierarchy* src, int32_t srcIndex);
    // Copies the subtree of srcIndex into slots 0 to count - 1 of a fresh dst and claims
    // them; answers count. parentIndex is the caller's (RebindTransforms). In clone mode
    // pendingBits and interestBits become bits; otherwise interestBits is copied, bits AND
    // interestBits joins the pending bits and dst's pendingUnion.
    static uint32_t CopySubtreeCompact(const TransformHierarchy* src, int32_t srcIndex, TransformHierarchy* dst,
                                       uint32_t bits, bool cloneMode);
    // The same copy into the first subtreeCount[srcIndex] slots of dst's free list, which are
    // cut off the free list and answered as first and last, ready for LinkRangeAfter. The
    // caller has made room (dst's free list holds at least that many slots).
    static void CopySubtreeToFreeSlots(const TransformHierarchy* src, int32_t srcIndex, TransformHierarchy* dst,
                                       int32_t& first, int32_t& last, uint32_t bits, bool cloneMode);
    // The array side of growing a tree: a new hierarchy of newCapacity (raised to the used
    // count when below it) receives the whole tree compacted (slots 0 to n - 1 depth first),
    // every moved node gets the kind-8 systems' pending bits, the owners are rebound, the old
    // hierarchy is destroyed and the new one queued when it has pending bits. Answers the new
    // hierarchy; the same one when the capacity is unchanged or the allocation fails.
    static TransformHierarchy* Grow(TransformHierarchy* hierarchy, uint32_t newCapacity);
    // Points each owner of the subtree of index at this hierarchy and its slot and recomputes
    // parentIndex from the owners' parents (through TransformObjectSlots).
    static void RebindTransforms(TransformHierarchy* hierarchy, int32_t index);

    // The part of building a node from a transform's serialized fields that lies in the
    // arrays: parent, owner, a zero change byte, the local pose and scale flags, the message
    // bit, and the poll bit in both pendingBits and interestBits.
    static void InitNodeFromFields(TransformHierarchy* hierarchy, int32_t index, int32_t parent, Transform* owner,
                                   const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale,
                                   bool handlesChangedMessage);

    // ---- Local pose -----------------------------------------------------------------------
    // Writes the three vectors unchanged and stores the scale flags; marks nothing.
    static void SetLocalTRS(TransformHierarchy* hierarchy, int32_t index, const Vector3f& position,
                            const Quaternionf& rotation, const Vector3f& scale);
    static uint32_t ComputeScaleFlags(const TransformHierarchy* hierarchy, int32_t index);
    static void StoreScaleFlags(TransformHierarchy* hierarchy, int32_t index);
    // The node's flags combined with every ancestor's (1 and 2 ORed, 4 XORed; 1 dropped when
    // 2 is set).
    static uint32_t GetWorldScaleFlags(const TransformHierarchy* hierarchy, int32_t index);

    static Vector3f GetLocalPosition(const TransformHierarchy* hierarchy, int32_t index);
    static Quaternionf GetLocalRotation(const TransformHierarchy* hierarchy, int32_t index);
    static Vector3f GetLocalScale(const TransformHierarchy* hierarchy, int32_t index);

    // Local writes with a change test: each answers whether the node changed and, when it
    // did, marks the change kinds on the node's subtree. Nothing is sent or queued.
    // Position: x, y, z decide; kind position.
    static bool SetLocalPosition(TransformHierarchy* hierarchy, int32_t index, const Vector3f& position);
    // q divided by its length, or DefaultRotation when the squared length is not above the
    // threshold; kinds position and rotation.
    static bool SetLocalRotationNormalized(TransformHierarchy* hierarchy, int32_t index, const Quaternionf& q);
    // Stores the scale flags too; kinds position, rotation and scale.
    static bool SetLocalScale(TransformHierarchy* hierarchy, int32_t index, const Vector3f& s);
    // Kind position, and kind rotation only when the rotation changed.
    static bool SetLocalPositionRotation(TransformHierarchy* hierarchy, int32_t index, const Vector3f& p,
                                         const Quaternionf& q);

    // ---- Change marking and messages ----------------------------------------------------------
    // pendingBits |= bits AND interestBits on the subtree of index (resp. index and its
    // ancestors); the same bits join pendingUnion.
    static void MarkSubtreeInterest(TransformHierarchy* hierarchy, int32_t index, uint32_t bits);
    static void MarkAncestorsInterest(TransformHierarchy* hierarchy, int32_t index, uint32_t bits);
    static void MarkSubtreeTRSInterest(TransformHierarchy* hierarchy, int32_t index);
    // Stores flags AND 0x3f in the node's change byte, propagates the bytes down the subtree,
    // clears every byte of the subtree and then sends the changed message (flags OR the
    // node's byte) to each node whose message bit is set, in list order. Does not queue.
    static void MarkChanged(TransformHierarchy* hierarchy, int32_t index, uint32_t flags);
    // The array side of sending the changes left by deferred writes: queues the hierarchy, then
    // walks the subtree of index in list order; a node with a non-zero change byte gets
    // MarkChanged with that byte and its subtree (which that call has cleared) is skipped.
    // Receivers must not restructure or regrow the tree while the walk runs.
    static void SendDeferredChanges(TransformHierarchy* hierarchy, int32_t index);
    // SendDeferredChanges split in two, for a writer that fills a tree off the main thread:
    // CollectDeferredChanges does the same walk and marking but appends the messages to out
    // instead of sending them, and neither queues nor reads anything outside this hierarchy, so
    // a job may run it on a tree no other thread touches meanwhile. SendCollectedChanges, on
    // the main thread, then queues the hierarchy and sends them in the order collected, which is
    // the order SendDeferredChanges sends them in.
    static void CollectDeferredChanges(TransformHierarchy* hierarchy, int32_t index,
                                       DynamicArray<TransformChangedNotice>& out);
    static void SendCollectedChanges(TransformHierarchy* hierarchy, const DynamicArray<TransformChangedNotice>& notices);
    // The poll bit of the node's pendingBits (setting it joins pendingUnion; nothing is queued).
    static bool GetPollFlag(const TransformHierarchy* hierarchy, int32_t index);
    static void SetPollFlag(TransformHierarchy* hierarchy, int32_t index, bool value);

    // ---- World-space queries (walks to the root; nothing is cached) ---------------------------
    static Vector3f GetWorldPosition(const TransformHierarchy* hierarchy, int32_t index);
    static Quaternionf GetWorldRotation(const TransformHierarchy* hierarchy, int32_t index);
    static void GetWorldPositionAndRotation(const TransformHierarchy* hierarchy, int32_t index, Vector3f& position,
                                            Quaternionf& rotation);
    static TransformMatrix3x4 GetLocalToWorldMatrix3x4(const TransformHierarchy* hierarchy, int32_t index);
    static Matrix4x4f GetLocalToWorldMatrix(const TransformHierarchy* hierarchy, int32_t index);
    // Built from the safe reciprocal of the scales: finite for zero scales.
    static Matrix4x4f GetWorldToLocalMatrix(const TransformHierarchy* hierarchy, int32_t index);
    static Matrix4x4f GetLocalToWorldMatrixNoScale(const TransformHierarchy* hierarchy, int32_t index);
    static Matrix4x4f GetWorldToLocalMatrixNoScale(const TransformHierarchy* hierarchy, int32_t index);
    static Matrix3x3 GetWorldRotationScale(const TransformHierarchy* hierarchy, int32_t index);
    static Matrix3x3 GetInverseWorldRotationScale(const TransformHierarchy* hierarchy, int32_t index);
    // R(conj worldRotation) x GetWorldRotationScale: the scale and shear left after removing
    // the world rotation.
    static Matrix3x3 GetWorldScaleMatrix(const TransformHierarchy* hierarchy, int32_t index,
                                         const Quaternionf& worldRotation);
    static Vector3f TransformPoint(const TransformHierarchy* hierarchy, int32_t index, const Vector3f& v);
    static Vector3f TransformVector(const TransformHierarchy* hierarchy, int32_t index, const Vector3f& v);
    // Rotations only; an ancestor's negative scale components mirror, magnitudes are ignored.
    static Vector3f TransformDirection(const TransformHierarchy* hierarchy, int32_t index, const Vector3f& v);
    static Vector3f InverseTransformPoint(const TransformHierarchy* hierarchy, int32_t index, const Vector3f& v);
    static Vector3f InverseTransformVector(const TransformHierarchy* hierarchy, int32_t index, const Vector3f& v);
    static Vector3f InverseTransformDirection(const TransformHierarchy* hierarchy, int32_t index, const Vector3f& v);

    // ---- World-space writes (answer whether the node changed; sending is the caller's) -------
    static bool SetWorldPosition(TransformHierarchy* hierarchy, int32_t index, const Vector3f& position);
    // The local rotation under parent (index -1: none) that gives world rotation q.
    static Quaternionf WorldToLocalRotation(const TransformHierarchy* hierarchy, int32_t parent, const Quaternionf& q);
    static void WorldToLocalPose(const TransformHierarchy* hierarchy, int32_t parent, Vector3f& position,
                                 Quaternionf& rotation);
    static bool SetWorldRotation(TransformHierarchy* hierarchy, int32_t index, const Quaternionf& rotation);
    // Keep-world re-posing: position and rotation exactly, the world rotation-and-scale R(Q) K
    // approximated by a diagonal local scale (shear is dropped).
    static bool SetWorldPose(TransformHierarchy* hierarchy, int32_t index, const Vector3f& position,
                             const Quaternionf& rotation, const Matrix3x3& scale);
    // Angles in radians. An order outside 0 to 5 changes nothing and answers false.
    static bool SetLocalEulerAngles(TransformHierarchy* hierarchy, int32_t index, const Vector3f& angles,
                                    RotationOrder order);
    // Angle in radians, applied in world space; a zero axis gives the identity rotation.
    static bool RotateAroundWorldAxis(TransformHierarchy* hierarchy, int32_t index, const Vector3f& axis, float angle);
};
