#pragma once
// Test support of the object store: small fixture classes whose reads and OnLoaded calls are
// logged, object files of them written into a temporary data folder, and a fixture that
// starts the file system, the file read thread, the store and the object system in the
// order of start-up.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "files/file_read_thread.h"
#include "files/file_system.h"
#include "objects/instance_id_map.h"
#include "objects/load_queue.h"
#include "objects/native_object.h"
#include "objects/native_object_internal.h"
#include "objects/object_ref.h"
#include "serialize/object_store.h"
#include "serialize/object_store_script_slots.h"
#include "serialize/stream_read_transfer.h"
#include "tests/objects/test_class_registration.h"
#include "tests/serialize/object_file_test_support.h"
#include "tests/support/engine_test_startup.h"

// ---- Fixture classes ----------------------------------------------------------------------------

// What the fixture classes did, in order: (instance id, what) with what "read", "after" or
// "loaded <mode>".
// Loader threads and the main thread add to it, under its mutex.
struct StoreEventLog {
    static inline std::vector<std::pair<int32_t, std::string>> events;
    static inline std::mutex mutex;
    static void Add(int32_t instanceId, std::string what)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.emplace_back(instanceId, std::move(what));
    }
    static int Count(int32_t instanceId, const std::string& what)
    {
        std::lock_guard<std::mutex> lock(mutex);
        int count = 0;
        for (const auto& event : events)
            count += event.first == instanceId && event.second == what ? 1 : 0;
        return count;
    }
    // The ids that got OnLoaded (AfterRead), in calling order.
    static std::vector<int32_t> Loaded()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<int32_t> ids;
        for (const auto& event : events) {
            if (event.second == "loaded 3")
                ids.push_back(event.first);
        }
        return ids;
    }
};

// A value and one object reference, 16 bytes: i32 value, i32 file reference index, i64 local
// id. Hooks let a test act inside the read and inside OnLoaded.
class StoreRecord : public NativeObject {
public:
    static constexpr int32_t PersistentId = 320;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &NativeObject::typeRecord, "StoreRecord", PersistentId, &ConstructObject<StoreRecord>,
                       0, 0, int32_t(sizeof(StoreRecord)));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    StoreRecord(MemoryLabel label, CreateMode mode) : NativeObject(label, mode) {}

    void TransferRead(StreamReadTransfer& context) override
    {
        StoreEventLog::Add(GetInstanceId(), "read");
        Int32Value::TransferRead(context, value);
        context.ReadObjectRef(reference);
        if (onRead)
            onRead(*this);
    }
    void AfterRead() override { StoreEventLog::Add(GetInstanceId(), "after"); }
    void OnLoaded(LoadMode mode) override
    {
        StoreEventLog::Add(GetInstanceId(), "loaded " + std::to_string(int32_t(mode)));
        if (onLoaded)
            onLoaded(*this);
    }

    static inline std::function<void(StoreRecord&)> onRead;
    static inline std::function<void(StoreRecord&)> onLoaded;
    int32_t value = -1;
    int32_t reference = 0;
};

// An abstract class: its objects are listed in files but never produced.
struct AbstractStoreRecord {
    static constexpr int32_t PersistentId = 321;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &StoreRecord::typeRecord, "AbstractStoreRecord", PersistentId, &ReturnZero,
                       ClassFlagAbstract);
    }
};

// Stand-ins for the script behaviour (114) and script asset (115) classes.
class ScriptBehaviourRecord : public StoreRecord {
public:
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &StoreRecord::typeRecord, "ScriptBehaviourRecord", 114,
                       &ConstructObject<ScriptBehaviourRecord>, 0, 0, int32_t(sizeof(ScriptBehaviourRecord)));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    ScriptBehaviourRecord(MemoryLabel label, CreateMode mode) : StoreRecord(label, mode) {}
};

class ScriptAssetRecord : public StoreRecord {
public:
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &StoreRecord::typeRecord, "ScriptAssetRecord", ScriptAssetClassId,
                       &ConstructObject<ScriptAssetRecord>, 0, 0, int32_t(sizeof(ScriptAssetRecord)));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    ScriptAssetRecord(MemoryLabel label, CreateMode mode) : StoreRecord(label, mode) {}
};

// ---- Files --------------------------------------------------------------------------------------

struct RecordSpec {
    int64_t localId;
    int32_t value = 0;
    FileReference reference{0, 0};
    int32_t classId = StoreRecord::PersistentId;
};

// A version 17 little-endian object file without field trees (read by stream), with one
// type per class id used.
inline std::vector<uint8_t> StoreFileBytes(const std::vector<RecordSpec>& records,
                                           const std::vector<std::string>& externals = {},
                                           const std::vector<ScriptReference>& scriptReferences = {})
{
    ObjectFileImage image(17, false);
    image.fieldTrees = false;
    image.types.clear();
    image.scriptReferences = scriptReferences;
    for (const RecordSpec& record : records) {
        uint32_t typeIndex = 0;
        while (typeIndex < image.types.size() && image.types[typeIndex].classId != record.classId)
            ++typeIndex;
        if (typeIndex == image.types.size()) {
            TypeSpec type;
            type.classId = record.classId;
            type.scriptIndex = record.classId == 114 && !scriptReferences.empty() ? 0 : -1;
            image.types.push_back(type);
        }
        ObjectSpec object;
        object.localId = record.localId;
        object.start = uint32_t(image.data.size());
        object.size = 16;
        object.type = typeIndex;
        ByteImage bytes(false);
        bytes.U32(uint32_t(record.value)).U32(uint32_t(record.reference.fileIndex)).U64(uint64_t(record.reference.localId));
        image.data.insert(image.data.end(), bytes.bytes.begin(), bytes.bytes.end());
        image.objects.push_back(object);
    }
    for (const std::string& path : externals)
        image.externals.push_back(ExternalSpec{path});
    return image.Build();
}

// ---- Fixture ------------------------------------------------------------------------------------

class ObjectStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(mkdtemp(folderBuffer), nullptr);
        folder = folderBuffer;
        StoreEventLog::events.clear();
        StoreRecord::onRead = nullptr;
        StoreRecord::onLoaded = nullptr;
        FileSystem::Create();
        FileSystem::SetDataFolder(folder.c_str());
        FileReadThread::Create();
        // The store exists before the engine core starts, as in start-up phase 1.
        store = ObjectStore::Create();
        startup.Start(StartupStage(), StartupOptions());
    }
    // The record classes alone (no core class: the records take ids and names of their own).
    virtual EngineTestStartupOptions StartupOptions()
    {
        EngineTestStartupOptions options;
        options.coreClasses = false;
        options.registerClasses = [] {
            StoreRecord::RegisterClass();
            AbstractStoreRecord::RegisterClass();
            ScriptBehaviourRecord::RegisterClass();
            ScriptAssetRecord::RegisterClass();
        };
        return options;
    }
    virtual EngineTestStage StartupStage() const { return EngineTestStage::TypeRegistryFinalised; }
    void TearDown() override
    {
        StoreRecord::onRead = nullptr;
        StoreRecord::onLoaded = nullptr;
        DestroyEveryObject();
        ObjectStore::Destroy();
        startup.Stop();
        FileSystem::Destroy();
        FileSystem::DeleteRecursive(folder.c_str());
        GetObjectStoreScriptSlots() = ObjectStoreScriptSlots{};
    }
    // Live objects and those still waiting in the store's table.
    void DestroyEveryObject()
    {
        std::vector<NativeObject*> objects;
        for (const auto& [instanceId, object] : InstanceIdMap::Get()->Entries())
            objects.push_back(object);
        LoadQueue waiting;
        InstanceIdSet pending;
        store->CollectPendingIds(pending);
        std::vector<int32_t> pendingIds(pending.begin(), pending.end());
        store->TakeLoadedObjects(pendingIds.data(), uint32_t(pendingIds.size()), waiting);
        for (int32_t bucket = 0; bucket < LoadBucketCount; ++bucket) {
            for (const LoadQueueItem& item : waiting.GetBucket(static_cast<LoadBucket>(bucket)))
                objects.push_back(item.object);
        }
        for (NativeObject* object : objects)
            NativeObject::DestroyWithoutStore(object);
    }
    // Writes the file under the data folder; its store path is the absolute path.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = folder + "/" + name;
        EXPECT_TRUE(FileSystem::WriteAllBytes(bytes.data(), bytes.size(), path.c_str()));
        return path;
    }
    std::string WriteRecords(const std::string& name, const std::vector<RecordSpec>& records,
                             const std::vector<std::string>& externals = {})
    {
        return Write(name, StoreFileBytes(records, externals));
    }
    StoreRecord* Load(int32_t instanceId) { return static_cast<StoreRecord*>(store->LoadByInstanceId(instanceId)); }

    char folderBuffer[64] = "/tmp/object_store_test_XXXXXX";
    std::string folder;
    EngineTestStartup startup;
    ObjectStore* store = nullptr;
};
