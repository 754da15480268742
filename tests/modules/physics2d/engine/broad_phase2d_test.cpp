/*
 * Tests which overlapping pairs the broad phase reports after proxies are added, moved or removed.
 * FindPairs searches only for proxies in the move buffer and then empties it, so each call covers
 * the changes since the last one. The final test compares the result with a plain check of each
 * moved proxy against all live ones.
 */
#include "modules/physics2d/engine/broad_phase2d.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "tests/modules/physics2d/engine/physics2d_test_support.h"

namespace {

AABB2D Box(float x, float y, float h = 0.5f) { return {{x - h, y - h}, {x + h, y + h}}; }

// Each proxy's user data points at a record of its own id.
std::deque<int32_t> tags;
int32_t Untag(void* data) { return *static_cast<int32_t*>(data); }

// Also empties the move buffer, which is why some tests call it and drop the result.
std::vector<std::pair<int32_t, int32_t>> Pairs(BroadPhase2D& broadPhase)
{
    std::vector<std::pair<int32_t, int32_t>> pairs;
    broadPhase.FindPairs([&](void* a, void* b) { pairs.emplace_back(Untag(a), Untag(b)); });
    return pairs;
}

int32_t Add(BroadPhase2D& broadPhase, const AABB2D& box)
{
    // The id is known only once AddProxy returns, so the record is created first and filled in
    // afterwards. A deque keeps its elements in place when it grows at the end, so earlier user
    // data pointers stay valid.
    int32_t& tag = tags.emplace_back(-1);
    tag = broadPhase.AddProxy(box, &tag);
    return tag;
}

TEST(BroadPhase2D, BothMovedPairIsReportedOnceInOrder)
{
    BroadPhase2D broadPhase;
    const int32_t a = Add(broadPhase, Box(0.0f, 0.0f));
    const int32_t b = Add(broadPhase, Box(0.5f, 0.0f));
    Add(broadPhase, Box(10.0f, 0.0f));
    // Both proxies are new, so each one's search finds the other; the pair must still come out
    // once, smaller id first.
    const auto pairs = Pairs(broadPhase);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].first, std::min(a, b));
    EXPECT_EQ(pairs[0].second, std::max(a, b));
    EXPECT_EQ(broadPhase.MoveCount(), 0);
    EXPECT_TRUE(Pairs(broadPhase).empty()) << "nothing moved since";
}

TEST(BroadPhase2D, SmallMovesSearchNothingAndRemovedProxiesLeaveASkippedEntry)
{
    BroadPhase2D broadPhase;
    const int32_t a = Add(broadPhase, Box(0.0f, 0.0f));
    Add(broadPhase, Box(0.5f, 0.0f));
    Pairs(broadPhase);

    broadPhase.MoveProxy(a, Box(0.02f, 0.0f), {0.02f, 0.0f});
    EXPECT_EQ(broadPhase.MoveCount(), 0);
    EXPECT_TRUE(Pairs(broadPhase).empty());

    // This box overlaps both others, so a search that used the removed entry would report pairs.
    const int32_t temporary = Add(broadPhase, Box(0.2f, 0.0f));
    broadPhase.RemoveProxy(temporary);
    ASSERT_EQ(broadPhase.MoveCount(), 1);
    EXPECT_EQ(broadPhase.MoveBuffer()[0], -1);
    EXPECT_EQ(broadPhase.ProxyCount(), 2);
    EXPECT_TRUE(Pairs(broadPhase).empty());
}

TEST(BroadPhase2D, PairSearchMatchesABruteForceOracle)
{
    std::mt19937 random(99);
    std::uniform_real_distribution<float> position(0.0f, 40.0f);
    std::uniform_real_distribution<float> step(-1.5f, 1.5f);
    BroadPhase2D broadPhase;
    std::vector<int32_t> live;
    std::vector<AABB2D> tight(20000);
    for (int32_t round = 0; round < 100; ++round) {
        // Starts empty in each round, in step with the move buffer that Pairs empties at the end
        // of the round.
        std::set<int32_t> moved;
        for (int32_t op = 0; op < 100; ++op) {
            const int choice = static_cast<int>(random() % 10);
            if (choice < 4 || live.size() < 4) {
                const AABB2D box = Box(position(random), position(random), 0.6f);
                const int32_t id = Add(broadPhase, box);
                tight[id] = box;
                live.push_back(id);
                moved.insert(id);
            } else if (choice < 8) {
                const int32_t id = live[random() % live.size()];
                const Vector2f d{step(random), step(random)};
                const AABB2D box{tight[id].lower + d, tight[id].upper + d};
                // Copied before the move, which may replace it. Only a proxy that leaves its old
                // enlarged box is expected in the next search.
                const AABB2D before = broadPhase.FatBox(id);
                broadPhase.MoveProxy(id, box, d);
                if (!before.Contains(box))
                    moved.insert(id);
                tight[id] = box;
            } else {
                const size_t k = random() % live.size();
                // The id is dead from here on and a later insert may reuse it, in which case that
                // insert adds it again.
                moved.erase(live[k]);
                broadPhase.RemoveProxy(live[k]);
                live[k] = live.back();
                live.pop_back();
            }
        }
        std::set<std::pair<int32_t, int32_t>> expected;
        for (int32_t m : moved) {
            for (int32_t other : live) {
                // Overlap is judged on the enlarged boxes as they stand at the end of the round,
                // and two proxies that both stayed put are not expected.
                if (other != m && Overlaps(broadPhase.FatBox(m), broadPhase.FatBox(other)))
                    expected.emplace(std::min(m, other), std::max(m, other));
            }
        }
        const auto pairs = Pairs(broadPhase);
        // The set drops duplicates, so a smaller size than the list shows that a pair came twice.
        const std::set<std::pair<int32_t, int32_t>> reported(pairs.begin(), pairs.end());
        EXPECT_EQ(reported.size(), pairs.size()) << "a pair reported twice";
        EXPECT_EQ(reported, expected) << "round " << round;
    }
}

}  // namespace
