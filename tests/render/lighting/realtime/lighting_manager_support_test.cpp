// The manager's support operations: the halving-step id search, the worker count from the
// processor share and the delivery of commands in both library modes.

#include "render/lighting/realtime/lighting_manager_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "render/lighting/light_shader_setup.h"
#include "tests/render/lighting/realtime/gi_data_fixture.h"

namespace {

// Checks the support functions with small hand-made inputs, and the id search also against the
// standard library over random vectors. Id makes keys that differ in byte 0 alone, so a test can
// read the order of ids straight from small numbers, and the same byte in a descriptor's header
// names a system in the look-up test. The command and array tests take the count of live GI blocks
// first and compare it at the end, so whatever they allocate must be given back in between.
Hash128 Id(uint8_t value)
{
    Hash128 id;
    id.bytes[0] = value;
    return id;
}

TEST(LightingManagerSupportTest, HalvingLowerBoundFindsTheFirstIdNotLessThanTheKey)
{
    // An empty range may come as a null pointer, and the answer 0 then equals the count, the same
    // "past the end" answer that the key 31 gets below.
    EXPECT_EQ(HalvingLowerBound(nullptr, 0, Id(1)), 0);
    const Hash128 abc[] = {Id(10), Id(20), Id(30)};
    EXPECT_EQ(HalvingLowerBound(abc, 3, Id(20)), 1);
    EXPECT_EQ(HalvingLowerBound(abc, 3, Id(31)), 3);
    EXPECT_EQ(HalvingLowerBound(abc, 3, Id(5)), 0);
    // The run of fours covers positions 1 to 4. A search that stopped at whichever equal id it met
    // first could answer 2, 3 or 4, and only 1 is right.
    const Hash128 duplicates[] = {Id(1), Id(4), Id(4), Id(4), Id(4), Id(9)};
    EXPECT_EQ(HalvingLowerBound(duplicates, 6, Id(4)), 1);

    // Against the standard search over many sorted vectors with repeats.
    std::mt19937 random(88);
    // The fixed seed makes a failing round repeatable. Sizes run from 0 to 39 and values from 0 to
    // 29, so empty vectors and repeated ids both come up.
    for (int32_t round = 0; round < 300; ++round) {
        std::vector<Hash128> ids(size_t(random() % 40));
        for (Hash128& id : ids)
            id = Id(uint8_t(random() % 30));
        std::sort(ids.begin(), ids.end());
        // Key 30 is larger than any stored id, so each round also asks for a position past the
        // end.
        for (int32_t key = 0; key < 31; ++key) {
            const auto expected = std::lower_bound(ids.begin(), ids.end(), Id(uint8_t(key))) - ids.begin();
            ASSERT_EQ(HalvingLowerBound(ids.data(), int32_t(ids.size()), Id(uint8_t(key))), expected)
                << "size " << ids.size() << " key " << key;
        }
    }
}

TEST(LightingManagerSupportTest, TheWorkerCountFollowsTheShareAndIsAtLeastOne)
{
    struct Case {
        int32_t processors;
        int32_t share;
        int32_t workers;
    };
    // Results stay between 1 and the processor count: 8 processors at share -5 or 0 still give 1,
    // and share 1000 gives 8. In between the share scales the count, so 8 at 25 give 2.
    for (const Case& test : {Case{8, 0, 1}, Case{8, ProcessorShareDivisor, 8}, Case{8, -5, 1}, Case{8, 25, 2},
                             Case{8, 1000, 8}, Case{3, 50, 1}, Case{1, 100, 1}})
        EXPECT_EQ(WorkerCountForShare(test.processors, test.share), test.workers)
            << test.processors << " " << test.share;
}

// The count lives outside the command because the command handed over is a temporary. The integer
// behind the pointer has to outlive any queued run.
struct CountingCommand final : GICommand {
    explicit CountingCommand(int32_t* runs) : runs(runs) {}
    bool Run(GIUpdateObject&) override
    {
        ++*runs;
        return true;
    }
    int32_t* runs;
};

TEST(LightingManagerSupportTest, CommandsRunAtOnceOrAreQueuedForTheConsumer)
{
    const int64_t live = GILiveBlockCount();
    for (uint8_t asynchronous : {0, 1}) {
        int32_t runs = 0;
        GIBackendCreation creation = GIDefaultBackendCreation(nullptr);
        creation.asynchronous = asynchronous;
        GIBackendBase backend(creation);
        EXPECT_TRUE(DeliverCommand(backend.UpdateObject(), CountingCommand(&runs)));
        // Only the synchronous mode can be checked here. In the other mode the consumer may or may
        // not have run the command yet, so the count means nothing before the wait.
        if (asynchronous == 0) {
            EXPECT_EQ(runs, 1);
        }
        backend.WaitForPendingWork();
        EXPECT_EQ(runs, 1) << int32_t(asynchronous);
    }
    // Each backend ended with its turn of the loop, so a queued command that was not freed would
    // show up as a higher count.
    EXPECT_EQ(GILiveBlockCount(), live);
}

TEST(LightingManagerSupportTest, APositionLookUpAnswersZeroForAnUnknownId)
{
    GIBackendBase backend(GIDefaultBackendCreation(nullptr));
    GIDescriptorRecord descriptor = {};
    // The ids are added in falling order, so position by adding (4 at 0, 2 at 1) differs from
    // position by sorted id.
    for (uint8_t id : {4, 2}) {
        descriptor.header[0] = id;
        ASSERT_TRUE(backend.AddSystem(backend.CreateSystemObject(descriptor, nullptr, 1)));
    }
    EXPECT_EQ(LookUpSystemPosition(backend.UpdateObject(), Id(4)), 0);  // the first added
    EXPECT_EQ(LookUpSystemPosition(backend.UpdateObject(), Id(2)), 1);
    // A miss answers 0, which is also the position of the first system, so the result alone can't
    // tell an unknown id from the first one.
    EXPECT_EQ(LookUpSystemPosition(backend.UpdateObject(), Id(3)), 0);
    EXPECT_EQ(LookUpProbeSetPosition(backend.UpdateObject(), Id(4)), 0);
}

TEST(LightingManagerSupportTest, TheFalloffTableStartsWithTwoZerosThenTheAttenuationCurve)
{
    // The checked entries fit a curve sampled at x = (i - 2) / 12 and evaluated at x squared:
    // entry 8 has x = 0.5 and holds the value for 0.25, entry 14 has x = 1. Entry 15 closes the
    // table with zero.
    GIFalloffTable* table = CreateFalloffTable();
    EXPECT_EQ(table->values[0], 0.0f);
    EXPECT_EQ(table->values[1], 0.0f);
    EXPECT_EQ(table->values[2], LightAttenuation(0.0f));
    EXPECT_EQ(table->values[14], LightAttenuation(1.0f));
    EXPECT_EQ(table->values[8], LightAttenuation(0.25f));  // x = 6 / 12
    EXPECT_EQ(table->values[15], 0.0f);
    DestroyFalloffTable(table);
}

TEST(LightingManagerSupportTest, ReserveIntArrayGivesAnEmptyArrayOrNBlocksOrAReportedFailure)
{
    gi_fixture::GIReportCollector collector;
    const int64_t live = GILiveBlockCount();
    GIIntArray array = {};
    EXPECT_TRUE(ReserveIntArray(array, 0));
    EXPECT_EQ(array.start, nullptr);
    ASSERT_TRUE(ReserveIntArray(array, 5));
    EXPECT_EQ(array.limit - array.start, 5);
    EXPECT_EQ(array.write, array.start);
    // The caller owns the block and frees it. The array still holds the old pointers afterwards,
    // so the null checks below show that a failed call overwrites them.
    GIFree(array.start, "test", __LINE__, "int array");
    GISetRefusal(GIRefusal::Allocate, true);
    EXPECT_FALSE(ReserveIntArray(array, 3));
    // The refusal is lifted before the checks, so that later allocations in the same process
    // succeed again.
    GIClearRefusals();
    EXPECT_EQ(array.start, nullptr);
    EXPECT_EQ(array.limit, nullptr);
    ASSERT_EQ(collector.reports.size(), 1u);
    // Three integers of 4 bytes each make the 12 bytes in the report.
    EXPECT_NE(collector.reports[0].text.find("12 bytes"), std::string::npos);
    EXPECT_EQ(GILiveBlockCount(), live);
}

}  // namespace
