#pragma once
// The meshes the deferred lights are drawn as, in the cube's vertex layout (position and outward
// normal, six floats): a sphere of radius 1 about the origin in a detailed and a coarse form, and
// a cone with its apex at the origin opening along +z to a base of radius 1 at z = 1, closed by
// its base. Their flat faces lie outside the round shapes they stand for (the vertices are pushed
// out by the secant of half a segment's angle), so a volume drawn with them covers every pixel
// the light reaches. Build tooling and tests only.

#include <cmath>
#include <cstdint>

#include "math/math_constants.h"
#include "tools/lit_scene.h"

namespace LightMeshes {

constexpr int32_t DetailedSphereSegments = 24;
constexpr int32_t DetailedSphereRings = 16;
constexpr int32_t CoarseSphereSegments = 10;
constexpr int32_t CoarseSphereRings = 7;
constexpr int32_t ConeSegments = 16;

inline void AddVertex(LitScene::CubeGeometry& mesh, float x, float y, float z, float nx, float ny, float nz)
{
    mesh.vertices.insert(mesh.vertices.end(), {x, y, z, nx, ny, nz});
}

inline uint16_t VertexCount(const LitScene::CubeGeometry& mesh) { return uint16_t(mesh.vertices.size() / 6); }

// Rings of latitude from pole to pole, each of segments + 1 vertices (the seam twice), triangles
// counter-clockwise seen from outside.
inline LitScene::CubeGeometry MakeSphereGeometry(int32_t segments, int32_t rings)
{
    LitScene::CubeGeometry sphere;
    const float outward = 1.0f / (std::cos(Maths::Pi / float(segments)) * std::cos(Maths::Pi / float(2 * rings)));
    for (int32_t ring = 0; ring <= rings; ++ring) {
        const float polar = Maths::Pi * float(ring) / float(rings);
        for (int32_t segment = 0; segment <= segments; ++segment) {
            const float azimuth = 2.0f * Maths::Pi * float(segment) / float(segments);
            const float x = std::sin(polar) * std::cos(azimuth);
            const float y = std::cos(polar);
            const float z = std::sin(polar) * std::sin(azimuth);
            AddVertex(sphere, x * outward, y * outward, z * outward, x, y, z);
        }
    }
    const int32_t row = segments + 1;
    for (int32_t ring = 0; ring < rings; ++ring) {
        for (int32_t segment = 0; segment < segments; ++segment) {
            const uint16_t a = uint16_t(ring * row + segment);
            const uint16_t b = uint16_t(a + row);
            sphere.indices.insert(sphere.indices.end(), {a, uint16_t(a + 1), b, uint16_t(a + 1), uint16_t(b + 1), b});
        }
    }
    return sphere;
}

inline LitScene::CubeGeometry MakeDetailedSphereGeometry()
{
    return MakeSphereGeometry(DetailedSphereSegments, DetailedSphereRings);
}
inline LitScene::CubeGeometry MakeCoarseSphereGeometry()
{
    return MakeSphereGeometry(CoarseSphereSegments, CoarseSphereRings);
}

// The apex, one ring at z = 1 for the side and one for the base, and the base's centre.
inline LitScene::CubeGeometry MakeConeGeometry()
{
    LitScene::CubeGeometry cone;
    const float outward = 1.0f / std::cos(Maths::Pi / float(ConeSegments));
    const float slant = 1.0f / std::sqrt(2.0f);
    for (int32_t segment = 0; segment < ConeSegments; ++segment) {
        const float azimuth = 2.0f * Maths::Pi * (float(segment) + 0.5f) / float(ConeSegments);
        AddVertex(cone, 0.0f, 0.0f, 0.0f, std::cos(azimuth) * slant, std::sin(azimuth) * slant, -slant);
    }
    const uint16_t sideRing = VertexCount(cone);
    for (int32_t segment = 0; segment <= ConeSegments; ++segment) {
        const float azimuth = 2.0f * Maths::Pi * float(segment) / float(ConeSegments);
        const float x = std::cos(azimuth);
        const float y = std::sin(azimuth);
        AddVertex(cone, x * outward, y * outward, 1.0f, x * slant, y * slant, -slant);
    }
    const uint16_t baseRing = VertexCount(cone);
    for (int32_t segment = 0; segment <= ConeSegments; ++segment) {
        const float azimuth = 2.0f * Maths::Pi * float(segment) / float(ConeSegments);
        AddVertex(cone, std::cos(azimuth) * outward, std::sin(azimuth) * outward, 1.0f, 0.0f, 0.0f, 1.0f);
    }
    const uint16_t centre = VertexCount(cone);
    AddVertex(cone, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f);
    for (int32_t segment = 0; segment < ConeSegments; ++segment) {
        const uint16_t side = uint16_t(sideRing + segment);
        const uint16_t base = uint16_t(baseRing + segment);
        cone.indices.insert(cone.indices.end(), {uint16_t(segment), uint16_t(side + 1), side});
        cone.indices.insert(cone.indices.end(), {centre, base, uint16_t(base + 1)});
    }
    return cone;
}

}  // namespace LightMeshes
