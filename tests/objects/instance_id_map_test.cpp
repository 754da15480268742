/*
 * Exercises the map from instance ids to live objects and the two layers that rest on it:
 * references, which look an id up and may fall back to the object store, and queries, which
 * collect objects or ids by class. Objects enter the map when they are made and leave it when they
 * are destroyed, except for one made for loading, which the store alone can supply. File ids are
 * given by the tests as positive numbers, while run-time ids are handed out on creation. A fake
 * store records what it was asked, so the tests can tell a map hit from a load.
 */
#include "objects/instance_id_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/memory/labelled_new.h"
#include "objects/object_queries.h"
#include "objects/object_ref.h"
#include "tests/support/report_capture.h"
#include "tests/objects/object_test_support.h"

namespace {

using InstanceIdMapTest = ObjectSystemTest;

std::vector<int32_t> Ids(const DynamicArray<int32_t>& ids) { return std::vector<int32_t>(ids.begin(), ids.end()); }

// Walks the entries instead of calling Find, so that iteration past erased buckets is checked
// apart from lookup.
bool MapVisits(int32_t id)
{
    for (const auto& entry : InstanceIdMap::Get()->Entries()) {
        if (entry.first == id)
            return true;
    }
    return false;
}

}  // namespace

TEST_F(InstanceIdMapTest, TheMapIsSizedFor131072IdsAndDoesNotRehashWhileTheyEnter)
{
    // A map of its own, so that the entries need not be objects.
    auto* map = NewLabelled<InstanceIdMap>(Label50, InstanceIdMap::ExpectedObjectCount);
    const size_t buckets = map->Entries().bucket_count();
    EXPECT_EQ(buckets, InstanceIdMap::Get()->Entries().bucket_count());
    // Half the buckets must exceed the expected count: for 131072 ids that means more than 262144
    // buckets.
    EXPECT_GT(buckets / 2, size_t(InstanceIdMap::ExpectedObjectCount));
    static int fakeObject;
    // The address serves only as a non-null value to store; the test never uses it as an object.
    auto* object = reinterpret_cast<NativeObject*>(&fakeObject);
    // The ids are the even numbers from 2 to 262144, so none of them is one of the reserved keys
    // 0, -1 and -2.
    for (int32_t id = 1; id <= int32_t(InstanceIdMap::ExpectedObjectCount); ++id)
        ASSERT_TRUE(map->Insert(id * 2, object));
    EXPECT_EQ(map->Entries().bucket_count(), buckets);
    EXPECT_EQ(map->Size(), InstanceIdMap::ExpectedObjectCount);
    DeleteLabelled(map, Label50);
}

TEST_F(InstanceIdMapTest, ADestroyedObjectIsSkippedByIterationAndFindsNothing)
{
    Widget* kept = MakeWidget();
    Widget* gone = MakeWidget(500);
    const size_t buckets = InstanceIdMap::Get()->Entries().bucket_count();
    EXPECT_TRUE(MapVisits(500));
    // The count is compared as a difference, so erasures made earlier do not matter.
    const uint64_t erased = InstanceIdMap::Get()->EraseCount();
    NativeObject::Destroy(gone);
    EXPECT_EQ(InstanceIdMap::Get()->EraseCount(), erased + 1) << "a destruction counts as one erasure";
    EXPECT_FALSE(MapVisits(500));
    EXPECT_TRUE(MapVisits(kept->GetInstanceId()));
    EXPECT_EQ(InstanceIdMap::Get()->Find(500), nullptr);
    EXPECT_EQ(LiveObjects(), 1u);
    // The bucket keeps the deleted key: the table neither shrinks nor rehashes.
    EXPECT_EQ(InstanceIdMap::Get()->Entries().bucket_count(), buckets);
    NativeObject::Destroy(kept);
}

TEST_F(InstanceIdMapTest, InsertRefusesReservedKeysNullAndTakenIds)
{
    Widget* widget = MakeWidget(600);
    Widget* other = MakeWidget(602);
    InstanceIdMap& map = *InstanceIdMap::Get();
    ReportCapture reports;
    EXPECT_FALSE(map.Insert(0, widget));
    EXPECT_FALSE(map.Insert(-1, widget));
    EXPECT_FALSE(map.Insert(-2, widget));
    EXPECT_FALSE(map.Insert(604, nullptr));
    EXPECT_FALSE(map.Insert(600, other));
    EXPECT_TRUE(map.Insert(600, widget));  // the same pair again changes nothing
    // Five refusals give five reports: the keys 0, -1 and -2, the null object, and id 600 while
    // another object holds it. Repeating 600 with its own object succeeds without a report.
    EXPECT_EQ(reports.Count(), 5u);
    EXPECT_EQ(map.Find(600), widget);
    // Erasing names the object: another object's entry is left alone, and nothing counts as
    // erased, neither then nor by the refused insertions.
    const uint64_t erased = map.EraseCount();
    map.Erase(600, other);
    map.Erase(9999, widget);
    EXPECT_EQ(map.Find(600), widget);
    EXPECT_EQ(map.EraseCount(), erased);
    EXPECT_EQ(map.Find(-1), nullptr);
    EXPECT_EQ(map.Find(-2), nullptr);
    NativeObject::Destroy(widget);
    NativeObject::Destroy(other);
}

// ---- References ----------------------------------------------------------------------------------------

TEST_F(InstanceIdMapTest, DereferenceResolvesLiveIdsAndAsksTheStoreOnlyForPositiveOnes)
{
    FakeStoreScope store;
    FakeObjectStore::loadable[700] = true;
    Widget* widget = MakeWidget();
    const int32_t runtimeId = widget->GetInstanceId();
    ObjectRef reference{runtimeId};
    EXPECT_EQ(reference.Dereference(), widget);
    EXPECT_EQ(ObjectRef{0}.Dereference(), nullptr);

    NativeObject::Destroy(widget);
    // The destroyed object's run-time id, the unknown -1234 and 0 all give null without a store
    // call, as the empty call list shows.
    EXPECT_EQ(reference.Dereference(), nullptr);
    EXPECT_EQ(ObjectRef::Dereference(-1234), nullptr);
    EXPECT_EQ(ObjectRef::FindOrLoad(0), nullptr);
    EXPECT_TRUE(FakeObjectStore::loadCalls.empty());

    // A positive id not in memory is loaded, and then found in the map.
    NativeObject* loaded = ObjectRef::Dereference(700);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetInstanceId(), 700);
    EXPECT_TRUE(loaded->IsPersistent());
    EXPECT_EQ(ObjectRef::Dereference(700), loaded);
    EXPECT_EQ(ObjectRef::Dereference(702), nullptr);
    // The second lookup of 700 was answered by the map and adds no call. 702 is asked for as well,
    // but the fake store was not told it is loadable.
    EXPECT_EQ(FakeObjectStore::loadCalls, (std::vector<int32_t>{700, 702}));
    NativeObject::Destroy(loaded);
}

TEST_F(InstanceIdMapTest, ReadsOfReferencesWhileAFileLoads)
{
    FakeStoreScope store;
    Widget* live = MakeWidget(800);
    // Made for loading, the shell is not in the map, so it can only be resolved through the
    // store's list of objects in preparation.
    Widget* shell = MakeWidget(802, CreateMode::ForLoading);
    FakeObjectStore::inPreparation[802] = shell;

    EXPECT_EQ(ObjectRef::ResolveForRead(800, 0), live);
    EXPECT_EQ(ObjectRef::ResolveForRead(802, 1), shell);
    EXPECT_EQ(ObjectRef::ResolveForRead(0, 1), nullptr);
    // Only 802 reached the store: 800 was found in the map, and 0 names no object.
    EXPECT_EQ(FakeObjectStore::unreadCalls, std::vector<int32_t>{802});
    EXPECT_EQ(ObjectRef::ResolveForReadLocked(800, 1), live);
    EXPECT_EQ(ObjectRef::ResolveForReadLocked(802, 1), shell);
    EXPECT_EQ(ObjectRef::ResolveForReadLocked(804, 1), nullptr);
    EXPECT_EQ(ObjectRef::ResolveForReadLocked(800, 0), live);

    FileReference reference{};
    // The fake store relates ids and local ids by a factor of ten: 800 becomes 8000 here, and 8020
    // becomes 802 below.
    ObjectRef::ToFileReference(live, reference);
    EXPECT_EQ(reference.fileIndex, 1);
    EXPECT_EQ(reference.localId, 8000);
    // The reference still holds the values for 800, so the zeros show that null overwrites both
    // fields.
    ObjectRef::ToFileReference(nullptr, reference);
    EXPECT_EQ(reference.fileIndex, 0);
    EXPECT_EQ(reference.localId, 0);
    int32_t id = -5;
    ObjectRef::ResolveFileReference(FileReference{0, 8020}, id);
    EXPECT_EQ(id, 802);

    FakeObjectStore::Uninstall();
    ObjectRef::ToFileReference(live, reference);
    EXPECT_EQ(reference.localId, 0);
    ObjectRef::ResolveFileReference(FileReference{0, 8020}, id);
    // The id held 802 before the call, so without a store the output is still written, as 0.
    EXPECT_EQ(id, 0);
    EXPECT_EQ(ObjectRef::ResolveForRead(802, 1), nullptr);
    NativeObject::Destroy(live);
    // The shell never entered the map, so it is destructed and freed directly instead of going
    // through Destroy.
    NativeObject::DestructAndFree(shell);
}

// ---- Queries ----------------------------------------------------------------------------------------------

TEST_F(InstanceIdMapTest, SortedQueriesPutRunTimeObjectsFirst)
{
    Widget* fileA = MakeWidget(920);
    NativeObject* gadget = ProduceObject(&Gadget::typeRecord, 910, LabelCoreRecords, CreateMode::Normal);
    Widget* runtimeA = MakeWidget();
    Widget* runtimeB = MakeWidget();

    DynamicArray<NativeObject*> objects(Label68);
    // Sorting is by increasing id. Run-time ids are negative and fall with each new object, so
    // runtimeB, made last, comes first, then runtimeA, then 910 and 920. The gadget is found
    // because its class derives from Widget.
    InstanceIdMap::FindObjectsOfType(Widget::typeRecord, objects, true);
    EXPECT_EQ(std::vector<NativeObject*>(objects.begin(), objects.end()),
              (std::vector<NativeObject*>{runtimeB, runtimeA, gadget, fileA}));

    DynamicArray<int32_t> ids(Label68);
    FindObjectIdsOfType(Widget::typeRecord, ids, true);
    EXPECT_EQ(Ids(ids), (std::vector<int32_t>{runtimeB->GetInstanceId(), runtimeA->GetInstanceId(), 910, 920}));

    DynamicArray<int32_t> gadgets(Label68);
    FindObjectIdsOfType(Gadget::typeRecord, gadgets, false);
    EXPECT_EQ(Ids(gadgets), std::vector<int32_t>{910});

    // A class without live objects leaves the output as it was.
    DynamicArray<int32_t> untouched(Label68);
    untouched.PushBack(42);
    FindObjectIdsOfType(AbstractPart::typeRecord, untouched, true);
    EXPECT_EQ(Ids(untouched), std::vector<int32_t>{42});

    for (NativeObject* object : {static_cast<NativeObject*>(fileA), gadget, static_cast<NativeObject*>(runtimeA),
                                 static_cast<NativeObject*>(runtimeB)})
        NativeObject::Destroy(object);
}

TEST_F(InstanceIdMapTest, AnUnsortedQueryFollowsTheMapsOrderAndSkipsErasedBuckets)
{
    std::vector<NativeObject*> made;
    for (int32_t index = 0; index < 60; ++index) {
        // Indices divisible by 4 become gadgets with file ids, such as 2008 for index 4; the other
        // even ones become widgets with file ids, such as 2004 for index 2; odd ones get run-time
        // ids.
        made.push_back(index % 4 == 0
                           ? ProduceObject(&Gadget::typeRecord, 2000 + index * 2, LabelCoreRecords, CreateMode::Normal)
                           : static_cast<NativeObject*>(index % 2 == 0 ? MakeWidget(2000 + index * 2) : MakeWidget()));
    }
    // Every third object goes, so that deleted keys lie between the live buckets.
    for (size_t index = 0; index < made.size(); index += 3)
        NativeObject::Destroy(made[index]);
    for (const TypeRecord* record : {&Widget::typeRecord, &Gadget::typeRecord}) {
        // The expected list comes from walking the map itself, so the query must agree in order as
        // well as in content. Of the 40 survivors, all match Widget and 10 match Gadget.
        std::vector<NativeObject*> expected;
        for (const auto& entry : InstanceIdMap::Get()->Entries()) {
            if (entry.second->IsDerivedFrom(*record))
                expected.push_back(entry.second);
        }
        DynamicArray<NativeObject*> found(Label68);
        found.PushBack(nullptr);
        InstanceIdMap::FindObjectsOfType(*record, found, false);
        ASSERT_EQ(found.Size(), expected.size() + 1);
        EXPECT_EQ(found[0], nullptr) << "what the output held stays in front";
        EXPECT_EQ(std::vector<NativeObject*>(found.begin() + 1, found.end()), expected);
    }
    for (size_t index = 0; index < made.size(); ++index) {
        // Indices divisible by 3 were destroyed above, and their pointers must not be used again.
        if (index % 3 != 0)
            NativeObject::Destroy(made[index]);
    }
}

TEST_F(InstanceIdMapTest, FindObjectIdsOfAnyTypeListsEachObjectOnce)
{
    Widget* widget = MakeWidget(930);
    NativeObject* gadget = ProduceObject(&Gadget::typeRecord, 932, LabelCoreRecords, CreateMode::Normal);
    DynamicArray<int32_t> ids(Label68);
    // The gadget matches both records, since Gadget derives from Widget, yet 932 may appear only
    // once.
    FindObjectIdsOfAnyType(ids, {&Gadget::typeRecord, &Widget::typeRecord});
    std::vector<int32_t> found = Ids(ids);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<int32_t>{930, 932}));

    DynamicArray<int32_t> onlyGadgets(Label68);
    // A null record ends the list of classes, so Widget behind it is not searched and 930 stays
    // out.
    FindObjectIdsOfAnyType(onlyGadgets, {&Gadget::typeRecord, nullptr, &Widget::typeRecord});
    EXPECT_EQ(Ids(onlyGadgets), std::vector<int32_t>{932});
    NativeObject::Destroy(widget);
    NativeObject::Destroy(gadget);
}

TEST_F(InstanceIdMapTest, ZeroLiveIdsZeroesExactlyTheLiveIds)
{
    Widget* a = MakeWidget(940);
    Widget* b = MakeWidget();
    int32_t ids[] = {940, 941, b->GetInstanceId(), 0, -3000, 940};
    // 940 occurs twice and both places become 0, while 941 and -3000 name no live object and are
    // kept.
    ZeroLiveIds(ids, 6);
    EXPECT_EQ(std::vector<int32_t>(ids, ids + 6), (std::vector<int32_t>{0, 941, 0, 0, -3000, 0}));
    NativeObject::Destroy(a);
    NativeObject::Destroy(b);
}
