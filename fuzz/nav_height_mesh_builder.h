#pragma once
// Height meshes for the height query's tests and benchmarks: bumpy grids under a depth-first
// box tree whose inner nodes skip their subtree.

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "modules/navigation/nav_mesh_data.h"

namespace NavHeightMeshBuilder {

inline void Check(bool grown)
{
    if (!grown)
        __builtin_trap();
}

// Two bumpy grids of n x n cells, one about 3 units above the other, with a depth-first box
// tree over groups of triangles (inner nodes skip their subtree).
inline NavHeightMesh BumpyLayers(int n, uint32_t seed = 7)
{
    NavHeightMesh mesh;
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> bump(-0.3f, 0.3f);
    for (int layer = 0; layer < 2; ++layer) {
        const uint32_t base = mesh.vertices.Size();
        for (int z = 0; z <= n; ++z)
            for (int x = 0; x <= n; ++x)
                Check(mesh.vertices.PushBack(Vector3f(float(x), 3.0f * float(layer) + bump(random), float(z))));
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x) {
                const int32_t v = int32_t(base) + z * (n + 1) + x;
                for (const int32_t index : {v, v + 1, v + n + 2, v, v + n + 2, v + n + 1})
                    Check(mesh.indices.PushBack(index));
            }
    }
    std::vector<uint32_t> triangles(mesh.indices.Size() / 3);
    for (uint32_t index = 0; index < triangles.size(); ++index)
        triangles[index] = index;
    // The tree's leaves name runs of the reordered index list, so the triangles are
    // rewritten in leaf order.
    DynamicArray<int32_t> ordered(Label68);
    auto boxOf = [&](uint32_t triangle, Vector3f& low, Vector3f& high) {
        for (int corner = 0; corner < 3; ++corner) {
            const Vector3f& v = mesh.vertices[uint32_t(mesh.indices[triangle * 3 + uint32_t(corner)])];
            low = Vector3f(std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z));
            high = Vector3f(std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z));
        }
    };
    auto build = [&](auto& self, size_t begin, size_t end, int axis) -> void {
        Vector3f low(1e30f, 1e30f, 1e30f), high(-1e30f, -1e30f, -1e30f);
        for (size_t at = begin; at < end; ++at)
            boxOf(triangles[at], low, high);
        const uint32_t nodeIndex = mesh.nodes.Size();
        NavHeightMeshNode node;
        node.min = low;
        node.max = high;
        if (end - begin <= 4) {
            node.start = int32_t(ordered.Size() / 3);
            node.count = int32_t(end - begin);
            for (size_t at = begin; at < end; ++at)
                for (int corner = 0; corner < 3; ++corner)
                    Check(ordered.PushBack(mesh.indices[triangles[at] * 3 + uint32_t(corner)]));
            Check(mesh.nodes.PushBack(node));
            return;
        }
        Check(mesh.nodes.PushBack(node));
        auto centre = [&](uint32_t triangle) {
            Vector3f l(1e30f, 1e30f, 1e30f), h(-1e30f, -1e30f, -1e30f);
            boxOf(triangle, l, h);
            return axis == 0 ? l.x + h.x : axis == 1 ? l.y + h.y : l.z + h.z;
        };
        std::sort(triangles.begin() + long(begin), triangles.begin() + long(end),
                  [&](uint32_t a, uint32_t b) { return centre(a) < centre(b); });
        const size_t middle = (begin + end) / 2;
        self(self, begin, middle, (axis + 1) % 3);
        self(self, middle, end, (axis + 1) % 3);
        mesh.nodes[nodeIndex].start = -int32_t(mesh.nodes.Size() - nodeIndex);
    };
    build(build, 0, triangles.size(), 0);
    mesh.indices = std::move(ordered);
    mesh.bounds = AABB(Vector3f(float(n) / 2, 1.5f, float(n) / 2), Vector3f(float(n) / 2, 2.0f, float(n) / 2));
    return mesh;
}


}  // namespace NavHeightMeshBuilder
