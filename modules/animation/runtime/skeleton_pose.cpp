/*
 * Builds skeletons, transform poses and matrix poses in blob memory and converts poses between
 * parent-relative and global form. Conversions to global form work from the root side down, so a
 * parent's result is ready when its child is composed; the reverse conversions read the parent's
 * global value and so must reach it before it is overwritten. Loops take the smallest of the
 * counts involved, and parent lookups go through ParentOf, which relies on parents having lower
 * indices than their children. Nodes of different skeletons are paired by id, and the resulting
 * index maps can be inverted or used to scatter transforms. No state is kept between calls.
 */
#include "modules/animation/runtime/skeleton_pose.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "modules/animation/runtime/rotation_lanes.h"
#include "serialize/blob/blob_allocation.h"

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;

namespace {

using RotationLanes::Compose;

TrsTransform Composed(const TrsTransform& parent, const TrsTransform& local)
{
    return RotationLanes::Store(Compose(RotationLanes::Load(parent), RotationLanes::Load(local)));
}

// 1 / v per lane, 1 where |v| is below ScaleEpsilon: the hardware estimate refined by two
// Newton steps, the estimate itself where refining gives NaN.
__m128 RefinedReciprocal(__m128 v)
{
    using namespace RotationLanes;
    const __m128 one = _mm_set1_ps(1.0f);
    // Near-zero lanes are replaced by 1 before the estimate, so a collapsed axis later passes
    // through undivided instead of producing infinity.
    const __m128 safe = Select(_mm_cmplt_ps(Abs(v), _mm_set1_ps(ScaleEpsilon)), one, v);
    const __m128 estimate = _mm_rcp_ps(safe);
    const __m128 two = _mm_set1_ps(2.0f);
    // A Newton step r(2 - vr) squares the relative error. With v = 4 and an estimate of 0.249, vr
    // is 0.996 and the step gives 0.249 * 1.004 = 0.249996.
    __m128 refined = _mm_mul_ps(estimate, _mm_sub_ps(two, _mm_mul_ps(safe, estimate)));
    refined = _mm_mul_ps(refined, _mm_sub_ps(two, _mm_mul_ps(safe, refined)));
    // An infinite lane has estimate 0, and infinity times 0 makes the refinement NaN; the
    // comparison of refined with itself finds such lanes and keeps the 0.
    return Select(_mm_cmpunord_ps(refined, refined), estimate, refined);
}

// Expresses a global transform in its parent's frame, handling position, rotation and scale
// separately. With an unrotated parent at x = 10 and scale 2, a global x of 16 becomes (16 - 10) *
// 0.5 = 3, and a global scale of 6 becomes 3.
TrsTransform Relative(const TrsTransform& parent, const TrsTransform& global)
{
    using namespace RotationLanes;
    const __m128 inverseScale = RefinedReciprocal(Load(parent.scale));
    const __m128 conjugate = Conjugate(Load(parent.rotation));
    TrsTransform out;
    // The offset is turned into the parent's axes before it is divided by the scale, because the
    // scale lanes are measured along those axes. Swapping the two gives wrong positions under a
    // rotated parent with unequal scale lanes.
    _mm_store_ps(&out.position.x,
                 ClearW(_mm_mul_ps(Rotate(conjugate, _mm_sub_ps(Load(global.position), Load(parent.position))),
                                   inverseScale)));
    _mm_store_ps(&out.rotation.x, Multiply(conjugate, Load(global.rotation)));
    _mm_store_ps(&out.scale.x, _mm_mul_ps(Load(global.scale), inverseScale));
    return out;
}

// The parent of a node, or -1 for a root and for a parent index that names no earlier node:
// a walk over damaged data then stops instead of looping or reading out of bounds.
int32_t ParentOf(const Skeleton& skeleton, int32_t node)
{
    const int32_t parent = skeleton.nodes[static_cast<uint32_t>(node)].parentIndex;
    // For node 3, parent indices 0 to 2 are accepted, while 3, 7 or -5 all make it a root. Node 0
    // is therefore a root whatever its stored index says.
    return parent >= 0 && parent < node ? parent : -1;
}

// Debug builds check the order the whole-pose loops rely on; the rig reader refuses skeletons
// that break it, so release builds only keep the bounds (ParentOf).
void AssertParentsFirst(const Skeleton& skeleton, uint32_t count)
{
#ifndef NDEBUG
    for (uint32_t node = 0; node < count; ++node) {
        const int32_t parent = skeleton.nodes[node].parentIndex;
        assert(parent < static_cast<int32_t>(node) && "skeleton nodes must list parents first");
        (void)parent;
    }
#else
    (void)skeleton;
    (void)count;
#endif
}

// Whether node names a transform of every pose and a node of the skeleton.
bool NodeInRange(const Skeleton& skeleton, const SkeletonPose& a, const SkeletonPose& b, int32_t node)
{
    // A pose may hold fewer transforms than the skeleton has nodes, so all three counts are
    // tested. Ancestors have lower indices, so a walk that starts in range stays in range.
    return node >= 0 && static_cast<uint32_t>(node) < skeleton.NodeCount() && static_cast<uint32_t>(node) < a.Count() &&
           static_cast<uint32_t>(node) < b.Count();
}

}  // namespace

// Allocates the record first, then its arrays, which are attached to it through offset pointers. A
// null result means that a piece was refused or the id pointer could not be set.
Skeleton* Skeleton::Create(uint32_t nodeCount, uint32_t axesCount, BlobAllocator& allocator)
{
    void* piece = AllocateBlobRecord(&allocator, sizeof(Skeleton), alignof(Skeleton));
    if (piece == nullptr)
        return nullptr;
    Skeleton* skeleton = new (piece) Skeleton();
    if (nodeCount != 0) {
        // The array field is passed by reference and filled in by the allocation; nothing else
        // here sets its count, which NodeCount later reports.
        auto* nodes = static_cast<SkeletonNode*>(
            OffsetPtrArray::AllocateZeroed(RefOf(skeleton->nodes, &allocator), nodeCount, sizeof(SkeletonNode), 4));
        void* ids = AllocateBlobRecord(&allocator, sizeof(uint32_t) * size_t(nodeCount), 4);
        // The tests run left to right, so the id pointer is set only once both pieces exist.
        if (nodes == nullptr || ids == nullptr || !skeleton->nodeIds.Set(static_cast<uint32_t*>(ids)))
            return nullptr;
        // Zeroed memory would read as parent index 0 and hang the later nodes under node 0.
        // Construction writes the -1 defaults.
        for (uint32_t node = 0; node < nodeCount; ++node)
            new (&nodes[node]) SkeletonNode();
    }
    if (axesCount != 0) {
        auto* axes = static_cast<JointAxes*>(
            OffsetPtrArray::AllocateZeroed(RefOf(skeleton->axes, &allocator), axesCount, sizeof(JointAxes), 16));
        if (axes == nullptr)
            return nullptr;
        // Construction replaces the zeros with identity frames, signs of 1 and the Euler type; an
        // all-zero quaternion is not a rotation.
        for (uint32_t index = 0; index < axesCount; ++index)
            new (&axes[index]) JointAxes();
    }
    return skeleton;
}

void Skeleton::Copy(const Skeleton& source, Skeleton& destination)
{
    const uint32_t nodeCount = std::min(source.NodeCount(), destination.NodeCount());
    for (uint32_t node = 0; node < nodeCount; ++node) {
        // Parent indices are copied unchanged. They still fit a shorter destination, because a
        // node's parent lies before it and so within the copied prefix.
        destination.nodes[node] = source.nodes[node];
        // Ids are written only where the destination has an id array. A source without one
        // supplies id 0 for all its nodes.
        if (!destination.nodeIds.IsNull())
            destination.nodeIds.Get()[node] = source.NodeId(node);
    }
    const uint32_t axesCount = std::min(source.axes.Size(), destination.axes.Size());
    for (uint32_t index = 0; index < axesCount; ++index)
        destination.axes[index] = source.axes[index];
}

SkeletonPose* SkeletonPose::Create(const Skeleton& skeleton, BlobAllocator& allocator)
{
    void* piece = AllocateBlobRecord(&allocator, sizeof(SkeletonPose), 4);
    if (piece == nullptr)
        return nullptr;
    SkeletonPose* pose = new (piece) SkeletonPose();
    const uint32_t count = skeleton.NodeCount();
    // An empty skeleton gives a valid pose with no transforms, so callers can tell it apart from a
    // refused allocation, which gives null.
    if (count == 0)
        return pose;
    auto* transforms = static_cast<TrsTransform*>(
        OffsetPtrArray::AllocateZeroed(RefOf(pose->transforms, &allocator), count, sizeof(TrsTransform), 16));
    if (transforms == nullptr)
        return nullptr;
    // The zeroed block has zero scales and zero quaternions, so the transforms are constructed to
    // get their defaults.
    for (uint32_t index = 0; index < count; ++index)
        new (&transforms[index]) TrsTransform();
    return pose;
}

void SkeletonPose::Copy(const SkeletonPose& source, SkeletonPose& destination)
{
    const uint32_t count = std::min(source.Count(), destination.Count());
    for (uint32_t index = 0; index < count; ++index)
        destination[index] = source[index];
}

// Searches B's ids linearly for each node of A, so the cost grows with the product of the two node
// counts. B's nodes without a match keep their transforms. If A repeats an id, the later node's
// transform wins.
void SkeletonPose::CopyById(const Skeleton& skeletonA, const SkeletonPose& poseA, const Skeleton& skeletonB,
                            SkeletonPose& poseB)
{
    const uint32_t countA = std::min(skeletonA.NodeCount(), poseA.Count());
    for (uint32_t node = 0; node < countA; ++node) {
        const int32_t match = FindIdInOffsetArray(skeletonB.nodeIds.Get(), skeletonB.NodeCount(), skeletonA.NodeId(node));
        // The match is an index into B's skeleton, which may have more nodes than its pose has
        // transforms.
        if (match >= 0 && static_cast<uint32_t>(match) < poseB.Count())
            poseB[static_cast<uint32_t>(match)] = poseA[node];
    }
}

void SkeletonPose::LocalToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
{
    const uint32_t count = std::min({skeleton.NodeCount(), local.Count(), global.Count()});
    AssertParentsFirst(skeleton, count);
    // Ascending order makes the parent's entry global before a child reads it. It also lets both
    // poses be the same object, since a node's local value is read before its slot is written.
    // With unit scales and no rotation, a chain with x offsets 1, 2, 3 becomes 1, 3, 6.
    for (uint32_t node = 0; node < count; ++node) {
        const int32_t parent = ParentOf(skeleton, static_cast<int32_t>(node));
        global[node] = parent < 0 ? local[node] : Composed(global[static_cast<uint32_t>(parent)], local[node]);
    }
}

void SkeletonPose::NodeLocalToGlobal(const Skeleton& skeleton, const SkeletonPose& source, SkeletonPose& destination,
                                     int32_t node, int32_t stopNode)
{
    if (!NodeInRange(skeleton, source, destination, node))
        return;
    // The chain from the node up to the stop node or a root, made global from the top down.
    // Parents lie below their children, so the walk up always ends.
    constexpr uint32_t ShortChain = 64;
    // Chains of up to 64 nodes stay on the stack; the vector allocates only for longer ones.
    int32_t shortChain[ShortChain];
    std::vector<int32_t> longChain;
    uint32_t length = 0;
    for (int32_t at = node;; at = ParentOf(skeleton, at)) {
        // On the 65th node the first 64 are moved over and the node is appended, so the vector
        // then holds the whole chain. At exactly 64 it is still empty and the array is used.
        if (length == ShortChain)
            longChain.assign(shortChain, shortChain + ShortChain);
        if (length >= ShortChain)
            longChain.push_back(at);
        else
            shortChain[length] = at;
        ++length;
        // The stop node itself is included. A stop node that is not on the path, such as -1, lets
        // the walk run to the root.
        if (at == stopNode || ParentOf(skeleton, at) < 0)
            break;
    }
    const int32_t* chain = length > ShortChain ? longChain.data() : shortChain;
    // The chain was collected from the bottom up, so it is read backwards. For nodes 7, 4, 2 with
    // stop node 2, node 2 is composed first, using its parent's existing destination transform,
    // then 4, then 7.
    for (uint32_t index = length; index-- > 0;) {
        const uint32_t slot = static_cast<uint32_t>(chain[index]);
        const int32_t parent = ParentOf(skeleton, chain[index]);
        destination[slot] = parent < 0 ? source[slot] : Composed(destination[static_cast<uint32_t>(parent)], source[slot]);
    }
}

void SkeletonPose::NodeGlobalToLocal(const Skeleton& skeleton, const SkeletonPose& source, SkeletonPose& destination,
                                     int32_t node, int32_t stopNode)
{
    // Going upwards lets source and destination be one pose: a node reads its parent's global
    // transform before the next step turns that parent local.
    for (int32_t at = node; NodeInRange(skeleton, source, destination, at); at = ParentOf(skeleton, at)) {
        const int32_t parent = ParentOf(skeleton, at);
        const uint32_t slot = static_cast<uint32_t>(at);
        destination[slot] = parent < 0 ? source[slot] : Relative(source[static_cast<uint32_t>(parent)], source[slot]);
        if (at == stopNode || parent < 0)
            break;
    }
}

void SkeletonPose::NodeTransformLoop(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local,
                                     int32_t node, int32_t stopNode)
{
    NodeGlobalToLocal(skeleton, global, local, node, stopNode);
}

void SkeletonPose::ScatterByIndex(const SkeletonPose& source, SkeletonPose& destination, uint32_t count,
                                  const int32_t* indexMap)
{
    // The map needs an entry for each index below this limit, not for the whole of count when the
    // source is shorter.
    const uint32_t limit = std::min(count, source.Count());
    for (uint32_t index = 0; index < limit; ++index) {
        // With the map {2, -1, 0}, source 0 goes to slot 2, source 1 is dropped and source 2 goes
        // to slot 0. If two entries name one slot, the later one wins; slots not named keep their
        // contents.
        const int32_t target = indexMap[index];
        if (target >= 0 && static_cast<uint32_t>(target) < destination.Count())
            destination[static_cast<uint32_t>(target)] = source[index];
    }
}

MatrixPose* MatrixPose::Create(const Skeleton& skeleton, BlobAllocator& allocator)
{
    void* piece = AllocateBlobRecord(&allocator, sizeof(MatrixPose), 4);
    if (piece == nullptr)
        return nullptr;
    MatrixPose* pose = new (piece) MatrixPose();
    const uint32_t count = skeleton.NodeCount();
    if (count == 0)
        return pose;
    // The 16-byte alignment is required by the aligned loads and stores in
    // MatrixPose::LocalToGlobal.
    auto* matrices = static_cast<PoseMatrix*>(
        OffsetPtrArray::AllocateZeroed(RefOf(pose->matrices, &allocator), count, sizeof(PoseMatrix), 16));
    if (matrices == nullptr)
        return nullptr;
    for (uint32_t index = 0; index < count; ++index)
        new (&matrices[index]) PoseMatrix();
    return pose;
}

// The result has the form that ScatterByIndex and InvertIndexMap take as their index map. If B has
// no id array, all entries become -1.
void MapNodesById(int32_t* out, const Skeleton& skeletonA, const Skeleton& skeletonB)
{
    for (uint32_t node = 0; node < skeletonA.NodeCount(); ++node)
        out[node] = FindIdInOffsetArray(skeletonB.nodeIds.Get(), skeletonB.NodeCount(), skeletonA.NodeId(node));
}

void InvertIndexMap(int32_t* out, const int32_t* indexMap, const Skeleton& source, const Skeleton& target)
{
    const uint32_t targetCount = target.NodeCount();
    // The whole output is cleared first, because targets that no source node maps to are not
    // visited by the second loop.
    for (uint32_t node = 0; node < targetCount; ++node)
        out[node] = -1;
    for (uint32_t node = 0; node < source.NodeCount(); ++node) {
        // When several source nodes share a target, the last one is kept: the map {1, -1, 1} over
        // three targets gives {-1, 2, -1}.
        const int32_t mapped = indexMap[node];
        if (mapped >= 0 && static_cast<uint32_t>(mapped) < targetCount)
            out[mapped] = static_cast<int32_t>(node);
    }
}

int32_t FindIdInOffsetArray(const uint32_t* ids, uint32_t count, uint32_t id)
{
    if (ids == nullptr)
        return -1;
    for (uint32_t index = 0; index < count; ++index) {
        if (ids[index] == id)
            return static_cast<int32_t>(index);
    }
    return -1;
}

int32_t FindIdInOffsetArray(const BlobArray<uint32_t>& ids, uint32_t id)
{
    return FindIdInOffsetArray(ids.Data(), ids.Size(), id);
}

namespace {

__m128 RotationOf(const TrsTransform& t) { return RotationLanes::Load(t.rotation); }
void StoreRotation(TrsTransform& t, __m128 q) { _mm_store_ps(&t.rotation.x, q); }

}  // namespace

// Recurses to the top of the chain and multiplies on the way back, so the recursion is as deep as
// the chain is long. Scales are not consulted, so mirrored ancestors get no sign correction here,
// unlike in NodeGlobalRotation.
void SkeletonPose::NodeLocalToGlobalRotation(const Skeleton& skeleton, const SkeletonPose& source,
                                             SkeletonPose& destination, int32_t node, int32_t stopNode)
{
    if (!NodeInRange(skeleton, source, destination, node))
        return;
    const int32_t parent = ParentOf(skeleton, node);
    const uint32_t slot = static_cast<uint32_t>(node);
    if (parent < 0) {
        destination[slot].rotation = source[slot].rotation;
        return;
    }
    // At the stop node the recursion ends, and the rotation already in the parent's destination
    // slot is taken as global.
    if (node != stopNode)
        NodeLocalToGlobalRotation(skeleton, source, destination, parent, stopNode);
    StoreRotation(destination[slot], RotationLanes::Normalise(RotationLanes::Multiply(
                                         RotationOf(destination[static_cast<uint32_t>(parent)]), RotationOf(source[slot]))));
}

void SkeletonPose::NodeGlobalToLocalRotation(const Skeleton& skeleton, const SkeletonPose& source,
                                             SkeletonPose& destination, int32_t node, int32_t stopNode)
{
    // The upward order reads the parent's global rotation before the parent is rewritten, so one
    // pose can serve as both source and destination.
    for (int32_t at = node; NodeInRange(skeleton, source, destination, at); at = ParentOf(skeleton, at)) {
        const int32_t parent = ParentOf(skeleton, at);
        const uint32_t slot = static_cast<uint32_t>(at);
        if (parent < 0) {
            destination[slot].rotation = source[slot].rotation;
            break;
        }
        StoreRotation(destination[slot],
                      RotationLanes::Normalise(RotationLanes::Multiply(
                          RotationLanes::Conjugate(RotationOf(source[static_cast<uint32_t>(parent)])), RotationOf(source[slot]))));
        if (at == stopNode)
            break;
    }
}

void SkeletonPose::GlobalToLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local)
{
    const uint32_t count = std::min({skeleton.NodeCount(), local.Count(), global.Count()});
    AssertParentsFirst(skeleton, count);
    // With a shared pose, node 1 would already be local when its child, node 2, reads it as a
    // global parent. GlobalToLocalRotations avoids this by running downwards.
    for (uint32_t node = 1; node < count; ++node) {
        const int32_t parent = ParentOf(skeleton, static_cast<int32_t>(node));
        local[node] = parent < 0 ? global[node] : Relative(global[static_cast<uint32_t>(parent)], global[node]);
    }
    if (count > 0)
        local[0] = global[0];
}

void SkeletonPose::GlobalToLocalRotations(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local)
{
    const uint32_t count = std::min({skeleton.NodeCount(), local.Count(), global.Count()});
    AssertParentsFirst(skeleton, count);
    // The test compares before decrementing: a count of 4 visits 3, 2, 1, while counts of 0 and 1
    // skip the body. Children have higher indices than their parents, so they are finished before
    // the parent's rotation changes.
    for (uint32_t node = count; node-- > 1;) {
        const int32_t parent = ParentOf(skeleton, static_cast<int32_t>(node));
        if (parent < 0) {
            local[node].rotation = global[node].rotation;
            continue;
        }
        StoreRotation(local[node], RotationLanes::Normalise(RotationLanes::Multiply(
                                       RotationLanes::Conjugate(RotationOf(global[static_cast<uint32_t>(parent)])),
                                       RotationOf(global[node]))));
    }
    // Node 0 comes last because its children read its global rotation in the loop above.
    if (count > 0)
        local[0].rotation = global[0].rotation;
}

// Starts from the node's own rotation and applies its ancestors from the nearest up to the root,
// without writing to the pose. A node out of range yields the identity rotation. The node's own
// scale has no effect; only ancestors' scales are examined.
Float4Slot SkeletonPose::NodeGlobalRotation(const Skeleton& skeleton, const SkeletonPose& local, int32_t node)
{
    if (!NodeInRange(skeleton, local, local, node))
        return Float4Slot{0.0f, 0.0f, 0.0f, 1.0f};
    Float4Slot q = local[static_cast<uint32_t>(node)].rotation;
    for (int32_t at = ParentOf(skeleton, node); at >= 0; at = ParentOf(skeleton, at)) {
        const TrsTransform& ancestor = local[static_cast<uint32_t>(at)];
        // Only the sign bits matter, so -0.0 counts as mirrored. Scale (-1, 1, 1) negates q.y and
        // q.z, (-1, -1, 1) negates q.x and q.y, and three negative lanes change nothing.
        const bool nx = std::signbit(ancestor.scale.x);
        const bool ny = std::signbit(ancestor.scale.y);
        const bool nz = std::signbit(ancestor.scale.z);
        // A reflection on one axis reverses the turn about each of the other two.
        if (ny != nz)
            q.x = -q.x;
        if (nx != nz)
            q.y = -q.y;
        if (nx != ny)
            q.z = -q.z;
        // The ancestor multiplies from the left, after the sign changes, because its mirroring
        // acts on what lies below it and its rotation is applied on top.
        q = RotationLanes::Store(RotationLanes::Multiply(RotationOf(ancestor), RotationLanes::Load(q)));
    }
    return q;
}

void SkeletonPose::ToMatrices(const SkeletonPose& pose, MatrixPose& matrices)
{
    const uint32_t count = std::min(pose.Count(), matrices.matrices.Size());
    for (uint32_t index = 0; index < count; ++index) {
        const TrsTransform& t = pose[index];
        const float x = t.rotation.x, y = t.rotation.y, z = t.rotation.z, w = t.rotation.w;
        // The first index is the column, the image of one axis, and the formulas assume a unit
        // quaternion. For a quarter turn about z, z and w are both about 0.7071, so the first
        // column is (0, 1, 0): x turns onto y.
        const float columns[3][3] = {
            {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y)},
            {2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x)},
            {2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y)},
        };
        const float scale[3] = {t.scale.x, t.scale.y, t.scale.z};
        float* m = matrices.matrices[index].m;
        for (int column = 0; column < 3; ++column) {
            // Storage is column by column, so column 1, row 2 lands in m[6]. Scaling whole columns
            // applies the scale before the rotation.
            for (int row = 0; row < 3; ++row)
                m[column * 4 + row] = scale[column] * columns[column][row];
            m[column * 4 + 3] = 0.0f;
        }
        m[12] = t.position.x;
        m[13] = t.position.y;
        m[14] = t.position.z;
        // The position's fourth lane is copied, not forced to 1. MatrixPose::LocalToGlobal adds
        // the parent's last column whole, so the parent's value in this lane carries into its
        // children.
        m[15] = t.position.w;
    }
}

void MatrixPose::LocalToGlobal(const Skeleton& skeleton, const MatrixPose& local, MatrixPose& global)
{
    const uint32_t count = std::min({skeleton.NodeCount(), local.matrices.Size(), global.matrices.Size()});
    AssertParentsFirst(skeleton, count);
    // Parents are finished before their children, and a node's local matrix is read in full before
    // its global one is stored, which is what permits running in place.
    for (uint32_t node = 0; node < count; ++node) {
        const int32_t parent = ParentOf(skeleton, static_cast<int32_t>(node));
        if (parent < 0) {
            global.matrices[node] = local.matrices[node];
            continue;
        }
        const __m128 p0 = _mm_load_ps(global.matrices[static_cast<uint32_t>(parent)].m);
        const __m128 p1 = _mm_load_ps(global.matrices[static_cast<uint32_t>(parent)].m + 4);
        const __m128 p2 = _mm_load_ps(global.matrices[static_cast<uint32_t>(parent)].m + 8);
        const __m128 p3 = _mm_load_ps(global.matrices[static_cast<uint32_t>(parent)].m + 12);
        const float* l = local.matrices[node].m;
        __m128 out[4];
        for (int column = 0; column < 4; ++column) {
            const float* c = l + column * 4;
            __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(p0, _mm_set1_ps(c[0])), _mm_mul_ps(p1, _mm_set1_ps(c[1]))),
                                    _mm_mul_ps(p2, _mm_set1_ps(c[2])));
            // Only the translation column takes the parent's translation, which treats the local
            // fourth row as 0, 0, 0, 1. With identity rotations, a parent at x = 5 and a local x
            // of 2 give 2 + 5 = 7.
            if (column == 3)
                sum = _mm_add_ps(sum, p3);
            out[column] = sum;
        }
        float* g = global.matrices[node].m;
        for (int column = 0; column < 4; ++column)
            _mm_store_ps(g + column * 4, out[column]);
    }
}
