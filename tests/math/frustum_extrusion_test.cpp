/*
 * Checks the clipping of a frustum to a box, where each surviving vertex is also extended against
 * a direction until it leaves the box. Corners come from GetFrustumCorners, and the results are
 * appended to a caller's array as pairs: the vertex, then its exit point. A true return means
 * something was left after clipping; a false one must leave the array as it was. The cases go from
 * a box that contains the frustum, through partial cuts and a box inside it, to no overlap and a
 * sweep of 200 placements.
 */
#include "math/frustum_extrusion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/memory/memory_label.h"
#include "math/frustum_corners.h"
#include "math/matrix4x4.h"
#include "tests/math/math_expectations.h"

namespace {

// The corners of a view looking down -z from eye, with a 60 degree field of view.
void PerspectiveCorners(const Vector3f& eye, float zNear, float zFar, Vector3f corners[8])
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, zNear, zFar);
    Matrix4x4f view;
    // Moving the world by -eye puts the eye at the camera's origin.
    view.SetTranslate(-eye);
    Matrix4x4f viewProjection;
    Matrix4x4f::Multiply(projection, view, viewProjection);
    Matrix4x4f inverse;
    // A failed assertion returns from this helper only, so the calling test would go on with
    // corners that were never filled.
    ASSERT_TRUE(Matrix4x4f::InvertFull(viewProjection, inverse));
    GetFrustumCorners(inverse, corners);
}

::testing::AssertionResult InsideBox(const Vector3f& p, const MinMaxAABB& box, float tolerance)
{
    // The tolerance widens the box on all six sides, and points exactly on the widened border
    // count as inside.
    if (p.x >= box.min.x - tolerance && p.y >= box.min.y - tolerance && p.z >= box.min.z - tolerance &&
        p.x <= box.max.x + tolerance && p.y <= box.max.y + tolerance && p.z <= box.max.z + tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << p.x << ", " << p.y << ", " << p.z << ") lies outside the box";
}

}  // namespace

TEST(ClipFrustumToBoxAndExtrude, AContainingBoxGivesEveryFaceVertexFollowedByItsExitPoint)
{
    Matrix4x4f ortho;
    ortho.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 3.0f);
    Matrix4x4f inverse;
    ASSERT_TRUE(Matrix4x4f::InvertFull(ortho, inverse));
    Vector3f corners[8];
    GetFrustumCorners(inverse, corners);

    const MinMaxAABB box(Vector3f(-5.0f, -5.0f, -5.0f), Vector3f(5.0f, 5.0f, 5.0f));
    const Vector3f direction(0.0f, 0.0f, -1.0f);  // rays run back along +z to z = 5
    DynamicArray<Vector3f> out(Label68);
    ASSERT_TRUE(ClipFrustumToBoxAndExtrude(corners, direction, box, out));
    // Six faces of four vertices, each with its exit point, make 6 * 4 * 2 = 48. Corners shared by
    // several faces are repeated, not merged.
    ASSERT_EQ(out.Size(), 48u);
    // Each of the six passes keeps every vertex and starts each face one vertex later.
    const int rotation = 6 % 4;
    for (int face = 0; face < 6; ++face)
        for (int k = 0; k < 4; ++k) {
            // With a rotation of 2, each face comes out in the order of its corners 2, 3, 0, 1.
            const Vector3f& corner = corners[FrustumFaceCorners[face][(k + rotation) % 4]];
            // A face fills eight consecutive slots, so vertex 3 of face 2 is at 22 and its exit
            // point at 23.
            const uint32_t at = uint32_t(face * 8 + k * 2);
            // Vertices that no plane cuts pass through unchanged and can be compared exactly,
            // while exit points are computed and need a tolerance.
            EXPECT_EQ(out[at], corner) << "face " << face << " vertex " << k;
            EXPECT_TRUE(VectorNear(out[at + 1], Vector3f(corner.x, corner.y, 5.0f))) << "face " << face;
        }
    out.ClearAndFree();
}

TEST(ClipFrustumToBoxAndExtrude, ACutFrustumStaysInsideTheBoxAndAppendsToTheOutput)
{
    Vector3f corners[8];
    PerspectiveCorners(Vector3f(0.0f, 0.0f, 0.0f), 0.5f, 40.0f, corners);
    // Five of the box planes cut this frustum. The sixth, y = -50, is out of reach: at depth 40
    // the half height is about 23.
    const MinMaxAABB box(Vector3f(-3.0f, -50.0f, -20.0f), Vector3f(6.0f, 2.0f, -1.0f));
    const Vector3f direction = Normalize(Vector3f(0.3f, -1.0f, 0.2f));

    DynamicArray<Vector3f> out(Label68);
    const Vector3f earlier(123.0f, 0.0f, 0.0f);
    out.PushBack(earlier);
    ASSERT_TRUE(ClipFrustumToBoxAndExtrude(corners, direction, box, out));
    EXPECT_EQ(out[0], earlier);
    EXPECT_GT(out.Size(), 8u);
    // The loop starts at 1 because the entry pushed beforehand, with x = 123, lies outside the
    // box.
    for (uint32_t i = 1; i < out.Size(); ++i)
        EXPECT_TRUE(InsideBox(out[i], box, 1e-3f)) << i;
    out.ClearAndFree();
}

TEST(ClipFrustumToBoxAndExtrude, ABoxInsideTheFrustumComesBackAsItsOwnCorners)
{
    Vector3f corners[8];
    // The box is 14 to 18 units in front of the eye, where the frustum's half width is already
    // above 8, so every original face is clipped away.
    PerspectiveCorners(Vector3f(0.0f, 0.0f, 10.0f), 0.5f, 100.0f, corners);
    const MinMaxAABB box(Vector3f(-2.0f, -1.0f, -8.0f), Vector3f(1.0f, 2.0f, -4.0f));
    DynamicArray<Vector3f> out(Label68);
    ASSERT_TRUE(ClipFrustumToBoxAndExtrude(corners, Vector3f(0.0f, -1.0f, 0.0f), box, out));
    for (const Vector3f& point : out)
        EXPECT_TRUE(InsideBox(point, box, 1e-4f));
    // Only the cuts' closing polygons remain, and they reach every corner of the box.
    for (int i = 0; i < 8; ++i) {
        // The low three bits of i choose max or min per axis: i = 5 gives max x, min y, max z.
        const Vector3f corner((i & 1) != 0 ? box.max.x : box.min.x, (i & 2) != 0 ? box.max.y : box.min.y,
                              (i & 4) != 0 ? box.max.z : box.min.z);
        bool found = false;
        // Searching the whole output keeps the test independent of the order in which the closing
        // polygons are written.
        for (const Vector3f& point : out)
            found = found || Magnitude(point - corner) < 1e-4f;
        EXPECT_TRUE(found) << "corner " << i;
    }
    out.ClearAndFree();
}

TEST(ClipFrustumToBoxAndExtrude, ABoxApartFromTheFrustumLeavesTheOutputUntouched)
{
    Vector3f corners[8];
    PerspectiveCorners(Vector3f(0.0f, 0.0f, 0.0f), 0.5f, 40.0f, corners);
    DynamicArray<Vector3f> out(Label68);
    out.PushBack(Vector3f(1.0f, 2.0f, 3.0f));
    // The view looks down -z from the origin and covers z = -0.5 to -40, while the box spans z = 1
    // to 9, entirely behind the eye.
    EXPECT_FALSE(ClipFrustumToBoxAndExtrude(corners, Vector3f(0.0f, -1.0f, 0.0f),
                                            MinMaxAABB(Vector3f(-5.0f, -5.0f, 1.0f), Vector3f(5.0f, 5.0f, 9.0f)), out));
    ASSERT_EQ(out.Size(), 1u);
    EXPECT_EQ(out[0], Vector3f(1.0f, 2.0f, 3.0f));
    out.ClearAndFree();
}

TEST(ClipFrustumToBoxAndExtrude, ManyCutsStayWithinTheWorkingLists)
{
    // Frusta and boxes in many relative placements, each box holding the frustum's first
    // corner, so that every clip has something left and none may be refused.
    for (int i = 0; i < 200; ++i) {
        // Sines and cosines of the index give varied placements that are the same on every run.
        // The near distance stays within 0.1 to 1.1 and the far one within 5 to 35, so the two
        // never cross.
        const float a = float(i);
        Vector3f corners[8];
        PerspectiveCorners(Vector3f(std::sin(a) * 3.0f, std::cos(a * 1.3f) * 3.0f, std::sin(a * 0.7f) * 3.0f),
                           0.1f + std::fabs(std::sin(a * 2.1f)), 5.0f + std::fabs(std::cos(a * 0.3f)) * 30.0f,
                           corners);
        const Vector3f halfSize(0.5f + std::fabs(std::sin(a * 1.1f)) * 6.0f, 0.5f + std::fabs(std::cos(a * 1.9f)) * 6.0f,
                                0.5f + std::fabs(std::sin(a * 2.9f)) * 6.0f);
        const Vector3f offset(std::sin(a * 3.7f), std::cos(a * 4.1f), std::sin(a * 5.3f));
        // The offset is at most 0.9 of the half size on each axis, so corners[i % 8] stays inside
        // the box with at least a tenth of the half size to spare. That is why each call must
        // return true.
        const Vector3f center = corners[i % 8] + Vector3f(offset.x * halfSize.x, offset.y * halfSize.y,
                                                          offset.z * halfSize.z) * 0.9f;
        const MinMaxAABB box(center - halfSize, center + halfSize);
        DynamicArray<Vector3f> out(Label68);
        // The y component of -1 keeps the vector's length at 1 or more, so Normalize never
        // receives a zero vector.
        ASSERT_TRUE(ClipFrustumToBoxAndExtrude(corners, Normalize(Vector3f(offset.z, -1.0f, offset.x)), box, out))
            << "case " << i;
        // The tolerance grows with the box, from about 0.002 for the smallest half sizes to about
        // 0.012 for the largest.
        for (const Vector3f& point : out)
            ASSERT_TRUE(InsideBox(point, box, 1e-3f * (1.0f + Magnitude(halfSize)))) << "case " << i;
        out.ClearAndFree();
    }
}
