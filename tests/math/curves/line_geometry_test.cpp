// The line builder: vertex counts, the two-point ribbon, texture modes, joints, degenerate
// points, swapped colours, and the SSE2 builder against the scalar reference.

#include "math/curves/line_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "math/math_constants.h"

namespace {

// Builds line ribbons with the vector builder and the scalar reference and checks the vertices
// they produce. Build is the path for every test here: it sizes a buffer from LineVertexCount,
// runs the chosen builder, verifies that it stopped exactly at the count, and hands back the
// vertices. LineFixture gives each case default parameters to alter. Most tests use the identity
// for both matrices, so expected positions can be worked out by hand; the last compares the two
// builders under a real view transform.
struct LineFixture {
    LineFixture() : parameters(Label68) {}
    LineParameters parameters;
    Matrix4x4f lineSpace;    // identity: the points are in camera space already
    Matrix4x4f renderSpace;  // identity
};

// Builds with the chosen builder into a buffer with guard vertices behind it, and checks
// that exactly the counted vertices were written.
std::vector<LineVertex> Build(const LineParameters& parameters, const std::vector<Vector3f>& points,
                              bool reference = false, bool swapColors = false,
                              const Matrix4x4f& lineSpace = Matrix4x4f(), const Matrix4x4f& renderSpace = Matrix4x4f())
{
    // Count and builder get the same parameters, so a disagreement between them about clamping or
    // point numbers shows up as a cursor that stops in the wrong place. Fewer than two points
    // count zero, and the buffer is then guards alone.
    const uint64_t count = LineVertexCount(static_cast<int64_t>(points.size()), parameters);
    constexpr size_t Guard = 4;
    std::vector<LineVertex> buffer(count + Guard);
    // 0xA5 in each byte marks a vertex as untouched. The cast to void tells the compiler that
    // writing raw bytes over a class type is meant.
    std::memset(static_cast<void*>(buffer.data()), 0xA5, buffer.size() * sizeof(LineVertex));
    LineVertex* cursor = buffer.data();
    if (reference)
        BuildLineGeometryReference(cursor, parameters, lineSpace, renderSpace, points.data(),
                                   static_cast<int32_t>(points.size()), swapColors);
    else
        BuildLineGeometry(cursor, parameters, lineSpace, renderSpace, points.data(), static_cast<int32_t>(points.size()),
                          swapColors);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
    // function returns a vector.
    EXPECT_EQ(cursor - buffer.data(), static_cast<ptrdiff_t>(count));
    for (size_t guard = count; guard < buffer.size(); ++guard) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&buffer[guard]);
        for (size_t b = 0; b < sizeof(LineVertex); ++b)
            EXPECT_EQ(bytes[b], 0xA5) << "vertex " << guard << " written past the counted range";
    }
    buffer.resize(count);
    return buffer;
}

Vector3f Position(const LineVertex& vertex) { return Vector3f(vertex.x, vertex.y, vertex.z); }

void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

bool AllFinite(const std::vector<LineVertex>& vertices)
{
    for (const LineVertex& vertex : vertices) {
        for (const float value : {vertex.x, vertex.y, vertex.z, vertex.u, vertex.v})
            if (!std::isfinite(value))
                return false;
    }
    return true;
}

TEST(LineGeometry, WritesExactlyTheCountedVertices)
{
    struct Case {
        int32_t points;
        int32_t corners;
        int32_t caps;
        uint64_t expected;
    };
    // Each point gives 2 vertices, each inner point 2 more per corner step, and caps of n steps
    // add 2 * (n + 2) at either end, or nothing when n is 0. For 6 points, 4 corner steps and 5
    // cap steps that is 12 + 32 + 28 = 72. Two points have no inner joint, so 7 corner steps add
    // nothing, and a single point gives no vertices even with caps.
    const Case cases[] = {
        {2, 0, 0, 4},    {3, 0, 0, 6},     {5, 3, 0, 10 + 2 * 3 * 3}, {4, 0, 2, 8 + 4 * 2 + 8},
        {6, 4, 5, 12 + 2 * 4 * 4 + 4 * 5 + 8}, {2, 7, 1, 4 + 0 + 12},
        // Unvalidated arc steps are clamped into [0, 90] by the count and the builder alike.
        {3, -5, -2, 6},  {3, 100, 0, 6 + 2 * 90},
        {1, 3, 3, 0},    {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.points << " points, corners " << c.corners << ", caps " << c.caps);
        LineFixture fixture;
        fixture.parameters.numCornerVertices = c.corners;
        fixture.parameters.numCapVertices = c.caps;
        EXPECT_EQ(LineVertexCount(c.points, fixture.parameters), c.expected);
        std::vector<Vector3f> points;
        // y alternates between 0 and 1, so each inner point is a real bend, and z = -5 keeps the
        // line away from the camera at the origin.
        for (int32_t i = 0; i < c.points; ++i)
            points.emplace_back(float(i), float(i % 2), -5.0f);
        for (const bool reference : {false, true}) {
            const std::vector<LineVertex> vertices = Build(fixture.parameters, points, reference);
            EXPECT_TRUE(AllFinite(vertices));
        }
    }
}

TEST(LineGeometry, TwoPointsGiveOneQuad)
{
    LineFixture fixture;
    const std::vector<LineVertex> vertices = Build(fixture.parameters, {{0, 0, -5}, {2, 0, -5}});
    ASSERT_EQ(vertices.size(), 4u);
    // Width 1: half a unit to either side of the line, (P - s h) first with v = 1.
    ExpectNear(Position(vertices[0]), {0, -0.5f, -5});
    ExpectNear(Position(vertices[1]), {0, 0.5f, -5});
    ExpectNear(Position(vertices[2]), {2, -0.5f, -5});
    ExpectNear(Position(vertices[3]), {2, 0.5f, -5});
    const float expectedV[4] = {1, 0, 1, 0};
    const float expectedU[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(vertices[i].v, expectedV[i]);
        EXPECT_FLOAT_EQ(vertices[i].u, expectedU[i]);
        EXPECT_EQ(vertices[i].color, ColorRGBA32(255, 255, 255, 255));
    }
}

TEST(LineGeometry, TextureModesRunU)
{
    // Points at x = 0, 1, 3, 5: total length 5, unequal segments.
    const std::vector<Vector3f> points = {{0, 0, -5}, {1, 0, -5}, {3, 0, -5}, {5, 0, -5}};
    struct Case {
        LineTextureMode mode;
        float u[4];
    };
    // For the third point, at x = 3, the modes give 3 / 5 = 0.6, the length 3, 2 / 3 and the index
    // 2. The unequal segments keep the length modes and the index modes apart.
    const Case cases[] = {
        {LineTextureMode::LengthFraction, {0.0f, 0.2f, 0.6f, 1.0f}},
        {LineTextureMode::Length, {0.0f, 1.0f, 3.0f, 5.0f}},
        {LineTextureMode::IndexFraction, {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f}},
        {LineTextureMode::Index, {0.0f, 1.0f, 2.0f, 3.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        LineFixture fixture;
        fixture.parameters.textureMode = static_cast<int32_t>(c.mode);
        const std::vector<LineVertex> vertices = Build(fixture.parameters, points);
        ASSERT_EQ(vertices.size(), 8u);
        for (int point = 0; point < 4; ++point) {
            EXPECT_NEAR(vertices[2 * point].u, c.u[point], 1e-5f);
            EXPECT_NEAR(vertices[2 * point + 1].u, c.u[point], 1e-5f);
        }
    }
}

TEST(LineGeometry, WidthFollowsTheCurveAndMultiplier)
{
    LineFixture fixture;
    fixture.parameters.widthMultiplier = 2.0f;
    // The curve is emptied first so that the two added keys are its only ones. The tangents are
    // set last, since they are worked out from the keys already present.
    fixture.parameters.widthCurve.keys.Resize(0);
    fixture.parameters.widthCurve.AddKey(Keyframe(0.0f, 1.0f));
    fixture.parameters.widthCurve.AddKey(Keyframe(1.0f, 3.0f));
    fixture.parameters.widthCurve.SetLinearTangents();
    const std::vector<LineVertex> vertices = Build(fixture.parameters, {{0, 0, -5}, {4, 0, -5}});
    // Widths 2 and 6 at the ends.
    EXPECT_NEAR(vertices[1].y - vertices[0].y, 2.0f, 1e-4f);
    EXPECT_NEAR(vertices[3].y - vertices[2].y, 6.0f, 1e-4f);
}

TEST(LineGeometry, StraightAndFoldedJointsUseTheSideVector)
{
    LineFixture fixture;
    // Collinear: the middle pair lies where a straight ribbon's would, no mitre spike.
    std::vector<LineVertex> vertices = Build(fixture.parameters, {{0, 0, -5}, {2, 0, -5}, {4, 0, -5}});
    ASSERT_EQ(vertices.size(), 6u);
    ExpectNear(Position(vertices[2]), {2, -0.5f, -5});
    ExpectNear(Position(vertices[3]), {2, 0.5f, -5});

    // Folded back on itself: the negated side vector of the point, not an unbounded mitre.
    vertices = Build(fixture.parameters, {{0, 0, -5}, {2, 0, -5}, {0, 0, -5}});
    ASSERT_EQ(vertices.size(), 6u);
    ExpectNear(Position(vertices[2]), {2, -0.5f, -5});
    ExpectNear(Position(vertices[3]), {2, 0.5f, -5});

    // A right angle mitres: the joint offset is (1, -1) in half widths.
    vertices = Build(fixture.parameters, {{0, 0, -5}, {2, 0, -5}, {2, 2, -5}});
    // The half width is 0.5, so the pair sits at (2, 0) plus and minus (0.5, -0.5). The vertex
    // (1.5, 0.5) is where the inner edges y = 0.5 and x = 1.5 cross, which keeps both segments at
    // full width.
    ExpectNear(Position(vertices[2]), {2.5f, -0.5f, -5});
    ExpectNear(Position(vertices[3]), {1.5f, 0.5f, -5});
}

TEST(LineGeometry, NearlyFoldedJointsStayBounded)
{
    LineFixture fixture;
    // The line runs 10 out and comes back almost over itself. An unlimited mitre is the half width
    // over the sine of half the angle between the segments: about 20 units for 0.5, 200 for 0.05
    // and 10000 for 0.001.
    for (const float back : {0.5f, 0.05f, 0.001f}) {
        SCOPED_TRACE(back);
        const std::vector<Vector3f> points = {{0, 0, -5}, {10, 0, -5}, {0, back, -5}};
        const std::vector<LineVertex> vertices = Build(fixture.parameters, points);
        ASSERT_TRUE(AllFinite(vertices));
        // Width 1: no joint vertex farther than the longest joint offset (4 half widths).
        for (int i = 2; i < 4; ++i) {
            const Vector3f offset = Position(vertices[i]) - points[1];
            EXPECT_LE(Magnitude(offset), 2.0f + 1e-4f);
        }
    }
}

TEST(LineGeometry, RepeatedPointsGiveNoNaN)
{
    // Repeated points make segments with no direction, and the first two lines and the last have
    // no length at all, so a plain normalisation or division by the total would give NaN. The
    // third repeats points at the start and just before a turn.
    const std::vector<std::vector<Vector3f>> lines = {
        {{1, 1, -5}, {1, 1, -5}},
        {{1, 1, -5}, {1, 1, -5}, {1, 1, -5}, {1, 1, -5}},
        {{0, 0, -5}, {0, 0, -5}, {3, 0, -5}, {3, 0, -5}, {3, 0, -5}, {3, 2, -5}},
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},  // on the camera itself
    };
    for (const bool facesCamera : {true, false}) {
        for (const int32_t arcSteps : {0, 4}) {
            LineFixture fixture;
            fixture.parameters.alignment = facesCamera ? 0 : 1;
            fixture.parameters.numCornerVertices = arcSteps;
            fixture.parameters.numCapVertices = arcSteps;
            for (const auto& line : lines) {
                for (const bool reference : {false, true}) {
                    SCOPED_TRACE(testing::Message() << line.size() << " points, camera-facing " << facesCamera
                                                    << ", arcs " << arcSteps << ", reference " << reference);
                    // Build also checks the count here, so repeated points must still yield their
                    // vertices rather than being dropped.
                    EXPECT_TRUE(AllFinite(Build(fixture.parameters, line, reference)));
                }
            }
        }
    }
}

TEST(LineGeometry, CapsAndCornersCloseAroundTheirPoint)
{
    LineFixture fixture;
    fixture.parameters.numCapVertices = 3;
    fixture.parameters.numCornerVertices = 2;
    const std::vector<Vector3f> points = {{0, 0, -5}, {2, 0, -5}, {2, 2, -5}};
    const std::vector<LineVertex> vertices = Build(fixture.parameters, points);
    // Start cap: arc vertices at half a width from the first point, centre vertices at it
    // with v = 0.5; the arc runs from v = 0 to v = 1.
    const int32_t capVertices = 2 * (3 + 2);
    for (int32_t k = 0; k < capVertices; k += 2) {
        EXPECT_NEAR(Magnitude(Position(vertices[k]) - points[0]), 0.5f, 1e-4f);
        ExpectNear(Position(vertices[k + 1]), points[0]);
        EXPECT_EQ(vertices[k + 1].v, 0.5f);
    }
    EXPECT_EQ(vertices[0].v, 0.0f);
    EXPECT_EQ(vertices[capVertices - 2].v, 1.0f);
    // The cap bulges away from the line (towards -x).
    EXPECT_LT(vertices[capVertices / 2 - 1].x, -0.4f);
    // End cap: centre first, arcs at half a width from the last point.
    const size_t endCap = vertices.size() - capVertices;
    for (size_t k = endCap; k < vertices.size(); k += 2) {
        ExpectNear(Position(vertices[k]), points[2]);
        EXPECT_NEAR(Magnitude(Position(vertices[k + 1]) - points[2]), 0.5f, 1e-4f);
    }
    // The corner's arc keeps a whole width from its pivot.
    const size_t corner = capVertices + 2;
    for (size_t k = corner; k < corner + 2 * 3; k += 2)
        EXPECT_NEAR(Magnitude(Position(vertices[k + 1]) - Position(vertices[k])), 1.0f, 1e-3f);
}

TEST(LineGeometry, SwappedColoursComeOutBlueFirst)
{
    LineFixture fixture;
    // Both keys hold the same colour, so the whole line has one colour and each vertex can be
    // compared with it. The four channels differ, so any exchange shows.
    const GradientColorKey colors[2] = {{ColorRGBAf(10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1.0f), 0.0f},
                                        {ColorRGBAf(10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1.0f), 1.0f}};
    const GradientAlphaKey alphas[2] = {{40 / 255.0f, 0.0f}, {40 / 255.0f, 1.0f}};
    fixture.parameters.colorGradient.SetKeys(colors, 2, alphas, 2);
    const std::vector<Vector3f> points = {{0, 0, -5}, {1, 0, -5}};
    for (const LineVertex& vertex : Build(fixture.parameters, points, false, false))
        EXPECT_EQ(vertex.color, ColorRGBA32(10, 20, 30, 40));
    for (const LineVertex& vertex : Build(fixture.parameters, points, false, true))
        EXPECT_EQ(vertex.color, ColorRGBA32(30, 20, 10, 40));
}

TEST(LineGeometry, SimdBuilderAgreesWithTheReference)
{
    Matrix4x4f view;
    // With a moved and turned view both matrices matter: lineSpace takes the points into camera
    // space, and renderSpace, its inverse, brings the finished vertices back.
    view.SetTranslationRotation(Vector3f(1, -2, -8), Quaternionf(0.1f, 0.2f, 0.05f, 0.97f));
    Matrix4x4f inverseView;
    ASSERT_TRUE(Matrix4x4f::InvertAffine(view, inverseView));
    // The points include a repeated pair, (0.5, 2, 0), and bends in all three axes, so ordinary
    // joints and the zero-length segment are both compared.
    const std::vector<Vector3f> points = {{0, 0, 0},    {1, 0.5f, 0}, {2, 0.2f, 1}, {2.1f, 2, 1},
                                          {0.5f, 2, 0}, {0.5f, 2, 0}, {-1, 1, 0.3f}, {-1.2f, -1, 0}};
    const GradientColorKey colors[3] = {{ColorRGBAf(1, 0, 0, 1), 0.0f},
                                        {ColorRGBAf(0, 1, 0, 1), 0.5f},
                                        {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.25f, 1.0f}};
    for (const int32_t alignment : {0, 1}) {
        for (const int32_t arcSteps : {0, 3}) {
            for (const int32_t textureMode : {0, 1, 2, 3}) {
                SCOPED_TRACE(testing::Message() << "alignment " << alignment << ", arcs " << arcSteps << ", mode "
                                                << textureMode);
                LineFixture fixture;
                fixture.parameters.alignment = alignment;
                fixture.parameters.numCornerVertices = arcSteps;
                fixture.parameters.numCapVertices = arcSteps;
                fixture.parameters.textureMode = textureMode;
                fixture.parameters.widthMultiplier = 0.3f;
                fixture.parameters.colorGradient.SetKeys(colors, 3, alphas, 2);
                const std::vector<LineVertex> simd = Build(fixture.parameters, points, false, false, view, inverseView);
                const std::vector<LineVertex> reference =
                    Build(fixture.parameters, points, true, false, view, inverseView);
                // Must stop on a mismatch, because the loop indexes both vectors by the size of
                // the first.
                ASSERT_EQ(simd.size(), reference.size());
                for (size_t i = 0; i < simd.size(); ++i) {
                    SCOPED_TRACE(i);
                    // Positions and u may differ by rounding between the two builders, so they get
                    // a tolerance; colours and v have to match exactly.
                    ExpectNear(Position(simd[i]), Position(reference[i]), 1e-3f);
                    EXPECT_EQ(simd[i].color, reference[i].color);
                    EXPECT_NEAR(simd[i].u, reference[i].u, 1e-5f);
                    EXPECT_EQ(simd[i].v, reference[i].v);
                }
            }
        }
    }
}

}  // namespace
