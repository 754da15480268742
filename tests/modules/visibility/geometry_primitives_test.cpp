// The geometric primitives against hand-computed results.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "modules/visibility/geometry_primitives.h"

namespace {

using namespace Visibility;

// Calls each geometric routine directly with inputs small enough to work out by hand, and compares
// the outcome with the known answer. The cases run from overlap tests through matrix products and
// inverses to frustum planes, triangle distances and ray intervals. They concentrate on the places
// where such routines tend to differ: contact that only touches, output written over an input,
// negative directions and degenerate shapes. The tests share no state, so each can be read or
// changed alone.
TEST(GeometryPrimitivesTest, SegmentsQuadsAndBoxes)
{
    const Vector3f low(0, 0, 0), high(1, 1, 1);
    EXPECT_TRUE(SegmentOverlapsBox(low, high, Vector3f(0.2f, 0.3f, 1), Vector3f(0.8f, 0.6f, 1))) << "in a face";
    EXPECT_TRUE(SegmentOverlapsBox(low, high, Vector3f(-1, 0.5f, 0.5f), Vector3f(2, 0.5f, 0.5f))) << "through";
    EXPECT_FALSE(SegmentOverlapsBox(low, high, Vector3f(0.2f, 0.3f, 1.1f), Vector3f(0.8f, 0.6f, 1.1f)));
    EXPECT_FALSE(SegmentOverlapsBox(low, high, Vector3f(3, 0, 0.5f), Vector3f(0, 3, 0.5f))) << "past a corner";
    EXPECT_TRUE(SegmentOverlapsBox(low, high, Vector3f(2, 0, 0.5f), Vector3f(0, 2, 0.5f))) << "touching a corner edge";

    const Vector3f inside[4] = {{0.2f, 0.2f, 0.5f}, {0.8f, 0.2f, 0.5f}, {0.8f, 0.8f, 0.5f}, {0.2f, 0.8f, 0.5f}};
    EXPECT_TRUE(BoxOverlapsQuad(low, high, inside)) << "vertex test";
    const Vector3f small(-0.1f, -0.1f, -0.1f), smallHigh(0.1f, 0.1f, 0.1f);
    const Vector3f large[4] = {{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}};
    EXPECT_TRUE(BoxOverlapsQuad(small, smallHigh, large)) << "diagonal test";
    const Vector3f beside[4] = {{-5, -5, 0.5f}, {5, -5, 0.5f}, {5, 5, 0.5f}, {-5, 5, 0.5f}};
    EXPECT_FALSE(BoxOverlapsQuad(small, smallHigh, beside)) << "wholly beyond the top face";
    const Vector3f tilted[4] = {{-5, -5, 2}, {5, -5, 2}, {5, 5, -0.8f}, {-5, 5, -0.8f}};
    EXPECT_FALSE(BoxOverlapsQuad(small, smallHigh, tilted)) << "above it, though no single face excludes it";

    EXPECT_TRUE(SegmentCrossesQuad(Vector3f(0, 0, -1), Vector3f(0, 0, 1), large));
    EXPECT_FALSE(SegmentCrossesQuad(Vector3f(6, 0, -1), Vector3f(6, 0, 1), large));
    EXPECT_FALSE(SegmentCrossesQuad(Vector3f(0, 0, 1), Vector3f(0, 0, 2), large)) << "does not reach the plane";
}

// The matrices are row-major with the translation in the last column. Exact comparison is used
// where small integers make the float arithmetic exact, and a tolerance where the inverse has to
// divide.
TEST(GeometryPrimitivesTest, MatrixRoutines)
{
    // A quarter turn about z with a translation: the affine path gives R^T and -R^T t exactly.
    const float rigid[16] = {0, -1, 0, 3, 1, 0, 0, 5, 0, 0, 1, 7, 0, 0, 0, 1};
    float inverse[16];
    InvertMatrix4x4(rigid, inverse);
    const float expected[16] = {0, 1, 0, -5, -1, 0, 0, 3, 0, 0, 1, -7, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(inverse[i], expected[i]) << i;

    // The full path, in place: M x M^-1 is the identity.
    const float projective[16] = {2, 0, 1, 0, 0, 3, 0, 1, 0, 1, -1.5f, -1.5f, 0.5f, 0, -1, 0};
    float copy[16];
    std::memcpy(copy, projective, sizeof(copy));
    InvertMatrix4x4(copy, copy);
    float product[16];
    MultiplyMatrix4x4(product, copy, projective);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-5f) << i;

    const float diagonal[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5};
    EXPECT_EQ(Determinant4x4(diagonal), 120.0f);
    // The same matrix with its first two rows exchanged, which flips the sign of the determinant:
    // 2 * 3 * 4 * 5 = 120 becomes -120.
    const float swapped[16] = {0, 3, 0, 0, 2, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5};
    EXPECT_EQ(Determinant4x4(swapped), -120.0f);

    // Q x P with the result in P's storage.
    float p[16], q[16], separate[16];
    // The entries are integers from 1 to 16 and from -2 to 2, so every sum is exact in float and
    // the order of additions cannot change the result.
    for (int i = 0; i < 16; ++i) {
        p[i] = float(i + 1);
        q[i] = float((i * 7) % 5) - 2.0f;
    }
    // The last argument is the left factor, so this yields q x p. Swapping the two operands would
    // still compile but gives a different product.
    MultiplyMatrix4x4(separate, p, q);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += q[4 * r + k] * p[4 * k + c];
            EXPECT_EQ(separate[4 * r + c], sum);
        }
    MultiplyMatrix4x4(p, p, q);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(p[i], separate[i]) << i;
}

TEST(GeometryPrimitivesTest, BasisBoundsAndFrustumPlanes)
{
    float basis[16];
    BasisFromDirection(Vector3f(0, 0, 1), basis);
    const float expected[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(basis[i], expected[i]) << i;

    const float quarterTurn[3][4] = {{0, -1, 0, 10}, {1, 0, 0, 0}, {0, 0, 1, 0}};
    Vector3f low, high;
    // The turn maps x' = 10 - y and y' = x. The y range 3 to 4 becomes x' 6 to 7, so the low
    // output comes from the high input, and transforming the two corners without reordering them
    // would swap the bounds.
    TransformBoxBounds(quarterTurn, Vector3f(1, 3, 5), Vector3f(2, 4, 6), low, high);
    EXPECT_EQ(low.x, 6.0f);
    EXPECT_EQ(high.x, 7.0f);
    EXPECT_EQ(low.y, 1.0f);
    EXPECT_EQ(high.z, 6.0f);

    // Depth runs from 0 to 1 here: -1.5 z - 1.5 is 0 at z = -1 and equals w = -z at z = -3. The
    // plane normals point inwards, so the near plane reads -z - 1 >= 0 and the far plane z + 3 >=
    // 0.
    const float perspective[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1.5f, -1.5f, 0, 0, -1, 0};
    float planes[6][4];
    EXPECT_TRUE(FrustumPlanesFromMatrix(perspective, planes));
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(std::sqrt(planes[i][0] * planes[i][0] + planes[i][1] * planes[i][1] + planes[i][2] * planes[i][2]),
                    1.0f, 1e-6f)
            << i;
    EXPECT_FLOAT_EQ(planes[0][3], -1.0f) << "the near plane sits at z = -1";
    EXPECT_FLOAT_EQ(planes[1][3], 3.0f) << "the far plane at z = -3";
}

TEST(GeometryPrimitivesTest, PointTriangleDistanceInEveryRegion)
{
    // Triangle P (0, 0, 0), Q (2, 0, 0), R (0, 2, 0); note the argument order Q, R, point, P.
    const Vector3f P(0, 0, 0), Q(2, 0, 0), R(0, 2, 0);
    struct Case {
        const char* region;
        Vector3f point;
        float squared;
    };
    // Each point lies nearest to a different part of the triangle. For (2, 2, 0) the edge QR is
    // the line x + y = 2, at a distance of 2 / sqrt(2), whose square is 2.
    const Case cases[] = {
        {"above the interior", {0.5f, 0.5f, 3}, 9},
        {"beyond edge PQ", {1, -2, 0}, 4},
        {"beyond edge QR", {2, 2, 0}, 2},
        {"beyond edge RP", {-3, 1, 0}, 9},
        {"beyond vertex P", {-1, -1, 0}, 2},
        {"beyond vertex Q", {3, -1, 0}, 2},
        {"beyond vertex R", {-1, 3, 0}, 2},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(PointTriangleDistanceSquared(Q, R, c.point, P), c.squared) << c.region;
    // Three corners on one line span no area, and the routine reports this with a constant instead
    // of a distance.
    EXPECT_EQ(PointTriangleDistanceSquared(Vector3f(1, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 0)),
              DegenerateTriangleDistance);
}

TEST(GeometryPrimitivesTest, RayBoxIntervalOrdersTheSlabs)
{
    RayBoxState state;
    // The reciprocal is stored beside the direction and has to be kept in step with it by whoever
    // fills the state.
    state.direction = Vector3f(1, -1, 1);
    state.reciprocal = Vector3f(1, -1, 1);
    float entry = 0, exit = 0;
    // On the y axis the direction is negative, so the slab planes -3 and -2 are met at 3 and 2 and
    // must be put in order. After that each axis gives the interval 2 to 3.
    EXPECT_TRUE(RayBoxInterval(state, Vector3f(2, -3, 2), Vector3f(3, -2, 3), entry, exit));
    EXPECT_EQ(entry, 2.0f);
    EXPECT_EQ(exit, 3.0f);
    EXPECT_FALSE(RayBoxInterval(state, Vector3f(-3, 2, -3), Vector3f(-2, 3, -2), entry, exit)) << "behind";
    state.margin = Vector3f(0.5f, 0.5f, 0.5f);
    state.distanceFactor = 1.0f;
    EXPECT_TRUE(RayBoxInterval(state, Vector3f(2, -3, 2), Vector3f(3, -2, 3), entry, exit));
    EXPECT_LT(entry, 2.0f) << "grown with its distance";
}

}  // namespace
