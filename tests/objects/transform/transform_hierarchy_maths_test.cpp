/*
 * Checks the world-space maths of TransformHierarchy against answers reached another way: a plain
 * product of node matrices, values worked out by hand, or a round trip through a function and its
 * inverse. The tests pose a small tree by local writes, then query or write one slot in world
 * space and compare within a tolerance. BuildTree takes the parent slot of each node in slot
 * order, with -1 for the root, so {-1, 0, 1} is a chain of three. Slot numbers in the assertions
 * rely on that order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "math/matrix4x4.h"
#include "math/quaternion.h"
#include "objects/transform/transform_hierarchy.h"
#include "tests/objects/transform/transform_tree_fixture.h"

namespace {

// Absolute, not relative. Checks that run through several rotated and scaled levels pass 1e-4f
// instead, because float rounding grows with each product.
constexpr float Tolerance = 1e-5f;

// Compares component by component, so a failure names the axis. The line reported is the one in
// this helper, not the caller's.
void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance = Tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Equal as rotations: q and -q turn alike.
void ExpectSameRotation(const Quaternionf& actual, const Quaternionf& expected, float tolerance = Tolerance)
{
    // For unit quaternions the dot product is the cosine of half the angle between them, and fabs
    // folds q and -q together. The cosine is flat near 1, so a tolerance of 1e-5 still accepts a
    // difference of about 0.009 radians. Both inputs must have unit length.
    EXPECT_NEAR(std::fabs(Dot(actual, expected)), 1.0f, tolerance)
        << actual.x << " " << actual.y << " " << actual.z << " " << actual.w;
}

// Takes radians and an axis of any non-zero length. For (0, 0, 1) and 0.6 the half angle is 0.3,
// which gives about (0, 0, 0.296, 0.955).
Quaternionf AxisAngle(const Vector3f& axis, float angle)
{
    const Vector3f unit = Normalize(axis);
    const float s = std::sin(angle * 0.5f);
    return Quaternionf(unit.x * s, unit.y * s, unit.z * s, std::cos(angle * 0.5f));
}

}  // namespace

class TransformMathsTest : public TransformTreeTest {
protected:
    // Root (slot 0), its child (1) and grandchild (2), with rotations and a non-uniform scale.
    TransformHierarchy* BuildPosedChain()
    {
        TransformHierarchy* hierarchy = BuildTree({-1, 0, 1});
        // The non-uniform scale sits above a child turned about a slanted axis, so the world
        // matrix of slots 1 and 2 contains shear. Position, rotation and three scale factors can't
        // express that matrix, which is why the tests compare whole matrices. All factors are
        // positive, so no mirroring enters here.
        TransformHierarchy::SetLocalTRS(hierarchy, 0, Vector3f(1, 2, 3), AxisAngle(Vector3f(0, 1, 0), 0.7f),
                                        Vector3f(1, 2, 3));
        TransformHierarchy::SetLocalTRS(hierarchy, 1, Vector3f(-2, 0.5f, 1), AxisAngle(Vector3f(1, 1, 0), -1.1f),
                                        Vector3f(0.5f, 0.5f, 2));
        TransformHierarchy::SetLocalTRS(hierarchy, 2, Vector3f(0.25f, -1, 4), AxisAngle(Vector3f(0, 0, 1), 2.0f),
                                        Vector3f(1.5f, 1, 1));
        return hierarchy;
    }

    // The naive product of the node matrices from the root down.
    static Matrix4x4f NaiveLocalToWorld(const TransformHierarchy* hierarchy, int32_t index)
    {
        // Uses nothing but local getters and parentIndex, so a mistake in the world queries can't
        // leak into the reference. The recursion ends at the root, whose parentIndex is -1.
        Matrix4x4f own;
        own.SetTRS(TransformHierarchy::GetLocalPosition(hierarchy, index),
                   TransformHierarchy::GetLocalRotation(hierarchy, index),
                   TransformHierarchy::GetLocalScale(hierarchy, index));
        const int32_t parent = hierarchy->parentIndex[index];
        if (parent == -1)
            return own;
        Matrix4x4f result;
        // The parent goes on the left because points are column vectors: the node's own matrix
        // applies first, and the translation sits in column 3.
        Matrix4x4f::Multiply(NaiveLocalToWorld(hierarchy, parent), own, result);
        return result;
    }
};

TEST_F(TransformMathsTest, RootAnswersItsLocalValues)
{
    TransformHierarchy* hierarchy = BuildTree({-1});
    const Vector3f p(1, -2, 3);
    const Quaternionf q = AxisAngle(Vector3f(1, 2, 3), 0.9f);
    // The z factor mirrors the root itself. Its world rotation must still be q, since a node's own
    // scale doesn't alter its rotation.
    const Vector3f s(2, 1, -1);
    TransformHierarchy::SetLocalTRS(hierarchy, 0, p, q, s);
    // Compared with == rather than a tolerance: a root has no ancestor to combine with, so the
    // stored values should come back untouched.
    EXPECT_EQ(TransformHierarchy::GetWorldPosition(hierarchy, 0), p);
    EXPECT_EQ(TransformHierarchy::GetWorldRotation(hierarchy, 0), q);
    Matrix4x4f trs;
    trs.SetTRS(p, q, s);
    EXPECT_TRUE(Matrix4x4f::ApproximatelyEqual(TransformHierarchy::GetLocalToWorldMatrix(hierarchy, 0), trs, Tolerance));
}

TEST_F(TransformMathsTest, WorldQueriesAgreeWithTheNaiveMatrixChain)
{
    TransformHierarchy* hierarchy = BuildPosedChain();
    const Matrix4x4f naive = NaiveLocalToWorld(hierarchy, 2);
    const Matrix4x4f world = TransformHierarchy::GetLocalToWorldMatrix(hierarchy, 2);
    EXPECT_TRUE(Matrix4x4f::ApproximatelyEqual(world, naive, 1e-4f));
    ExpectNear(TransformHierarchy::GetWorldPosition(hierarchy, 2),
               Vector3f(naive.Get(0, 3), naive.Get(1, 3), naive.Get(2, 3)), 1e-4f);
    const Vector3f point(0.3f, -0.7f, 1.9f);
    // The expected value is the matrix product written out with w = 1, so column 3 is added once
    // per row.
    ExpectNear(TransformHierarchy::TransformPoint(hierarchy, 2, point),
               Vector3f(naive.Get(0, 0) * point.x + naive.Get(0, 1) * point.y + naive.Get(0, 2) * point.z + naive.Get(0, 3),
                        naive.Get(1, 0) * point.x + naive.Get(1, 1) * point.y + naive.Get(1, 2) * point.z + naive.Get(1, 3),
                        naive.Get(2, 0) * point.x + naive.Get(2, 1) * point.y + naive.Get(2, 2) * point.z + naive.Get(2, 3)),
               1e-4f);

    Matrix4x4f product;
    // With shear in the matrix, transposing the rotation and dividing by the scale would not give
    // the inverse. This product shows that the world-to-local matrix really undoes the other one.
    Matrix4x4f::Multiply(TransformHierarchy::GetWorldToLocalMatrix(hierarchy, 2), world, product);
    EXPECT_TRUE(product.IsIdentity(1e-4f));
    ExpectNear(TransformHierarchy::InverseTransformPoint(hierarchy, 2, TransformHierarchy::TransformPoint(hierarchy, 2, point)),
               point, 1e-4f);
    // A round trip proves only that the two functions undo each other. For points, the forward
    // result is also tied to the naive matrix above.
    ExpectNear(TransformHierarchy::InverseTransformVector(hierarchy, 2, TransformHierarchy::TransformVector(hierarchy, 2, point)),
               point, 1e-4f);
    ExpectNear(TransformHierarchy::InverseTransformDirection(hierarchy, 2,
                                                             TransformHierarchy::TransformDirection(hierarchy, 2, point)),
               point, 1e-4f);

    Vector3f position;
    Quaternionf rotation;
    TransformHierarchy::GetWorldPositionAndRotation(hierarchy, 2, position, rotation);
    // The combined query is compared with == to the separate ones, so both paths must do the same
    // arithmetic. Reordering the operations in one of them can break this through rounding alone.
    EXPECT_EQ(position, TransformHierarchy::GetWorldPosition(hierarchy, 2));
    EXPECT_EQ(rotation, TransformHierarchy::GetWorldRotation(hierarchy, 2));
    Matrix4x4f noScale;
    Matrix4x4f::Multiply(TransformHierarchy::GetWorldToLocalMatrixNoScale(hierarchy, 2),
                         TransformHierarchy::GetLocalToWorldMatrixNoScale(hierarchy, 2), noScale);
    EXPECT_TRUE(noScale.IsIdentity(1e-4f));
}

TEST_F(TransformMathsTest, UniformParentScaleScalesOffsetsButNotDirections)
{
    TransformHierarchy* hierarchy = BuildTree({-1, 0});
    const Quaternionf turn = AxisAngle(Vector3f(0, 0, 1), 0.5f);
    TransformHierarchy::SetLocalTRS(hierarchy, 0, Vector3f(1, 1, 1), Quaternionf::Identity(), Vector3f(1, 1, 1));
    TransformHierarchy::SetLocalTRS(hierarchy, 1, Vector3f(1, 2, 0), turn, Vector3f(1, 1, 1));
    // Taken while the parent scale is still 1, so that it can be compared after the scale write
    // below.
    const Vector3f directionBefore = TransformHierarchy::TransformDirection(hierarchy, 1, Vector3f(1, 0, 0));
    TransformHierarchy::SetLocalScale(hierarchy, 0, Vector3f(2, 2, 2));
    // The parent scale stretches the child's offset: (1, 1, 1) + 2 * (1, 2, 0) = (3, 5, 1).
    ExpectNear(TransformHierarchy::GetWorldPosition(hierarchy, 1), Vector3f(3, 5, 1));
    ExpectNear(TransformHierarchy::TransformDirection(hierarchy, 1, Vector3f(1, 0, 0)), directionBefore);
}

TEST_F(TransformMathsTest, NegativeParentScaleMirrorsRotationAndDirection)
{
    // A mirrored parent reflects the child's rotation axis. Each component is multiplied by the
    // signs of the other two scale factors, and w stays. For (1, -2, 1) that is x * (-1 * 1), y *
    // (1 * 1), z * (1 * -1), hence {-1, 1, -1}. Only the sign counts, not the size 2.
    struct MirrorCase {
        Vector3f parentScale;
        Vector3f rotationSigns;  // factors on the child's x, y, z rotation components
    };
    const MirrorCase cases[] = {
        {{-1, 1, 1}, {1, -1, -1}},
        {{1, -2, 1}, {-1, 1, -1}},
        {{-1, -1, 1}, {-1, -1, 1}},  // two mirrorings: a half turn about z
    };
    const Quaternionf childRotation = AxisAngle(Vector3f(1, 2, 3), 0.8f);
    for (const MirrorCase& row : cases) {
        TransformHierarchy* hierarchy = BuildTree({-1, 0});
        TransformHierarchy::SetLocalTRS(hierarchy, 0, {}, Quaternionf::Identity(), row.parentScale);
        TransformHierarchy::SetLocalTRS(hierarchy, 1, {}, childRotation, Vector3f(1, 1, 1));
        const Quaternionf world = TransformHierarchy::GetWorldRotation(hierarchy, 1);
        // Checked by component and not with ExpectSameRotation, because the signs themselves are
        // what the table lists.
        EXPECT_NEAR(world.x, childRotation.x * row.rotationSigns.x, Tolerance);
        EXPECT_NEAR(world.y, childRotation.y * row.rotationSigns.y, Tolerance);
        EXPECT_NEAR(world.z, childRotation.z * row.rotationSigns.z, Tolerance);
        EXPECT_NEAR(world.w, childRotation.w, Tolerance);

        // With the child's rotation cleared, what remains in the direction is the parent's flips.
        // Under (1, -2, 1) the input (1, 2, 3) becomes (1, -2, 3): the sign passes through, the
        // factor 2 doesn't.
        TransformHierarchy::SetLocalTRS(hierarchy, 1, {}, Quaternionf::Identity(), Vector3f(1, 1, 1));
        const Vector3f flips(row.parentScale.x < 0 ? -1.0f : 1.0f, row.parentScale.y < 0 ? -1.0f : 1.0f,
                             row.parentScale.z < 0 ? -1.0f : 1.0f);
        ExpectNear(TransformHierarchy::TransformDirection(hierarchy, 1, Vector3f(1, 2, 3)),
                   Vector3f(flips.x, 2 * flips.y, 3 * flips.z));
    }
}

TEST_F(TransformMathsTest, ZeroParentScaleKeepsInversesFinite)
{
    TransformHierarchy* hierarchy = BuildTree({-1, 0});
    // A zero y factor makes the child's world matrix singular, so no true inverse exists and a
    // plain 1 / scale would yield infinity. The checks below ask for finite numbers and leave
    // their values open.
    TransformHierarchy::SetLocalTRS(hierarchy, 0, Vector3f(1, 0, 0), AxisAngle(Vector3f(0, 1, 0), 0.3f),
                                    Vector3f(1, 0, 2));
    const Matrix4x4f inverse = TransformHierarchy::GetWorldToLocalMatrix(hierarchy, 1);
    for (float element : inverse.data)
        EXPECT_TRUE(std::isfinite(element));
    const Vector3f local = TransformHierarchy::InverseTransformPoint(hierarchy, 1, Vector3f(3, 4, 5));
    EXPECT_TRUE(std::isfinite(local.x) && std::isfinite(local.y) && std::isfinite(local.z));
    const Matrix3x3 inverseRotationScale = TransformHierarchy::GetInverseWorldRotationScale(hierarchy, 1);
    for (float element : inverseRotationScale.data)
        EXPECT_TRUE(std::isfinite(element));
}

TEST_F(TransformMathsTest, SetWorldPoseUnderNonUniformParentKeepsPositionAndRotation)
{
    TransformHierarchy* hierarchy = BuildPosedChain();
    const Vector3f position(4, -3, 2);
    const Quaternionf rotation = AxisAngle(Vector3f(-1, 3, 0.5f), 1.3f);
    // Under this chain a requested world scale generally has no exact equivalent in three local
    // factors. Position and rotation must therefore come back, while the local scale need only be
    // finite.
    EXPECT_TRUE(TransformHierarchy::SetWorldPose(hierarchy, 2, position, rotation, Matrix3x3()));
    ExpectNear(TransformHierarchy::GetWorldPosition(hierarchy, 2), position, 1e-4f);
    ExpectSameRotation(TransformHierarchy::GetWorldRotation(hierarchy, 2), rotation);
    const Vector3f scale = TransformHierarchy::GetLocalScale(hierarchy, 2);
    EXPECT_TRUE(std::isfinite(scale.x) && std::isfinite(scale.y) && std::isfinite(scale.z));

    // Under a uniformly scaled parent the diagonal is exact: world scale K comes back.
    TransformHierarchy* uniform = BuildTree({-1, 0});
    TransformHierarchy::SetLocalTRS(uniform, 0, Vector3f(1, 1, 1), AxisAngle(Vector3f(0, 1, 0), 0.4f),
                                    Vector3f(2, 2, 2));
    Matrix3x3 worldScale;
    worldScale.Scale(Vector3f(3, 4, 5));
    TransformHierarchy::SetWorldPose(uniform, 1, position, rotation, worldScale);
    // A uniform scale commutes with rotation, so each factor is simply divided by the parent's 2:
    // 3 / 2, 4 / 2, 5 / 2.
    ExpectNear(TransformHierarchy::GetLocalScale(uniform, 1), Vector3f(1.5f, 2, 2.5f), 1e-4f);
    ExpectNear(TransformHierarchy::GetWorldPosition(uniform, 1), position, 1e-4f);
}

TEST_F(TransformMathsTest, WorldWritesRoundTrip)
{
    TransformHierarchy* hierarchy = BuildPosedChain();
    const Vector3f position(-1, 7, 0.5f);
    EXPECT_TRUE(TransformHierarchy::SetWorldPosition(hierarchy, 2, position));
    ExpectNear(TransformHierarchy::GetWorldPosition(hierarchy, 2), position, 1e-4f);
    const Quaternionf rotation = AxisAngle(Vector3f(0.2f, -1, 0.4f), 2.2f);
    EXPECT_TRUE(TransformHierarchy::SetWorldRotation(hierarchy, 2, rotation));
    ExpectSameRotation(TransformHierarchy::GetWorldRotation(hierarchy, 2), rotation);

    // Read before the turn, since the expected result is built from the old world rotation.
    const Quaternionf before = TransformHierarchy::GetWorldRotation(hierarchy, 2);
    const Quaternionf turn = AxisAngle(Vector3f(0, 0, 1), 0.6f);
    // The axis has length 3, yet the turn must equal the one about the unit z axis, so the length
    // must not affect the angle. The expected product has the turn on the left because the axis is
    // given in world space; on the right it would turn about the node's own axis.
    TransformHierarchy::RotateAroundWorldAxis(hierarchy, 2, Vector3f(0, 0, 3), 0.6f);
    ExpectSameRotation(TransformHierarchy::GetWorldRotation(hierarchy, 2), turn * before);
}

TEST_F(TransformMathsTest, RotateAroundZeroAxisAppliesTheIdentity)
{
    TransformHierarchy* hierarchy = BuildPosedChain();
    const Quaternionf local = TransformHierarchy::GetLocalRotation(hierarchy, 1);
    // A zero vector has no direction to normalise. The angle is 1 radian so that a turn about some
    // substitute axis would show: the dot product would drop to about 0.88.
    TransformHierarchy::RotateAroundWorldAxis(hierarchy, 1, Vector3f(0, 0, 0), 1.0f);
    ExpectSameRotation(TransformHierarchy::GetLocalRotation(hierarchy, 1), local);
}

TEST_F(TransformMathsTest, EulerConversionsCoverEveryOrderAndRefuseOthers)
{
    for (int32_t order = 0; order < RotationOrderCount; ++order) {
        EXPECT_EQ(QuaternionToEuler(RotationOrder(order), Quaternionf::Identity()), Vector3f(0, 0, 0)) << order;
        TransformHierarchy* hierarchy = BuildTree({-1});
        // Three different angles expose swapped axes. They are small, which keeps the middle angle
        // far from a quarter turn, where Euler angles stop being unique and the round trip could
        // return another triple.
        const Vector3f angles(0.1f, 0.2f, 0.3f);
        EXPECT_TRUE(TransformHierarchy::SetLocalEulerAngles(hierarchy, 0, angles, RotationOrder(order)));
        ExpectNear(QuaternionToEuler(RotationOrder(order), TransformHierarchy::GetLocalRotation(hierarchy, 0)), angles);
    }
    TransformHierarchy* hierarchy = BuildTree({-1});
    // An order outside the known range is refused with false, and the node keeps the identity it
    // started with.
    EXPECT_FALSE(TransformHierarchy::SetLocalEulerAngles(hierarchy, 0, Vector3f(1, 1, 1), RotationOrder(6)));
    EXPECT_EQ(TransformHierarchy::GetLocalRotation(hierarchy, 0), Quaternionf::Identity());
    // The input is a half turn about y, which no order would convert to zero angles, so the zero
    // result shows the refusal and not a conversion.
    EXPECT_EQ(QuaternionToEuler(RotationOrder(-1), Quaternionf(0, 1, 0, 0)), Vector3f(0, 0, 0));
}

TEST_F(TransformMathsTest, WorldScaleMatrixHoldsTheScaleLeftAfterRotation)
{
    TransformHierarchy* hierarchy = BuildTree({-1, 0});
    TransformHierarchy::SetLocalTRS(hierarchy, 0, {}, AxisAngle(Vector3f(0, 1, 0), 0.5f), Vector3f(2, 2, 2));
    TransformHierarchy::SetLocalTRS(hierarchy, 1, {}, AxisAngle(Vector3f(1, 0, 0), 0.3f), Vector3f(1, 3, 1));
    const Matrix3x3 scale =
        TransformHierarchy::GetWorldScaleMatrix(hierarchy, 1, TransformHierarchy::GetWorldRotation(hierarchy, 1));
    // The uniform parent scale moves past the child's rotation, so removing the world rotation
    // leaves 2 * (1, 3, 1) = (2, 6, 2) on the diagonal. A non-uniform parent would leave shear in
    // the off-diagonal elements, such as the one checked next.
    ExpectNear(Vector3f(scale.Get(0, 0), scale.Get(1, 1), scale.Get(2, 2)), Vector3f(2, 6, 2), 1e-4f);
    EXPECT_NEAR(scale.Get(0, 1), 0.0f, 1e-4f);
}
