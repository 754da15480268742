// The memory statistics, unsupported-feature and outside-module calls on the fake runtime:
// totals above 4 GiB from a fake memory source, a temporary allocator size below 1 MB refused,
// the three unsupported calls reporting once each, and the outside module absent and faked.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "scripting/bindings/external_module.h"
#include "scripting/bindings/memory_stats_source.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

// Both totals need more than 32 bits. Cut to 32 bits, 6 GiB would read as 2 GiB and 24 GiB as 0,
// so a narrowed result cannot pass.
constexpr uint64_t SixGiB = 6ull << 30;
constexpr uint64_t TwentyFourGiB = 24ull << 30;

// Keeps copies of the memory source and the module slots, both shared by the whole process, so
// that a test may replace single functions and TearDown can put the records back.
class MemoryStatsBindingsTest : public BindingTest {
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        savedSource = GetMemoryStatsSource();
        savedModule = GetExternalModuleSlots();
    }
    void TearDown() override
    {
        GetMemoryStatsSource() = savedSource;
        GetExternalModuleSlots() = savedModule;
        BindingTest::TearDown();
    }
    MemoryStatsSource savedSource;
    ExternalModuleSlots savedModule;
};

TEST_F(MemoryStatsBindingsTest, TotalsAbove4GiBReadWholeAndASmallTempSizeIsRefused)
{
    // A reference to the shared source, so the three assignments take effect for the calls below.
    MemoryStatsSource& source = GetMemoryStatsSource();
    source.totalUsed = [] { return SixGiB; };
    source.totalReserved = [] { return TwentyFourGiB; };
    source.totalUnusedReserved = [] { return TwentyFourGiB - SixGiB; };
    EXPECT_EQ(Call<uint64_t>("Engine.Core.Profiling.MemoryStats::GetTotalAllocatedMemory"), SixGiB);
    EXPECT_EQ(Call<uint64_t>("Engine.Core.Profiling.MemoryStats::GetTotalReservedMemory"), TwentyFourGiB);
    EXPECT_EQ(Call<uint64_t>("Engine.Core.Profiling.MemoryStats::GetTotalUnusedReservedMemory"), TwentyFourGiB - SixGiB);

    // The memory manager's own answer.
    GetMemoryStatsSource() = savedSource;
    // 0xFFFFF is one byte short of 1 MB. The mask is there because the entry answers with a script
    // bool, of which only the low byte counts.
    EXPECT_EQ(Call<int32_t>("Engine.Core.Profiling.MemoryStats::SetTempAllocatorSize", 0xFFFFFu) & 0xFF, 0);
    EXPECT_EQ(Call<int32_t>("Engine.Core.Profiling.MemoryStats::SetTempAllocatorSize", 0u) & 0xFF, 0);
    EXPECT_EQ(Raised(), "");
}

TEST_F(MemoryStatsBindingsTest, ThreeUnsupportedCallsReportOnceEachAndTheFourthDoesNothing)
{
    // The entries differ in whether they take a text, so the table says how to call each one. The
    // last takes a text and must stay silent.
    const struct {
        const char* entry;
        bool takesText;
        size_t reports;
    } cases[] = {
        {"Engine.Core.Internal.UnsupportedFeatures::ReportUnsupportedWithText", true, 1},
        {"Engine.Core.Internal.UnsupportedFeatures::ReportUnsupportedA", false, 1},
        {"Engine.Core.Internal.UnsupportedFeatures::ReportUnsupportedB", false, 1},
        {"Engine.Core.Internal.UnsupportedFeatures::IgnoreText", true, 0},
    };
    for (const auto& c : cases) {
        reports.Clear();
        if (c.takesText)
            Call<void>(c.entry, Text("ignored"));
        else
            Call<void>(c.entry);
        // Both counts must agree: the first finds the expected wording, the second shows that no
        // other report came with it.
        EXPECT_EQ(reports.CountContaining({"not supported on this platform"}), c.reports) << c.entry;
        EXPECT_EQ(reports.Count(), c.reports) << c.entry;
    }
    EXPECT_EQ(Raised(), "");
}

// A module whose objects fail to build with a text, after half-making them.
int releasedObjects = 0;
// Only its address matters, as the object that the module claims to have made.
int halfMadeObject = 0;

TEST_F(MemoryStatsBindingsTest, WithoutTheModuleObjectsRaiseNotAvailableAndAModuleTextBecomesTheException)
{
    // A marker address that is never followed. It and the 7 below show that a failed call leaves
    // its out parameters unchanged.
    void* object = reinterpret_cast<void*>(uintptr_t(1));
    int32_t result = 7;
    EXPECT_EQ(Call<int32_t>("Engine.Core.Internal.ExternalService::IsAvailable") & 0xFF, 0);
    Call<void>("Engine.Core.Internal.ExternalObjects::Create", 1, 2, 3, &object);
    EXPECT_EQ(RaisedKind(), "EngineException");
    EXPECT_EQ(object, reinterpret_cast<void*>(uintptr_t(1)));
    Call<void>("Engine.Core.Internal.ExternalObjects::QueryB", 1, Text("x"), 2, &result);
    EXPECT_EQ(Raised(), "EngineException: This feature is not available: its module is not part of this program");
    EXPECT_EQ(result, 7);

    // Reset here because the counter is a global and would keep its value if the test were
    // repeated.
    releasedObjects = 0;
    ExternalModuleSlots& module = GetExternalModuleSlots();
    module.isAvailable = [] { return true; };
    // Returns the object even when it sets an error, as a module that failed halfway would. The
    // entry then has to release the object as well as raise the text.
    module.createObject = [](int32_t first, int32_t, int32_t, CoreString& error) -> void* {
        if (first < 0)
            error = "the module refused a negative size";
        return &halfMadeObject;
    };
    // The right object adds 1 and a wrong one 100, so a count of 1 means exactly one release of
    // the right object.
    module.releaseObject = [](void* made) { releasedObjects += made == &halfMadeObject ? 1 : 100; };
    module.queryA = [](int32_t first, int32_t second, int32_t third, CoreString&) { return first + second + third; };
    EXPECT_EQ(Call<int32_t>("Engine.Core.Internal.ExternalService::IsAvailable") & 0xFF, 1);
    // The negative first argument makes the module refuse: its text becomes the exception, the
    // object is released once and the marker stays.
    Call<void>("Engine.Core.Internal.ExternalObjects::Create", -1, 2, 3, &object);
    EXPECT_EQ(Raised(), "EngineException: the module refused a negative size");
    EXPECT_EQ(releasedObjects, 1);
    EXPECT_EQ(object, reinterpret_cast<void*>(uintptr_t(1)));
    Call<void>("Engine.Core.Internal.ExternalObjects::Create", 4, 2, 3, &object);
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(object, &halfMadeObject);
    Call<void>("Engine.Core.Internal.ExternalObjects::QueryA", 1, 2, 3, &result);
    EXPECT_EQ(result, 6);
    // Still 1, so an object handed over to the caller is not released by the entry.
    EXPECT_EQ(releasedObjects, 1);
}

}  // namespace
