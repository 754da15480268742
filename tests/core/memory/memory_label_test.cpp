#include "core/memory/memory_label.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

// A literal or a number of another subsystem cannot stand for a label, nor a label for a
// number, without an explicit conversion.
static_assert(!std::is_convertible_v<int, MemoryLabel>);
static_assert(!std::is_convertible_v<int32_t, MemoryLabel>);
static_assert(!std::is_convertible_v<uint32_t, MemoryLabel>);
static_assert(!std::is_convertible_v<MemoryLabel, int>);
static_assert(std::is_same_v<std::underlying_type_t<MemoryLabel>, int32_t>);
static_assert(MemoryLabelNumber(RuntimeLabel(RuntimeLabelFirst)) == RuntimeLabelFirst);
static_assert(MemoryLabelNumber(RuntimeLabel(RuntimeLabelLast)) == RuntimeLabelLast);
static_assert(RuntimeLabelLast - RuntimeLabelFirst + 1 == RuntimeLabelSlotCount);

// Reports print a label as its display name and its number; both are what logs and tools
// have always read.
TEST(MemoryLabel, ReportsNameAndNumberEachLabelAsBefore)
{
    const struct {
        MemoryLabel label;
        int32_t number;
        const char* name;
    } cases[] = {
        {Label0, 0, "Default"},
        {LabelTempThread, 1, "TempThread"},
        {LabelTempShared, 2, "TempShared"},
        {LabelTempFallback, 3, "TempFallback"},
        {LabelCoreRecords, 5, "CoreRecords"},
        {Label6, 6, "Messages"},
        {Label7, 7, "Log"},
        {LabelNewDelete, 8, "NewDelete"},
        {LabelJobs, 10, "Jobs"},
        {LabelMemoryManager, 12, "MemoryManager"},
        {Label37, 37, "Unnamed"},
        {Label42, 42, "BackgroundWorker"},
        {Label44, 44, "ObjectDeletion"},
        {Label50, 50, "TypeRecords"},
        {Label51, 51, "FileEntries"},
        {Label54, 54, "Unnamed"},
        {Label58, 58, "StackTrace"},
        {Label65, 65, "HashMap"},
        {Label66, 66, "String"},
        {Label68, 68, "TempArray"},
        {Label70, 70, "ReportOnce"},
        {Label72, 72, "BlockPool"},
        {Label75, 75, "Unnamed"},
        {Label128, 128, "RetainedObjects"},
        {RuntimeLabel(129), 129, "RuntimeLabel"},
        {RuntimeLabel(640), 640, "RuntimeLabel"},
        {LabelInvalid, -1, "InvalidLabel"},
        {MemoryLabelFromNumber(641), 641, "InvalidLabel"},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(MemoryLabelNumber(entry.label), entry.number) << entry.name;
        EXPECT_STREQ(MemoryLabelName(entry.label), entry.name) << entry.number;
    }
}

}  // namespace
