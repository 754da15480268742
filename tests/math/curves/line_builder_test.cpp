// The ribbon steps of the line builder: camera-space points, distances and total length,
// the side directions at the ends and joints, an end-on segment, and the four-wide transform
// into the vertices the writer emits one and two at a time.

#include "math/curves/line_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

TEST(LineBuilderTest, PointsGetDistancesATotalAndSidesAcrossTheLineAsSeen)
{
    LineBuilder::Line line;
    ASSERT_TRUE(line.Reserve(4));
    Matrix4x4f toCamera;
    toCamera.Get(2, 3) = 5.0f;  // moved 5 along z
    // Right 3, up 4, then straight back toward the camera (no extent in x and y).
    const Vector4f points[4] = {Vector4f(0, 0, 0, 0), Vector4f(3, 0, 0, 0), Vector4f(3, 4, 0, 0),
                                Vector4f(3, 4, -2, 0)};
    float total = 0.0f;
    LineBuilder::PreparePoints(line, total, toCamera, points, 4);
    EXPECT_EQ(line.points[1].z, 5.0f);
    EXPECT_EQ(line.distances[0], 0.0f);
    EXPECT_EQ(line.distances[1], 3.0f);
    EXPECT_EQ(line.distances[2], 4.0f);
    EXPECT_EQ(line.distances[3], 2.0f);
    EXPECT_EQ(total, 9.0f);
    // Along +x the side is +y; the first point takes the first segment's; along +y it is -x;
    // the end-on segment keeps the one before.
    EXPECT_EQ(line.pointOffsets[0].y, 1.0f);
    EXPECT_EQ(line.pointOffsets[1].y, 1.0f);
    EXPECT_EQ(line.pointOffsets[2].x, -1.0f);
    EXPECT_EQ(line.pointOffsets[3].x, -1.0f);
    // The joint at point 1 bisects (0, 1) and (-1, 0), pointing the other way.
    const float h = std::sqrt(0.5f);
    EXPECT_FLOAT_EQ(line.segmentOffsets[0].x, h);
    EXPECT_FLOAT_EQ(line.segmentOffsets[0].y, -h);
    line.Release();
    EXPECT_EQ(line.block, nullptr);
}

// Past the first four points: an end-on segment and a repeated point keep the side before
// them, and the joints of later groups bisect as the first ones do.
TEST(LineBuilderTest, SidesAndJointsHoldAcrossGroupsOfFourPoints)
{
    LineBuilder::Line line;
    ASSERT_TRUE(line.Reserve(9));
    const Vector4f points[9] = {Vector4f(0, 0, 0, 0),  Vector4f(1, 0, 0, 0),  Vector4f(2, 0, 0, 0),
                                Vector4f(3, 0, 0, 0),  Vector4f(4, 0, 0, 0),  Vector4f(4, 0, -2, 0),
                                Vector4f(4, 1, -2, 0), Vector4f(4, 2, -2, 0), Vector4f(4, 2, -2, 0)};
    float total = 0.0f;
    LineBuilder::PreparePoints(line, total, Matrix4x4f(), points, 9);
    EXPECT_EQ(total, 8.0f);
    const float distances[9] = {0, 1, 1, 1, 1, 2, 1, 1, 0};
    const float lengths[9] = {0, 1, 2, 3, 4, 6, 7, 8, 8};
    const Vector2f sides[9] = {Vector2f(0, 1),  Vector2f(0, 1),  Vector2f(0, 1),  Vector2f(0, 1), Vector2f(0, 1),
                               Vector2f(0, 1),  Vector2f(-1, 0), Vector2f(-1, 0), Vector2f(-1, 0)};
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(line.distances[k], distances[k]) << k;
        EXPECT_EQ(line.lengths[k], lengths[k]) << k;
        EXPECT_EQ(line.pointOffsets[k].x, sides[k].x) << k;
        EXPECT_EQ(line.pointOffsets[k].y, sides[k].y) << k;
    }
    const float h = std::sqrt(0.5f);
    const Vector2f joints[7] = {Vector2f(0, -1), Vector2f(0, -1), Vector2f(0, -1), Vector2f(0, -1),
                                Vector2f(h, -h), Vector2f(1, 0),  Vector2f(1, 0)};
    for (int k = 0; k < 7; ++k) {
        EXPECT_FLOAT_EQ(line.segmentOffsets[k].x, joints[k].x) << k;
        EXPECT_FLOAT_EQ(line.segmentOffsets[k].y, joints[k].y) << k;
    }
    line.Release();
}

TEST(LineBuilderTest, FourPositionsTransformIntoVertexHeadsThatEmitVertexWrites)
{
    Matrix4x4f toWorld;
    toWorld.Get(0, 0) = 2.0f;
    toWorld.Get(1, 3) = -1.0f;
    toWorld.Get(2, 1) = 0.5f;
    const LineBuilder::MatrixLanes lanes(toWorld);
    __m128 out[3];
    lanes.Transform(_mm_setr_ps(1, 2, 3, 4), _mm_setr_ps(2, 4, 6, 8), _mm_setr_ps(3, 0, -3, 1), out);
    const ColorRGBA32 colors[4] = {ColorRGBA32(1, 2, 3, 4), ColorRGBA32(5, 6, 7, 8), ColorRGBA32(9, 10, 11, 12),
                                   ColorRGBA32(13, 14, 15, 16)};
    __m128 heads[4];
    LineBuilder::VertexHeads(out[0], out[1], out[2], _mm_loadu_si128(reinterpret_cast<const __m128i*>(colors)), heads);
    LineVertex written[5] = {};
    LineVertex* cursor = written;
    for (int lane = 0; lane < 4; ++lane)
        LineBuilder::EmitVertex(cursor, heads[lane], 0.5f * float(lane), 1.0f);
    EXPECT_EQ(cursor, written + 4);
    // x = 2x, y = y - 1, z = z + y / 2, lane by lane.
    const float expected[4][3] = {{2, 1, 4}, {4, 3, 2}, {6, 5, 0}, {8, 7, 5}};
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_EQ(written[lane].x, expected[lane][0]) << lane;
        EXPECT_EQ(written[lane].y, expected[lane][1]) << lane;
        EXPECT_EQ(written[lane].z, expected[lane][2]) << lane;
        EXPECT_EQ(written[lane].color, colors[lane]) << lane;
        EXPECT_EQ(written[lane].u, 0.5f * float(lane)) << lane;
        EXPECT_EQ(written[lane].v, 1.0f) << lane;
    }
    EXPECT_EQ(written[4].u, 0.0f);

    // A pair takes the first's u and v from lanes 0 and 1, the second's from lanes 2 and 3.
    LineVertex pair[3] = {};
    cursor = pair;
    LineBuilder::EmitVertexPair(cursor, heads[1], _mm_setr_ps(0.25f, 1.0f, -1.0f, -1.0f), heads[3],
                                _mm_setr_ps(-1.0f, -1.0f, 0.75f, 0.0f));
    EXPECT_EQ(cursor, pair + 2);
    EXPECT_EQ(std::memcmp(&pair[0], &written[1], 12), 0);
    EXPECT_EQ(pair[0].color, colors[1]);
    EXPECT_EQ(pair[0].u, 0.25f);
    EXPECT_EQ(pair[0].v, 1.0f);
    EXPECT_EQ(std::memcmp(&pair[1], &written[3], 12), 0);
    EXPECT_EQ(pair[1].color, colors[3]);
    EXPECT_EQ(pair[1].u, 0.75f);
    EXPECT_EQ(pair[1].v, 0.0f);
    EXPECT_EQ(pair[2].x, 0.0f);
}

}  // namespace
