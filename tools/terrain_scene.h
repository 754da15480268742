#pragma once
// The terrain scene as the terrain frame test draws it and the sample writer stores it for the
// player: a 129 x 129 terrain of size (64, 8, 64) with a hill in its middle, a red and white
// checker layer on the left half and a plain green one on the right, far patches drawn with the
// base map, pyramids of one mesh detail layer in the two middle detail patches of the second
// row, one directional light and the camera at (32, 10, -10) looking at the terrain's centre,
// in a frame of 160 x 120 under a flat ambient. Its numbers and the arrays made from them live
// here, so that both draw the same scene. Build tooling and tests only.

#include <cmath>
#include <cstdint>
#include <vector>

#include "math/color.h"
#include "math/quaternion.h"
#include "math/vector3.h"
#include "tools/lit_scene.h"

namespace TerrainScene {

constexpr int32_t FrameWidth = 160;
constexpr int32_t FrameHeight = 120;
constexpr int32_t Samples = 129;
constexpr int32_t AlphamapSize = 16;
// A base-map texel spans 8 units, two checker squares, so far patches show whole texels.
constexpr int32_t BaseMapSize = 8;
// Detail cells: four patches of 16 cells a side, one cell a unit.
constexpr int32_t DetailPatches = 4;
constexpr int32_t DetailPatchCells = 16;
constexpr float LayerTileSize = 8.0f;
constexpr float BaseMapDistance = 40.0f;
// Patches split finely enough that those beyond the base-map distance are leaves.
constexpr float PixelError = 0.25f;
constexpr uint32_t ClearToColor = 2;
constexpr int32_t ForwardRenderingPath = 1;
// The pyramids: a fixed width and height, every one the same size.
constexpr float PyramidWidth = 1.0f;
constexpr float PyramidHeight = 1.5f;
// The light comes from above, a little from the left and from behind the camera.
constexpr float LightTiltDegrees = 50.0f;
constexpr float LightTurnDegrees = 20.0f;

inline const Vector3f TerrainSize{64.0f, 8.0f, 64.0f};
inline const Vector3f CameraPosition{32.0f, 10.0f, -10.0f};
inline const ColorRGBAf Background{0.10f, 0.12f, 0.16f, 1.0f};
inline const ColorRGBAf Ambient{0.20f, 0.22f, 0.28f, 1.0f};
inline const ColorRGBAf LightColor{1.0f, 1.0f, 1.0f, 1.0f};
inline const ColorRGBA32 Red{255, 0, 0, 255};
inline const ColorRGBA32 White{255, 255, 255, 255};
inline const ColorRGBA32 Green{0, 255, 0, 255};
// Both noise colours one yellow, so that every pyramid takes the same tint.
inline const ColorRGBAf PyramidTint{1.0f, 0.8f, 0.0f, 1.0f};
// Where the inactive prototype entity of the pyramid stands, out of the camera's view.
inline const Vector3f PrototypePosition{0.0f, -100.0f, 0.0f};

inline Quaternionf LightRotation()
{
    return LitScene::AxisAngle(Vector3f(0, 1, 0), LightTurnDegrees) *
           LitScene::AxisAngle(Vector3f(1, 0, 0), LightTiltDegrees);
}
// The unit direction towards the light.
inline Vector3f ToLight() { return -Quaternionf::RotateVector(LightRotation(), Vector3f(0, 0, 1)); }

// Heights 0 at the borders rising to half the terrain's height in the middle.
inline float Hill(int32_t x, int32_t z)
{
    const float dx = float(x - Samples / 2) / float(Samples / 6);
    const float dz = float(z - Samples / 2) / float(Samples / 6);
    return 0.5f * std::exp(-(dx * dx + dz * dz));
}
// Every sample's height, rows of x for each z.
inline std::vector<float> Heights()
{
    std::vector<float> heights(size_t(Samples) * Samples);
    for (int32_t z = 0; z < Samples; ++z)
        for (int32_t x = 0; x < Samples; ++x)
            heights[size_t(z) * Samples + size_t(x)] = Hill(x, z);
    return heights;
}
// The camera looks at the terrain's centre on the hill's top.
inline Vector3f LookTarget()
{
    return Vector3f(TerrainSize.x * 0.5f, Hill(Samples / 2, Samples / 2) * TerrainSize.y, TerrainSize.z * 0.5f);
}

// Two by two texels of red and white, tiled every 8 units; the test samples it at the nearest
// texel.
inline std::vector<ColorRGBA32> CheckerPixels() { return {Red, White, White, Red}; }

// The two layers' weights at every alphamap texel, texel-major: layer 0 on the left half,
// layer 1 on the right.
inline std::vector<float> AlphamapWeights()
{
    std::vector<float> weights(size_t(AlphamapSize) * AlphamapSize * 2);
    for (int32_t y = 0; y < AlphamapSize; ++y)
        for (int32_t x = 0; x < AlphamapSize; ++x)
            weights[(size_t(y) * AlphamapSize + size_t(x)) * 2 + (x < AlphamapSize / 2 ? 0 : 1)] = 1.0f;
    return weights;
}

// The pyramid layer's densities over the region PyramidRegion gives: one or two pyramids (as
// the dither gives) every fourth cell of the two middle patches of the second row.
struct DensityRegion {
    int32_t x, y, width, height;
};
constexpr DensityRegion PyramidRegion{DetailPatchCells, DetailPatchCells, DetailPatchCells * 2, DetailPatchCells};
inline std::vector<int32_t> PyramidDensities()
{
    std::vector<int32_t> densities(size_t(PyramidRegion.width) * PyramidRegion.height, 0);
    for (int32_t y = 1; y < PyramidRegion.height; y += 4)
        for (int32_t x = 1; x < PyramidRegion.width; x += 4)
            densities[size_t(y) * PyramidRegion.width + size_t(x)] = 2;
    return densities;
}

// A square pyramid of base 1 and height 1 standing on its base's centre, each face with its
// own normal.
struct PyramidGeometry {
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<uint16_t> indices;
};
inline PyramidGeometry MakePyramidGeometry()
{
    const Vector3f apex(0, 1, 0);
    const Vector3f base[4] = {{-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}};
    PyramidGeometry pyramid;
    for (int32_t side = 0; side < 4; ++side) {
        const Vector3f& a = base[side];
        const Vector3f& b = base[(side + 1) % 4];
        const Vector3f normal = Normalize(Cross(b - a, apex - a));
        const uint16_t first = uint16_t(pyramid.positions.size());
        for (const Vector3f& corner : {a, b, apex}) {
            pyramid.positions.push_back(corner);
            pyramid.normals.push_back(normal);
        }
        pyramid.indices.insert(pyramid.indices.end(), {first, uint16_t(first + 1), uint16_t(first + 2)});
    }
    return pyramid;
}

}  // namespace TerrainScene
