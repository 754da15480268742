/*
 * Exercises the table that maps a GUID of two 64-bit halves to an interface pointer. The registry
 * object outlives its table: Init opens the table, Shutdown drops it, and the same reference is
 * used before, between and after. The first registration of a GUID wins; a later one is dropped
 * silently for ordinary GUIDs and with a report for the engine's own.
 */
#include "runtime/plugin_interface_registry.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/report_capture.h"

namespace {

class PluginInterfaceRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(PluginInterfaceRegistry::Init()); }
    void TearDown() override { PluginInterfaceRegistry::Shutdown(); }

    // Bound while the fixture is constructed, before SetUp calls Init, so the getter has to give
    // the object without an open table.
    PluginInterfaceRegistry& registry = *GetPluginInterfaceRegistry();
};

TEST_F(PluginInterfaceRegistryTest, EmptyRegistryKnowsNoGuid)
{
    EXPECT_EQ(registry.GetInterface({0, 0}), nullptr);
    EXPECT_EQ(registry.GetInterface({0x7CBA0A9CA4DDB544, 0x8C5AD4926EB17B11}), nullptr);
}

TEST_F(PluginInterfaceRegistryTest, LookupMatchesBothHalvesAndOrdersHighHalfFirst)
{
    // Neighbours in key order on either half, chosen so that an order comparing the low
    // half first (or signed halves) would put them out of place and lose a lookup.
    const PluginInterfaceGuid guids[] = {
        {0x0000000000000001, 0xFFFFFFFFFFFFFFFF}, {0x0000000000000002, 0x0000000000000000},
        {0x8000000000000000, 0x0000000000000001}, {0x8000000000000000, 0x8000000000000000},
        {0xFFFFFFFFFFFFFFFF, 0x0000000000000000}, {0x7FFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF},
    };
    int values[std::size(guids)];
    // Only the addresses matter, as identities to compare; the integers are never read.
    for (size_t i = 0; i < std::size(guids); ++i)
        registry.RegisterInterface(guids[i], &values[i]);
    for (size_t i = 0; i < std::size(guids); ++i)
        EXPECT_EQ(registry.GetInterface(guids[i]), &values[i]) << i;
    // Near misses: both share their high half with a registered GUID. The first would sort between
    // the two entries with high half 0x8000000000000000, whose low halves are 1 and
    // 0x8000000000000000.
    EXPECT_EQ(registry.GetInterface({0x8000000000000000, 0x0000000000000002}), nullptr);
    EXPECT_EQ(registry.GetInterface({0x0000000000000001, 0x0000000000000000}), nullptr);
}

TEST_F(PluginInterfaceRegistryTest, FirstRegistrationStaysWithoutReport)
{
    ReportCapture reports;
    int first = 0;
    int second = 0;
    const PluginInterfaceGuid guid{0x9959C347F5AE374D, 0x9BADE6FC8EF49E70};  // beside the dispatcher GUID
    registry.RegisterInterface(guid, &first);
    registry.RegisterInterface(guid, &second);
    EXPECT_EQ(registry.GetInterface(guid), &first);

    // A null registration counts as the first one too.
    const PluginInterfaceGuid nullGuid{1, 2};
    registry.RegisterInterface(nullGuid, nullptr);
    // A lookup cannot tell a null entry from a missing one; that &second does not get in is what
    // shows the entry exists.
    registry.RegisterInterface(nullGuid, &second);
    EXPECT_EQ(registry.GetInterface(nullGuid), nullptr);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(PluginInterfaceRegistryTest, GuidWordsLieInMemoryAsHalvesLittleEndian)
{
    // Each half is passed low word first: 0xF5AE374D and 0x9959C347 make the high half
    // 0x9959C347F5AE374D. In little-endian memory the words then lie in the order of the
    // arguments.
    const PluginInterfaceGuid guid = PluginInterfaceGuid::FromWords(0xF5AE374D, 0x9959C347, 0x8EF49E7F, 0x9BADE6FC);
    EXPECT_EQ(guid.high, 0x9959C347F5AE374Du);
    EXPECT_EQ(guid.low, 0x9BADE6FC8EF49E7Fu);
    uint32_t words[4];
    std::memcpy(words, &guid, sizeof(words));
    EXPECT_EQ(words[0], 0xF5AE374Du);
    EXPECT_EQ(words[1], 0x9959C347u);
    EXPECT_EQ(words[2], 0x8EF49E7Fu);
    EXPECT_EQ(words[3], 0x9BADE6FCu);
}

TEST_F(PluginInterfaceRegistryTest, ShutdownForgetsEveryInterfaceAndLaterRegistrationIsRefused)
{
    int value = 0;
    registry.RegisterInterface({3, 4}, &value);
    PluginInterfaceRegistry::Shutdown();
    EXPECT_EQ(registry.table, nullptr);
    EXPECT_EQ(registry.GetInterface({3, 4}), nullptr);

    ReportCapture reports;
    // Without a table the call is reported and changes nothing; it does not open a table by
    // itself.
    registry.RegisterInterface({3, 4}, &value);
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(registry.GetInterface({3, 4}), nullptr);

    // A new Init starts empty, so the entry from before Shutdown does not come back.
    ASSERT_TRUE(PluginInterfaceRegistry::Init());
    EXPECT_EQ(registry.GetInterface({3, 4}), nullptr);
}

}  // namespace

TEST_F(PluginInterfaceRegistryTest, LaterRegistrationOfAnEngineGuidIsReportedAndDropped)
{
    // Puts the graphics interface in first; the loop below expects its address to survive the
    // second registration.
    RegisterGraphicsInterface();
    int dispatcher = 0;
    int vr = 0;
    registry.RegisterInterface(PluginInterfaceGuids::Dispatcher, &dispatcher);
    registry.RegisterInterface(PluginInterfaceGuids::VRModule, &vr);
    struct Case {
        PluginInterfaceGuid guid;
        const void* first;
        const char* named;
    };
    const Case cases[] = {
        {PluginInterfaceGuids::Graphics, &GetPluginGraphicsInterface(), "7CBA0A9CA4DDB544"},
        {PluginInterfaceGuids::Dispatcher, &dispatcher, "9959C347F5AE374D"},
        {PluginInterfaceGuids::VRModule, &vr, "3C1FEEFF22F14E65"},
    };
    int shadow = 0;
    for (const Case& c : cases) {
        // A fresh capture for each GUID makes the expected count of one apply to that GUID alone.
        ReportCapture reports;
        registry.RegisterInterface(c.guid, &shadow);
        EXPECT_EQ(registry.GetInterface(c.guid), c.first) << c.named;
        EXPECT_EQ(reports.CountContaining({c.named}), 1u) << c.named;
        EXPECT_EQ(reports.Count(), 1u) << c.named;
    }
}
