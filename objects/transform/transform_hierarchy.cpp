/*
 * Stores a transform tree as parallel arrays in one memory block, where a node is a slot number.
 * Used slots form a linked list in which a node's subtree is the node and the entries right after
 * it, subtreeCount in all; unused slots form a second list through the same next and prev arrays.
 * Copies walk the first list and take slots from the second, then RebindTransforms points the
 * owners at their new slots. The pose setters compare first, store, and then pass the affected
 * kind masks to MarkSubtreeInterest, so an equal value costs no notification.
 */
#include "objects/transform/transform_hierarchy.h"

#include <cmath>
#include <cstddef>

#include "core/memory/combined_allocation.h"
#include "core/memory/memory_manager.h"
#include "objects/transform/transform_change_notifier.h"
#include "objects/transform/transform_object_slots.h"
#include "objects/transform/transform_simd.h"

using namespace TransformSimd;

namespace {

// Plans one array whose pointer field sits at fieldOffset within the header, so the array shares
// the header's block and is released with it.
void PlanNested(CombinedAllocation& plan, int32_t header, size_t fieldOffset, uint32_t elementSize, uint32_t count,
                uint32_t alignment)
{
    plan.AddArray(uintptr_t(fieldOffset), header, elementSize, count, alignment);
}

// Copies the interest and pending bits of one node as the subtree copies define them and
// answers the bits that join the destination's pendingUnion.
uint32_t CopyNodeBits(TransformHierarchy* dst, int32_t d, const TransformHierarchy* src, int32_t s, uint32_t bits,
                      bool cloneMode)
{
    // A clone starts with the given bits as both interest and pending, whatever the source had.
    // The zero answer leaves the destination's pendingUnion alone.
    if (cloneMode) {
        dst->pendingBits[d] = bits;
        dst->interestBits[d] = bits;
        return 0;
    }
    const uint32_t interest = src->interestBits[s];
    // A node gets just those new bits it has interest in, and keeps what was already pending. With
    // bits 0011, interest 0110 and pending 1000, added is 0010 and the node ends with 1010
    // pending.
    const uint32_t added = bits & interest;
    dst->interestBits[d] = interest;
    dst->pendingBits[d] = added | src->pendingBits[s];
    return added;
}

bool Vector3Differs(__m128 a, __m128 b) { return (_mm_movemask_ps(_mm_cmpneq_ps(a, b)) & 7) != 0; }

__m128 NormalizedRotation(const Quaternionf& q)
{
    const float sqrLength = Dot(q, q);
    // Written as a negated greater-than so that a NaN length also takes the default rotation, as
    // does one too short to divide by. A longer input such as (0, 0, 0, 2) has squared length 4
    // and is divided by 2.
    if (!(sqrLength > TransformHierarchy::RotationSqrLengthThreshold))
        return Load(TransformHierarchy::DefaultRotation);
    return _mm_div_ps(Load(q), _mm_set1_ps(std::sqrt(sqrLength)));
}

}  // namespace

// ---- Block ------------------------------------------------------------------------------------

TransformHierarchy* TransformHierarchy::Create(uint32_t capacity)
{
    // At least one slot is needed, since the end of the free list is written at capacity - 1
    // below.
    if (capacity == 0)
        capacity = 1;
    TransformHierarchy* hierarchy = nullptr;
    CombinedAllocation plan;
    const int32_t header = plan.AddArray(uintptr_t(&hierarchy), CombinedAllocation::NoParent,
                                         sizeof(TransformHierarchy), 1, alignof(TransformTRS));
    PlanNested(plan, header, offsetof(TransformHierarchy, localTRS), sizeof(TransformTRS), capacity, 16);
    PlanNested(plan, header, offsetof(TransformHierarchy, parentIndex), sizeof(int32_t), capacity, 4);
    PlanNested(plan, header, offsetof(TransformHierarchy, subtreeCount), sizeof(uint32_t), capacity, 4);
    // One bit per slot, rounded up to whole words: 32 slots need one word, 33 need two.
    PlanNested(plan, header, offsetof(TransformHierarchy, messageBits), sizeof(uint32_t), (capacity + 31) / 32, 4);
    // Pointer-sized on x86-64, so planned at 8 rather than 4.
    PlanNested(plan, header, offsetof(TransformHierarchy, transforms), sizeof(Transform*), capacity,
               alignof(Transform*));
    PlanNested(plan, header, offsetof(TransformHierarchy, changeBytes), sizeof(uint8_t), capacity, 1);
    PlanNested(plan, header, offsetof(TransformHierarchy, scaleFlags), sizeof(uint32_t), capacity, 4);
    PlanNested(plan, header, offsetof(TransformHierarchy, pendingBits), sizeof(uint32_t), capacity, 4);
    PlanNested(plan, header, offsetof(TransformHierarchy, interestBits), sizeof(uint32_t), capacity, 4);
    PlanNested(plan, header, offsetof(TransformHierarchy, next), sizeof(int32_t), capacity, 4);
    PlanNested(plan, header, offsetof(TransformHierarchy, prev), sizeof(int32_t), capacity, 4);
    if (plan.Allocate(LabelCoreRecords) == nullptr)
        return nullptr;

    hierarchy->capacity = capacity;
    hierarchy->firstFree = 0;
    hierarchy->queueIndex = -1;
    hierarchy->pendingUnion = 0;
    // Chains all slots into the free list in ascending order. CopySubtreeCompact depends on this
    // order, because it fills slots 0, 1, 2 and so on without following the list.
    for (uint32_t slot = 0; slot < capacity; ++slot) {
        hierarchy->next[slot] = int32_t(slot) + 1;
        hierarchy->prev[slot] = int32_t(slot) - 1;
    }
    // The loop gave the last slot a successor one past the arrays; -1 ends the list instead.
    hierarchy->next[capacity - 1] = -1;
    for (uint32_t word = 0; word < (capacity + 31) / 32; ++word)
        hierarchy->messageBits[word] = 0;
    TransformChangeNotifier::CopyKindMasks(hierarchy);
    return hierarchy;
}

void TransformHierarchy::Destroy(TransformHierarchy* hierarchy)
{
    if (hierarchy == nullptr)
        return;
    // The notifier's list holds a plain pointer to the hierarchy, so the entry has to go before
    // the memory does. The owning transforms are not told; rebind them first if they live on.
    TransformChangeNotifier::Dequeue(hierarchy);
    MemFree(hierarchy, LabelCoreRecords);  // the header opens the block
}

void TransformHierarchy::SetMessageBit(int32_t index, bool value)
{
    // Index 37 selects word 1 (37 >> 5) and bit 5 (37 & 31).
    const uint32_t bit = 1u << (index & 31);
    if (value)
        messageBits[index >> 5] |= bit;
    else
        messageBits[index >> 5] &= ~bit;
}

// ---- Lists ------------------------------------------------------------------------------------

void TransformHierarchy::TakeFreePrefix(TransformHierarchy* hierarchy, int32_t last)
{
    // Cuts the free list after last, which leaves the slots from the old head through last as a
    // closed chain. The slot last must therefore be on the free list.
    hierarchy->firstFree = hierarchy->next[last];
    if (hierarchy->firstFree != -1)
        hierarchy->prev[hierarchy->firstFree] = -1;
    hierarchy->next[last] = -1;
}

// Puts a chain at the front of the free list, keeping its inner links. The chain must already be
// out of the node list, as UnlinkRange leaves it, or its former neighbours would still point into
// free slots.
void TransformHierarchy::ReleaseRange(TransformHierarchy* hierarchy, int32_t first, int32_t last)
{
    const int32_t oldHead = hierarchy->firstFree;
    hierarchy->next[last] = oldHead;
    if (oldHead != -1)
        hierarchy->prev[oldHead] = last;
    hierarchy->prev[first] = -1;
    hierarchy->firstFree = first;
}

void TransformHierarchy::UnlinkRange(TransformHierarchy* hierarchy, int32_t first, int32_t last)
{
    // The range needs a predecessor, because before is used as an index unchecked. The head of the
    // node list can't be unlinked this way.
    const int32_t before = hierarchy->prev[first];
    const int32_t after = hierarchy->next[last];
    hierarchy->next[before] = after;
    if (after != -1)
        hierarchy->prev[after] = before;
    // Closing both ends makes the range a chain of its own, fit for LinkRangeAfter or
    // ReleaseRange. The subtree counts of the ancestors are not touched here; AddToSubtreeCounts
    // adjusts them.
    hierarchy->prev[first] = -1;
    hierarchy->next[last] = -1;
}

void TransformHierarchy::LinkRangeAfter(TransformHierarchy* hierarchy, int32_t after, int32_t first, int32_t last)
{
    // Read before next[after] is overwritten, or the rest of the list would be lost.
    const int32_t following = hierarchy->next[after];
    hierarchy->next[after] = first;
    hierarchy->prev[first] = after;
    hierarchy->next[last] = following;
    if (following != -1)
        hierarchy->prev[following] = last;
}

void TransformHierarchy::AddToSubtreeCounts(TransformHierarchy* hierarchy, int32_t index, int32_t delta)
{
    // Includes the starting node and climbs through parentIndex to the root. Attaching a subtree
    // of three nodes takes delta 3 at the new parent; detaching it takes -3 while the parent links
    // still lead up.
    for (int32_t node = index; node != -1; node = hierarchy->parentIndex[node])
        hierarchy->subtreeCount[node] = uint32_t(int32_t(hierarchy->subtreeCount[node]) + delta);
}

// ---- Copies -----------------------------------------------------------------------------------

void TransformHierarchy::CopyNode(TransformHierarchy* dst, int32_t dstIndex, const TransformHierarchy* src,
                                  int32_t srcIndex)
{
    // Copies what is independent of the slot number. The list links and parentIndex are left out,
    // since they name slots of the source; RebindTransforms derives the parents afterwards.
    dst->localTRS[dstIndex] = src->localTRS[srcIndex];
    dst->scaleFlags[dstIndex] = src->scaleFlags[srcIndex];
    dst->subtreeCount[dstIndex] = src->subtreeCount[srcIndex];
    dst->transforms[dstIndex] = src->transforms[srcIndex];
    dst->SetMessageBit(dstIndex, src->IsMessageBitSet(srcIndex));
    dst->changeBytes[dstIndex] = 0;
}

// Fills dst from slot 0 in list order, so it needs a destination fresh from Create with room for
// the whole subtree. A source chain 4, 9, 2 becomes slots 0, 1, 2, whose links from Create already
// run in that order.
uint32_t TransformHierarchy::CopySubtreeCompact(const TransformHierarchy* src, int32_t srcIndex,
                                                TransformHierarchy* dst, uint32_t bits, bool cloneMode)
{
    const uint32_t count = src->subtreeCount[srcIndex];
    uint32_t unionBits = 0;
    int32_t s = srcIndex;
    for (uint32_t d = 0; d < count; ++d) {
        CopyNode(dst, int32_t(d), src, s);
        unionBits |= CopyNodeBits(dst, int32_t(d), src, s, bits, cloneMode);
        s = src->next[s];
    }
    // The slots were filled without leaving the free list, so they are taken off it in one step
    // here.
    TakeFreePrefix(dst, int32_t(count) - 1);
    dst->pendingUnion |= unionBits;
    return count;
}

// Like CopySubtreeCompact, but for a destination already in use: it takes whichever slots head the
// free list. At least subtreeCount slots must be free, since d is used as an index without a check
// for the list's end. The caller gets the chain from first to last and still has to link it in.
void TransformHierarchy::CopySubtreeToFreeSlots(const TransformHierarchy* src, int32_t srcIndex,
                                                TransformHierarchy* dst, int32_t& first, int32_t& last,
                                                uint32_t bits, bool cloneMode)
{
    const uint32_t count = src->subtreeCount[srcIndex];
    uint32_t unionBits = 0;
    int32_t s = srcIndex;
    int32_t d = dst->firstFree;
    first = d;
    last = d;
    for (uint32_t copied = 0; copied < count; ++copied) {
        CopyNode(dst, d, src, s);
        unionBits |= CopyNodeBits(dst, d, src, s, bits, cloneMode);
        last = d;
        // The free-list links between the taken slots are kept and become the node order of the
        // copy.
        d = dst->next[d];
        s = src->next[s];
    }
    // What follows the last taken slot is the new free list, or -1 when the copy used up every
    // slot.
    dst->firstFree = d;
    if (d != -1)
        dst->prev[d] = -1;
    dst->next[last] = -1;
    dst->prev[first] = -1;
    dst->pendingUnion |= unionBits;
}

// Moves all nodes to a block of another size and answers the hierarchy to use from then on. Slot
// numbers can change, because the copy is compact, and the old pointer is dead after a successful
// move. If the allocation fails, the old hierarchy comes back untouched, so capacity tells whether
// there is more room.
TransformHierarchy* TransformHierarchy::Grow(TransformHierarchy* hierarchy, uint32_t newCapacity)
{
    const uint32_t used = hierarchy->subtreeCount[0];
    // A smaller size is allowed, but not below the nodes in use: with 5 nodes in 8 slots, a
    // request for 3 gives a block of 5.
    if (newCapacity < used)
        newCapacity = used;
    if (newCapacity == hierarchy->capacity)
        return hierarchy;
    TransformHierarchy* grown = Create(newCapacity);
    if (grown == nullptr)
        return hierarchy;
    // Nodes watched for storage changes get that bit pending, since their slot or block is now a
    // different one.
    CopySubtreeCompact(hierarchy, 0, grown,
                       TransformChangeNotifier::GetInterestMask(uint32_t(TransformChangeKind::HierarchyStorage)), false);
    // The nodes keep their pending bits, so the union that queues the hierarchy keeps them too.
    grown->pendingUnion |= hierarchy->pendingUnion;
    // Done before the old block is freed, so that no owner is left holding a reference into it.
    RebindTransforms(grown, 0);
    Destroy(hierarchy);
    TransformChangeNotifier::QueueChangedHierarchy(grown);
    return grown;
}

void TransformHierarchy::RebindTransforms(TransformHierarchy* hierarchy, int32_t index)
{
    const TransformObjectSlots& slots = GetTransformObjectSlots();
    const uint32_t count = hierarchy->subtreeCount[index];
    int32_t node = index;
    for (uint32_t visited = 0; visited < count; ++visited) {
        Transform* owner = hierarchy->transforms[node];
        // Binding comes before the parent lookup of later nodes, which ask their parent's
        // transform for its index and must get the new one.
        if (slots.bindNode != nullptr)
            slots.bindNode(owner, TransformNodeRef{hierarchy, node});
        // Slot 0 is taken as the root and gets no parent, whatever its transform reports.
        if (node == 0) {
            hierarchy->parentIndex[node] = -1;
        } else if (slots.getParent != nullptr && slots.getNodeIndex != nullptr) {
            // Parents precede their children in the list, so the parent is already rebound.
            Transform* parent = slots.getParent(owner);
            hierarchy->parentIndex[node] = parent != nullptr ? slots.getNodeIndex(parent) : -1;
        }
        node = hierarchy->next[node];
    }
}

// Fills one slot that the caller has already taken. The list links and subtree counts are not set
// here.
void TransformHierarchy::InitNodeFromFields(TransformHierarchy* hierarchy, int32_t index, int32_t parent,
                                            Transform* owner, const Vector3f& position, const Quaternionf& rotation,
                                            const Vector3f& scale, bool handlesChangedMessage)
{
    hierarchy->parentIndex[index] = parent;
    hierarchy->transforms[index] = owner;
    hierarchy->changeBytes[index] = 0;
    SetLocalTRS(hierarchy, index, position, rotation, scale);
    hierarchy->SetMessageBit(index, handlesChangedMessage);
    const uint32_t pollBit = TransformChangeNotifier::GetPollBitMask();
    // Written directly rather than through MarkSubtreeInterest, and pendingUnion stays as it is.
    // Without a notifier the poll mask is 0 and the node starts with no bits.
    hierarchy->pendingBits[index] = pollBit;
    hierarchy->interestBits[index] = pollBit;
}

// ---- Local pose -------------------------------------------------------------------------------

void TransformHierarchy::SetLocalTRS(TransformHierarchy* hierarchy, int32_t index, const Vector3f& position,
                                     const Quaternionf& rotation, const Vector3f& scale)
{
    // Stores the values as given: no comparison, no normalizing of the rotation and no marking of
    // changes. The scale flags come last because they are computed from the stored scale.
    TransformTRS& trs = hierarchy->localTRS[index];
    trs.position = Load(position);
    trs.rotation = Load(rotation);
    trs.scale = Load(scale);
    StoreScaleFlags(hierarchy, index);
}

uint32_t TransformHierarchy::ComputeScaleFlags(const TransformHierarchy* hierarchy, int32_t index)
{
    const Vector3f s = GetLocalScale(hierarchy, index);
    // An odd number of negative components flips handedness; an even number amounts to a rotation.
    const int32_t negatives = int32_t(s.x < 0.0f) + int32_t(s.y < 0.0f) + int32_t(s.z < 0.0f);
    const bool oddParity = (negatives & 1) != 0;
    // All three pairs are compared because closeness within a tolerance does not carry over: x
    // near y and y near z can still leave x and z too far apart.
    const bool componentsDiffer = std::fabs(s.z - s.x) > ScaleUniformTolerance ||
                                  std::fabs(s.x - s.y) > ScaleUniformTolerance ||
                                  std::fabs(s.y - s.z) > ScaleUniformTolerance;
    uint32_t flags = 0;
    // A mirrored scale counts as non-uniform even when its components are equal, so (-2, -2, -2)
    // gives NonUniform and Mirrored. A scale of (1, 1, 1) gets no flag at all.
    if (componentsDiffer || oddParity) {
        flags |= uint32_t(TransformScaleFlags::NonUniform);
    } else if (std::fabs(s.x - 1.0f) > ScaleOneTolerance && std::fabs(s.y - 1.0f) > ScaleOneTolerance &&
               std::fabs(s.z - 1.0f) > ScaleOneTolerance) {
        flags |= uint32_t(TransformScaleFlags::Uniform);
    }
    if (oddParity)
        flags |= uint32_t(TransformScaleFlags::Mirrored);
    return flags;
}

void TransformHierarchy::StoreScaleFlags(TransformHierarchy* hierarchy, int32_t index)
{
    hierarchy->scaleFlags[index] = ComputeScaleFlags(hierarchy, index);
}

uint32_t TransformHierarchy::GetWorldScaleFlags(const TransformHierarchy* hierarchy, int32_t index)
{
    constexpr uint32_t mirrored = uint32_t(TransformScaleFlags::Mirrored);
    uint32_t flags = hierarchy->scaleFlags[index];
    for (int32_t node = hierarchy->parentIndex[index]; node != -1; node = hierarchy->parentIndex[node]) {
        const uint32_t own = hierarchy->scaleFlags[node];
        // The other flags accumulate by OR, while Mirrored toggles by XOR, because two mirrorings
        // cancel out. A mirrored node under one mirrored parent ends up NonUniform without
        // Mirrored.
        flags = ((flags | own) & ~mirrored) | ((flags ^ own) & mirrored);
    }
    // The OR can leave both flags set, for example from a uniform parent over a non-uniform child;
    // NonUniform then wins.
    if ((flags & uint32_t(TransformScaleFlags::NonUniform)) != 0)
        flags &= ~uint32_t(TransformScaleFlags::Uniform);
    return flags;
}

Vector3f TransformHierarchy::GetLocalPosition(const TransformHierarchy* hierarchy, int32_t index)
{
    return ToVector3(hierarchy->localTRS[index].position);
}

Quaternionf TransformHierarchy::GetLocalRotation(const TransformHierarchy* hierarchy, int32_t index)
{
    return ToQuaternion(hierarchy->localTRS[index].rotation);
}

Vector3f TransformHierarchy::GetLocalScale(const TransformHierarchy* hierarchy, int32_t index)
{
    return ToVector3(hierarchy->localTRS[index].scale);
}

bool TransformHierarchy::SetLocalPosition(TransformHierarchy* hierarchy, int32_t index, const Vector3f& position)
{
    const __m128 value = Load(position);
    if (!Vector3Differs(hierarchy->localTRS[index].position, value))
        return false;
    hierarchy->localTRS[index].position = value;
    // The local rotation and scale of the subtree are unaffected, so the position mask is enough.
    MarkSubtreeInterest(hierarchy, index, hierarchy->kindMasks[0]);
    return true;
}

bool TransformHierarchy::SetLocalRotationNormalized(TransformHierarchy* hierarchy, int32_t index,
                                                    const Quaternionf& q)
{
    const __m128 value = NormalizedRotation(q);
    // All four lanes count here. The negated quaternion is the same orientation but compares as
    // different, so it is stored and marked.
    if (_mm_movemask_ps(_mm_cmpneq_ps(hierarchy->localTRS[index].rotation, value)) == 0)
        return false;
    hierarchy->localTRS[index].rotation = value;
    // Position is included because turning a node also moves its descendants.
    MarkSubtreeInterest(hierarchy, index, hierarchy->kindMasks[0] | hierarchy->kindMasks[1]);
    return true;
}

bool TransformHierarchy::SetLocalScale(TransformHierarchy* hierarchy, int32_t index, const Vector3f& s)
{
    const __m128 value = Load(s);
    if (!Vector3Differs(hierarchy->localTRS[index].scale, value))
        return false;
    hierarchy->localTRS[index].scale = value;
    // Must follow the store, as it reads the scale back from localTRS; GetWorldScaleFlags would
    // otherwise combine stale flags.
    StoreScaleFlags(hierarchy, index);
    // Scaling a node can shift its descendants and alter their resulting orientation and size, so
    // all three masks are joined.
    MarkSubtreeInterest(hierarchy, index,
                        hierarchy->kindMasks[0] | hierarchy->kindMasks[1] | hierarchy->kindMasks[2]);
    return true;
}

bool TransformHierarchy::SetLocalPositionRotation(TransformHierarchy* hierarchy, int32_t index, const Vector3f& p,
                                                  const Quaternionf& q)
{
    TransformTRS& trs = hierarchy->localTRS[index];
    const __m128 position = Load(p);
    const __m128 rotation = NormalizedRotation(q);
    // Both comparisons are made before either store, and the subtree is then marked once for the
    // pair rather than twice.
    const bool positionChanged = Vector3Differs(trs.position, position);
    const bool rotationChanged = _mm_movemask_ps(_mm_cmpneq_ps(trs.rotation, rotation)) != 0;
    if (!positionChanged && !rotationChanged)
        return false;
    trs.position = position;
    trs.rotation = rotation;
    // The position mask is needed in either case, since a rotation moves descendants too. The
    // rotation mask joins only if the rotation differs, so a pure move does not wake systems that
    // watch rotation alone.
    MarkSubtreeInterest(hierarchy, index, hierarchy->kindMasks[0] | (rotationChanged ? hierarchy->kindMasks[1] : 0));
    return true;
}
