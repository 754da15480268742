// The navigation area table: costs, names, the legacy name and its stored list.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/modules/navigation/nav_manager_test_support.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/listed_record_store.h"
#include "tests/serialize/stream_transfer_test_support.h"

namespace {

using NavAreaSettingsTest = NavManagerTest;

// A stored area list as older or other data holds it.
struct StoredAreaList {
    static constexpr const char* TypeName = "NavigationSettings";
    std::vector<NavArea> areas;

    // Uses the version and field name of the real settings but a list of free length, so tests can
    // store fewer or more than 32 areas.
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(NavAreaSettings::ClassVersion);
        visitor.RecordArray(NavAreaSettings::AreasField, areas, "areas");
    }
};

// Entry i is named "stored i" and costs i + 10, so entry 3 costs 13. No cost equals a default of 1
// or 2, which tells stored areas from kept ones.
StoredAreaList NumberedList(uint32_t count)
{
    StoredAreaList list;
    for (uint32_t i = 0; i < count; ++i)
        list.areas.push_back(NavArea{CoreString(("stored " + std::to_string(i)).c_str()), float(i) + 10.0f});
    return list;
}

std::vector<uint8_t> StreamOf(StoredAreaList& list)
{
    StoredForm stored;
    StoreListedRecord(stored, list, StoredAreaList::TypeName);
    // Only the first stored.size bytes belong to the form, so the rest of the buffer is left out.
    return std::vector<uint8_t>(stored.bytes.begin(), stored.bytes.begin() + stored.size);
}

TEST_F(NavAreaSettingsTest, ResetGivesTheThreeNamedAreasAndCosts)
{
    // The lengths pin the constants themselves; the comparisons below use the same constants and
    // would follow a changed one.
    EXPECT_EQ(std::string(NavAreaSettings::DefaultArea0Name).size(), 8u);
    EXPECT_EQ(std::string(NavAreaSettings::DefaultArea1Name).size(), 12u);
    EXPECT_EQ(std::string(NavAreaSettings::DefaultArea2Name).size(), 4u);
    EXPECT_EQ(std::string(NavAreaSettings::LegacyArea0Name).size(), 7u);
    EXPECT_EQ(areas->GetArea(0).name, NavAreaSettings::DefaultArea0Name);
    EXPECT_EQ(areas->GetArea(1).name, NavAreaSettings::DefaultArea1Name);
    EXPECT_EQ(areas->GetArea(2).name, NavAreaSettings::DefaultArea2Name);
    EXPECT_EQ(areas->GetArea(3).name, "");
    const float costs[] = {1.0f, 1.0f, 2.0f, 1.0f};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(areas->GetAreaCost(i), costs[i]) << i;
    EXPECT_EQ(GetNavAreaSettings(), areas);
}

TEST_F(NavAreaSettingsTest, CostsOutsideTheTableAreRefusedAndChangesReachTheCrowd)
{
    // 31 is the last valid index. It is set before the capture starts, so the capture holds only
    // what follows.
    areas->SetAreaCost(31, 4.5f);
    ReportCapture reports;
    EXPECT_EQ(areas->GetAreaCost(31), 4.5f);
    // The first index past the table, and -1, which wraps to the largest unsigned value and must
    // not slip through as a small one.
    for (uint32_t area : {32u, static_cast<uint32_t>(-1)}) {
        reports.Clear();
        EXPECT_EQ(areas->GetAreaCost(area), 0.0f);
        areas->SetAreaCost(area, 9.0f);
        // One report from the read and one from the write; the read also returns 0.
        ASSERT_EQ(reports.Count(), 2u) << area;
        EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
    }

    NavMeshData* asset = MakeAsset({Square()});
    ASSERT_EQ(manager->LoadData(*asset), 1);
    // No reload or update follows, so the setter itself must pass the cost on to the crowd's
    // filter.
    areas->SetAreaCost(3, 5.0f);
    EXPECT_EQ(manager->GetCrowd()->GetDefaultFilter().areaCost[3], 5.0f);
}

TEST_F(NavAreaSettingsTest, NamesAreLookedUpExactlyAndTheLegacyNameMeansAreaZero)
{
    ReportCapture reports;
    EXPECT_EQ(areas->GetAreaFromName(NavAreaSettings::DefaultArea0Name), 0);
    // Another case or a missing letter gives -1, and an unknown name is not reported.
    EXPECT_EQ(areas->GetAreaFromName("PASSABLE"), -1);
    EXPECT_EQ(areas->GetAreaFromName("Passabl"), -1);
    EXPECT_EQ(reports.Count(), 0u);
    // Still accepted as area 0, but with a warning, unlike the current name.
    EXPECT_EQ(areas->GetAreaFromName(NavAreaSettings::LegacyArea0Name), 0);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Warning);

    // Of two areas with one name, the lower index wins.
    StoredAreaList list = NumberedList(32);
    list.areas[9].name = "twin";
    list.areas[4].name = "twin";
    BoundReader reader(StreamOf(list));
    areas->TransferRead(reader.transfer);
    EXPECT_EQ(areas->GetAreaFromName("twin"), 4);
}

TEST_F(NavAreaSettingsTest, StoredListsKeepTheirFirst32AndTheCurrentAreasPastTheirEnd)
{
    struct Case {
        const char* what;
        uint32_t stored;
        bool byName;
    };
    const Case cases[] = {
        {"40 records, stream", 40, false}, {"40 records, by name", 40, true},
        {"5 records, stream", 5, false},   {"5 records, by name", 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the cases of 5 records would find the areas left by the 40 record cases and
        // not the defaults.
        areas->Reset();
        StoredAreaList list = NumberedList(c.stored);
        if (c.byName) {
            StoredForm stored;
            StoreListedRecord(stored, list, StoredAreaList::TypeName);
            BoundByName reader(stored);
            areas->TransferByName(reader.transfer);
        } else {
            BoundReader reader(StreamOf(list));
            areas->TransferRead(reader.transfer);
        }
        for (uint32_t i = 0; i < NavAreaSettings::AreaCount; ++i) {
            // With 40 records, 32 to 39 are dropped. With 5, areas 0 to 4 come from the list and 5
            // to 31 keep their costs from Reset.
            if (i < c.stored) {
                EXPECT_EQ(areas->GetArea(i).name, ("stored " + std::to_string(i)).c_str()) << i;
                EXPECT_EQ(areas->GetAreaCost(i), float(i) + 10.0f) << i;
            } else {
                EXPECT_EQ(areas->GetAreaCost(i), i == 2 ? 2.0f : 1.0f) << i;
            }
        }
    }
}

TEST_F(NavAreaSettingsTest, TheLegacyAreaZeroNameReadsBackAsTheDefault)
{
    StoredAreaList list = NumberedList(32);
    list.areas[0].name = NavAreaSettings::LegacyArea0Name;
    ReportCapture reports;
    BoundReader reader(StreamOf(list));
    areas->TransferRead(reader.transfer);
    EXPECT_EQ(areas->GetArea(0).name, NavAreaSettings::DefaultArea0Name);
    // The read replaces the old name silently; the warning belongs to lookups, as the next two
    // lines show.
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_EQ(areas->GetAreaFromName(NavAreaSettings::LegacyArea0Name), 0);
    EXPECT_EQ(reports.Count(), 1u);
}

TEST_F(NavAreaSettingsTest, ACountThatCannotFitFailsTheReadAndKeepsTheAreas)
{
    // Differs from the default, so the check below can tell areas that were kept from areas that
    // were reset.
    areas->SetAreaCost(7, 3.0f);
    // The count reads as 0x0FFFFFFF, about 268 million records, with only four bytes behind it. It
    // has to be refused before anything is sized by it.
    std::vector<uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0, 0};
    ReportCapture reports;
    BoundReader reader(bytes);
    areas->TransferRead(reader.transfer);
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(areas->GetAreaCost(7), 3.0f);
    EXPECT_EQ(areas->GetArea(0).name, NavAreaSettings::DefaultArea0Name);

    // A list cut inside its third record keeps the areas too.
    StoredAreaList list = NumberedList(32);
    std::vector<uint8_t> cut = StreamOf(list);
    // Four bytes of count and 40 of records. A record takes 16 bytes here (name length, eight
    // characters, cost), so two are whole and the third breaks off halfway.
    cut.resize(4 + 40);
    BoundReader cutReader(cut);
    areas->TransferRead(cutReader.transfer);
    // The first two records were readable, yet area 0 is not "stored 0": a list is taken as a
    // whole or not at all.
    EXPECT_EQ(areas->GetArea(0).name, NavAreaSettings::DefaultArea0Name);
    EXPECT_EQ(areas->GetAreaCost(7), 3.0f);
}

TEST_F(NavAreaSettingsTest, TheWriteStoresAll32Areas)
{
    areas->SetAreaCost(30, 6.0f);
    BoundWriter writer;
    areas->TransferWrite(writer.transfer);
    const std::vector<uint8_t> bytes = writer.Complete();
    ASSERT_GE(bytes.size(), 4u);
    // The low byte of the count that leads the list.
    EXPECT_EQ(bytes[0], 32u);
    auto* copy = static_cast<NavAreaSettings*>(
        ProduceObject(&NavAreaSettings::typeRecord, 0, Label68, CreateMode::Normal));
    BoundReader reader(bytes);
    copy->TransferRead(reader.transfer);
    EXPECT_EQ(reader.End(), bytes.size());
    EXPECT_EQ(copy->GetAreaCost(30), 6.0f);
    EXPECT_EQ(copy->GetArea(1).name, NavAreaSettings::DefaultArea1Name);
    // Made by this test and not by the fixture, so it is destroyed here.
    NativeObject::Destroy(copy);
}

}  // namespace
