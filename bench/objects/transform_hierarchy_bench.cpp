// Walks of the transform hierarchy beside the plain code they replace:
// 1. TransformHierarchy::GetLocalToWorldMatrix of a node at depth 8, beside a naive chain
//    that builds each level's matrix with Matrix4x4f::SetTRS and multiplies the eight with
//    Matrix4x4f::Multiply. Target: at most 1.0 times the naive chain.
// 2. TransformHierarchy::MarkChanged on a 100k-node subtree without message receivers,
//    beside a plain pass over the same arrays that reads each node's parent byte and writes
//    its own (in list order, as the propagation walks). Target: at most 3 times the pass.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "math/matrix4x4.h"
#include "math/quaternion.h"
#include "objects/transform/transform_hierarchy.h"

namespace {

constexpr int32_t ChainDepth = 8;
constexpr uint32_t SubtreeNodes = 100000;
constexpr uint32_t ChainLength = 10;  // the large tree: chains of ten under the root

Quaternionf AxisAngle(float x, float y, float z, float angle)
{
    const float length = std::sqrt(x * x + y * y + z * z);
    const float s = std::sin(angle * 0.5f) / length;
    return Quaternionf(x * s, y * s, z * s, std::cos(angle * 0.5f));
}

struct Pose {
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
};

Pose LevelPose(int32_t level)
{
    const float f = float(level);
    return Pose{Vector3f(0.5f + f, -0.25f * f, 1.0f), AxisAngle(1.0f, f, 2.0f, 0.3f + 0.1f * f),
                Vector3f(1.0f + 0.1f * f, 1.0f, 0.9f)};
}

// A hierarchy of count nodes in depth-first slot order; parentOf(slot) < slot.
template <class ParentOf>
TransformHierarchy* BuildHierarchy(uint32_t count, ParentOf parentOf)
{
    TransformHierarchy* hierarchy = TransformHierarchy::Create(count);
    TransformHierarchy::TakeFreePrefix(hierarchy, int32_t(count) - 1);
    for (uint32_t slot = 0; slot < count; ++slot) {
        const Pose pose = LevelPose(int32_t(slot % ChainDepth));
        TransformHierarchy::InitNodeFromFields(hierarchy, int32_t(slot), slot == 0 ? -1 : parentOf(slot), nullptr,
                                               pose.position, pose.rotation, pose.scale, false);
        hierarchy->subtreeCount[slot] = 1;
    }
    for (uint32_t slot = count - 1; slot > 0; --slot)
        hierarchy->subtreeCount[hierarchy->parentIndex[slot]] += hierarchy->subtreeCount[slot];
    return hierarchy;
}

void BM_HierarchyLocalToWorldDepth8(benchmark::State& state)
{
    TransformHierarchy* hierarchy =
        BuildHierarchy(ChainDepth, [](uint32_t slot) { return int32_t(slot) - 1; });
    for (auto _ : state) {
        Matrix4x4f m = TransformHierarchy::GetLocalToWorldMatrix(hierarchy, ChainDepth - 1);
        benchmark::DoNotOptimize(m);
    }
    TransformHierarchy::Destroy(hierarchy);
}
BENCHMARK(BM_HierarchyLocalToWorldDepth8);

void BM_Baseline_NaiveSetTRSMultiplyChain(benchmark::State& state)
{
    std::vector<Pose> poses;
    for (int32_t level = 0; level < ChainDepth; ++level)
        poses.push_back(LevelPose(level));
    benchmark::DoNotOptimize(poses.data());
    for (auto _ : state) {
        Matrix4x4f result;
        result.SetTRS(poses[0].position, poses[0].rotation, poses[0].scale);
        for (int32_t level = 1; level < ChainDepth; ++level) {
            Matrix4x4f node;
            node.SetTRS(poses[size_t(level)].position, poses[size_t(level)].rotation, poses[size_t(level)].scale);
            Matrix4x4f product;
            Matrix4x4f::Multiply(result, node, product);
            result = product;
        }
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_Baseline_NaiveSetTRSMultiplyChain);

TransformHierarchy* BuildWideTree()
{
    return BuildHierarchy(SubtreeNodes, [](uint32_t slot) {
        return slot % ChainLength == 1 ? 0 : int32_t(slot) - 1;
    });
}

void BM_HierarchyMarkChanged100k(benchmark::State& state)
{
    TransformHierarchy* hierarchy = BuildWideTree();
    for (auto _ : state) {
        TransformHierarchy::MarkChanged(hierarchy, 0, 1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * SubtreeNodes);
    TransformHierarchy::Destroy(hierarchy);
}
BENCHMARK(BM_HierarchyMarkChanged100k)->Unit(benchmark::kMicrosecond);

void BM_Baseline_ParentBytePass100k(benchmark::State& state)
{
    TransformHierarchy* hierarchy = BuildWideTree();
    uint8_t* bytes = hierarchy->changeBytes;
    const int32_t* next = hierarchy->next;
    const int32_t* parentIndex = hierarchy->parentIndex;
    for (auto _ : state) {
        bytes[0] = 1;
        int32_t node = next[0];
        for (uint32_t visited = 1; visited < SubtreeNodes; ++visited) {
            bytes[node] = uint8_t(bytes[parentIndex[node]] | 0x11);
            node = next[node];
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * SubtreeNodes);
    TransformHierarchy::Destroy(hierarchy);
}
BENCHMARK(BM_Baseline_ParentBytePass100k)->Unit(benchmark::kMicrosecond);

}  // namespace
