// The clone map's lookups and remapping, and the byte limit of cloning's temporary tables.

#include "serialize/clone_map.h"

#include <gtest/gtest.h>

#include "serialize/clone_temporary_table.h"
#include "tests/serialize/object_cloning_test_support.h"

namespace {

// Fills a clone map by hand with three components and checks lookup by source id, remapping to the
// clones' instance ids and the state after release. A separate test finds the byte count at which
// a temporary table moves to the heap. The two tests share no state.
TEST_F(ObjectCloningTest, TheMapFindsClonesBySourceIdAndRemapsOnlyTheIdsItHolds)
{
    LooseCarrier* clones[3] = {MakeComponent<LooseCarrier>(), MakeComponent<LooseCarrier>(),
                               MakeComponent<LooseCarrier>()};
    CloneMap map;
    // Added out of order, as production order leaves them.
    EXPECT_TRUE(map.Add(-20, clones[0]));
    EXPECT_TRUE(map.Add(8, clones[1]));
    EXPECT_TRUE(map.Add(-40, clones[2]));
    // Turns the order of adding, -20, 8, -40, into -40, -20, 8, which the index checks below rely
    // on.
    map.Sort();
    EXPECT_EQ(map[0].sourceId, -40);
    EXPECT_EQ(map[2].sourceId, 8);
    EXPECT_EQ(map.Find(-20), clones[0]);
    EXPECT_EQ(map.Find(8), clones[1]);
    EXPECT_EQ(map.Find(-40), clones[2]);
    // -60 lies below the smallest id, -30, 0 and 7 fall between held ids, and 9 lies above the
    // largest.
    for (const int32_t absent : {-60, -30, 0, 7, 9})
        EXPECT_EQ(map.Find(absent), nullptr) << absent;

    CloneMapRemapFunctor functor(map);
    EXPECT_EQ(functor.Remap(8, 0), clones[1]->GetInstanceId());
    EXPECT_EQ(functor.Remap(-40, 65), clones[2]->GetInstanceId());
    // An id without an entry comes back unchanged, not as 0.
    EXPECT_EQ(functor.Remap(-30, 0), -30);
    EXPECT_EQ(functor.Remap(0, 0), 0);

    map.Release();
    EXPECT_EQ(map.Size(), 0u);
    EXPECT_EQ(map.Find(8), nullptr);
}

TEST(CloneTemporaryTableTest, TablesBelowTwoThousandBytesStayOnTheStack)
{
    struct Case {
        uint32_t count;
        bool onHeap;
    };
    // 8-byte entries: 249 take 1992 bytes, 250 take 2000.
    for (const Case& c : {Case{0, false}, Case{249, false}, Case{250, true}, Case{5000, true}}) {
        CloneTemporaryTable<void*> table(c.count);
        ASSERT_TRUE(table.Ok());
        EXPECT_EQ(table.OnHeap(), c.onHeap) << c.count;
        // A count of 0 has no last entry: count - 1 would wrap around in uint32_t.
        if (c.count != 0) {
            table[c.count - 1] = &table;
            EXPECT_EQ(table[c.count - 1], &table);
        }
    }
    // 4-byte entries fit twice as many.
    for (const Case& c : {Case{499, false}, Case{500, true}}) {
        // 499 entries take 1996 bytes, 500 take 2000.
        CloneTemporaryTable<int32_t> table(c.count);
        EXPECT_EQ(table.OnHeap(), c.onHeap) << c.count;
    }
}

}  // namespace
