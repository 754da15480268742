/*
 * Checks a cache that keeps two vectors and two words per grid cell and direction class. A point,
 * a direction and a cell size are reduced to a 64-bit key, and a point that names no valid cell
 * gets no key and is never stored. The tests first pin down which inputs share a key, then require
 * the four-lane key computation and the eight-lane search to agree with the one-at-a-time calls.
 * Those scalar calls are the reference, so their own tests matter most when a batch test fails.
 */
#include "math/cell_result_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

struct Payload {
    Vector3f a;
    Vector3f b;
    uint32_t wordA = 0;
    uint32_t wordB = 0;
};

// Wraps Lookup so that its four outputs land in one Payload. The outputs keep their earlier values
// on a miss, which a later test relies on.
bool Find(const CellResultCache& cache, const Vector3f& point, const Vector3f& direction, float cellSize,
          Payload& out)
{
    return cache.Lookup(point, direction, cellSize, out.a, out.b, out.wordA, out.wordB);
}

uint64_t Key(const Vector3f& point, const Vector3f& direction = {1.0f, 0.0f, 0.0f}, float cellSize = 1.0f)
{
    uint64_t key = 0;
    // Reports a failure when the point has no key, so two unusable points can't pass as equal by
    // both returning 0.
    EXPECT_TRUE(CellResultCache::ComputeKey(point, direction, cellSize, key));
    return key;
}

TEST(CellResultCacheTest, PointsOfOneCellAndDirectionClassShareARecord)
{
    CellResultCache cache;
    EXPECT_TRUE(cache.Insert({0.1f, 0.2f, 0.3f}, {1.0f, 0.5f, 0.0f}, {1, 2, 3}, {4, 5, 6}, 7, 8, 1.0f));
    // Same record as the line above: y = 0.2 and y = 1.9 share a cell because cells are 2 tall at
    // size 1, and both directions are mainly +x. The second Insert replaces the payload and still
    // returns true.
    EXPECT_TRUE(cache.Insert({0.9f, 1.9f, 0.8f}, {3.0f, -2.0f, 1.0f}, {9, 9, 9}, {8, 8, 8}, 70, 80, 1.0f));
    EXPECT_EQ(cache.Size(), 1u);

    Payload found;
    ASSERT_TRUE(Find(cache, {0.5f, 0.5f, 0.5f}, {1.0f, 0.0f, 0.0f}, 1.0f, found));
    EXPECT_EQ(found.a, Vector3f(9, 9, 9));
    EXPECT_EQ(found.b, Vector3f(8, 8, 8));
    EXPECT_EQ(found.wordA, 70u);
    EXPECT_EQ(found.wordB, 80u);

    // The other sign of the same axis is another record.
    EXPECT_FALSE(Find(cache, {0.5f, 0.5f, 0.5f}, {-1.0f, 0.0f, 0.0f}, 1.0f, found));
}

TEST(CellResultCacheTest, DirectionClasses)
{
    struct Case {
        Vector3f direction;
        uint32_t directionClass;
    };
    // The class is twice the index of the axis with the largest magnitude, plus 1 unless that
    // component is above 0. Ties go to the earlier axis, so (-2, 2, 1) is x, negative: class 1.
    const Case cases[] = {
        {{2.0f, -2.0f, 1.0f}, 0u},   // |x| = |y| > |z|: x decides
        {{-2.0f, 2.0f, 1.0f}, 1u},
        {{0.0f, 3.0f, 3.0f}, 2u},    // |y| = |z|: y decides
        {{0.0f, -3.0f, 1.0f}, 3u},
        {{0.5f, 0.0f, 1.0f}, 4u},
        {{0.5f, 0.0f, -1.0f}, 5u},
        {{0.0f, 0.0f, 0.0f}, 1u},    // zero is not above the threshold
    };
    for (const Case& c : cases)
        EXPECT_EQ(CellResultCache::DirectionClass(c.direction), c.directionClass)
            << c.direction.x << ", " << c.direction.y << ", " << c.direction.z;
    // Both keys name the same cell, so the XOR cancels everything but the class: 0 ^ 5 = 5.
    EXPECT_EQ(Key({0, 0, 0}, {1, 0, 0}) ^ Key({0, 0, 0}, {0, 0, -1}), 0u ^ 5u);
}

// At cell size 4 a cell is 4 wide on x and z and 8 tall on y, so (3, 0, 0) and (0.5, 7, 3.9) both
// fall in cell 0 on every axis.
TEST(CellResultCacheTest, CellsFloorAndStretchAlongY)
{
    // x = -0.1 lies in cell -1, not 0.
    EXPECT_EQ(Key({-0.1f, 0.0f, 0.0f}), Key({-0.9f, 0.0f, 0.0f}));
    // Rounding toward zero would put both points in cell 0 and merge the cells on either side of
    // the origin.
    EXPECT_NE(Key({-0.1f, 0.0f, 0.0f}), Key({0.1f, 0.0f, 0.0f}));
    // y cells are VerticalFactor times taller: 0.5 and 1.5 share one, 1.5 and 2.5 do not.
    EXPECT_EQ(Key({0.0f, 0.5f, 0.0f}), Key({0.0f, 1.5f, 0.0f}));
    // 1.5 / 2 floors to 0 and 2.5 / 2 floors to 1.
    EXPECT_NE(Key({0.0f, 1.5f, 0.0f}), Key({0.0f, 2.5f, 0.0f}));
    // The cell size scales every axis.
    EXPECT_EQ(Key({3.0f, 0.0f, 0.0f}, {1, 0, 0}, 4.0f), Key({0.5f, 7.0f, 3.9f}, {1, 0, 0}, 4.0f));
}

TEST(CellResultCacheTest, PointsWithoutANameableCellAreNotCached)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        Vector3f point;
        float cellSize;
    };
    // The quotient is what must fit, not the coordinate: 1 / 1e-38 is about 1e38, as unusable as a
    // huge coordinate at size 1.
    const Case cases[] = {
        {"NaN coordinate", {nan, 0.0f, 0.0f}, 1.0f},
        {"infinite coordinate", {0.0f, inf, 0.0f}, 1.0f},
        {"quotient beyond 32 bits", {0.0f, 0.0f, 1.0e12f}, 1.0f},
        {"tiny cell size", {1.0f, 0.0f, 0.0f}, 1.0e-38f},
        {"cell size 0", {0.0f, 0.0f, 0.0f}, 0.0f},
        {"negative cell size", {0.0f, 0.0f, 0.0f}, -1.0f},
        {"NaN cell size", {0.0f, 0.0f, 0.0f}, nan},
        {"the reserved empty point", {-1.0e7f, -1.0e7f, -1.0e7f}, 1.0f},
        {"the reserved deleted point", {-2.0e7f, -2.0e7f, -2.0e7f}, 1.0f},
    };
    CellResultCache cache;
    for (const Case& c : cases) {
        // The two reserved points are also passed as the direction. The other cases use +x,
        // including the NaN point, for which the comparison is false.
        const Vector3f direction = c.point.x < -1.0f ? c.point : Vector3f(1.0f, 0.0f, 0.0f);
        EXPECT_FALSE(cache.Insert(c.point, direction, {1, 1, 1}, {2, 2, 2}, 3, 4, c.cellSize)) << c.name;
        Payload found;
        // A marker value: a miss must leave it as it is.
        found.wordA = 99;
        EXPECT_FALSE(Find(cache, c.point, direction, c.cellSize, found)) << c.name;
        EXPECT_EQ(found.wordA, 99u) << c.name;
    }
    EXPECT_EQ(cache.Size(), 0u);
}

// Four keys at once are the keys of one at a time, lane by lane, also where a lane names no
// cell, and a key found by Find is the record Lookup copies out.
TEST(CellResultCacheTest, FourKeysAtOnceMatchOneAtATime)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Mixes ordinary points with NaN, infinities, negative zero and range limits. At cell size
    // 0.25, -5.36870912e8 gives -2147483648, the lowest signed 32-bit value.
    const float points[][3] = {
        {0.1f, 0.2f, 0.3f},       {-0.1f, -0.0f, 0.0f},      {-0.25f, 0.5f, -0.5f},      {1.0e6f, -3.7e5f, 12.5f},
        {-2.5f, -0.49999997f, 0.24999999f}, {nan, 1.0f, 1.0f},  {1.0f, inf, 1.0f},          {1.0f, 1.0f, -inf},
        {5.3e8f, 0.0f, 0.0f},     {-5.36870912e8f, 0.0f, 0.0f}, {-5.3687094e8f, 0.0f, 0.0f}, {5.3687091e8f, 1.0f, 2.0f},
        {3.0f, 7.75f, -1.0e-30f}, {-1.0e7f, -1.0e7f, -1.0e7f}, {17.0f, -42.125f, 8.0f},     {0.0f, 0.0f, 0.0f},
    };
    const float directions[][3] = {
        {1, 0, 0},  {-2, 2, 1},  {0, 3, 3},   {0, -3, 1}, {0.5f, 0, 1}, {0.5f, 0, -1}, {0, 0, 0},  {nan, 1, 0},
        {1, nan, 2}, {-1, -1, -1}, {0, -0.0f, 0}, {3, -4, 4}, {-5, 1, 2},  {1, 1, 1},    {0, 2, -2}, {-0.0f, 0, 1},
    };
    constexpr int Count = int(sizeof points / sizeof points[0]);
    // The loops below read whole groups of four, so a count that is not a multiple of 4 would run
    // past the arrays. The directions need as many rows as the points.
    static_assert(Count % 4 == 0);
    CellResultCache cache;
    // Storing every third point leaves both hits and misses to compare. The result is not checked
    // because some of these points, such as the one with infinite y, can't be stored.
    for (int i = 0; i < Count; i += 3)
        cache.Insert({points[i][0], points[i][1], points[i][2]}, {directions[i][0], directions[i][1], directions[i][2]},
                     {float(i), 0, 0}, {0, float(i), 0}, uint32_t(i), uint32_t(i + 1), 0.25f);
    for (const float cellSize : {0.25f, 1.0f, 3.0e-3f, 0.0f, nan})
        for (int group = 0; group < Count; group += 4) {
            // Indexed by point or direction, then axis, then lane, so each innermost row fills one
            // register. _mm_load_ps needs 16-byte alignment, and each row is 16 bytes long, so
            // aligning the array aligns them all.
            alignas(16) float lanes[2][3][4];
            for (int lane = 0; lane < 4; ++lane)
                for (int axis = 0; axis < 3; ++axis) {
                    lanes[0][axis][lane] = points[group + lane][axis];
                    lanes[1][axis][lane] = directions[group + lane][axis];
                }
            __m128 p[3];
            __m128 d[3];
            for (int axis = 0; axis < 3; ++axis) {
                p[axis] = _mm_load_ps(lanes[0][axis]);
                d[axis] = _mm_load_ps(lanes[1][axis]);
            }
            uint64_t keys[4] = {};
            const uint32_t usable = CellResultCache::ComputeKeys4(p, d, cellSize, keys);
            for (int lane = 0; lane < 4; ++lane) {
                const int i = group + lane;
                const Vector3f point(points[i][0], points[i][1], points[i][2]);
                const Vector3f direction(directions[i][0], directions[i][1], directions[i][2]);
                uint64_t key = 0;
                const bool computable = CellResultCache::ComputeKey(point, direction, cellSize, key);
                // Bit n of the mask tells whether lane n has a key. Keys of the other lanes are
                // not compared.
                ASSERT_EQ((usable >> lane) & 1u, computable ? 1u : 0u) << "point " << i << ", cell size " << cellSize;
                if (!computable)
                    continue;
                EXPECT_EQ(keys[lane], key) << "point " << i << ", cell size " << cellSize;
                Payload looked;
                const bool found = Find(cache, point, direction, cellSize, looked);
                const CellResult* record = cache.Find(keys[lane]);
                ASSERT_EQ(record != nullptr, found) << "point " << i;
                // The record is null on a miss, so it is read only after a hit.
                if (found) {
                    EXPECT_EQ(record->wordA, looked.wordA);
                }
            }
        }
    // Eight at once find what Lookup finds lane by lane, where the processor has AVX2: by
    // division, and by the exact reciprocal of a power-of-two size.
    if (!CellResultCache::WideKeysSupported())
        return;
    static_assert(Count % 8 == 0);
    for (const float cellSize : {0.25f, 1.0f, 3.0e-3f, 0.0f, nan}) {
        // A fresh cache is filled at each cell size, so hits can occur at every valid size. With
        // size 0 or NaN nothing is stored and no lane may report a hit.
        CellResultCache sized;
        for (int i = 0; i < Count; i += 3)
            sized.Insert({points[i][0], points[i][1], points[i][2]},
                         {directions[i][0], directions[i][1], directions[i][2]}, {float(i), 0, 0}, {0, float(i), 0},
                         uint32_t(i), uint32_t(i + 1), cellSize);
        for (int group = 0; group < Count; group += 8) {
            alignas(32) float lanes[2][3][8];
            for (int lane = 0; lane < 8; ++lane)
                for (int axis = 0; axis < 3; ++axis) {
                    lanes[0][axis][lane] = points[group + lane][axis];
                    lanes[1][axis][lane] = directions[group + lane][axis];
                }
            __m256 p[3];
            __m256 d[3];
            // Each row of eight floats is 32 bytes, the size of one __m256, so one copy fills the
            // three registers in axis order.
            std::memcpy(p, lanes[0], sizeof p);
            std::memcpy(d, lanes[1], sizeof d);
            const CellResult* found[8] = {};
            const uint32_t hits = sized.FindEight(p, d, cellSize, found);
            for (int lane = 0; lane < 8; ++lane) {
                const int i = group + lane;
                Payload looked;
                const bool expected = Find(sized, {points[i][0], points[i][1], points[i][2]},
                                           {directions[i][0], directions[i][1], directions[i][2]}, cellSize, looked);
                ASSERT_EQ((hits >> lane) & 1u, expected ? 1u : 0u) << "point " << i << ", cell size " << cellSize;
                if (expected) {
                    // The pointer of a lane is read only when its hit bit was expected and
                    // confirmed above.
                    EXPECT_EQ(found[lane]->wordA, looked.wordA) << "point " << i;
                }
            }
        }
    }
}

TEST(CellResultCacheTest, ManyCellsGrowTheTable)
{
    CellResultCache cache;
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(cache.Insert({float(i), 0.0f, 0.0f}, {0, 1, 0}, {float(i), 0, 0}, {}, uint32_t(i), 0, 1.0f));
    EXPECT_EQ(cache.Size(), 1000u);
    // Lookups start only after the last Insert, so records stored early must have survived the
    // growth. The query (i + 0.5, 1, 0.5) lies in the same cell as (i, 0, 0).
    for (int i = 0; i < 1000; ++i) {
        Payload found;
        ASSERT_TRUE(Find(cache, {float(i) + 0.5f, 1.0f, 0.5f}, {0, 1, 0}, 1.0f, found)) << i;
        EXPECT_EQ(found.wordA, uint32_t(i));
    }
}

}  // namespace
