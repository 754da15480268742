// The ribbon steps of the line builder: four lines prepared side by side into camera-space
// points, lengths, totals and the sides at the ends and joints (an end-on segment, a full turn
// back, lines of different lengths in one group), eight lines in the wide form as two groups
// of four, and the four-wide transform into the vertex pairs the writer emits.

#include "math/curves/line_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

float Lane(__m128 v, uint32_t lane)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    return lanes[lane];
}

struct Expected {
    float length;
    float acrossX;
    float acrossY;
};

void ExpectLine(const LineBuilder::LineLanes& lines, uint32_t lane, const Expected* expected, uint32_t count)
{
    for (uint32_t k = 0; k < count; ++k) {
        const LineBuilder::LanePoint& point = lines.points[k];
        EXPECT_EQ(Lane(point.length, lane), expected[k].length) << "lane " << lane << " point " << k;
        EXPECT_FLOAT_EQ(Lane(point.acrossX, lane), expected[k].acrossX) << "lane " << lane << " point " << k;
        EXPECT_FLOAT_EQ(Lane(point.acrossY, lane), expected[k].acrossY) << "lane " << lane << " point " << k;
    }
}

TEST(LineBuilderTest, FourLinesGetLengthsTotalsAndSidesAcrossThemAsSeen)
{
    LineBuilder::LineLanes lines;
    ASSERT_TRUE(lines.Reserve(4));
    Matrix4x4f toCamera;
    toCamera.Get(2, 3) = 5.0f;  // moved 5 along z
    // Lane 0: right 3, up 4, then straight back toward the camera (no extent in x and y).
    const Vector4f turning[4] = {Vector4f(0, 0, 0, 0), Vector4f(3, 0, 0, 0), Vector4f(3, 4, 0, 0),
                                 Vector4f(3, 4, -2, 0)};
    // Lane 2: right 1 and straight back, a full turn.
    const Vector4f back[3] = {Vector4f(0, 0, 0, 0), Vector4f(1, 0, 0, 0), Vector4f(0, 0, 0, 0)};
    const Vector4f* points[4] = {turning, nullptr, back, turning};
    const uint32_t counts[4] = {4, 0, 3, 1};
    LineBuilder::PreparePoints(lines, toCamera, points, counts);
    EXPECT_EQ(Lane(lines.points[1].z, 0), 5.0f);
    EXPECT_EQ(Lane(lines.points[2].y, 0), 4.0f);
    const float expectedTotals[4] = {9.0f, 0.0f, 2.0f, 0.0f};
    for (uint32_t lane = 0; lane < 4; ++lane)
        EXPECT_EQ(lines.totalLengths[lane], expectedTotals[lane]) << lane;
    // Along +x the side is +y and the first point takes it; the joint at point 1 bisects (0, 1)
    // and (-1, 0), pointing the other way; the end-on segment keeps the side before it.
    const float h = std::sqrt(0.5f);
    const Expected lane0[4] = {{0, 0, 1}, {3, h, -h}, {7, 1, 0}, {9, -1, 0}};
    ExpectLine(lines, 0, lane0, 4);
    // A full turn back has no bisector: the arriving side, pointing the other way.
    const Expected lane2[3] = {{0, 0, 1}, {1, 0, -1}, {2, 0, -1}};
    ExpectLine(lines, 2, lane2, 3);
    // A line of one point takes camera x; past its count it holds its point and length.
    const Expected lane3[1] = {{0, 1, 0}};
    ExpectLine(lines, 3, lane3, 1);
    for (uint32_t k = 1; k < 4; ++k) {
        EXPECT_EQ(Lane(lines.points[k].length, 3), 0.0f) << k;
        EXPECT_EQ(Lane(lines.points[k].x, 3), 0.0f) << k;
        EXPECT_EQ(Lane(lines.points[k].z, 3), 5.0f) << k;
    }
    EXPECT_EQ(Lane(lines.points[3].length, 2), 2.0f);
    lines.Release();
    EXPECT_EQ(lines.block, nullptr);
}

// A long line beside a short one: an end-on segment and a repeated point keep the side before
// them, later joints bisect as the first ones do, and neither line sees the other's values.
TEST(LineBuilderTest, SidesAndJointsHoldAlongALongLineBesideAShortOne)
{
    LineBuilder::LineLanes lines;
    ASSERT_TRUE(lines.Reserve(9));
    const Vector4f points9[9] = {Vector4f(0, 0, 0, 0),  Vector4f(1, 0, 0, 0),  Vector4f(2, 0, 0, 0),
                                 Vector4f(3, 0, 0, 0),  Vector4f(4, 0, 0, 0),  Vector4f(4, 0, -2, 0),
                                 Vector4f(4, 1, -2, 0), Vector4f(4, 2, -2, 0), Vector4f(4, 2, -2, 0)};
    const Vector4f points2[2] = {Vector4f(0, 0, 0, 0), Vector4f(0, 2, 0, 0)};
    const Vector4f* points[4] = {points2, points9, nullptr, points9};
    const uint32_t counts[4] = {2, 9, 0, 12};  // past the capacity: 9
    LineBuilder::PreparePoints(lines, Matrix4x4f(), points, counts);
    const float h = std::sqrt(0.5f);
    const Expected long9[9] = {{0, 0, 1},  {1, 0, -1}, {2, 0, -1}, {3, 0, -1}, {4, 0, -1},
                               {6, h, -h}, {7, 1, 0},  {8, 1, 0},  {8, -1, 0}};
    ExpectLine(lines, 1, long9, 9);
    ExpectLine(lines, 3, long9, 9);
    const Expected short2[2] = {{0, -1, 0}, {2, -1, 0}};
    ExpectLine(lines, 0, short2, 2);
    EXPECT_EQ(lines.totalLengths[0], 2.0f);
    EXPECT_EQ(lines.totalLengths[1], 8.0f);
    EXPECT_EQ(lines.totalLengths[2], 0.0f);
    EXPECT_EQ(lines.totalLengths[3], 8.0f);
    lines.Release();
}

TEST(LineBuilderTest, FourPositionsTransformIntoVertexPairsTheWriterEmits)
{
    Matrix4x4f toWorld;
    toWorld.Get(0, 0) = 2.0f;
    toWorld.Get(1, 3) = -1.0f;
    toWorld.Get(2, 1) = 0.5f;
    const LineBuilder::MatrixLanes lanes(toWorld);
    __m128 out[3];
    lanes.Transform(_mm_setr_ps(1, 2, 3, 4), _mm_setr_ps(2, 4, 6, 8), _mm_setr_ps(3, 0, -3, 1), out);
    // x = 2x, y = y - 1, z = z + y / 2, lane by lane.
    const float expected[4][3] = {{2, 1, 4}, {4, 3, 2}, {6, 5, 0}, {8, 7, 5}};
    for (uint32_t lane = 0; lane < 4; ++lane)
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(Lane(out[axis], lane), expected[lane][axis]) << lane;

    const ColorRGBA32 colors[4] = {ColorRGBA32(1, 2, 3, 4), ColorRGBA32(5, 6, 7, 8), ColorRGBA32(9, 10, 11, 12),
                                   ColorRGBA32(13, 14, 15, 16)};
    const __m128 packed = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(colors)));
    const __m128 first[4] = {out[0], out[1], out[2], packed};
    // The second vertex of each lane is the first moved by (10, 20, 30).
    const __m128 second[4] = {_mm_add_ps(out[0], _mm_set1_ps(10)), _mm_add_ps(out[1], _mm_set1_ps(20)),
                              _mm_add_ps(out[2], _mm_set1_ps(30)), packed};
    const LineBuilder::VertexPairLanes pairs(first, second, _mm_setr_ps(0.0f, 0.25f, 0.5f, 0.75f));
    for (uint32_t lane = 0; lane < 4; ++lane) {
        LineVertex written[5];
        std::memset(static_cast<void*>(written), 0xAB, sizeof written);
        pairs.EmitPair(written + 1, lane);
        pairs.EmitFirst(written, lane);
        pairs.EmitSecond(written + 3, lane);
        const LineVertex a{expected[lane][0], expected[lane][1], expected[lane][2], colors[lane], 0.25f * float(lane),
                           1.0f};
        const LineVertex b{expected[lane][0] + 10, expected[lane][1] + 20, expected[lane][2] + 30, colors[lane],
                           0.25f * float(lane), 0.0f};
        const LineVertex want[4] = {a, a, b, b};
        EXPECT_EQ(std::memcmp(written, want, sizeof want), 0) << lane;
        // Nothing past the last vertex.
        EXPECT_EQ(reinterpret_cast<const unsigned char*>(&written[4])[0], 0xAB) << lane;
    }
}

// Every value of eight random lines (standing still now and then, or moving only along z)
// from the wide form, bit for bit those of the same lines as two groups of four.
TEST(LineBuilderTest, EightLinesInTheWideFormAreTwoGroupsOfFourBitForBit)
{
    if (!LineBuilder::HasWideLanes())
        GTEST_SKIP() << "no AVX2 here";
    constexpr uint32_t Capacity = 13;
    std::mt19937 random(20261228u);
    std::uniform_real_distribution<float> coordinate(-3.0f, 3.0f);
    std::uniform_int_distribution<uint32_t> word;
    LineBuilder::LineLanes four;
    LineBuilder::WideLineLanes eight;
    ASSERT_TRUE(four.Reserve(Capacity));
    ASSERT_TRUE(eight.Reserve(Capacity));
    for (int round = 0; round < 16; ++round) {
        Matrix4x4f toCamera;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                toCamera.Get(row, column) = coordinate(random);
        std::vector<Vector4f> walks(8 * Capacity);
        const Vector4f* lines[8];
        uint32_t counts[8];
        for (uint32_t lane = 0; lane < 8; ++lane) {
            Vector4f at(coordinate(random), coordinate(random), coordinate(random), 0.0f);
            for (uint32_t k = 0; k < Capacity; ++k) {
                const uint32_t step = word(random) % 5;
                if (step > 0)
                    at = Vector4f(at.x + (step > 1 ? coordinate(random) : 0.0f),
                                  at.y + (step > 1 ? coordinate(random) : 0.0f), at.z + coordinate(random), 0.0f);
                walks[lane * Capacity + k] = at;
            }
            lines[lane] = lane == 5 ? nullptr : &walks[lane * Capacity];
            counts[lane] = word(random) % (Capacity + 3);
        }
        LineBuilder::PrepareWidePoints(eight, toCamera, lines, counts);
        for (uint32_t half = 0; half < 2; ++half) {
            const Vector4f* quarter[4] = {lines[4 * half], lines[4 * half + 1], lines[4 * half + 2],
                                          lines[4 * half + 3]};
            const uint32_t quarterCounts[4] = {counts[4 * half], counts[4 * half + 1], counts[4 * half + 2],
                                               counts[4 * half + 3]};
            LineBuilder::PreparePoints(four, toCamera, quarter, quarterCounts);
            for (uint32_t lane = 0; lane < 4; ++lane) {
                const uint32_t wide = 4 * half + lane;
                EXPECT_EQ(std::memcmp(&four.totalLengths[lane], &eight.totalLengths[wide], 4), 0)
                    << round << " " << wide;
                const uint32_t n = lines[wide] == nullptr ? 0 : std::min(counts[wide], Capacity);
                for (uint32_t k = 0; k < n; ++k) {
                    const LineBuilder::LanePoint& a = four.points[k];
                    const LineBuilder::WideLanePoint& b = eight.points[k];
                    const float expected[6] = {Lane(a.x, lane),      Lane(a.y, lane),       Lane(a.z, lane),
                                               Lane(a.length, lane), Lane(a.acrossX, lane), Lane(a.acrossY, lane)};
                    const float got[6] = {b.x[wide],      b.y[wide],       b.z[wide],
                                          b.length[wide], b.acrossX[wide], b.acrossY[wide]};
                    ASSERT_EQ(std::memcmp(expected, got, sizeof got), 0)
                        << "round " << round << " line " << wide << " point " << k;
                }
            }
        }
    }
    four.Release();
    eight.Release();
}

}  // namespace
