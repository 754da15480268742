#pragma once
// The vertices of the two sky meshes, built on the CPU (the device buffers of skybox.h are
// filled from them). Every triangle turns counter-clockwise seen from inside, where the camera
// is.

#include <cstdint>
#include <vector>

#include "math/vector3.h"

struct SkyboxCubeVertex {
    float position[3];
    uint32_t color;
    float texCoord[2];
};
static_assert(sizeof(SkyboxCubeVertex) == 24, "the cube's vertices are 24 bytes");

struct SkyboxSphereVertex {
    float position[3];
    uint32_t color;
    float direction[3];
};
static_assert(sizeof(SkyboxSphereVertex) == 28, "the sphere's vertices are 28 bytes");

// Every vertex colour of both meshes: all bits set.
constexpr uint32_t SkyboxVertexColor = 0xFFFFFFFFu;

// 36 vertices: face f (+z, -z, +x, -x, +y, -y) at 6f to 6f + 5, corners at distance 1 on each
// axis, texture coordinates 0..1 across the face as seen from inside.
const SkyboxCubeVertex* GetSkyboxCubeVertices();
// The subdivided octahedron, unit directions, three vertices a triangle.
std::vector<SkyboxSphereVertex> BuildSkyboxSphereVertices();
