// The probe walk over inner and outer cells, and the solvers its outer cells use.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "render/lighting/probe_tetrahedron_search.h"
#include "tests/render/lighting/probe_mesh_builder.h"

namespace {

// What one walk leaves behind: the cell it ended in, the four weights and the distance t along the
// hull rays, which belongs to outer cells only.
struct Found {
    int32_t index;
    float weights[4];
    float t;
};

// The index goes in as the start cell and comes out as the result. Weights and t begin at 9, a
// value the queries here do not produce, so a test can tell an output that was never written.
Found Walk(const LightProbeMesh& mesh, const Vector3f& position, int32_t start)
{
    Found found{start, {9, 9, 9, 9}, 9.0f};
    mesh.FindTetrahedron(position, found.index, found.weights, found.t);
    return found;
}

// The point the cell's weights stand for: the probes, or the outer cell's moved triangle.
Vector3f Reproduced(const LightProbeMesh& mesh, const Found& found)
{
    // The index must name a cell. A walk that ends with -1 would turn into a huge unsigned index
    // here, so tests on open positions assert the index first.
    const LightProbeTetrahedron& cell = mesh.tetrahedra[uint32_t(found.index)];
    Vector3f sum{};
    // A negative fourth vertex marks an outer cell, -1 for the cubic form and -2 for the quadratic
    // one. It is not a probe index, so only three weights count there.
    const int32_t vertices = cell.vertices[3] >= 0 ? 4 : 3;
    for (int32_t i = 0; i < vertices; ++i) {
        Vector3f at = mesh.positions[uint32_t(cell.vertices[i])];
        // An outer cell's weights refer to its hull triangle after each corner has slid by t along
        // its own ray, so the corners are moved before they are weighted.
        if (cell.vertices[3] < 0)
            at += found.t * mesh.hullRays[uint32_t(cell.vertices[i])];
        sum += found.weights[i] * at;
    }
    return sum;
}

LightProbeMesh OneTetrahedron()
{
    // Cell 0 is the inner tetrahedron, and its four faces, each used by one cell, become outer
    // cells 1 to 4. No common ray is given, so each probe's ray is the normalised sum of the
    // normals of the three faces meeting there.
    return ProbeMeshBuilder::Build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{{0, 1, 2, 3}}});
}

}  // namespace

TEST(ProbeSolvers, CubicAndQuadraticRoots)
{
    double r[3] = {7, 7, 7};
    // The arguments are the x^2, x and constant terms of a cubic whose leading term is one, here
    // x^3 - x. The roots are sorted before the comparison because their order is not part of what
    // is checked.
    ASSERT_EQ(SolveCubic(0.0, -1.0, 0.0, r[0], r[1], r[2]), 3);
    std::sort(r, r + 3);
    EXPECT_NEAR(r[0], -1.0, 1e-9);
    EXPECT_NEAR(r[1], 0.0, 1e-9);
    EXPECT_NEAR(r[2], 1.0, 1e-9);

    // x^3 - 1: one real root, the others untouched.
    double one = 0, untouched1 = 7, untouched2 = 7;
    ASSERT_EQ(SolveCubic(0.0, 0.0, -1.0, one, untouched1, untouched2), 1);
    EXPECT_NEAR(one, 1.0, 1e-9);
    EXPECT_EQ(untouched1, 7.0);
    // (x - 1)(x - 2)(x - 3), shifted by a.
    ASSERT_EQ(SolveCubic(-6.0, 11.0, -6.0, r[0], r[1], r[2]), 3);
    // With x = y + 2 this cubic becomes y^3 - y, the first case again, so the roots -1, 0 and 1
    // come back as 1, 2 and 3 once the shift of -a / 3 is added.
    std::sort(r, r + 3);
    EXPECT_NEAR(r[0], 1.0, 1e-9);
    EXPECT_NEAR(r[2], 3.0, 1e-9);

    // Both roots start at 7 below, so an expected 7 means that the solver left that output alone.
    struct Case {
        float a, b, c;
        int32_t count;
        float x0, x1;
    };
    // In the third row the discriminant is 16 and the first root is (4 - 0) / 2 = 2. This order
    // matters to outer cells, as the mesh builder picks the sign of its quadratic for the root
    // with the plus sign.
    const Case cases[] = {
        {0, 0, 5, 0, 7, 7},    // no leading terms: nothing written
        {0, 2, -4, 1, 2, 7},   // linear
        {1, 0, -4, 2, 2, -2},  // two roots, the larger first for a > 0
        {1, 0, 4, 0, 7, 7},    // negative discriminant
    };
    for (const Case& c : cases) {
        float x0 = 7, x1 = 7;
        EXPECT_EQ(SolveQuadratic(c.a, c.b, c.c, x0, x1), c.count) << c.a << " " << c.b << " " << c.c;
        EXPECT_FLOAT_EQ(x0, c.x0);
        EXPECT_FLOAT_EQ(x1, c.x1);
    }
}

TEST(ProbeSolvers, TriangleBarycentricOfVerticesAndInnerPointsInEveryProjection)
{
    // Each of the first three triangles lies in a coordinate plane and collapses to a line when
    // projected along either axis of that plane. A solver tied to one projection would divide by a
    // zero area for two of them.
    const Vector3f triangles[][3] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},          // (x, y) plane
        {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}},          // (x, z)
        {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}},          // (y, z)
        {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}},          // tilted
    };
    for (const auto& q : triangles) {
        for (int32_t vertex = 0; vertex < 3; ++vertex) {
            const TriangleWeights w = TriangleBarycentric(q[0], q[1], q[2], q[vertex]);
            EXPECT_NEAR(w.w0, vertex == 0 ? 1.0f : 0.0f, 1e-6f);
            EXPECT_NEAR(w.w1, vertex == 1 ? 1.0f : 0.0f, 1e-6f);
            EXPECT_NEAR(w.w2, vertex == 2 ? 1.0f : 0.0f, 1e-6f);
        }
        // Three different weights that add up to one, so that two swapped results cannot pass
        // unnoticed.
        const Vector3f inside = 0.2f * q[0] + 0.3f * q[1] + 0.5f * q[2];
        const TriangleWeights w = TriangleBarycentric(q[0], q[1], q[2], inside);
        EXPECT_NEAR(w.w0, 0.2f, 1e-5f);
        EXPECT_NEAR(w.w1, 0.3f, 1e-5f);
        EXPECT_NEAR(w.w2, 0.5f, 1e-5f);
    }
    // Three points on one line span no area. At least one of the first two weights is then not
    // finite, so a caller can detect the case from the result but gets no error.
    const TriangleWeights degenerate = TriangleBarycentric({0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0.5f, 0.5f, 0.5f});
    EXPECT_FALSE(std::isfinite(degenerate.w0) && std::isfinite(degenerate.w1));
}

TEST(ProbeWalk, AStaleIndexRestartsAtTheFirstCell)
{
    const LightProbeMesh mesh = OneTetrahedron();
    const Vector3f inside{0.1f, 0.2f, 0.3f};
    // One index below the range, the first one past its end (5, for one inner and four outer
    // cells) and one far beyond it.
    for (const int32_t start : {-1, int32_t(mesh.tetrahedra.Size()), 1000}) {
        const Found found = Walk(mesh, inside, start);
        EXPECT_EQ(found.index, 0) << start;
        // Index 0 would also be right for a walk that computed nothing, so the weights must lead
        // back to the point too.
        const Vector3f at = Reproduced(mesh, found);
        EXPECT_NEAR(at.x, inside.x, 1e-5f);
        EXPECT_NEAR(at.z, inside.z, 1e-5f);
    }
    // No cells: the index restarts and nothing is written.
    LightProbeMesh empty(LabelTempThread, LabelTempThread);
    // Index 0 comes back although there is no cell 0. A caller that may hold an empty mesh has to
    // check the cell count, not just the sign of the index.
    const Found none = Walk(empty, inside, 5);
    EXPECT_EQ(none.index, 0);
    EXPECT_EQ(none.weights[0], 9.0f);
}

TEST(ProbeWalk, APointOnASharedFaceStaysInTheCellThatReachesIt)
{
    std::vector<Vector3f> positions;
    // With a side of 2 each coordinate lies on the boundary, so no probe is jittered. Cell 0 has
    // the corners 0, 1, 3 and 7 and cell 1 has 0, 1, 5 and 7.
    const LightProbeMesh mesh = ProbeMeshBuilder::JitteredGrid(2, 0.0f, 1, &positions);
    // Cells 0 and 1 of the cube share the face through corners 0, 1 and 7 (the diagonal).
    const Vector3f onFace = (positions[0] + positions[1] + positions[7]) / 3.0f;
    // The weight of the corner off the shared face is zero up to rounding in both cells. If such a
    // weight made the walk step across, the answer would not depend on the start, and the two
    // cells could hand the point back and forth.
    for (const int32_t start : {0, 1}) {
        const Found found = Walk(mesh, onFace, start);
        EXPECT_EQ(found.index, start);
        EXPECT_NEAR(*std::min_element(found.weights, found.weights + 4), 0.0f, 1e-6f);
    }
}

TEST(ProbeWalk, FromAnOuterCellAPointInsideTheHullMovesInward)
{
    const LightProbeMesh mesh = OneTetrahedron();
    // The outer cell over the face x + y + z = 1.
    int32_t outer = -1;
    // The search begins at 1 because cell 0 is the inner tetrahedron.
    for (uint32_t index = 1; index < mesh.tetrahedra.Size(); ++index) {
        const LightProbeTetrahedron& cell = mesh.tetrahedra[index];
        // Three of the hull faces contain probe 0 at the origin. The slanted one is the face
        // without it, so the search through its three probes reaches the end.
        if (std::find(cell.vertices, cell.vertices + 3, 0) == cell.vertices + 3)
            outer = int32_t(index);
    }
    ASSERT_GE(outer, 0);
    // The coordinates add up to 0.99, just below the face at 1. In the inner cell probe 0
    // therefore keeps a weight of about 0.01 and the other three have 0.33 each.
    const Found found = Walk(mesh, {0.33f, 0.33f, 0.33f}, outer);
    EXPECT_EQ(found.index, 0);
    // The outer cell wrote its negative side before the walk stepped inward.
    EXPECT_LT(found.t, 0.0f);
    // The weights are those of the inner cell by now, while t is still the outer cell's. A caller
    // should read t only when the final cell is an outer one.
    EXPECT_GE(*std::min_element(found.weights, found.weights + 4), 0.0f);
}

TEST(ProbeWalk, FarOutsideTheHullTheOuterCellGivesTheMovedTriangleWeights)
{
    // A cube of probes three units wide; points up to twice its size away.
    const LightProbeMesh mesh = ProbeMeshBuilder::JitteredGrid(4, 0.0f, 1);
    // The first two points lie beyond a single side of the cube and the third lies beyond a
    // corner, where three sides meet.
    for (const Vector3f& far : {Vector3f{1.2f, 1.3f, -6.0f}, Vector3f{-5.0f, 0.1f, 2.2f}, Vector3f{8, 8, 8}}) {
        const Found found = Walk(mesh, far, 0);
        ASSERT_GE(found.index, 0);
        EXPECT_LT(mesh.tetrahedra[uint32_t(found.index)].vertices[3], 0);
        // The unused fourth weight is set to zero rather than left at 9, so code that sums four
        // weights works for both kinds of cell.
        EXPECT_EQ(found.weights[3], 0.0f);
        EXPECT_GT(found.t, 0.0f);
        EXPECT_NEAR(found.weights[0] + found.weights[1] + found.weights[2], 1.0f, 1e-5f);
        const Vector3f at = Reproduced(mesh, found);
        // The tolerance grows with the coordinate, as float error does: 0.007 at -6, but about
        // 0.001 at 0.1.
        EXPECT_NEAR(at.x, far.x, 1e-3f * std::fabs(far.x) + 1e-3f);
        EXPECT_NEAR(at.y, far.y, 1e-3f * std::fabs(far.y) + 1e-3f);
        EXPECT_NEAR(at.z, far.z, 1e-3f * std::fabs(far.z) + 1e-3f);
    }
}

TEST(ProbeWalk, AQuadraticOuterCellWithoutLeadingTermsUsesTheHullTriangle)
{
    LightProbeMesh mesh(LabelTempThread, LabelTempThread);
    for (const Vector3f& p : {Vector3f{0, 0, 0}, Vector3f{0, 1, 0}, Vector3f{1, 0, 0}}) {
        mesh.positions.PushBack(p);
        // With equal rays the triangle moves without changing its size, which is the case that has
        // no cubic term.
        mesh.hullRays.PushBack({0, 0, 1});
    }
    LightProbeTetrahedron cell;
    cell.vertices[0] = 0;
    cell.vertices[1] = 1;
    cell.vertices[2] = 2;
    cell.vertices[3] = -2;
    // Alpha and beta stay zero, so the equation is 0 t^2 + 0 t + 5 = 0 and the quadratic solver
    // finds no root. The walk then has to fall back to t = 0 instead of using an unset value.
    cell.matrix[2 * 4 + 3] = 5.0f;  // gamma only
    mesh.tetrahedra.PushBack(cell);
    const Found found = Walk(mesh, {0.25f, 0.5f, 3.0f}, 0);
    EXPECT_EQ(found.index, 0);
    EXPECT_EQ(found.t, 0.0f);
    // At t = 0 the triangle lies in the plane z = 0 and the height of 3 drops out. The probe at
    // (0, 1, 0) gets y = 0.5, the one at (1, 0, 0) gets x = 0.25 and the origin gets the rest.
    EXPECT_NEAR(found.weights[0], 0.25f, 1e-6f);
    EXPECT_NEAR(found.weights[1], 0.5f, 1e-6f);
    EXPECT_NEAR(found.weights[2], 0.25f, 1e-6f);
}

TEST(ProbeWalk, ACycleOfCellsEndsWithoutACellAndAnOscillationKeepsTheLast)
{
    LightProbeMesh ring = OneTetrahedron();
    ring.tetrahedra.Resize(3);
    for (uint32_t index = 0; index < 3; ++index) {
        // Cells 1 and 2 were outer cells and become copies of the inner one, so all three have the
        // same matrix and give the same weights for a point.
        ring.tetrahedra[index] = ring.tetrahedra[0];
        for (int32_t& neighbour : ring.tetrahedra[index].neighbours)
            neighbour = int32_t((index + 1) % 3);
    }
    // Probe 0 has the weight 1 - 15 = -14 in each cell, so the walk always wants to move on and
    // circles through 0, 1 and 2. It must end by itself and report -1.
    EXPECT_EQ(Walk(ring, {5, 5, 5}, 0).index, -1);

    // Cells 0 and 1 lead to each other; the walk stops on its second return to cell 0.
    for (uint32_t index = 0; index < 3; ++index)
        for (int32_t& neighbour : ring.tetrahedra[index].neighbours)
            neighbour = index == 2 ? 2 : int32_t(1 - index);
    const Found pair = Walk(ring, {5, 5, 5}, 0);
    EXPECT_EQ(pair.index, 0);
    // An index that is not negative does not prove that the cell contains the point: here the
    // weight of -14 is still in the result.
    EXPECT_LT(*std::min_element(pair.weights, pair.weights + 4), 0.0f);
}

TEST(ProbeWalk, OnAJitteredGridEveryPointIsReproducedByItsCell)
{
    const LightProbeMesh mesh = ProbeMeshBuilder::JitteredGrid(4, 0.3f, 20261228);
    // The fixed seed repeats the same points on each run, so a failing query number can be
    // reproduced. The shift leaves 24 bits, which a float holds exactly, and the fraction stays
    // below one.
    uint32_t seed = 7;
    auto next = [&seed](float low, float high) {
        seed = seed * 1664525u + 1013904223u;
        return low + (high - low) * float(seed >> 8) / float(1u << 24);
    };
    // The first walk restarts at cell 0 because of the -1. Each later one starts where the
    // previous ended, so walks also begin in outer cells and cross the whole grid.
    int32_t index = -1;
    for (int32_t query = 0; query < 400; ++query) {
        // A quarter of the points lie outside the hull, up to twice its size away.
        const float low = query % 4 == 0 ? -6.0f : 0.0f;
        // The wide range is a cube with sides of 15 around a hull with sides of 3, so only about
        // one in 125 of its points falls inside.
        const float high = query % 4 == 0 ? 9.0f : 3.0f;
        // Braces evaluate the three calls from left to right, which keeps x, y and z in a fixed
        // order; function arguments would not promise that.
        const Vector3f point{next(low, high), next(low, high), next(low, high)};
        Found found = Walk(mesh, point, index);
        ASSERT_GE(found.index, 0) << query << " " << point.x << " " << point.y << " " << point.z;
        index = found.index;
        // One sum serves both kinds of cell, since an outer cell's fourth weight is zero.
        EXPECT_NEAR(found.weights[0] + found.weights[1] + found.weights[2] + found.weights[3], 1.0f, 1e-4f) << query;
        EXPECT_GE(*std::min_element(found.weights, found.weights + 4), -1e-4f) << query << " " << point.x << " " << point.y << " " << point.z << " cell " << found.index << " v3 " << mesh.tetrahedra[uint32_t(found.index)].vertices[3];
        const Vector3f at = Reproduced(mesh, found);
        const float tolerance = 1e-3f * (1.0f + std::sqrt(Dot(point, point)));
        EXPECT_NEAR(at.x, point.x, tolerance) << query;
        EXPECT_NEAR(at.y, point.y, tolerance) << query;
        EXPECT_NEAR(at.z, point.z, tolerance) << query;
    }
}
