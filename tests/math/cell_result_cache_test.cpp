#include "math/cell_result_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct Payload {
    Vector3f a;
    Vector3f b;
    uint32_t wordA = 0;
    uint32_t wordB = 0;
};

bool Find(const CellResultCache& cache, const Vector3f& point, const Vector3f& direction, float cellSize,
          Payload& out)
{
    return cache.Lookup(point, direction, cellSize, out.a, out.b, out.wordA, out.wordB);
}

uint64_t Key(const Vector3f& point, const Vector3f& direction = {1.0f, 0.0f, 0.0f}, float cellSize = 1.0f)
{
    uint64_t key = 0;
    EXPECT_TRUE(CellResultCache::ComputeKey(point, direction, cellSize, key));
    return key;
}

TEST(CellResultCacheTest, PointsOfOneCellAndDirectionClassShareARecord)
{
    CellResultCache cache;
    EXPECT_TRUE(cache.Insert({0.1f, 0.2f, 0.3f}, {1.0f, 0.5f, 0.0f}, {1, 2, 3}, {4, 5, 6}, 7, 8, 1.0f));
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
    EXPECT_EQ(Key({0, 0, 0}, {1, 0, 0}) ^ Key({0, 0, 0}, {0, 0, -1}), 0u ^ 5u);
}

TEST(CellResultCacheTest, CellsFloorAndStretchAlongY)
{
    // x = -0.1 lies in cell -1, not 0.
    EXPECT_EQ(Key({-0.1f, 0.0f, 0.0f}), Key({-0.9f, 0.0f, 0.0f}));
    EXPECT_NE(Key({-0.1f, 0.0f, 0.0f}), Key({0.1f, 0.0f, 0.0f}));
    // y cells are VerticalFactor times taller: 0.5 and 1.5 share one, 1.5 and 2.5 do not.
    EXPECT_EQ(Key({0.0f, 0.5f, 0.0f}), Key({0.0f, 1.5f, 0.0f}));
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
        const Vector3f direction = c.point.x < -1.0f ? c.point : Vector3f(1.0f, 0.0f, 0.0f);
        EXPECT_FALSE(cache.Insert(c.point, direction, {1, 1, 1}, {2, 2, 2}, 3, 4, c.cellSize)) << c.name;
        Payload found;
        found.wordA = 99;
        EXPECT_FALSE(Find(cache, c.point, direction, c.cellSize, found)) << c.name;
        EXPECT_EQ(found.wordA, 99u) << c.name;
    }
    EXPECT_EQ(cache.Size(), 0u);
}

TEST(CellResultCacheTest, ManyCellsGrowTheTable)
{
    CellResultCache cache;
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(cache.Insert({float(i), 0.0f, 0.0f}, {0, 1, 0}, {float(i), 0, 0}, {}, uint32_t(i), 0, 1.0f));
    EXPECT_EQ(cache.Size(), 1000u);
    for (int i = 0; i < 1000; ++i) {
        Payload found;
        ASSERT_TRUE(Find(cache, {float(i) + 0.5f, 1.0f, 0.5f}, {0, 1, 0}, 1.0f, found)) << i;
        EXPECT_EQ(found.wordA, uint32_t(i));
    }
}

}  // namespace
