#include "render/sky/skybox_meshes.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "render/sky/skybox.h"

namespace {

struct FaceAxes {
    Vector3f normal;
    Vector3f right;
    Vector3f up;
};

// right x up = -normal, so the corners below turn counter-clockwise seen from the centre.
constexpr FaceAxes CubeFaces[Skybox::FaceCount] = {
    {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
    {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},   {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},   {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
};
// The two triangles of a face over its corners (-r-u, r-u, r+u, -r+u).
constexpr int32_t FaceCornerOrder[6] = {0, 1, 2, 0, 2, 3};
constexpr float CornerSigns[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};

std::array<SkyboxCubeVertex, Skybox::CubeVertexCount> BuildCube()
{
    std::array<SkyboxCubeVertex, Skybox::CubeVertexCount> vertices{};
    for (int32_t face = 0; face < Skybox::FaceCount; ++face) {
        const FaceAxes& axes = CubeFaces[face];
        for (int32_t corner = 0; corner < 6; ++corner) {
            const float* signs = CornerSigns[FaceCornerOrder[corner]];
            const Vector3f p = axes.normal + axes.right * signs[0] + axes.up * signs[1];
            SkyboxCubeVertex& vertex = vertices[size_t(face * 6 + corner)];
            vertex = {{p.x, p.y, p.z}, SkyboxVertexColor, {(signs[0] + 1) * 0.5f, (signs[1] + 1) * 0.5f}};
        }
    }
    return vertices;
}

// The octahedron's eight triangles, counter-clockwise seen from the centre.
constexpr float OctahedronDirections[24][3] = {
    {1, 0, 0},  {0, 0, 1},  {0, 1, 0},  {0, 0, 1},  {-1, 0, 0}, {0, 1, 0},  {-1, 0, 0}, {0, 0, -1},
    {0, 1, 0},  {0, 0, -1}, {1, 0, 0},  {0, 1, 0},  {1, 0, 0},  {0, -1, 0}, {0, 0, 1},  {0, 0, 1},
    {0, -1, 0}, {-1, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, -1}, {0, -1, 0}, {1, 0, 0},
};

struct Triangle {
    Vector3f a, b, c;
};

Vector3f Midpoint(const Vector3f& p, const Vector3f& q) { return Normalize((p + q) * 0.5f); }

void SplitInFour(std::vector<Triangle>& triangles)
{
    std::vector<Triangle> split;
    split.reserve(triangles.size() * 4);
    for (const Triangle& t : triangles) {
        const Vector3f ab = Midpoint(t.a, t.b), bc = Midpoint(t.b, t.c), ca = Midpoint(t.c, t.a);
        split.push_back({t.a, ab, ca});
        split.push_back({ab, t.b, bc});
        split.push_back({ca, bc, t.c});
        split.push_back({ab, bc, ca});
    }
    triangles.swap(split);
}

// A triangle away from the poles is split in three: its corner v whose two edges differ most in
// height keeps the small triangle of those edges' midpoints, and the quadrilateral left is cut
// along its shorter diagonal. Rotating (v, p, q) from (a, b, c) keeps the winding.
void RefineNearHorizon(std::vector<Triangle>& triangles, float limit)
{
    std::vector<Triangle> refined;
    refined.reserve(triangles.size() * 3);
    for (const Triangle& t : triangles) {
        if (std::max({std::fabs(t.a.y), std::fabs(t.b.y), std::fabs(t.c.y)}) > limit) {
            refined.push_back(t);
            continue;
        }
        const float dab = std::fabs(t.a.y - t.b.y), dbc = std::fabs(t.b.y - t.c.y), dca = std::fabs(t.c.y - t.a.y);
        // The corner shared by the two largest differences is the one opposite the smallest.
        Triangle r = t;
        if (dbc <= dab && dbc <= dca)
            r = {t.a, t.b, t.c};
        else if (dca <= dab && dca <= dbc)
            r = {t.b, t.c, t.a};
        else
            r = {t.c, t.a, t.b};
        const Vector3f m1 = Midpoint(r.a, r.b), m2 = Midpoint(r.a, r.c);
        refined.push_back({r.a, m1, m2});
        if (SqrMagnitude(m1 - r.c) <= SqrMagnitude(r.b - m2)) {
            refined.push_back({m1, r.b, r.c});
            refined.push_back({m1, r.c, m2});
        } else {
            refined.push_back({m1, r.b, m2});
            refined.push_back({r.b, r.c, m2});
        }
    }
    triangles.swap(refined);
}

}  // namespace

const SkyboxCubeVertex* GetSkyboxCubeVertices()
{
    static const std::array<SkyboxCubeVertex, Skybox::CubeVertexCount> vertices = BuildCube();
    return vertices.data();
}

std::vector<SkyboxSphereVertex> BuildSkyboxSphereVertices()
{
    std::vector<Triangle> triangles;
    for (int32_t i = 0; i < 24; i += 3) {
        const auto v = [&](int32_t k) {
            return Normalize(Vector3f(OctahedronDirections[k][0], OctahedronDirections[k][1], OctahedronDirections[k][2]));
        };
        triangles.push_back({v(i), v(i + 1), v(i + 2)});
    }
    for (int32_t pass = 0; pass < Skybox::SphereSubdivisions; ++pass)
        SplitInFour(triangles);
    float limit = 0.5f;
    for (int32_t pass = 0; pass < Skybox::SphereHorizonRefinements; ++pass, limit *= 0.5f)
        RefineNearHorizon(triangles, limit);
    std::vector<SkyboxSphereVertex> vertices;
    vertices.reserve(triangles.size() * 3);
    for (const Triangle& t : triangles)
        for (const Vector3f& p : {t.a, t.b, t.c})
            vertices.push_back({{p.x, p.y, p.z}, SkyboxVertexColor, {p.x, p.y, p.z}});
    return vertices;
}
