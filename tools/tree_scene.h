#pragma once
// The tree scene's numbers, shared by the tree frame test (drawn in one process) and the sample
// writer's copy (-tree-scene, played by the player): the terrain scene's terrain made flat, its
// camera, light and ambient, and two mesh-tree prototypes, a green cone on a brown trunk and a
// taller one, with 40 trees within the cross-fade and 200 beyond it. Build tooling and tests only.

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/services/terrain_tree_records.h"
#include "graphics/mesh/mesh.h"
#include "math/color.h"
#include "math/math_constants.h"
#include "math/vector3.h"
#include "tools/terrain_scene.h"

namespace TreeScene {

inline constexpr ColorRGBA32 Leaves{25, 150, 40, 255};
inline constexpr ColorRGBA32 Bark{115, 75, 40, 255};
inline constexpr float Heights[2] = {4.0f, 6.5f};
inline constexpr float TreeDistance = 200.0f;
inline constexpr float BillboardDistance = 20.0f;
inline constexpr float CrossFadeLength = 10.0f;
inline constexpr int32_t NearTrees = 40;
inline constexpr int32_t FarTrees = 200;
// Where the templates wait, out of the camera's sight.
inline const Vector3f TemplatePosition{0.0f, -100.0f, 0.0f};

struct TreeGeometry {
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<ColorRGBA32> colours;
    std::vector<uint16_t> indices;
};

// A square trunk under a cone of eight sides, each face with its own normal.
inline TreeGeometry MakeTreeGeometry(float height)
{
    TreeGeometry out;
    auto triangle = [&out](const Vector3f& a, const Vector3f& b, const Vector3f& c, ColorRGBA32 colour) {
        const Vector3f n = Normalize(Cross(b - a, c - a));
        for (const Vector3f& p : {a, b, c}) {
            out.indices.push_back(uint16_t(out.positions.size()));
            out.positions.push_back(p);
            out.normals.push_back(n);
            out.colours.push_back(colour);
        }
    };
    const float trunk = 0.25f, trunkTop = height * 0.3f;
    const Vector3f corners[4] = {{-trunk, 0, -trunk}, {trunk, 0, -trunk}, {trunk, 0, trunk}, {-trunk, 0, trunk}};
    const Vector3f up(0, trunkTop, 0);
    for (int32_t i = 0; i < 4; ++i) {
        const Vector3f a = corners[i], b = corners[(i + 1) % 4];
        triangle(a, a + up, b, Bark);
        triangle(b, a + up, b + up, Bark);
    }
    const float radius = height * 0.35f;
    const Vector3f apex(0, height, 0);
    for (int32_t i = 0; i < 8; ++i) {
        const float a0 = float(i) * Maths::Pi / 4.0f, a1 = float(i + 1) * Maths::Pi / 4.0f;
        const Vector3f p0(radius * std::cos(a0), trunkTop, radius * std::sin(a0));
        const Vector3f p1(radius * std::cos(a1), trunkTop, radius * std::sin(a1));
        triangle(p0, apex, p1, Leaves);
        triangle(p1, Vector3f(0, trunkTop, 0), p0, Leaves);
    }
    return out;
}

// The mesh holds the tree of that height, its bounds recalculated; false when a channel or the
// indices could not be set.
inline bool FillTreeMesh(Mesh& mesh, float height)
{
    const TreeGeometry geometry = MakeTreeGeometry(height);
    const uint32_t count = uint32_t(geometry.positions.size());
    const bool filled = mesh.SetVertices(geometry.positions.data(), count) &&
                        mesh.SetNormals(geometry.normals.data(), count) &&
                        mesh.SetColors32(geometry.colours.data(), count) &&
                        mesh.SetIndices(geometry.indices.data(), uint32_t(geometry.indices.size()), 0,
                                        MeshTopology::Triangles, Mesh::SetIndicesOptions::Indices16);
    mesh.RecalculateBounds();
    return filled;
}

// The trees in the order they are added: the 40 near ones (20 to 30 from the camera at
// z = -10), then the 200 far ones; prototypes alternate.
inline std::vector<TreePlacement> Placements()
{
    const Vector3f& size = TerrainScene::TerrainSize;
    auto tree = [&size](float x, float z, int32_t prototype) {
        TreePlacement placement;
        placement.position[0] = x / size.x;
        placement.position[2] = z / size.z;
        placement.widthScale = 1.0f;
        placement.heightScale = 1.0f;
        for (int32_t k = 0; k < 4; ++k)
            placement.color[k] = placement.lightmapColor[k] = 255;
        placement.prototypeIndex = prototype;
        return placement;
    };
    std::vector<TreePlacement> out;
    for (int32_t i = 0; i < NearTrees; ++i)
        out.push_back(tree(22.0f + float(i % 10) * 2.2f, 13.0f + float(i / 10) * 1.5f, i % 2));
    for (int32_t i = 0; i < FarTrees; ++i)
        out.push_back(tree(4.0f + float(i % 20) * 2.9f, 34.0f + float(i / 20) * 2.9f, i % 2));
    return out;
}

}  // namespace TreeScene
