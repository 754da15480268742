#include "modules/animation/runtime/skeleton_pose.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "modules/animation/runtime/quaternion_lanes.h"
#include "serialize/blob/blob_allocation.h"

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;

namespace {

// Below this magnitude a scale lane has no usable reciprocal and divides by 1 instead.
constexpr float ReciprocalScaleThreshold = 1e-6f;

using QuaternionLanes::Conjugate;
using QuaternionLanes::Multiply;

Float3Slot Rotate(const Float4Slot& q, const Float3Slot& v)
{
    // v + 2w (u x v) + 2 u x (u x v), u the vector part.
    const float tx = 2.0f * (q.y * v.z - q.z * v.y);
    const float ty = 2.0f * (q.z * v.x - q.x * v.z);
    const float tz = 2.0f * (q.x * v.y - q.y * v.x);
    return Float3Slot{v.x + q.w * tx + (q.y * tz - q.z * ty), v.y + q.w * ty + (q.z * tx - q.x * tz),
                      v.z + q.w * tz + (q.x * ty - q.y * tx), 0.0f};
}

float SafeReciprocal(float value) { return std::fabs(value) < ReciprocalScaleThreshold ? 1.0f : 1.0f / value; }

// parent * local.
TrsTransform Compose(const TrsTransform& parent, const TrsTransform& local)
{
    TrsTransform out;
    const Float3Slot scaled{parent.scale.x * local.position.x, parent.scale.y * local.position.y,
                            parent.scale.z * local.position.z, 0.0f};
    const Float3Slot rotated = Rotate(parent.rotation, scaled);
    out.position = Float3Slot{parent.position.x + rotated.x, parent.position.y + rotated.y,
                              parent.position.z + rotated.z, 0.0f};
    out.rotation = Multiply(parent.rotation, local.rotation);
    out.scale = Float3Slot{parent.scale.x * local.scale.x, parent.scale.y * local.scale.y,
                           parent.scale.z * local.scale.z, 0.0f};
    return out;
}

// inverse(parent) * global.
TrsTransform Relative(const TrsTransform& parent, const TrsTransform& global)
{
    TrsTransform out;
    const Float4Slot inverse = Conjugate(parent.rotation);
    const Float3Slot offset{global.position.x - parent.position.x, global.position.y - parent.position.y,
                            global.position.z - parent.position.z, 0.0f};
    const Float3Slot rotated = Rotate(inverse, offset);
    const float rx = SafeReciprocal(parent.scale.x);
    const float ry = SafeReciprocal(parent.scale.y);
    const float rz = SafeReciprocal(parent.scale.z);
    out.position = Float3Slot{rotated.x * rx, rotated.y * ry, rotated.z * rz, 0.0f};
    out.rotation = Multiply(inverse, global.rotation);
    out.scale = Float3Slot{global.scale.x * rx, global.scale.y * ry, global.scale.z * rz, 0.0f};
    return out;
}

// The parent of a node, or -1 for a root and for a parent index that names no earlier node:
// a walk over damaged data then stops instead of looping or reading out of bounds.
int32_t ParentOf(const Skeleton& skeleton, int32_t node)
{
    const int32_t parent = skeleton.nodes[static_cast<uint32_t>(node)].parentIndex;
    return parent >= 0 && parent < node ? parent : -1;
}

// Whether node names a transform of every pose and a node of the skeleton.
bool NodeInRange(const Skeleton& skeleton, const SkeletonPose& a, const SkeletonPose& b, int32_t node)
{
    return node >= 0 && static_cast<uint32_t>(node) < skeleton.NodeCount() && static_cast<uint32_t>(node) < a.Count() &&
           static_cast<uint32_t>(node) < b.Count();
}

}  // namespace

Skeleton* Skeleton::Create(uint32_t nodeCount, uint32_t axesCount, BlobAllocator& allocator)
{
    void* piece = AllocateBlobRecord(&allocator, sizeof(Skeleton), alignof(Skeleton));
    if (piece == nullptr)
        return nullptr;
    Skeleton* skeleton = new (piece) Skeleton();
    if (nodeCount != 0) {
        auto* nodes = static_cast<SkeletonNode*>(
            OffsetPtrArray::AllocateZeroed(RefOf(skeleton->nodes, &allocator), nodeCount, sizeof(SkeletonNode), 4));
        void* ids = AllocateBlobRecord(&allocator, sizeof(uint32_t) * size_t(nodeCount), 4);
        if (nodes == nullptr || ids == nullptr || !skeleton->nodeIds.Set(static_cast<uint32_t*>(ids)))
            return nullptr;
        for (uint32_t node = 0; node < nodeCount; ++node)
            new (&nodes[node]) SkeletonNode();
    }
    if (axesCount != 0) {
        auto* axes = static_cast<JointAxes*>(
            OffsetPtrArray::AllocateZeroed(RefOf(skeleton->axes, &allocator), axesCount, sizeof(JointAxes), 16));
        if (axes == nullptr)
            return nullptr;
        for (uint32_t index = 0; index < axesCount; ++index)
            new (&axes[index]) JointAxes();
    }
    return skeleton;
}

void Skeleton::Copy(const Skeleton& source, Skeleton& destination)
{
    const uint32_t nodeCount = std::min(source.NodeCount(), destination.NodeCount());
    for (uint32_t node = 0; node < nodeCount; ++node) {
        destination.nodes[node] = source.nodes[node];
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
    if (count == 0)
        return pose;
    auto* transforms = static_cast<TrsTransform*>(
        OffsetPtrArray::AllocateZeroed(RefOf(pose->transforms, &allocator), count, sizeof(TrsTransform), 16));
    if (transforms == nullptr)
        return nullptr;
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

void SkeletonPose::CopyById(const Skeleton& skeletonA, const SkeletonPose& poseA, const Skeleton& skeletonB,
                            SkeletonPose& poseB)
{
    const uint32_t countA = std::min(skeletonA.NodeCount(), poseA.Count());
    for (uint32_t node = 0; node < countA; ++node) {
        const int32_t match = FindIdInOffsetArray(skeletonB.nodeIds.Get(), skeletonB.NodeCount(), skeletonA.NodeId(node));
        if (match >= 0 && static_cast<uint32_t>(match) < poseB.Count())
            poseB[static_cast<uint32_t>(match)] = poseA[node];
    }
}

void SkeletonPose::LocalToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
{
    const uint32_t count = std::min({skeleton.NodeCount(), local.Count(), global.Count()});
    for (uint32_t node = 0; node < count; ++node) {
        const int32_t parent = ParentOf(skeleton, static_cast<int32_t>(node));
        global[node] = parent < 0 ? local[node] : Compose(global[static_cast<uint32_t>(parent)], local[node]);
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
    int32_t shortChain[ShortChain];
    std::vector<int32_t> longChain;
    uint32_t length = 0;
    for (int32_t at = node;; at = ParentOf(skeleton, at)) {
        if (length == ShortChain)
            longChain.assign(shortChain, shortChain + ShortChain);
        if (length >= ShortChain)
            longChain.push_back(at);
        else
            shortChain[length] = at;
        ++length;
        if (at == stopNode || ParentOf(skeleton, at) < 0)
            break;
    }
    const int32_t* chain = length > ShortChain ? longChain.data() : shortChain;
    for (uint32_t index = length; index-- > 0;) {
        const uint32_t slot = static_cast<uint32_t>(chain[index]);
        const int32_t parent = ParentOf(skeleton, chain[index]);
        destination[slot] = parent < 0 ? source[slot] : Compose(destination[static_cast<uint32_t>(parent)], source[slot]);
    }
}

void SkeletonPose::NodeGlobalToLocal(const Skeleton& skeleton, const SkeletonPose& source, SkeletonPose& destination,
                                     int32_t node, int32_t stopNode)
{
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
    const uint32_t limit = std::min(count, source.Count());
    for (uint32_t index = 0; index < limit; ++index) {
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
    auto* matrices = static_cast<PoseMatrix*>(
        OffsetPtrArray::AllocateZeroed(RefOf(pose->matrices, &allocator), count, sizeof(PoseMatrix), 16));
    if (matrices == nullptr)
        return nullptr;
    for (uint32_t index = 0; index < count; ++index)
        new (&matrices[index]) PoseMatrix();
    return pose;
}

void MapNodesById(int32_t* out, const Skeleton& skeletonA, const Skeleton& skeletonB)
{
    for (uint32_t node = 0; node < skeletonA.NodeCount(); ++node)
        out[node] = FindIdInOffsetArray(skeletonB.nodeIds.Get(), skeletonB.NodeCount(), skeletonA.NodeId(node));
}

void InvertIndexMap(int32_t* out, const int32_t* indexMap, const Skeleton& source, const Skeleton& target)
{
    const uint32_t targetCount = target.NodeCount();
    for (uint32_t node = 0; node < targetCount; ++node)
        out[node] = -1;
    for (uint32_t node = 0; node < source.NodeCount(); ++node) {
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
