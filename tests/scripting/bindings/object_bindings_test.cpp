/*
 * Runs the script entries of EngineObject on real entities and on null or dead wrappers, and
 * checks destruction, hide flags, cloning, names and existence by instance id. The fixture makes
 * two entities and keeps the global play flag, which decides whether Destroy is allowed. Whether
 * an object still lives is read from the instance id map and not through a wrapper. One test also
 * builds a store file on disk, to ask about an object that is not in memory.
 */
#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

#include "core/log/report.h"
#include "files/file_read_thread.h"
#include "files/file_system.h"
#include "core/startup/global_run_flag.h"
#include "objects/entity.h"
#include "objects/instance_id_map.h"
#include "objects/transform/transform.h"
#include "serialize/object_store.h"
#include "tests/scripting/bindings/binding_fixture.h"
#include "tests/serialize/object_store_test_support.h"

namespace {

class ObjectBindingsTest : public BindingTest {
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        if (HasFatalFailure())
            return;
        // The flag is global and tests change it, so its former value is put back in TearDown.
        wasPlaying = GetGlobalFlag();
        entity = MakeEntity("Crate");
        other = MakeEntity("Shelf");
        // Reports made while creating the entities are dropped, so that counts in the tests begin
        // at zero.
        reports.Clear();
    }
    void TearDown() override
    {
        SetGlobalFlag(wasPlaying);
        BindingTest::TearDown();
    }

    // Puts the class prefix before the entry name. The joined text is a temporary that lasts until
    // the call has returned, so passing its c_str is fine.
    template <class Result = void, class... Arguments>
    Result ObjectCall(const char* entry, Arguments... arguments)
    {
        return Call<Result>((std::string("Engine.Core.EngineObject::") + entry).c_str(), arguments...);
    }
    static bool Alive(int32_t instanceId)
    {
        // The lock is held for the whole lookup in the instance id map.
        ObjectLockScope lock;
        return InstanceIdMap::Get()->Find(instanceId) != nullptr;
    }

    bool wasPlaying = false;
    Entity* entity = nullptr;
    Entity* other = nullptr;
};

}  // namespace

TEST_F(ObjectBindingsTest, DestroyingNothingOrWhileNotPlaying)
{
    const int32_t id = entity->GetInstanceId();
    SetGlobalFlag(false);
    ObjectCall("Destroy", WrapperOf(entity), 0.0f);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
    // A frame is run so that a destruction wrongly put off until later would show in the check
    // below.
    Frame();
    EXPECT_TRUE(Alive(id));

    SetGlobalFlag(true);
    reports.Clear();
    // While playing, a null or dead wrapper is nothing to destroy: no report and no exception, and
    // the living entity is untouched.
    ObjectCall("Destroy", ScriptObjectPtr(nullptr), 0.0f);
    ObjectCall("Destroy", DeadWrapper(entityClass), 0.0f);
    ObjectCall("DestroyImmediate", ScriptObjectPtr(nullptr), int32_t(1));
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_EQ(Raised(), "");
    EXPECT_TRUE(Alive(id));
}

TEST_F(ObjectBindingsTest, HideFlagsAreTheSevenHandlingBitsOnly)
{
    ScriptObjectPtr self = WrapperOf(entity);
    EXPECT_EQ(ObjectCall<int32_t>("GetHideFlags", self), 0);
    // 0x55 sets every other one of the seven bits, so a shifted or swapped bit would show.
    ObjectCall("SetHideFlags", self, int32_t(0x55));
    EXPECT_EQ(ObjectCall<int32_t>("GetHideFlags", self), 0x55);
    EXPECT_EQ(entity->GetHandlingFlags(), 0x55u);
    // Bits above the seven neither reach the packed word's other fields nor read back.
    const TypeRecord* type = entity->GetTypeRecord();
    // -1 sets all 32 bits, of which the seven lowest, 0x7F, are kept. The type checks below show
    // that the neighbouring fields were not overwritten.
    ObjectCall("SetHideFlags", self, int32_t(-1));
    EXPECT_EQ(ObjectCall<int32_t>("GetHideFlags", self), 0x7F);
    EXPECT_EQ(entity->GetTypeRecord(), type);
    EXPECT_TRUE(entity->IsDerivedFrom(Entity::typeRecord));
    ObjectCall("SetHideFlags", self, int32_t(0));
}

TEST_F(ObjectBindingsTest, ClonesTestTheParentFirstAndNamesAndTextsFollowTheObject)
{
    // The source is alive here, so the exception can only come from the missing parent.
    ObjectCall<ScriptObjectPtr>("InstantiateWithParent", WrapperOf(entity), ScriptObjectPtr(nullptr), int32_t(1));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    // A dead parent counts like a null one. The position and rotation are null too, so the parent
    // has to be refused before they are read.
    ObjectCall<ScriptObjectPtr>("InstantiateAtWithParent", WrapperOf(entity), DeadWrapper(transformClass),
                                nullptr, nullptr);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    ObjectCall<ScriptObjectPtr>("Instantiate", ScriptObjectPtr(nullptr));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");

    ObjectCall("SetName", WrapperOf(entity), Text("Box"));
    EXPECT_EQ(TextOf(ObjectCall<ScriptStringPtr>("GetName", WrapperOf(entity))), "Box");
    EXPECT_EQ(TextOf(ObjectCall<ScriptStringPtr>("ToString", WrapperOf(entity))), "Box (Entity)");
    // ToString accepts a null or dead object and answers "null", whereas GetName raises for a dead
    // one.
    EXPECT_EQ(TextOf(ObjectCall<ScriptStringPtr>("ToString", ScriptObjectPtr(nullptr))), "null");
    EXPECT_EQ(TextOf(ObjectCall<ScriptStringPtr>("ToString", DeadWrapper(entityClass))), "null");
    ObjectCall<ScriptStringPtr>("GetName", DeadWrapper(entityClass));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

// An object of a file the store has opened exists before anything loads it; a local id the
// file does not hold does not.
TEST_F(ObjectBindingsTest, AnObjectOfAnOpenedFileExistsBeforeItIsInMemory)
{
    // A writable array, because mkdtemp replaces the X characters in place with the name it chose.
    char folderTemplate[] = "/tmp/object_bindings_XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::string folder = folderTemplate;
    // Creates the file system only if there is none, and remembers it, so that the end of the test
    // destroys just what it made. The read thread is handled the same way.
    const bool ownFileSystem = !FileSystem::IsCreated();
    if (ownFileSystem)
        FileSystem::Create();
    const CoreString formerDataFolder = FileSystem::GetDataFolder();
    FileSystem::SetDataFolder(folder.c_str());
    // The store opens its files through the read thread.
    const bool ownReadThread = !FileReadThread::IsCreated();
    if (ownReadThread)
        FileReadThread::Create();
    ObjectStore* store = ObjectStore::Create();
    const std::string path = folder + "/level.bin";
    // The file holds a single object, an entity with local id 1.
    const std::vector<uint8_t> bytes = StoreFileBytes({{1, 0, {0, 0}, Entity::typeRecord.persistentId}});
    ASSERT_TRUE(FileSystem::WriteAllBytes(bytes.data(), bytes.size(), path.c_str()));

    const int32_t stored = store->InstanceIdOf(path, 1);
    // The store is asked for an instance id for local id 2 as well, although the file has no such
    // object; the existence entry is what must tell the two apart.
    const int32_t missing = store->InstanceIdOf(path, 2);
    EXPECT_EQ(ObjectCall<int32_t>("DoesObjectWithInstanceIdExist", stored), 1);
    // Existence has to be answered from the opened file, without bringing the object into memory.
    EXPECT_FALSE(Alive(stored)) << "asking loaded the object";
    EXPECT_EQ(ObjectCall<int32_t>("DoesObjectWithInstanceIdExist", missing), 0);
    EXPECT_EQ(ObjectCall<int32_t>("DoesObjectWithInstanceIdExist", int32_t(0)), 0);

    // The store goes before the read thread through which it opens its files. The file system goes
    // last, since restoring the data folder and deleting the temporary one still need it.
    ObjectStore::Destroy();
    if (ownReadThread)
        FileReadThread::Destroy();
    FileSystem::SetDataFolder(formerDataFolder.c_str());
    FileSystem::DeleteRecursive(folder.c_str());
    if (ownFileSystem)
        FileSystem::Destroy();
}

TEST_F(ObjectBindingsTest, AnInstanceIdExistsWhileItsObjectLives)
{
    EXPECT_EQ(ObjectCall<int32_t>("DoesObjectWithInstanceIdExist", int32_t(0)), 0);
    // Read before the object is destroyed, because the pointer may not be used afterwards.
    const int32_t id = other->GetInstanceId();
    EXPECT_EQ(ObjectCall<int32_t>("DoesObjectWithInstanceIdExist", id), 1);
    NativeObject::Destroy(other);
    EXPECT_EQ(ObjectCall<int32_t>("DoesObjectWithInstanceIdExist", id), 0);
}
