#pragma once
// Builds probe meshes for tests: inner tetrahedra from probe quadruples (their weight matrices
// and neighbours), and one outer cell per hull face whose placement polynomial is fitted from
// the extruded triangle's volume, so that the walk sees meshes of the form the baker writes.

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "render/lighting/light_probe_mesh.h"

namespace ProbeMeshBuilder {

inline double Det(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) - double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
           double(a.z) * (double(b.x) * c.y - double(b.y) * c.x);
}

// Rows of the inverse of the matrix whose columns are v0 - v3, v1 - v3, v2 - v3.
inline void InnerMatrix(const Vector3f (&v)[4], float (&matrix)[12])
{
    const Vector3f a = v[0] - v[3];
    const Vector3f b = v[1] - v[3];
    const Vector3f c = v[2] - v[3];
    const double d = Det(a, b, c);
    const Vector3f rows[3] = {Cross(b, c), Cross(c, a), Cross(a, b)};
    for (int32_t r = 0; r < 3; ++r) {
        matrix[r * 4 + 0] = float(rows[r].x / d);
        matrix[r * 4 + 1] = float(rows[r].y / d);
        matrix[r * 4 + 2] = float(rows[r].z / d);
        matrix[r * 4 + 3] = 0.0f;
    }
}

// The extruded triangle's volume against the point, as a polynomial in t: coefficients of
// t^0 .. t^3, from four samples.
inline std::array<double, 4> VolumePolynomial(const Vector3f (&p)[3], const Vector3f (&r)[3], const Vector3f& at)
{
    double f[4];
    const double ts[4] = {0.0, 1.0, -1.0, 2.0};
    for (int32_t i = 0; i < 4; ++i) {
        const float t = float(ts[i]);
        f[i] = Det(p[0] + t * r[0] - at, p[1] + t * r[1] - at, p[2] + t * r[2] - at);
    }
    // Interpolation through t = 0, 1, -1, 2.
    const double c0 = f[0];
    const double c2 = (f[1] + f[2]) / 2.0 - c0;
    const double c3 = (f[3] - 2.0 * f[1] + f[0] - 2.0 * c2) / 6.0;
    const double c1 = f[1] - c0 - c2 - c3;
    return {c0, c1, c2, c3};
}

// Rows (alpha, beta, gamma) as affine functions of the position: monic cubic when the rays
// spread (vertex3 -1), else the quadratic form (vertex3 -2).
inline int32_t OuterMatrix(const Vector3f (&p)[3], const Vector3f (&r)[3], float (&matrix)[12])
{
    const Vector3f samples[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::array<double, 4> at[4];
    for (int32_t i = 0; i < 4; ++i)
        at[i] = VolumePolynomial(p, r, samples[i]);
    const double lead = at[0][3];
    const bool cubic = std::fabs(lead) > 1e-6;
    for (int32_t row = 0; row < 3; ++row) {
        // Cubic: t^2, t^1, t^0 over the t^3 coefficient. Quadratic: t^2, t^1, t^0 negated, the
        // sign under which the walk's root (sqrt(discriminant) - beta) / 2 alpha is the near one.
        const int32_t power = 2 - row;
        const double scale = cubic ? 1.0 / lead : -1.0;
        const double constant = at[0][power] * scale;
        matrix[row * 4 + 3] = float(constant);
        for (int32_t axis = 0; axis < 3; ++axis)
            matrix[row * 4 + axis] = float(at[axis + 1][power] * scale - constant);
    }
    return cubic ? -1 : -2;
}

// Inner cells from the quadruples, then an outer cell per hull face with rays from the mean of
// the faces' normals (or the given common ray when it is not zero).
inline LightProbeMesh Build(const std::vector<Vector3f>& positions, const std::vector<std::array<int32_t, 4>>& cells,
                            Vector3f commonRay = {})
{
    LightProbeMesh mesh(LabelTempThread, LabelTempThread);
    for (const Vector3f& position : positions)
        mesh.positions.PushBack(position);
    std::map<std::array<int32_t, 3>, std::vector<std::pair<int32_t, int32_t>>> faces;  // sorted face -> (cell, opposite)
    for (size_t index = 0; index < cells.size(); ++index) {
        LightProbeTetrahedron cell;
        Vector3f v[4];
        for (int32_t i = 0; i < 4; ++i) {
            cell.vertices[i] = cells[index][size_t(i)];
            v[i] = positions[size_t(cell.vertices[i])];
        }
        InnerMatrix(v, cell.matrix);
        mesh.tetrahedra.PushBack(cell);
        for (int32_t opposite = 0; opposite < 4; ++opposite) {
            std::array<int32_t, 3> face;
            int32_t k = 0;
            for (int32_t i = 0; i < 4; ++i)
                if (i != opposite)
                    face[size_t(k++)] = cell.vertices[i];
            std::sort(face.begin(), face.end());
            faces[face].push_back({int32_t(index), opposite});
        }
    }
    struct Hull {
        int32_t inner;
        int32_t opposite;
        std::array<int32_t, 3> vertices;
    };
    std::vector<Hull> hull;
    for (auto& [face, users] : faces) {
        if (users.size() == 2) {
            mesh.tetrahedra[uint32_t(users[0].first)].neighbours[users[0].second] = users[1].first;
            mesh.tetrahedra[uint32_t(users[1].first)].neighbours[users[1].second] = users[0].first;
            continue;
        }
        const LightProbeTetrahedron& inner = mesh.tetrahedra[uint32_t(users[0].first)];
        std::array<int32_t, 3> vertices = face;
        const Vector3f& p0 = positions[size_t(vertices[0])];
        const Vector3f normal = Cross(positions[size_t(vertices[2])] - p0, positions[size_t(vertices[1])] - p0);
        if (Dot(normal, positions[size_t(inner.vertices[users[0].second])] - p0) > 0.0f)
            std::swap(vertices[1], vertices[2]);
        hull.push_back({users[0].first, users[0].second, vertices});
    }
    mesh.hullRays.Resize(uint32_t(positions.size()));
    for (Vector3f& ray : mesh.hullRays)
        ray = {};
    for (const Hull& face : hull) {
        const Vector3f& p0 = positions[size_t(face.vertices[0])];
        Vector3f normal = Cross(positions[size_t(face.vertices[2])] - p0, positions[size_t(face.vertices[1])] - p0);
        normal = normal / std::sqrt(Dot(normal, normal));
        for (int32_t vertex : face.vertices)
            mesh.hullRays[uint32_t(vertex)] += normal;
    }
    for (Vector3f& ray : mesh.hullRays)
        if (Dot(ray, ray) > 0.0f)
            ray = Dot(commonRay, commonRay) > 0.0f ? commonRay : ray / std::sqrt(Dot(ray, ray));
    const int32_t firstOuter = int32_t(mesh.tetrahedra.Size());
    std::map<std::pair<int32_t, int32_t>, std::vector<std::pair<int32_t, int32_t>>> edges;  // edge -> (outer, opposite)
    for (size_t index = 0; index < hull.size(); ++index) {
        const Hull& face = hull[index];
        LightProbeTetrahedron cell;
        Vector3f p[3];
        Vector3f r[3];
        for (int32_t i = 0; i < 3; ++i) {
            cell.vertices[i] = face.vertices[size_t(i)];
            p[i] = positions[size_t(cell.vertices[i])];
            r[i] = mesh.hullRays[uint32_t(cell.vertices[i])];
        }
        cell.vertices[3] = OuterMatrix(p, r, cell.matrix);
        cell.neighbours[3] = face.inner;
        mesh.tetrahedra[uint32_t(face.inner)].neighbours[face.opposite] = firstOuter + int32_t(index);
        for (int32_t opposite = 0; opposite < 3; ++opposite) {
            int32_t a = cell.vertices[(opposite + 1) % 3];
            int32_t b = cell.vertices[(opposite + 2) % 3];
            edges[{std::min(a, b), std::max(a, b)}].push_back({firstOuter + int32_t(index), opposite});
        }
        mesh.tetrahedra.PushBack(cell);
    }
    for (auto& [edge, users] : edges)
        if (users.size() == 2) {
            mesh.tetrahedra[uint32_t(users[0].first)].neighbours[users[0].second] = users[1].first;
            mesh.tetrahedra[uint32_t(users[1].first)].neighbours[users[1].second] = users[0].first;
        }
    return mesh;
}

// A side x side x side grid of unit spacing cut into six tetrahedra per cube around the main
// diagonal; coordinates off the boundary are moved by up to jitter, so the hull stays a cube.
inline LightProbeMesh JitteredGrid(int32_t side, float jitter, uint32_t seed, std::vector<Vector3f>* outPositions = nullptr)
{
    std::vector<Vector3f> positions;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f;
    };
    auto at = [side](int32_t x, int32_t y, int32_t z) { return (z * side + y) * side + x; };
    for (int32_t z = 0; z < side; ++z)
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x) {
                auto move = [&](int32_t c) { return c == 0 || c == side - 1 ? 0.0f : next() * jitter; };
                const float dx = move(x);
                const float dy = move(y);
                const float dz = move(z);
                positions.push_back({float(x) + dx, float(y) + dy, float(z) + dz});
            }
    std::vector<std::array<int32_t, 4>> cells;
    const int32_t orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (int32_t z = 0; z + 1 < side; ++z)
        for (int32_t y = 0; y + 1 < side; ++y)
            for (int32_t x = 0; x + 1 < side; ++x)
                for (const auto& order : orders) {
                    int32_t c[3] = {x, y, z};
                    std::array<int32_t, 4> cell;
                    cell[0] = at(c[0], c[1], c[2]);
                    for (int32_t step = 0; step < 3; ++step) {
                        ++c[order[step]];
                        cell[size_t(step + 1)] = at(c[0], c[1], c[2]);
                    }
                    cells.push_back(cell);
                }
    if (outPositions != nullptr)
        *outPositions = positions;
    return Build(positions, cells);
}

}  // namespace ProbeMeshBuilder
