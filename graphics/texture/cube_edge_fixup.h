#pragma once
// FixupCubeEdges: removes the seams of a filtered cube map. On six faces held as float
// texels it makes the three texels of every cube corner equal and the two texels on each side
// of every cube edge equal, and spreads the correction a few texels into each face with a
// falloff so that no step remains.
//
// Faces follow the device's cube face order (+X, -X, +Y, -Y, +Z, -Z) with the OpenGL face
// orientation; the corner, edge and neighbour tables are derived from that orientation once.
// Sides of a face: 0 left (x = 0), 1 right (x = S - 1), 2 top (y = 0), 3 bottom (y = S - 1).
// Every arithmetic result is single precision. No allocation.

#include <cstdint>

struct CubeFaceFloats {
    int32_t width = 0;   // S: the faces are S x S texels
    int32_t height = 0;  // equal to width
    int32_t channels = 0;
    float* data = nullptr;  // S x S texels row by row, channels floats each
};

namespace CubeFixup {
constexpr int32_t None = 0;
constexpr int32_t LinearPull = 1;
constexpr int32_t CubicPull = 2;
constexpr int32_t LinearAverage = 3;
constexpr int32_t CubicAverage = 4;
// 5, 6 and 7 average 1 x 1 cubes only; any other type averages corners and edges in place.
// The cubic falloff t x t x (K1 - K2 x t): smoothstep.
constexpr float CubicK1 = 3.0f;
constexpr float CubicK2 = 2.0f;
}  // namespace CubeFixup

// Size and channel count are taken from face 0 for all six faces.
void FixupCubeEdges(CubeFaceFloats faces[6], int32_t fixupType, int32_t fixupWidth);

// One cube edge: (faceA, sideA) shares it with (faceB, sideB); reversed when B's walk runs
// from the other end of its side.
struct CubeEdge {
    uint8_t faceA;
    uint8_t sideA;
    uint8_t faceB;
    uint8_t sideB;
    bool reversed;
};
// The twelve edges in processing order, and the cube corner (0 to 7) of each face's four
// corner texels in the order (0, 0), (S - 1, 0), (0, S - 1), (S - 1, S - 1).
const CubeEdge* CubeEdges();
const uint8_t* CubeCornerTable();
// The unit-cube direction of a face point, u and v in [-1, 1] across and down the face.
void CubeFaceDirection(int32_t face, float u, float v, float out[3]);
