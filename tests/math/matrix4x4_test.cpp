/*
 * Checks Matrix4x4f products, constructors, projections, inverses and array transforms against
 * plain scalar arithmetic or hand-worked elements. SampleTRS and SampleGeneral supply the inputs,
 * ScalarProduct is the reference for products, and TransformPoint sends one point through the
 * strided transform. Several cases pass one matrix as both input and output and demand exactly the
 * result of the call with a separate output. Several failure cases first fill the output with
 * other values, to show that the call overwrites it. A default-constructed matrix stands for the
 * identity.
 */
#include "math/matrix4x4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "math/math_constants.h"
#include "math/matrix3x3.h"
#include "tests/math/math_expectations.h"

namespace {

// A general affine matrix: rotation, non-uniform scale and translation.
Matrix4x4f SampleTRS()
{
    Matrix4x4f m;
    // The scale factors multiply to 2 * 0.5 * 1.5 = 1.5, the value the determinant test expects.
    // Changing them means changing that test.
    m.SetTRS(Vector3f(1.0f, -2.0f, 3.5f), Normalize(Quaternionf(0.2f, -0.4f, 0.1f, 0.9f)),
             Vector3f(2.0f, 0.5f, 1.5f));
    return m;
}

// A matrix with every element set and a non-trivial row 3.
Matrix4x4f SampleGeneral()
{
    Matrix4x4f m;
    // The values are listed column by column: the first four are column 0, and row 3 is (0.25,
    // -0.5, 1, 3). The determinant is 16.25, so the matrix can be inverted.
    const float values[16] = {2.0f, 0.5f, -1.0f, 0.25f, 1.0f, 3.0f, 0.0f, -0.5f,
                              -2.0f, 1.0f, 4.0f, 1.0f, 0.5f, -1.5f, 2.0f, 3.0f};
    for (int i = 0; i < 16; ++i)
        m.data[i] = values[i];
    return m;
}

// Reference product written with Get alone, so it depends on neither Multiply nor the storage
// order. The sum goes into a local matrix, so a and b may be the same object.
Matrix4x4f ScalarProduct(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f product;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.Get(row, k) * b.Get(k, column);
            product.Get(row, column) = sum;
        }
    return product;
}

Vector3f TransformPoint(const Matrix4x4f& m, const Vector3f& p)
{
    Vector3f out;
    // A count of 1 with tightly packed strides transforms just this point, translation included.
    m.TransformPointsStrided(&p, sizeof(Vector3f), &out, sizeof(Vector3f), 1);
    return out;
}

}  // namespace

TEST(Matrix4x4f, StorageIsColumnMajorAndProductsApplyTheRightOperandFirst)
{
    Matrix4x4f translate;
    translate.SetTranslate(Vector3f(5.0f, 6.0f, 7.0f));
    // Column 3 starts at index 3 * 4 = 12, so data[12] is the x translation and Get(1, 3) reads
    // data[13].
    EXPECT_EQ(translate.data[12], 5.0f);
    EXPECT_EQ(translate.Get(1, 3), 6.0f);

    Matrix4x4f scale;
    scale.SetScale(Vector3f(2.0f, 2.0f, 2.0f));
    Matrix4x4f scaleThenTranslate;
    Matrix4x4f::Multiply(translate, scale, scaleThenTranslate);
    // Scaling first gives 1 * 2 + 5 = 7 on x; translating first would give (1 + 5) * 2 = 12.
    EXPECT_TRUE(VectorNear(TransformPoint(scaleThenTranslate, Vector3f(1.0f, 1.0f, 1.0f)), Vector3f(7.0f, 8.0f, 9.0f)));
}

TEST(Matrix4x4f, MultiplyMatchesTheScalarProductAndAllowsAliasing)
{
    const Matrix4x4f a = SampleGeneral();
    const Matrix4x4f b = SampleTRS();
    const Matrix4x4f expected = ScalarProduct(a, b);

    Matrix4x4f fresh;
    Matrix4x4f::Multiply(a, b, fresh);
    EXPECT_TRUE(MatrixNear(fresh, expected));

    // Here and below the output is also an input. The same inputs must give the same result as the
    // separate output at tolerance 0, so an element overwritten before its last read shows up.
    Matrix4x4f intoA = a;
    Matrix4x4f::Multiply(intoA, b, intoA);
    EXPECT_TRUE(MatrixNear(intoA, fresh, 0.0f));

    Matrix4x4f intoB = b;
    Matrix4x4f::Multiply(a, intoB, intoB);
    EXPECT_TRUE(MatrixNear(intoB, fresh, 0.0f));

    // Both inputs and the output are one object. The reference may round differently, so the
    // default tolerance applies.
    Matrix4x4f square = a;
    Matrix4x4f::Multiply(square, square, square);
    EXPECT_TRUE(MatrixNear(square, ScalarProduct(a, a)));

    Matrix4x4f assigned = a;
    assigned.MultiplyAssign(b);
    EXPECT_TRUE(MatrixNear(assigned, fresh, 0.0f));
}

TEST(Matrix4x4f, MultiplyAffineUsesOnlyTheAffineParts)
{
    const Matrix4x4f a = SampleTRS();
    Matrix4x4f b = SampleTRS();
    b.Transpose();  // 3x3 part changed, translation moved into row 3
    // After the transpose column 3 holds (0, 0, 0, 1), so b gets a new translation while the old
    // one stays in row 3, where MultiplyAffine has to ignore it.
    b.data[12] = 0.5f;
    b.data[13] = 1.0f;
    b.data[14] = -1.0f;
    Matrix4x4f bAffine = b;
    // The expected operand is b with row 3 replaced by (0, 0, 0, 1), which is how MultiplyAffine
    // must treat its right operand.
    bAffine.data[3] = bAffine.data[7] = bAffine.data[11] = 0.0f;
    bAffine.data[15] = 1.0f;

    // The output doubles as the right operand, so its leftover row 3 must be overwritten too; the
    // exact checks on that row depend on it.
    Matrix4x4f out = b;
    Matrix4x4f::MultiplyAffine(a, out, out);
    EXPECT_TRUE(MatrixNear(out, ScalarProduct(a, bAffine)));
    EXPECT_EQ(out.Get(3, 0), 0.0f);
    EXPECT_EQ(out.Get(3, 3), 1.0f);
}

TEST(Matrix4x4f, DeterminantByCofactors)
{
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2.0f, 3.0f, 4.0f));
    EXPECT_FLOAT_EQ(scale.Determinant(), 24.0f);
    // Rotation contributes a factor of 1 and translation nothing, which leaves the product of the
    // scale factors.
    EXPECT_NEAR(SampleTRS().Determinant(), 1.5f, 1e-5f);

    // Two rows exchanged flips the sign.
    Matrix4x4f swapped = SampleGeneral();
    const float original = swapped.Determinant();
    // Exchanging rows 0 and 2 turns 16.25 into -16.25. The final check that the original is not 0
    // matters, because a determinant stuck at 0 would pass the sign comparison.
    for (int column = 0; column < 4; ++column)
        std::swap(swapped.Get(0, column), swapped.Get(2, column));
    EXPECT_NEAR(swapped.Determinant(), -original, 1e-4f);
    EXPECT_NE(original, 0.0f);
}

TEST(Matrix4x4f, ConstructionFromAxesRowsAndMatrix3x3)
{
    const Vector3f x(1.0f, 2.0f, 3.0f), y(4.0f, 5.0f, 6.0f), z(7.0f, 8.0f, 9.0f), p(-1.0f, -2.0f, -3.0f);
    Matrix4x4f columns;
    columns.SetTranslationAndAxes(p, x, y, z);
    // Each axis fills a column: Get(2, 0) is the z of x, and Get(0, 2) is the x of z.
    EXPECT_EQ(columns.Get(2, 0), 3.0f);
    EXPECT_EQ(columns.Get(0, 2), 7.0f);
    EXPECT_EQ(columns.Get(1, 3), -2.0f);
    EXPECT_EQ(columns.Get(3, 3), 1.0f);

    Matrix4x4f rows;
    rows.SetRows3x3(x, y, z);
    Matrix4x4f transposed = columns;
    // The copy still carries the translation p. The exact match therefore also needs SetColumns3x3
    // to reset the elements outside the 3x3 part; otherwise p would land in row 3 after the
    // transpose.
    transposed.SetColumns3x3(x, y, z).Transpose();
    EXPECT_TRUE(MatrixNear(rows, transposed, 0.0f));

    // Narrowing to 3x3 drops the translation and widening fills it with zeros, so just the
    // rotation and scale part survives the trip.
    const Matrix4x4f widened = Matrix4x4f::FromMatrix3x3(Matrix3x3::FromMatrix4x4(columns));
    Matrix4x4f expected = columns;
    expected.data[12] = expected.data[13] = expected.data[14] = 0.0f;
    EXPECT_TRUE(MatrixNear(widened, expected, 0.0f));
}

TEST(Matrix4x4f, ScaleAndTranslateMultiplyOnTheRight)
{
    // Row 3 of the base is not (0, 0, 0, 1), so Scale and Translate must update that row as well.
    // Column 0 becomes (4, 1, -2, 0.5) under the x factor 2.
    const Matrix4x4f base = SampleGeneral();
    const Vector3f s(2.0f, -1.0f, 0.5f);
    const Vector3f t(3.0f, 4.0f, -5.0f);

    Matrix4x4f scaleMatrix, translateMatrix;
    scaleMatrix.SetScale(s);
    translateMatrix.SetTranslate(t);

    Matrix4x4f scaled = base;
    scaled.Scale(s);
    EXPECT_TRUE(MatrixNear(scaled, ScalarProduct(base, scaleMatrix)));

    Matrix4x4f translated = base;
    translated.Translate(t);
    // Column 3 becomes base x (t, 1); its first element is 2 * 3 + 1 * 4 + 2 * 5 + 0.5 = 20.5.
    // Sums of this size need the wider tolerance.
    EXPECT_TRUE(MatrixNear(translated, ScalarProduct(base, translateMatrix), 1e-4f));
}

TEST(Matrix4x4f, TRSIsTranslationTimesRotationTimesScale)
{
    const Vector3f position(1.0f, -2.0f, 3.5f);
    const Quaternionf rotation = Normalize(Quaternionf(0.2f, -0.4f, 0.1f, 0.9f));
    const Vector3f scale(2.0f, 0.5f, 1.5f);

    Matrix4x4f t, r, s;
    t.SetTranslate(position);
    r = Matrix4x4f::FromQuaternion(rotation);
    s.SetScale(scale);
    // The rightmost factor acts first: scale, then rotation, then translation.
    EXPECT_TRUE(MatrixNear(SampleTRS(), ScalarProduct(t, ScalarProduct(r, s))));

    Matrix4x4f tr;
    tr.SetTranslationRotation(position, rotation);
    EXPECT_TRUE(MatrixNear(tr, ScalarProduct(t, r)));

    Matrix4x4f inverse;
    // SetTRInverse takes the same position and rotation as the forward matrix, not negated ones.
    // Both product orders below must give the identity.
    inverse.SetTRInverse(position, rotation);
    Matrix4x4f product;
    Matrix4x4f::Multiply(inverse, tr, product);
    EXPECT_TRUE(product.IsIdentity(FloatTolerance));
    Matrix4x4f::Multiply(tr, inverse, product);
    EXPECT_TRUE(product.IsIdentity(FloatTolerance));
}

TEST(Matrix4x4f, PerspectiveAndOrthoElements)
{
    Matrix4x4f perspective;
    perspective.SetPerspective(90.0f, 1.0f, 1.0f, 3.0f);
    Matrix4x4f expected;
    // A new matrix is the identity, so its diagonal has to be cleared before the few non-zero
    // elements are set.
    for (float& element : expected.data)
        element = 0.0f;
    expected.Get(0, 0) = 1.0f;
    expected.Get(1, 1) = 1.0f;
    // With near 1 and far 3, m22 = -(3 + 1) / (3 - 1) = -2 and m23 = -2 * 3 * 1 / (3 - 1) = -3.
    // The cotangent of half of 90 degrees is 1, which gives m00 and m11.
    expected.Get(2, 2) = -2.0f;
    expected.Get(2, 3) = -3.0f;
    expected.Get(3, 2) = -1.0f;
    EXPECT_TRUE(MatrixNear(perspective, expected));
    EXPECT_EQ(perspective.Get(3, 3), 0.0f);

    // The aspect divides only m00; the cotangent form is the same matrix.
    Matrix4x4f wide;
    wide.SetPerspective(90.0f, 2.0f, 1.0f, 3.0f);
    EXPECT_NEAR(wide.Get(0, 0), 0.5f, FloatTolerance);
    Matrix4x4f cotangent;
    // The first argument is the cotangent of the half angle, 1 for 90 degrees. No aspect is
    // passed, so the result matches the square view.
    cotangent.SetPerspectiveCotangent(1.0f, 1.0f, 3.0f);
    EXPECT_TRUE(MatrixNear(cotangent, perspective));

    Matrix4x4f ortho;
    ortho.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f);
    Matrix4x4f orthoExpected;
    // The box already spans -1 to 1 on each axis, so the projection is the identity except that z
    // changes sign.
    orthoExpected.Get(2, 2) = -1.0f;
    EXPECT_TRUE(MatrixNear(ortho, orthoExpected, 0.0f));
}

TEST(Matrix4x4f, ProjectionsMapNearAndFarToMinusOneAndOne)
{
    // Follows a point on the view axis: x and y are 0, so just columns 2 and 3 contribute.
    // Dividing by w gives the depth after projection.
    const auto depth = [](const Matrix4x4f& m, float distance) {
        const float z = -distance;  // the camera looks along -z
        const float clipZ = m.Get(2, 2) * z + m.Get(2, 3);
        const float clipW = m.Get(3, 2) * z + m.Get(3, 3);
        return clipZ / clipW;
    };
    Matrix4x4f perspective;
    perspective.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
    EXPECT_NEAR(depth(perspective, 0.3f), -1.0f, 1e-4f);
    EXPECT_NEAR(depth(perspective, 100.0f), 1.0f, 1e-4f);

    Matrix4x4f frustum;
    // The upper y edge comes before the lower one here, 0.3 and then -0.1, while SetOrtho takes
    // the lower edge first. The off-centre edges also make m02 and m12 non-zero.
    frustum.SetFrustum(-0.2f, 0.4f, 0.3f, -0.1f, 0.5f, 20.0f);
    EXPECT_NEAR(depth(frustum, 0.5f), -1.0f, 1e-4f);
    EXPECT_NEAR(depth(frustum, 20.0f), 1.0f, 1e-4f);
    // The corner (right, top) of the near plane lands on (1, 1).
    const float clipW = 0.5f;
    // On the near plane z is -0.5 and w is 0.5. With m00 = 1 / 0.6 and m02 = 0.2 / 0.6, x gives
    // (0.6667 - 0.1667) / 0.5 = 1.
    EXPECT_NEAR((frustum.Get(0, 0) * 0.4f + frustum.Get(0, 2) * -0.5f) / clipW, 1.0f, 1e-5f);
    EXPECT_NEAR((frustum.Get(1, 1) * 0.3f + frustum.Get(1, 2) * -0.5f) / clipW, 1.0f, 1e-5f);

    Matrix4x4f ortho;
    // Here w stays 1: m22 = -2 / 8 = -0.25 and m23 = -10 / 8 = -1.25, so distance 1 gives 0.25 -
    // 1.25 = -1.
    ortho.SetOrtho(-4.0f, 2.0f, -1.0f, 3.0f, 1.0f, 9.0f);
    EXPECT_NEAR(depth(ortho, 1.0f), -1.0f, 1e-5f);
    EXPECT_NEAR(depth(ortho, 9.0f), 1.0f, 1e-5f);
}

TEST(Matrix4x4f, AdjustDepthRangeRebuildsTheSameFrustumWithNewPlanes)
{
    Matrix4x4f adjusted;
    adjusted.SetFrustum(-0.2f, 0.4f, 0.3f, -0.1f, 0.5f, 20.0f);
    // The arguments are the current near plane, then the new near and far. Frustum edges are
    // measured on the near plane, so moving it from 0.5 to 1 doubles them and keeps the view
    // angles.
    adjusted.AdjustDepthRange(0.5f, 1.0f, 50.0f);
    Matrix4x4f expected;
    expected.SetFrustum(-0.4f, 0.8f, 0.6f, -0.2f, 1.0f, 50.0f);
    EXPECT_TRUE(MatrixNear(adjusted, expected));

    Matrix4x4f ortho;
    ortho.SetOrtho(-4.0f, 2.0f, -1.0f, 3.0f, 1.0f, 9.0f);
    Matrix4x4f orthoExpected;
    // Orthographic edges do not depend on distance, so they stay the same and only the planes
    // change.
    orthoExpected.SetOrtho(-4.0f, 2.0f, -1.0f, 3.0f, 2.0f, 6.0f);
    ortho.AdjustDepthRange(1.0f, 2.0f, 6.0f);
    EXPECT_TRUE(MatrixNear(ortho, orthoExpected));
}

TEST(Matrix4x4f, InvertFullSucceedsOnInvertibleMatrices)
{
    Matrix4x4f identity;
    Matrix4x4f inverse;
    ASSERT_TRUE(Matrix4x4f::InvertFull(identity, inverse));
    EXPECT_TRUE(MatrixNear(inverse, Matrix4x4f(), 0.0f));

    // A permutation: the top-left element is 0, so only row swaps find the pivots.
    Matrix4x4f permutation;
    for (float& element : permutation.data)
        element = 0.0f;
    permutation.Get(0, 1) = 1.0f;
    permutation.Get(1, 3) = 1.0f;
    permutation.Get(2, 0) = 1.0f;
    permutation.Get(3, 2) = 1.0f;
    ASSERT_TRUE(Matrix4x4f::InvertFull(permutation, inverse));
    Matrix4x4f transposed = permutation;
    // The inverse of a permutation is its transpose. The elements are just 0 and 1, so the result
    // can be compared exactly.
    EXPECT_TRUE(MatrixNear(inverse, transposed.Transpose(), 0.0f));

    const Matrix4x4f general = SampleGeneral();
    Matrix4x4f inPlace = general;
    ASSERT_TRUE(Matrix4x4f::InvertFull(inPlace, inPlace));
    Matrix4x4f product;
    // The untouched copy is multiplied by the inverse computed in place; the product is the
    // identity only if no input element was lost during the inversion.
    Matrix4x4f::Multiply(general, inPlace, product);
    EXPECT_TRUE(product.IsIdentity(1e-5f));
}

TEST(Matrix4x4f, InversesOfSingularMatricesAreFalseAndAllZero)
{
    Matrix4x4f zeroRow = SampleGeneral();
    for (int column = 0; column < 4; ++column)
        zeroRow.Get(2, column) = 0.0f;
    // The output starts with non-zero elements, so AllZero proves that the failing call cleared
    // it.
    Matrix4x4f out = SampleTRS();
    EXPECT_FALSE(Matrix4x4f::InvertFull(zeroRow, out));
    EXPECT_TRUE(AllZero(out));

    Matrix4x4f zeroScale;
    // The zero y scale makes the 3x3 part singular, so both the affine and the full inverse must
    // refuse it.
    zeroScale.SetScale(Vector3f(1.0f, 0.0f, 1.0f));
    out = SampleTRS();
    EXPECT_FALSE(Matrix4x4f::InvertAffine(zeroScale, out));
    EXPECT_TRUE(AllZero(out));
    out = SampleTRS();
    EXPECT_FALSE(Matrix4x4f::InvertFull(zeroScale, out));
    EXPECT_TRUE(AllZero(out));

    // Pivots or determinants so small that the inverse overflows, and non-finite input,
    // are refused the same way instead of answering infinities or NaN.
    Matrix4x4f tiny;
    tiny.SetScale(Vector3f(1e-40f, 1.0f, 1.0f));  // 1 / 1e-40 overflows a float
    out = SampleTRS();
    EXPECT_FALSE(Matrix4x4f::InvertFull(tiny, out));
    EXPECT_TRUE(AllZero(out));
    Matrix4x4f notANumber = SampleTRS();
    notANumber.data[5] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(Matrix4x4f::InvertFull(notANumber, out));
    EXPECT_TRUE(AllZero(out));
    EXPECT_FALSE(Matrix4x4f::InvertAffine(notANumber, out));
    EXPECT_TRUE(AllZero(out));
}

TEST(Matrix4x4f, InvertAffineIgnoresRowThreeAndMatchesTheFullInverse)
{
    const Matrix4x4f trs = SampleTRS();
    Matrix4x4f affine;
    ASSERT_TRUE(Matrix4x4f::InvertAffine(trs, affine));
    Matrix4x4f full;
    ASSERT_TRUE(Matrix4x4f::InvertFull(trs, full));
    EXPECT_TRUE(MatrixNear(affine, full));

    Matrix4x4f withProjectiveRow = trs;
    // Row 3 becomes (7, 0, 0, 2). The exact match with the earlier affine inverse shows that this
    // row is neither read nor left in the output.
    withProjectiveRow.Get(3, 0) = 7.0f;
    withProjectiveRow.Get(3, 3) = 2.0f;
    ASSERT_TRUE(Matrix4x4f::InvertAffine(withProjectiveRow, withProjectiveRow));
    EXPECT_TRUE(MatrixNear(withProjectiveRow, affine, 0.0f));
}

TEST(Matrix4x4f, TransposeTwiceRestores)
{
    const Matrix4x4f original = SampleGeneral();
    Matrix4x4f m = original;
    m.Transpose();
    // Checked after a single call, since a Transpose that did nothing would pass the round trip.
    // Get(1, 3) changes from -1.5 to -0.5.
    EXPECT_EQ(m.Get(1, 3), original.Get(3, 1));
    EXPECT_EQ(m.Get(0, 2), original.Get(2, 0));
    m.Transpose();
    EXPECT_TRUE(MatrixNear(m, original, 0.0f));
}

TEST(Matrix4x4f, ClassifyScale)
{
    struct Case {
        Vector3f scale;
        ScaleClass expected;
    };
    const Case cases[] = {
        {{1.0f, 1.0f, 1.0f}, ScaleClass::NoScale},
        {{2.0f, 2.0f, 2.0f}, ScaleClass::UniformScale},
        {{-2.0f, 2.0f, -2.0f}, ScaleClass::UniformScale},
        {{1.0f, 2.0f, 1.0f}, ScaleClass::NonUniformScale},
        {{1.0f, 0.0f, 1.0f}, ScaleClass::NonUniformScale},
    };
    const Quaternionf rotation = Normalize(Quaternionf(0.3f, 0.1f, -0.5f, 0.8f));
    for (const Case& c : cases) {
        Matrix4x4f m;
        // The rotation spreads the scale over the whole 3x3 part, so the class cannot be read off
        // the diagonal. For (-2, 2, -2) the columns all have length 2, hence uniform despite the
        // signs.
        m.SetTRS(Vector3f(4.0f, 5.0f, 6.0f), rotation, c.scale);
        EXPECT_EQ(m.ClassifyScale(1e-5f), c.expected) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }
}

TEST(Matrix4x4f, IsIdentityAndApproximatelyEqualUseTheGivenTolerance)
{
    Matrix4x4f m;
    m.data[9] = 1e-4f;
    EXPECT_FALSE(m.IsIdentity(1e-5f));
    EXPECT_TRUE(m.IsIdentity(1e-3f));
    // The difference equals the tolerance here, so the bound is inclusive.
    EXPECT_TRUE(Matrix4x4f::ApproximatelyEqual(m, Matrix4x4f(), 1e-4f));
    m.data[9] = std::numeric_limits<float>::quiet_NaN();
    // A NaN element is within no tolerance, not even one as wide as 1.
    EXPECT_FALSE(m.IsIdentity(1.0f));
}

TEST(Matrix4x4f, ArrayTransformsCoverTheFourWidePassesAndTheRemainder)
{
    const Matrix4x4f m = SampleTRS();
    // Seven vectors: one four-wide pass and three single ones.
    Vector3f packed[7];
    for (int i = 0; i < 7; ++i)
        packed[i] = Vector3f(float(i) - 3.0f, float(i * i) * 0.25f, 1.0f - float(i) * 0.5f);

    struct Strided {
        Vector3f value;
        float padding;
    };
    Strided stridedIn[7];
    Strided stridedOut[7];
    for (int i = 0; i < 7; ++i) {
        // Input and output padding differ, so a transform that copied or wrote a fourth float
        // would change the -1 checked below.
        stridedIn[i] = {packed[i], 100.0f};
        stridedOut[i] = {Vector3f(), -1.0f};
    }

    Vector3f directions[7];
    m.TransformDirections(packed, directions, 7);
    m.TransformPointsStrided(stridedIn, sizeof(Strided), stridedOut, sizeof(Strided), 7);
    for (int i = 0; i < 7; ++i) {
        const Vector3f p = packed[i];
        Vector3f expectedDirection;
        for (int row = 0; row < 3; ++row) {
            const float value = m.Get(row, 0) * p.x + m.Get(row, 1) * p.y + m.Get(row, 2) * p.z;
            (row == 0 ? expectedDirection.x : row == 1 ? expectedDirection.y : expectedDirection.z) = value;
        }
        EXPECT_TRUE(VectorNear(directions[i], expectedDirection)) << i;
        // A point differs from a direction just by the added translation in column 3.
        EXPECT_TRUE(VectorNear(stridedOut[i].value,
                               expectedDirection + Vector3f(m.data[12], m.data[13], m.data[14])))
            << i;
        EXPECT_EQ(stridedOut[i].padding, -1.0f);  // nothing beyond x, y, z is written
    }

    // In place with strides, and packed in place.
    m.TransformDirectionsStrided(stridedIn, sizeof(Strided), stridedIn, sizeof(Strided), 7);
    m.TransformDirections(packed, packed, 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_TRUE(VectorNear(stridedIn[i].value, directions[i])) << i;
        EXPECT_TRUE(VectorNear(packed[i], directions[i])) << i;
        EXPECT_EQ(stridedIn[i].padding, 100.0f);
    }
}
