/*
 * Checks the two-way mapping between an object's location, a file index with a local id, and its
 * instance id. InstanceIdFor hands out even, growing ids and records each pair in two maps, which
 * Lookup, Forget, ForgetFile and CollectLiveIds then use. An active range instead covers one
 * file's local ids from 0 up by arithmetic, recording nothing, and draws on the same run of ids.
 * Each test gets a fresh remapper, so its numbers start again at 2.
 */
#include "serialize/instance_id_remapper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <set>
#include <thread>
#include <vector>

#include "tests/objects/object_test_support.h"
#include "tests/support/report_capture.h"

namespace {

class InstanceIdRemapperTest : public ObjectSystemTest {
protected:
    ObjectLocation LookupOf(int32_t instanceId, bool expectMapped = true)
    {
        // The location starts as {7, 7}, which no test maps, so a failed lookup passes the
        // NoLocation checks only if it really writes {-1, 0} and does not leave its output
        // untouched.
        ObjectLocation location{7, 7};
        EXPECT_EQ(remapper.Lookup(instanceId, location), expectMapped) << instanceId;
        return location;
    }

    InstanceIdRemapper remapper;
};

constexpr ObjectLocation NoLocation{-1, 0};

}  // namespace

// ---- Mapped ids ------------------------------------------------------------------------------------

TEST_F(InstanceIdRemapperTest, IdsStartAtTwoStayEvenAndAnswerTheSameLocationTwice)
{
    EXPECT_EQ(remapper.InstanceIdFor({0, 1}), 2);
    EXPECT_EQ(remapper.InstanceIdFor({0, 2}), 4);
    EXPECT_EQ(remapper.InstanceIdFor({5, 1}), 6);
    // The repeated location gets its old id back and uses up no new one, which is why the count
    // below is 3 and the last id 6.
    EXPECT_EQ(remapper.InstanceIdFor({0, 1}), 2);
    EXPECT_EQ(remapper.InstanceIdFor({-1, 9}), 0);  // no file: never mapped
    EXPECT_EQ(remapper.MappedCount(), 3u);
    EXPECT_EQ(remapper.LastId(), 6);

    EXPECT_EQ(LookupOf(2), (ObjectLocation{0, 1}));
    EXPECT_EQ(LookupOf(6), (ObjectLocation{5, 1}));
    // 3 lies between two mapped ids but is odd, 8 is the next id not yet handed out, and 0 is the
    // answer for "not mapped"; none of them may resolve.
    for (int32_t unmapped : {0, 3, 8, -2, -4})
        EXPECT_EQ(LookupOf(unmapped, false), NoLocation);
}

TEST_F(InstanceIdRemapperTest, AForgottenLocationGetsANewLargerIdAndNoIdIsHandedOutTwice)
{
    std::set<int32_t> handedOut;
    const int32_t first = remapper.InstanceIdFor({2, 40});
    handedOut.insert(first);
    handedOut.insert(remapper.InstanceIdFor({2, 41}));
    remapper.Forget(first);
    remapper.Forget(first);  // already gone
    remapper.Forget(1234);   // never mapped
    EXPECT_EQ(LookupOf(first, false), NoLocation);
    EXPECT_EQ(remapper.MappedCount(), 1u);

    // The ids so far were 2 and 4, so the forgotten location comes back as 6. Anything still
    // holding 2 then finds nothing, rather than a different object.
    const int32_t again = remapper.InstanceIdFor({2, 40});
    EXPECT_GT(again, first);
    EXPECT_TRUE(handedOut.insert(again).second);
    EXPECT_EQ(LookupOf(again), (ObjectLocation{2, 40}));
}

TEST_F(InstanceIdRemapperTest, BothMapsTakeTheirNodesFromThePool)
{
    const BlockPool& pool = remapper.NodePool();
    EXPECT_EQ(pool.BlockSize(), InstanceIdRemapper::PoolBlockSize);
    EXPECT_EQ(pool.Label(), Label72);
    EXPECT_EQ(pool.Alignment(), InstanceIdRemapper::PoolAlignment);
    // The pool takes no block before the first pair is recorded.
    EXPECT_EQ(pool.BlockCount(), 0u);

    constexpr uint32_t pairs = 1000;
    for (uint32_t localId = 0; localId < pairs; ++localId)
        remapper.InstanceIdFor({1, localId});
    // Each pair costs one node in the map by location and one in the map by id.
    const uint32_t nodes = 2 * pairs;
    // This division rounds up. If a block held 300 nodes, for example, 2000 nodes would give 2299
    // / 300 = 7 blocks.
    EXPECT_EQ(pool.BlockCount(), (nodes + pool.ElementsPerBlock() - 1) / pool.ElementsPerBlock());
}

// ---- Forgetting a file and collecting its live ids ----------------------------------------------------

TEST_F(InstanceIdRemapperTest, ForgetFileDropsExactlyThatFilesPairsAtEveryLocalId)
{
    const int64_t smallest = std::numeric_limits<int64_t>::min();
    const int64_t largest = std::numeric_limits<int64_t>::max();
    // This pair and the one in file 3 below are the closest possible neighbours of file 2 when
    // pairs are ordered by file and then by local id. Dropping one pair too many at either end
    // would hit them.
    const int32_t before = remapper.InstanceIdFor({1, largest});
    // The extreme local ids belong to file 2 as well, so a scan that leaves out either bound would
    // miss a pair.
    const std::vector<int32_t> dropped = {remapper.InstanceIdFor({2, 5}), remapper.InstanceIdFor({2, smallest}),
                                          remapper.InstanceIdFor({2, largest}), remapper.InstanceIdFor({2, -1})};
    const int32_t after = remapper.InstanceIdFor({3, smallest});

    // A file without pairs: nothing listed, nothing changed.
    DynamicArray<int32_t> ids(Label68);
    remapper.ForgetFile(4, ids);
    EXPECT_EQ(ids.Size(), 0u);
    EXPECT_EQ(remapper.MappedCount(), 6u);

    remapper.ForgetFile(2, ids);
    // The lists are compared as sets because the order of the dropped ids is not part of the
    // check; the size below then rules out repeats.
    EXPECT_EQ(std::set<int32_t>(ids.begin(), ids.end()), std::set<int32_t>(dropped.begin(), dropped.end()));
    EXPECT_EQ(ids.Size(), dropped.size());
    for (int32_t id : dropped)
        EXPECT_EQ(LookupOf(id, false), NoLocation);
    EXPECT_EQ(LookupOf(before), (ObjectLocation{1, largest}));
    EXPECT_EQ(LookupOf(after), (ObjectLocation{3, smallest}));
    EXPECT_EQ(remapper.MappedCount(), 2u);
    // The new id lies above every earlier one, so forgetting a file does not free its ids for
    // reuse.
    EXPECT_GT(remapper.InstanceIdFor({2, 5}), after);
}

TEST_F(InstanceIdRemapperTest, CollectLiveIdsListsTheFilesIdsWhoseObjectsAreLive)
{
    const int32_t live = remapper.InstanceIdFor({3, 1});
    remapper.InstanceIdFor({3, 2});  // not loaded
    const int32_t otherFile = remapper.InstanceIdFor({4, 1});
    const int32_t alsoLive = remapper.InstanceIdFor({3, 9});
    const int32_t madeForLoading = remapper.InstanceIdFor({3, 10});
    for (int32_t id : {live, otherFile, alsoLive})
        ASSERT_NE(MakeWidget(id), nullptr);
    // An object created for loading exists but cannot be found by its id yet, so it does not count
    // as live.
    ASSERT_NE(MakeWidget(madeForLoading, CreateMode::ForLoading), nullptr);  // not in the map yet

    InstanceIdSet ids;
    remapper.CollectLiveIds(3, ids);
    EXPECT_EQ(ids, (InstanceIdSet{live, alsoLive}));
    // File 8 has no pairs, and the two ids from the call before are still there: the call adds to
    // the set and does not clear it.
    remapper.CollectLiveIds(8, ids);
    EXPECT_EQ(ids.size(), 2u);

    // Destroying the object is enough to take its id out of the result; the remapper is not told
    // to forget it.
    NativeObject::Destroy(InstanceIdMap::Get()->Find(live));
    InstanceIdSet afterDestroy;
    remapper.CollectLiveIds(3, afterDestroy);
    EXPECT_EQ(afterDestroy, (InstanceIdSet{alsoLive}));
}

// ---- The active range --------------------------------------------------------------------------------

TEST_F(InstanceIdRemapperTest, TheActiveRangeMapsItsLocalIdsByArithmeticAndBack)
{
    // Uses up id 2, so that the range below has to start at 4, after the last id handed out.
    remapper.InstanceIdFor({0, 1});
    int32_t first = 0;
    int32_t last = 0;
    // The first argument is the largest local id, not a count of ids: local ids 0 to 10 get the
    // eleven even ids from 4 to 24.
    ASSERT_TRUE(remapper.SetActiveRange(10, 3, first, last));
    EXPECT_EQ(first, 4);
    EXPECT_EQ(last, first + 20);
    EXPECT_EQ(remapper.LastId(), last);

    const int32_t mappedBefore = static_cast<int32_t>(remapper.MappedCount());
    // The id is first + 2 x local id, here 4 + 2 x 5 = 14.
    EXPECT_EQ(remapper.InstanceIdFor({3, 5}), first + 10);
    EXPECT_EQ(remapper.InstanceIdFor({3, 0}), first);
    EXPECT_EQ(remapper.InstanceIdFor({3, 10}), last);
    EXPECT_EQ(static_cast<int32_t>(remapper.MappedCount()), mappedBefore);  // nothing recorded

    const struct {
        int32_t id;
        int64_t localId;
    } back[] = {{first + 10, 5}, {first + 11, 5}, {first + 1, 0}, {last, 10}};
    for (const auto& c : back)
        EXPECT_EQ(LookupOf(c.id), (ObjectLocation{3, c.localId})) << c.id;

    // Another file goes through the maps, past the range.
    EXPECT_EQ(remapper.InstanceIdFor({4, 5}), last + 2);
    remapper.Forget(first + 10);  // range ids cannot be forgotten
    EXPECT_EQ(LookupOf(first + 10), (ObjectLocation{3, 5}));

    remapper.ClearActiveRange();
    // Range ids were never recorded in the maps, so they stop resolving once the range is cleared,
    // and the same location then gets a new id.
    EXPECT_EQ(LookupOf(first + 10, false), NoLocation);
    EXPECT_GT(remapper.InstanceIdFor({3, 5}), last + 2);
}

TEST_F(InstanceIdRemapperTest, ARangeOfCountZeroHoldsOneIdAndANewRangeReplacesTheOld)
{
    int32_t first = 0;
    int32_t last = 0;
    ASSERT_TRUE(remapper.SetActiveRange(0, 6, first, last));
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 2);
    EXPECT_EQ(remapper.InstanceIdFor({6, 0}), 2);
    EXPECT_EQ(remapper.InstanceIdFor({6, 1}), 4);  // outside the range: mapped
    EXPECT_EQ(LookupOf(4), (ObjectLocation{6, 1}));

    // The second range starts after the mapped id 4 and covers 6 to 10, so local id 1 is 8. Id 2
    // belonged only to the replaced range and is lost with it.
    ASSERT_TRUE(remapper.SetActiveRange(2, 7, first, last));
    EXPECT_EQ(first, 6);
    EXPECT_EQ(LookupOf(2, false), NoLocation);
    EXPECT_EQ(LookupOf(8), (ObjectLocation{7, 1}));
}

TEST_F(InstanceIdRemapperTest, LocalIdsOutsideTheRangeGoThroughTheMapsSoNoIdIsShared)
{
    int32_t first = 0;
    int32_t last = 0;
    // Local ids 0 to 7 take the ids 2 to 16, so whatever goes through the maps from here on must
    // be 18 or more.
    ASSERT_TRUE(remapper.SetActiveRange(7, 3, first, last));
    // A reference to a local id beyond the listed largest one, and a negative one.
    const int32_t beyond = remapper.InstanceIdFor({3, 9});
    const int32_t negative = remapper.InstanceIdFor({3, -1});
    // Cut down to 32 bits, this local id would look like 0 and share the first id of the range.
    const int32_t wide = remapper.InstanceIdFor({3, int64_t(1) << 32});  // the low 32 bits are 0
    for (int32_t id : {beyond, negative, wide}) {
        EXPECT_GT(id, last);
        EXPECT_EQ(id % 2, 0);
    }
    EXPECT_EQ(LookupOf(beyond), (ObjectLocation{3, 9}));
    EXPECT_EQ(LookupOf(wide), (ObjectLocation{3, int64_t(1) << 32}));

    remapper.ClearActiveRange();
    // Starting from the three mapped ids, each insert fails if an id is handed out a second time
    // after the range is gone.
    std::set<int32_t> ids = {beyond, negative, wide};
    for (int64_t localId = 0; localId < 20; ++localId)
        EXPECT_TRUE(ids.insert(remapper.InstanceIdFor({9, localId})).second) << localId;
    EXPECT_EQ(LookupOf(beyond), (ObjectLocation{3, 9}));
}

TEST_F(InstanceIdRemapperTest, RangesAndIdsThatWouldLeaveThePositiveRangeAreRefused)
{
    // These odd starting values show whether a refused call writes to its outputs.
    int32_t first = 11;
    int32_t last = 12;
    EXPECT_FALSE(remapper.SetActiveRange(-1, 3, first, last));
    EXPECT_FALSE(remapper.SetActiveRange(std::numeric_limits<int64_t>::max(), 3, first, last));
    EXPECT_FALSE(remapper.SetActiveRange(int64_t(1) << 30, 3, first, last));  // last would be 2^31
    EXPECT_EQ(first, 11);
    EXPECT_EQ(remapper.LastId(), 0);
    // The refused ranges used up no ids either, so the first mapped id is still 2.
    EXPECT_EQ(remapper.InstanceIdFor({3, 1}), 2);  // no range was set

    // The largest range that fits leaves room for one more mapped id.
    const int32_t largestEven = std::numeric_limits<int32_t>::max() - 1;
    // With id 2 taken, the range starts at 4 and ends at 4 + (largestEven - 6), which is
    // largestEven - 2 and leaves exactly one even id above it.
    ASSERT_TRUE(remapper.SetActiveRange((largestEven - 6) / 2, 3, first, last));  // after id 2
    EXPECT_EQ(last, largestEven - 2);
    remapper.ClearActiveRange();
    EXPECT_EQ(remapper.InstanceIdFor({4, 1}), largestEven);
    ReportCapture reports;
    // With no id left the answer is 0, the same as for an unmapped location, and the report names
    // the file and the local id.
    EXPECT_EQ(remapper.InstanceIdFor({4, 2}), 0);
    EXPECT_EQ(reports.CountContaining({"No instance id is left", "local id 2", "file 4"}), 1u);
    // Running out stops new pairs only; a location mapped earlier still gets its id.
    EXPECT_EQ(remapper.InstanceIdFor({4, 1}), largestEven);
    int32_t unused = 0;
    EXPECT_FALSE(remapper.SetActiveRange(0, 5, unused, unused));
}

// A file's ids in one call match those of one call per local id: the same ids in the same
// order of assignment, whatever the order, gaps, repeats and mapped neighbours of the list.
TEST_F(InstanceIdRemapperTest, IdsForAListMatchIdsAskedOneByOne)
{
    struct Case {
        const char* name;
        std::vector<ObjectLocation> mappedFirst;
        int32_t fileIndex;
        std::vector<int64_t> localIds;
        int64_t rangeCount = -1;  // an active range over the file, when not -1
        bool nearTheLastId = false;
    };
    // In the second case the neighbours take 2, 4, 6, 8 and 10 first, so the list 1, 2, 3, 4, 5,
    // 40, 41 must give 12, 2, 14, 4, 16, 10, 18. New ids follow the order of the list, and known
    // ones are reused in between.
    const Case cases[] = {
        {"ascending, all new", {}, 3, {1, 2, 3, 4, 5}},
        {"ascending among mapped neighbours", {{3, 2}, {3, 4}, {2, 9}, {4, 1}, {3, 40}}, 3, {1, 2, 3, 4, 5, 40, 41}},
        {"gaps wider than the steps", {{3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 6}, {3, 7}, {3, 8}, {3, 9}, {3, 10}, {3, 11}},
         3, {1, 12, 13, 100}},
        {"descending and repeated", {{3, 5}}, 3, {9, 5, 5, 2, 7, 7, 1}},
        {"negative local ids", {{3, -4}}, 3, {-9, -4, 0, 3}},
        {"no file", {}, -1, {1, 2}},
        {"partly inside the active range", {{3, 8}}, 3, {1, 2, 6, 7, 8, 9}, 5},
        {"no id left half-way", {}, 4, {1, 2, 1, 3}, -1, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ReportCapture reports;
        InstanceIdRemapper single;
        InstanceIdRemapper listed;
        for (InstanceIdRemapper* each : {&single, &listed}) {
            if (test.nearTheLastId) {
                // As above: the largest range that fits, then one mapped id is left.
                int32_t first = 0;
                int32_t last = 0;
                // Nothing is mapped yet, so this range runs from 2 to 2147483642. The ids
                // 2147483644 and 2147483646 remain for the list's local ids 1 and 2; the repeated
                // 1 finds its id again, and 3 gets 0.
                ASSERT_TRUE(each->SetActiveRange((std::numeric_limits<int32_t>::max() - 7) / 2, 3, first, last));
                each->ClearActiveRange();
            }
            // These pairs are recorded before the range is set, so in the range case {3, 8}
            // already has id 2 and the range starts at 4.
            for (const ObjectLocation& location : test.mappedFirst)
                each->InstanceIdFor(location);
            if (test.rangeCount != -1) {
                int32_t first = 0;
                int32_t last = 0;
                ASSERT_TRUE(each->SetActiveRange(test.rangeCount, test.fileIndex, first, last));
            }
        }
        std::vector<int32_t> expected;
        for (int64_t localId : test.localIds)
            expected.push_back(single.InstanceIdFor({test.fileIndex, localId}));
        // The fill value -7 is never a real id, so an entry that the list call skips would show.
        std::vector<int32_t> ids(test.localIds.size(), -7);
        listed.InstanceIdsFor(test.fileIndex, test.localIds.data(), ids.data(), uint32_t(ids.size()));
        EXPECT_EQ(ids, expected);
        // Equal last ids prove that the list call used up no ids beyond those it returned.
        EXPECT_EQ(listed.LastId(), single.LastId());
        for (int32_t id : expected) {
            ObjectLocation fromSingle{7, 7};
            ObjectLocation fromListed{7, 7};
            // Both the answer and the location are compared, so an id of 0 must fail in both
            // remappers alike.
            EXPECT_EQ(single.Lookup(id, fromSingle), listed.Lookup(id, fromListed)) << id;
            EXPECT_EQ(fromSingle, fromListed) << id;
        }
    }
}

TEST_F(InstanceIdRemapperTest, CollectLiveIdsWaitsForTheGlobalObjectLockHeldByAnotherThread)
{
    const int32_t live = remapper.InstanceIdFor({3, 1});
    ASSERT_NE(MakeWidget(live), nullptr);

    // It is atomic because this thread reads it while the collector may be writing it.
    std::atomic<bool> done{false};
    InstanceIdSet ids;
    // The lock is taken before the thread starts; otherwise the collector could finish before
    // there was anything to wait for.
    ObjectLock::Lock();
    std::thread collector([&] {
        remapper.CollectLiveIds(3, ids);
        done = true;
    });
    // Without the lock the lookup would be over at once; give it time to show.
    for (int wait = 0; wait < 20 && !done; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // By now up to 20 waits of 10 ms have passed. A slow machine cannot make this check fail, only
    // make it less telling.
    EXPECT_FALSE(done.load());
    // Unlocking has to come before the join, or both threads would wait for each other for ever.
    ObjectLock::Unlock();
    collector.join();
    // The set is read only after the join, when the collector can no longer be changing it.
    EXPECT_EQ(ids, (InstanceIdSet{live}));
}
