// The ribbon steps of the line builder: camera-space points, distances and total length,
// the side directions at the ends and joints, an end-on segment, and the vertex writer.

#include "math/curves/line_builder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(LineBuilderTest, PointsGetDistancesATotalAndSidesAcrossTheLineAsSeen)
{
    LineBuilder::Line line;
    ASSERT_TRUE(line.Reserve(4));
    Matrix4x4f toCamera;
    toCamera.Get(2, 3) = 5.0f;  // moved 5 along z
    // Right 3, up 4, then straight back toward the camera (no extent in x and y).
    const Vector3f points[4] = {Vector3f(0, 0, 0), Vector3f(3, 0, 0), Vector3f(3, 4, 0), Vector3f(3, 4, -2)};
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

TEST(LineBuilderTest, EmitVertexTransformsThePositionAndAdvancesTheCursor)
{
    LineVertex out[2] = {};
    LineVertex* cursor = out;
    Matrix4x4f toWorld;
    toWorld.Get(0, 0) = 2.0f;
    toWorld.Get(1, 3) = -1.0f;
    LineBuilder::EmitVertex(cursor, toWorld, Vector3f(1, 2, 3), ColorRGBA32(1, 2, 3, 4), 0.5f, 1.0f);
    EXPECT_EQ(cursor, out + 1);
    EXPECT_EQ(out[0].x, 2.0f);
    EXPECT_EQ(out[0].y, 1.0f);
    EXPECT_EQ(out[0].z, 3.0f);
    EXPECT_EQ(out[0].color, ColorRGBA32(1, 2, 3, 4));
    EXPECT_EQ(out[0].u, 0.5f);
    EXPECT_EQ(out[0].v, 1.0f);
}

}  // namespace
