/*
 * Checks the ring of recent points kept for each particle: its empty state, its contents after a
 * change of size, and a copy from one particle to another. Push drives the ring through head, used
 * and start, and Point then reads it from the oldest entry on. Points carry consecutive numbers in
 * x, so one expected oldest value fixes the whole order.
 */
#include "modules/particles/point_history.h"

#include <gtest/gtest.h>

namespace {

// Pushes `count` points numbered from `first` into particle p's ring, as a trail writes them.
void Push(PointHistory& history, uint32_t p, uint32_t count, float first)
{
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t size = history.pointsPerParticle;
        // An empty ring has its head on the last slot, so the first push wraps round to slot 0.
        history.head[p] = int32_t((uint32_t(history.head[p]) + 1) % size);
        history.points[p * size + uint32_t(history.head[p])] = Vector4f{first + float(k), 0, 0, 0};
        if (history.used[p] < size)
            ++history.used[p];
        else
            history.start[p] = int32_t((uint32_t(history.start[p]) + 1) % size);
    }
}

TEST(PointHistoryTest, NewParticlesStartWithEmptyRings)
{
    PointHistory history;
    history.Resize(3, -1);
    EXPECT_EQ(history.pointsPerParticle, PointHistory::MinimumPointsPerParticle);
    EXPECT_EQ(history.points.Size(), 12u);
    for (uint32_t p = 0; p < 3; ++p) {
        EXPECT_EQ(history.used[p], 0u);
        EXPECT_EQ(history.head[p], 3);
    }
}

TEST(PointHistoryTest, RingSizeChangesKeepTheNewestPointsOldestFirst)
{
    struct Case {
        uint32_t pushed;
        int32_t newSize;
        uint32_t expectedUsed;
        float expectedOldest;
    };
    // Rings of 6 points; particle 1 gets `pushed` points numbered from 100.
    const Case cases[] = {
        {5, 3, 3, 102.0f},   // shrink below used: the newest three survive
        {9, 4, 4, 105.0f},   // wrapped ring shrunk
        {9, 8, 6, 103.0f},   // wrapped ring grown: all six kept, unwrapped
        {2, 3, 2, 100.0f},
        {0, 2, 0, 0.0f},
    };
    for (const Case& c : cases) {
        PointHistory history;
        history.Resize(2, 6);
        // Nine points in a ring of 6 leave 103 to 108 with start at 3; shrinking to 4 keeps 105 to
        // 108.
        Push(history, 1, c.pushed, 100.0f);
        Push(history, 0, 1, 7.0f);
        history.Resize(2, c.newSize);
        EXPECT_EQ(history.pointsPerParticle, uint32_t(c.newSize));
        EXPECT_EQ(history.points.Size(), 2u * uint32_t(c.newSize));
        ASSERT_EQ(history.used[1], c.expectedUsed) << c.pushed << " -> " << c.newSize;
        EXPECT_EQ(history.start[1], 0);
        if (c.expectedUsed == 0) {
            // The same state as a new ring, so the next push lands in slot 0 again.
            EXPECT_EQ(history.head[1], c.newSize - 1);
            continue;
        }
        EXPECT_EQ(history.head[1], int32_t(c.expectedUsed) - 1);
        for (uint32_t j = 0; j < c.expectedUsed; ++j)
            EXPECT_EQ(history.Point(1, j).x, c.expectedOldest + float(j)) << c.pushed << " -> " << c.newSize;
        EXPECT_EQ(history.Point(0, 0).x, 7.0f) << "other rings untouched";
    }
}

TEST(PointHistoryTest, CopyParticleTakesTheWholeRing)
{
    PointHistory history;
    history.Resize(2, 4);
    Push(history, 1, 6, 1.0f);
    history.CopyParticle(0, 1);
    EXPECT_EQ(history.used[0], 4u);
    // The copy keeps the wrapped layout: after six pushes into four slots, start is 2 and the
    // oldest point is 3.
    EXPECT_EQ(history.start[0], history.start[1]);
    for (uint32_t j = 0; j < 4; ++j)
        EXPECT_EQ(history.Point(0, j).x, 3.0f + float(j));
}

}  // namespace
