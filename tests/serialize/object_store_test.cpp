/*
 * Follows objects through the store: an id leads to a file and local id, the object is produced
 * and read, waits in the store and is then integrated, which makes it findable in InstanceIdMap.
 * Further tests cover reloading, forgetting, destroying and the queries answered from a file's
 * object table. StoreEventLog records the steps for each id, so tests can check their order and
 * number. The hooks onRead and onLoaded let a test act in the middle of a load.
 */
#include "serialize/object_store.h"

#include <gtest/gtest.h>

#include "objects/object_ref.h"
#include "tests/serialize/object_store_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// ===== The load road =====

TEST_F(ObjectStoreTest, AnIdLoadsThroughItsFileAndIsIntegratedPersistentWithOnLoaded)
{
    const std::string path = WriteRecords("a.bin", {{1, 11}, {2, 22}});
    const int32_t id = store->InstanceIdOf(path, 2);
    // Ids are given out in the order locations are asked for and are not taken from the local id,
    // so the equal numbers here are a coincidence.
    EXPECT_EQ(id, 2);
    StoreRecord* object = static_cast<StoreRecord*>(ObjectRef::Dereference(id));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->value, 22);
    EXPECT_TRUE(object->IsPersistent());
    EXPECT_EQ(InstanceIdMap::Get()->Find(id), object);
    EXPECT_EQ(StoreEventLog::events, (std::vector<std::pair<int32_t, std::string>>{
                                         {id, "read"}, {id, "after"}, {id, "loaded 3"}}));
    // Once the object is integrated nothing waits in the store any more, and no file is marked as
    // being read.
    EXPECT_EQ(store->LoadedCount(), 0u);
    EXPECT_EQ(store->ReadingFileIndex(), -1);
}

TEST_F(ObjectStoreTest, MissingIdsFilesAndObjectsGiveNullWithoutAReport)
{
    const std::string path = WriteRecords("a.bin", {{1, 11}});
    ReportCapture reports;
    EXPECT_EQ(Load(store->InstanceIdOf(path, 9)), nullptr);                      // not in the file
    EXPECT_EQ(Load(store->InstanceIdOf(folder + "/missing.bin", 1)), nullptr);  // no file
    EXPECT_EQ(Load(1000), nullptr);                                             // not mapped
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(ObjectStoreTest, AReferenceFollowedInsideAReadIsRefusedOnceAndTheOuterObjectStillLoads)
{
    const std::string path = WriteRecords("a.bin", {{1, 11, {0, 2}}, {2, 22}});
    // A non-null start value that is only compared and not dereferenced. Finding null afterwards
    // proves that the hook ran and that the nested request was refused.
    NativeObject* seenInRead = reinterpret_cast<NativeObject*>(1);
    StoreRecord::onRead = [&](StoreRecord& record) {
        if (record.value == 11)
            seenInRead = ObjectRef::Dereference(record.reference);
    };
    ReportCapture reports;
    StoreRecord* outer = Load(store->InstanceIdOf(path, 1));
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(seenInRead, nullptr);
    EXPECT_EQ(reports.CountContaining({"cannot be loaded while another object is being read"}), 1u);
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(outer->value, 11);
    // The reference was resolved to the id of (file, 2), which loads when followed later.
    EXPECT_EQ(outer->reference, store->InstanceIdOf(path, 2));
    // The same id that was refused inside the read loads now, because no other object is being
    // read.
    StoreRecord* inner = static_cast<StoreRecord*>(ObjectRef::Dereference(outer->reference));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->value, 22);
}

TEST_F(ObjectStoreTest, AnUnknownClassIdIsReportedWithoutAnEntrySoEveryRequestTriesAgain)
{
    // Record 2 carries the class id 999, which is not registered, between two ordinary records.
    // Those two have to load in spite of it.
    const std::string path = WriteRecords("a.bin", {{1, 11}, {2, 22, {0, 0}, 999}, {3, 33}});
    ReportCapture reports;
    const int32_t unknown = store->InstanceIdOf(path, 2);
    EXPECT_EQ(Load(unknown), nullptr);
    EXPECT_EQ(store->LoadedCount(), 0u);
    EXPECT_EQ(Load(unknown), nullptr);
    EXPECT_EQ(reports.CountContaining({"the id 999"}), 2u);
    // The rest of the file loads.
    EXPECT_EQ(store->LoadFile(path), 0);
    EXPECT_NE(InstanceIdMap::Get()->Find(store->InstanceIdOf(path, 1)), nullptr);
    EXPECT_NE(InstanceIdMap::Get()->Find(store->InstanceIdOf(path, 3)), nullptr);
}

TEST_F(ObjectStoreTest, AnObjectWaitingCompleteIsIntegratedWithoutASecondRead)
{
    const std::string path = WriteRecords("a.bin", {{1, 11}});
    const int32_t id = store->InstanceIdOf(path, 1);
    LoadProgress progress;
    // This reads the object but does not integrate it: the store can find it, while InstanceIdMap
    // cannot yet.
    store->LoadObjects(&id, 1, progress);
    EXPECT_EQ(store->FindCompletedObject(id), store->FindLoadedObject(id));
    NativeObject* waiting = store->FindCompletedObject(id);
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(InstanceIdMap::Get()->Find(id), nullptr);

    // Load picks up the waiting object and only integrates it, so the log still shows a single
    // read.
    EXPECT_EQ(Load(id), waiting);
    EXPECT_EQ(StoreEventLog::Count(id, "read"), 1);
    EXPECT_EQ(StoreEventLog::Count(id, "loaded 3"), 1);
    EXPECT_EQ(InstanceIdMap::Get()->Find(id), waiting);
    EXPECT_EQ(store->LoadedCount(), 0u);
}

TEST_F(ObjectStoreTest, AScriptBehaviourIsBoundToItsScriptOnlyWhenTheAssetIsLive)
{
    struct Bound {
        int32_t scriptId;
        void* scriptClass;
        NativeObject* asset;
    };
    // Static so that the lambdas below can reach it without capturing anything. It is cleared
    // first because it would keep entries if the test ran again in the same process.
    static std::vector<Bound> bound;
    bound.clear();
    static int scriptClass = 0;
    GetObjectStoreScriptSlots().ScriptAssetClass = [](NativeObject*) -> void* { return &scriptClass; };
    GetObjectStoreScriptSlots().SetScript = [](NativeObject*, int32_t scriptId, void* klass, NativeObject* asset) {
        bound.push_back({scriptId, klass, asset});
    };
    // Behaviours 1 and 2 use the script asset 5 of the same file (script reference {0, 5}).
    const std::string path =
        Write("a.bin", StoreFileBytes({{1, 11, {0, 0}, 114}, {2, 22, {0, 0}, 114}, {5, 55, {0, 0}, ScriptAssetClassId}},
                                      {}, {ScriptReference{0, 5}}));
    // Asking for the id maps the location but does not load the script asset, which the first half
    // of the test depends on.
    const int32_t scriptId = store->InstanceIdOf(path, 5);

    ASSERT_NE(Load(store->InstanceIdOf(path, 1)), nullptr);
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_EQ(bound[0].scriptId, scriptId);  // stored even though the asset is not live
    EXPECT_EQ(bound[0].scriptClass, nullptr);
    EXPECT_EQ(bound[0].asset, nullptr);
    EXPECT_EQ(InstanceIdMap::Get()->Find(scriptId), nullptr);  // and not loaded for it

    // The asset has to be live before behaviour 2 is loaded. Behaviour 1 was bound with the id
    // alone, while behaviour 2 now gets the class and the asset too.
    NativeObject* asset = Load(scriptId);
    ASSERT_NE(asset, nullptr);
    ASSERT_NE(Load(store->InstanceIdOf(path, 2)), nullptr);
    ASSERT_EQ(bound.size(), 2u);
    EXPECT_EQ(bound[1].scriptId, scriptId);
    EXPECT_EQ(bound[1].scriptClass, &scriptClass);
    EXPECT_EQ(bound[1].asset, asset);
}

TEST_F(ObjectStoreTest, ObjectsLoadedByOnLoadedAreIntegratedInAFurtherPassAfterTheFirstPass)
{
    const std::string path = WriteRecords("a.bin", {{1, 11}, {2, 22}, {3, 33}});
    const int32_t later = store->InstanceIdOf(path, 3);  // the smallest id of the three
    const int32_t first = store->InstanceIdOf(path, 1);
    const int32_t second = store->InstanceIdOf(path, 2);
    // The hook runs during integration of the first object and only produces the third one.
    // Reading and integrating it are left to the pass that follows.
    StoreRecord::onLoaded = [&](StoreRecord& record) {
        if (record.GetInstanceId() == first) {
            EXPECT_NE(store->ProduceObjectForId(later), nullptr);
        }
    };
    const int32_t ids[] = {first, second};
    LoadProgress progress;
    // The load steps are run by hand under the load lock, so that both ids are waiting before one
    // Integrate call takes them together.
    store->LockLoad();
    store->LoadObjects(ids, 2, progress);
    store->Integrate();
    store->UnlockLoad();
    // The third object has the smallest id and yet comes last. Had it joined the pass already
    // running, order by id would not explain this result.
    EXPECT_EQ(StoreEventLog::Loaded(), (std::vector<int32_t>{first, second, later}));
    EXPECT_EQ(StoreEventLog::Count(later, "read"), 1);
    EXPECT_NE(InstanceIdMap::Get()->Find(later), nullptr);
    EXPECT_EQ(store->LoadedCount(), 0u);
}

TEST_F(ObjectStoreTest, ProduceObjectForIdGivesTheLiveTheWaitingOrAProducedUnreadObject)
{
    const std::string path = WriteRecords("a.bin", {{1, 11}, {2, 22}});
    StoreRecord* live = Load(store->InstanceIdOf(path, 1));
    EXPECT_EQ(store->ProduceObjectForId(live->GetInstanceId()), live);
    const int32_t id = store->InstanceIdOf(path, 2);
    NativeObject* produced = store->ProduceObjectForId(id);
    ASSERT_NE(produced, nullptr);
    // Asking again gives the same object, so producing does not make a second instance for an id.
    EXPECT_EQ(store->ProduceObjectForId(id), produced);
    EXPECT_EQ(store->FindCompletedObject(id), nullptr);  // produced, not read
    EXPECT_EQ(StoreEventLog::Count(id, "read"), 0);
    // Loading it reads the produced object.
    EXPECT_EQ(Load(id), produced);
    EXPECT_EQ(static_cast<StoreRecord*>(produced)->value, 22);
}

// ===== Identity operations =====

TEST_F(ObjectStoreTest, ReloadReadsAFileObjectAgainInPlaceAndRefusesObjectsWithoutAFile)
{
    const std::string path = WriteRecords("a.bin", {{1, 11}});
    StoreRecord* object = Load(store->InstanceIdOf(path, 1));
    // Changed in memory only. The reload has to bring 11 back from the file into the same object,
    // and it runs the on-loaded step a second time.
    object->value = 99;
    EXPECT_TRUE(store->CanReload(object->GetInstanceId()));
    EXPECT_TRUE(store->ReloadObject(*object));
    EXPECT_EQ(object->value, 11);
    EXPECT_EQ(StoreEventLog::Count(object->GetInstanceId(), "loaded 3"), 2);

    NativeObject* runtime = ProduceObject(&StoreRecord::typeRecord, 0, Label68, CreateMode::Normal);
    // An object made at run time gets a negative id, which belongs to no file location, so there
    // is nothing to reload it from.
    ASSERT_LT(runtime->GetInstanceId(), 0);
    EXPECT_FALSE(store->CanReload(runtime->GetInstanceId()));
    ReportCapture reports;
    EXPECT_FALSE(store->ReloadObject(*runtime));
    EXPECT_EQ(reports.CountContaining({"has no file"}), 1u);

    // An object whose local id was deleted from its file is no longer found there.
    store->Files().Slot(store->FileIndexForPath(path, false))->MarkDeleted(1);
    // The mark was set directly in the slot, so the object keeps its identity and only the lookup
    // in the file fails. The failed reload leaves its value untouched.
    EXPECT_FALSE(store->CanReload(object->GetInstanceId()));
    EXPECT_FALSE(store->ReloadObject(*object));
    EXPECT_EQ(reports.CountContaining({"was not found in its file"}), 1u);
    EXPECT_EQ(object->value, 11);
}

TEST_F(ObjectStoreTest, ForgettingAnObjectWithDeletionDropsItsIdentityForGood)
{
    const std::string path = WriteRecords("a.bin", {{1, 11}, {2, 22}});
    StoreRecord* object = Load(store->InstanceIdOf(path, 1));
    const int32_t id = object->GetInstanceId();
    ASSERT_TRUE(store->HasObject(id));
    store->ForgetObject(id, true);
    EXPECT_FALSE(store->HasObject(id));
    EXPECT_FALSE(object->IsPersistent());
    const int32_t newId = store->InstanceIdOf(path, 1);
    // The old id is not given out again for the location. The new one does not load either,
    // because the deletion is recorded for the local id in the file and not for the instance id.
    EXPECT_GT(newId, id);
    EXPECT_FALSE(store->HasObject(newId));
    EXPECT_EQ(Load(newId), nullptr);
    // Without deletion the location stays loadable through a new id.
    StoreRecord* other = Load(store->InstanceIdOf(path, 2));
    // With false only the link between object and location is dropped. No local id is marked as
    // deleted, so the record can be loaded again.
    store->ForgetObject(other->GetInstanceId(), false);
    EXPECT_NE(Load(store->InstanceIdOf(path, 2)), nullptr);
}

TEST_F(ObjectStoreTest, DestroyingAPersistentObjectTellsTheStoreToForgetIt)
{
    const std::string path = WriteRecords("a.bin", {{1, 11}});
    StoreRecord* object = Load(store->InstanceIdOf(path, 1));
    const int32_t id = object->GetInstanceId();
    // Destroying a persistent object has the effect of forgetting it with deletion: even a newly
    // requested id for the location loads nothing.
    NativeObject::Destroy(object);
    EXPECT_FALSE(store->HasObject(id));
    EXPECT_EQ(Load(store->InstanceIdOf(path, 1)), nullptr);
}

TEST_F(ObjectStoreTest, HasObjectAndTypeRecordOfIdAnswerFromTheFilesObjectTable)
{
    const std::string path =
        WriteRecords("a.bin", {{1, 11}, {2, 22, {0, 0}, AbstractStoreRecord::PersistentId}, {3, 33, {0, 0}, 999}});
    const int32_t concrete = store->InstanceIdOf(path, 1);
    const int32_t abstract = store->InstanceIdOf(path, 2);
    struct Case {
        int32_t id;
        bool has;
        const TypeRecord* record;
    };
    // The two queries differ for an abstract class: its type record is known, but no object can be
    // made from it, so HasObject is false. An unregistered class gives neither. Ids that are 0,
    // negative or lead to no record answer false and null.
    const Case cases[] = {
        {concrete, true, &StoreRecord::typeRecord},
        {abstract, false, &AbstractStoreRecord::typeRecord},
        {store->InstanceIdOf(path, 3), false, nullptr},  // class not registered
        {store->InstanceIdOf(path, 7), false, nullptr},  // not in the file
        {store->InstanceIdOf(folder + "/none.bin", 1), false, nullptr},
        {-4, false, nullptr},
        {0, false, nullptr},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.id);
        EXPECT_EQ(store->HasObject(test.id), test.has);
        EXPECT_EQ(store->TypeRecordOfId(test.id), test.record);
    }
    EXPECT_EQ(store->TypeRecordOf(path, 2), &AbstractStoreRecord::typeRecord);
    EXPECT_TRUE(IsObjectAvailable(concrete));  // the object model asks through its slots
}

}  // namespace
