/*
 * Checks that the functions in the object store's slot table give classes and locations that agree
 * with the store, and that closing a file through them closes it in the store.
 */
#include "objects/object_store_slots.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/serialize/object_store_test_support.h"

namespace {

// The queries the files library reaches through the slots answer as the store's own.
TEST_F(ObjectStoreTest, TheSlotsAnswerStoredClassesAndLocationsAndCloseFiles)
{
    const std::string path = WriteRecords("a.bin", {{1, 11}, {2, 22}});
    // The middle id has no stored object. It still takes a place in the results, as null or as
    // {-1, 0}, so entry n of the output belongs to id n of the input. The order 2 then 1 shows
    // that results follow the input and not the file.
    const int32_t ids[] = {store->InstanceIdOf(path, 2), -4, store->InstanceIdOf(path, 1)};
    const int32_t fileIndex = store->FileIndexForPath(path, false);
    const ObjectStoreSlots& slots = GetObjectStoreSlots();

    DynamicArray<const TypeRecord*> types(Label68);
    slots.TypeRecordsOfIds(ids, 3, types);
    const std::vector<const TypeRecord*> expectedTypes = {&StoreRecord::typeRecord, nullptr, &StoreRecord::typeRecord};
    EXPECT_EQ(std::vector<const TypeRecord*>(types.begin(), types.end()), expectedTypes);

    DynamicArray<const TypeRecord*> moreTypes(Label68);
    DynamicArray<StoredObjectLocation> locations(Label68);
    slots.TypeRecordsAndReferencesOfIds(ids, 3, moreTypes, locations);
    EXPECT_EQ(std::vector<const TypeRecord*>(moreTypes.begin(), moreTypes.end()), expectedTypes);
    ASSERT_EQ(locations.Size(), 3u);
    const StoredObjectLocation expectedLocations[] = {{fileIndex, 2}, {-1, 0}, {fileIndex, 1}};
    for (uint32_t index = 0; index < 3; ++index) {
        EXPECT_EQ(locations[index].fileIndex, expectedLocations[index].fileIndex) << index;
        EXPECT_EQ(locations[index].localId, expectedLocations[index].localId) << index;
    }

    ASSERT_TRUE(store->IsFileOpen(path));
    slots.CloseFile(path, true);
    EXPECT_FALSE(store->IsFileOpen(path));
}

}  // namespace
