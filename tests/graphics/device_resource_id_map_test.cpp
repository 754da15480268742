// The device resource id map: replacing values, the reserved ids, shrinking after erasures and
// rebuilds that keep every live entry.

#include "graphics/device_resource_id_map.h"

#include <gtest/gtest.h>

#include "tests/support/report_capture.h"

namespace {

// Id 5 is set twice without an erase between, so the second Set must overwrite the value 10 in
// place instead of adding an entry: the size stays 1 and Find gives 20.
TEST(DeviceResourceIdMap, SettingAnIdTwiceKeepsOneEntryWithTheSecondValue)
{
    DeviceResourceIdMap map;
    EXPECT_TRUE(map.Set(5, 10));
    EXPECT_TRUE(map.Set(5, 20));
    EXPECT_EQ(map.Size(), 1u);
    uint32_t value = 0;
    ASSERT_TRUE(map.Find(5, value));
    EXPECT_EQ(value, 20u);
    map.Erase(5);
    EXPECT_FALSE(map.Find(5, value));
    map.Erase(5);  // absent: nothing

    // The capture starts only here, so the count of 2 is one report for each reserved id. A
    // refused Set answers false.
    ReportCapture capture;
    EXPECT_FALSE(map.Set(DeviceResourceIdMap::EmptyKey, 1));
    EXPECT_FALSE(map.Set(DeviceResourceIdMap::DeletedKey, 1));
    EXPECT_EQ(capture.Count(), 2u);
    EXPECT_FALSE(map.Find(DeviceResourceIdMap::EmptyKey, value));
}

TEST(DeviceResourceIdMap, ErasingShrinksAtTheNextInsertNeverBelow32AndRebuildsKeepLiveEntries)
{
    DeviceResourceIdMap map;
    EXPECT_EQ(map.BucketCount(), 32u);
    constexpr uint32_t Count = 5000;
    // The largest id is 4999 * 7919 = 39587081, which fits in 32 bits, so no product wraps and the
    // 5000 ids are distinct.
    for (uint32_t id = 0; id < Count; ++id)
        map.Set(id * 7919u, id);
    const uint32_t grown = map.BucketCount();
    EXPECT_GE(grown, 8192u);
    // Erase all but a few; the table shrinks only at the next insert.
    for (uint32_t id = 3; id < Count; ++id)
        map.Erase(id * 7919u);
    EXPECT_EQ(map.BucketCount(), grown);
    map.Set(1, 1);
    EXPECT_LT(map.BucketCount(), grown);
    EXPECT_GE(map.BucketCount(), 32u);
    uint32_t value = 0;
    for (uint32_t id = 0; id < 3; ++id) {
        ASSERT_TRUE(map.Find(id * 7919u, value));
        EXPECT_EQ(value, id);
    }
    // The survivors 0, 7919 and 15838 and the new id 1 make four.
    EXPECT_EQ(map.Size(), 4u);
    for (uint32_t id = 0; id < 3; ++id)
        map.Erase(id * 7919u);
    // This empties the map, so the insert that follows may shrink the table down to its floor of
    // 32.
    map.Erase(1);
    map.Set(2, 2);
    EXPECT_EQ(map.BucketCount(), 32u);
}

TEST(DeviceResourceIdMap, TheProcessMapsAreMadeOnceAndDestroyedBeside)
{
    // The maps belong to the process, so this holds only while no earlier test leaves one behind;
    // the test destroys both of its own for the same reason.
    EXPECT_EQ(GetDeviceResourceIdMap(), nullptr);
    CreateDeviceResourceIdMap();
    DeviceResourceIdMap* map = GetDeviceResourceIdMap();
    ASSERT_NE(map, nullptr);
    map->Set(3, 4);
    CreateDeviceResourceIdMap();
    EXPECT_EQ(GetDeviceResourceIdMap(), map);
    CreateTextureIdMap();
    EXPECT_NE(GetTextureIdMap(), map);
    DestroyDeviceResourceIdMap();
    DestroyTextureIdMap();
    EXPECT_EQ(GetDeviceResourceIdMap(), nullptr);
    EXPECT_EQ(GetTextureIdMap(), nullptr);
}

}  // namespace
