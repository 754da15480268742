/*
 * Replaces the engine's object store and script bridge with static maps by filling the
 * process-wide slot tables. A test describes stored objects with Store and archive entries with
 * MakeArchive. A load through the slot then looks the id up with Find, makes an object of the
 * recorded class and appends the id to loads. A wrapper request takes its script class from
 * behaviourScripts, or from the native class when the id has no script. As all this state is
 * static, each Install clears it before a test adds its own.
 */
#pragma once
// Fixture of the archive asset tests: the classes numbered as at engine start-up, with the
// file classes and small stand-ins for the classes the archive loads treat apart (the
// script behaviour, 114, and the script asset, 115); a fake object store that knows each
// id's stored class and file position and records the order of loads; a fake script bridge
// whose script classes form base chains.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "files/assets/archive_script_slots.h"
#include "files/assets/asset_archive.h"
#include "files/assets/asset_archive_manager.h"
#include "objects/content_object.h"
#include "objects/instance_id_map.h"
#include "objects/native_object_internal.h"
#include "objects/object_store_slots.h"
#include "objects/script_bridge_object_slots.h"
#include "objects/script_class_slots.h"
#include "objects/type_registry.h"
#include "tests/objects/test_class_registration.h"
#include "tests/support/engine_test_libraries.h"

// ---- Stand-in classes -------------------------------------------------------------------------

class TestAsset : public NamedObject {
public:
    static constexpr int32_t PersistentId = 320;
    // The address of this record is the identity of the class: NativeClassScript and the store
    // compare and keep pointers to it, so there must be just one for each class.
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &NamedObject::typeRecord, "TestAsset", PersistentId, &ConstructObject<TestAsset>, 0, 0,
                       sizeof(TestAsset));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    TestAsset(MemoryLabel label, CreateMode mode) : NamedObject(label, mode) {}
};

// Derives from TestAsset natively; its script class derives from TestAsset's.
class TestTexture : public TestAsset {
public:
    static constexpr int32_t PersistentId = 321;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &TestAsset::typeRecord, "TestTexture", PersistentId, &ConstructObject<TestTexture>, 0,
                       0, sizeof(TestTexture));
    }
    // The wrapper slot asks a live object for its class through this override. Without it a
    // texture would report TestAsset's record and be given assetClass instead of textureClass.
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    TestTexture(MemoryLabel label, CreateMode mode) : TestAsset(label, mode) {}
};

class TestScriptBehaviour : public NativeObject {
public:
    static constexpr int32_t PersistentId = ScriptBehaviourClassId;  // 114
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &NativeObject::typeRecord, "TestScriptBehaviour", PersistentId,
                       &ConstructObject<TestScriptBehaviour>, 0, 0, sizeof(TestScriptBehaviour));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    TestScriptBehaviour(MemoryLabel label, CreateMode mode) : NativeObject(label, mode) {}
};

// Shares its class id with the manager through the manager's constant, so the two can't drift
// apart. NativeClassScript has no case for it, so its script class is null.
class TestScriptAsset : public NamedObject {
public:
    static constexpr int32_t PersistentId = AssetArchiveManager::ScriptAssetClassId;  // 115
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &NamedObject::typeRecord, "TestScriptAsset", PersistentId,
                       &ConstructObject<TestScriptAsset>, 0, 0, sizeof(TestScriptAsset));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    TestScriptAsset(MemoryLabel label, CreateMode mode) : NamedObject(label, mode) {}
};

// ---- Fake script bridge -----------------------------------------------------------------------

struct FakeScriptClass {
    // Null ends the chain that IsSubclassOf walks.
    const FakeScriptClass* base;
};

// The classes form two branches below objectClass: texture, asset, object and player or enemy,
// behaviour, object. Player and enemy are siblings, so neither passes as a subclass of the other.
// Classes are told apart by address.
struct FakeScriptBridge {
    static inline FakeScriptClass objectClass{nullptr};
    static inline FakeScriptClass assetClass{&objectClass};
    static inline FakeScriptClass textureClass{&assetClass};
    static inline FakeScriptClass behaviourClass{&objectClass};
    static inline FakeScriptClass playerClass{&behaviourClass};
    static inline FakeScriptClass enemyClass{&behaviourClass};

    // The type behind the opaque wrapper pointers. ClassOfWrapper casts straight back to it, so it
    // may be given only pointers that GetOrCreateWrapperLocked returned.
    struct Wrapper {
        FakeScriptClass* scriptClass;
    };
    // The script class of each script behaviour's script, by instance id.
    static inline std::map<int32_t, FakeScriptClass*> behaviourScripts;
    // Keyed by instance id. A std::map doesn't move its elements when others are added, so the
    // wrapper pointers handed out stay valid until the map is cleared.
    static inline std::map<int32_t, Wrapper> wrappers;

    static void Install()
    {
        behaviourScripts.clear();
        wrappers.clear();
        GetScriptClassSlots().ClassOfWrapper = [](void* wrapper) -> void* {
            return static_cast<Wrapper*>(wrapper)->scriptClass;
        };
        // The walk starts at the class itself, so a class counts as its own subclass. For
        // playerClass and behaviourClass the second step matches; for playerClass and assetClass
        // it goes player, behaviour, object, null and gives false. A null scriptClass gives false
        // at once.
        GetScriptClassSlots().IsSubclassOf = [](void* scriptClass, void* base) {
            for (auto* walk = static_cast<const FakeScriptClass*>(scriptClass); walk != nullptr; walk = walk->base) {
                if (walk == base)
                    return true;
            }
            return false;
        };
        GetScriptBridgeObjectSlots().ScriptClassOfNativeClass = [](const TypeRecord* record) -> void* {
            return NativeClassScript(record);
        };
        // An id in behaviourScripts wins over the native class: 58 in the character archive gets
        // playerClass, while a behaviour without an entry gets the plain behaviourClass.
        GetArchiveScriptSlots().GetOrCreateWrapperLocked = [](NativeObject& object) -> void* {
            const int32_t id = object.GetInstanceId();
            auto script = behaviourScripts.find(id);
            FakeScriptClass* scriptClass = script != behaviourScripts.end() ? script->second
                                                                             : NativeClassScript(object.GetTypeRecord());
            // Assigning to the map element keeps its address, so asking twice for one id returns
            // the same pointer, with the script class looked up afresh.
            return &(wrappers[id] = Wrapper{scriptClass});
        };
    }
    // Whole tables are replaced by default ones, so slots that a test set itself are dropped too.
    // The maps keep their contents until the next Install.
    static void Uninstall()
    {
        GetScriptClassSlots() = ScriptClassSlots{};
        GetScriptBridgeObjectSlots() = ScriptBridgeObjectSlots{};
        GetArchiveScriptSlots() = ArchiveScriptSlots{};
    }
    static FakeScriptClass* NativeClassScript(const TypeRecord* record)
    {
        if (record == &TestTexture::typeRecord)
            return &textureClass;
        if (record == &TestAsset::typeRecord)
            return &assetClass;
        if (record == &TestScriptBehaviour::typeRecord)
            return &behaviourClass;
        return nullptr;
    }
};

// ---- Fake object store ------------------------------------------------------------------------

struct FakeArchiveStore {
    // A null record means that the id is in no file.
    struct Stored {
        const TypeRecord* record;
        int32_t fileIndex;
        int64_t localId;
    };
    static inline std::map<int32_t, Stored> objects;  // what the files hold
    static inline std::vector<int32_t> loads;         // ids in the order they were loaded
    static inline std::vector<std::pair<std::string, bool>> closedFiles;

    static void Install()
    {
        objects.clear();
        loads.clear();
        closedFiles.clear();
        ObjectStoreSlots& slots = GetObjectStoreSlots();
        slots.LoadByInstanceId = &Load;
        // Pushes one record for each id, null for an unknown one, so that the output stays in step
        // with the ids.
        slots.TypeRecordsOfIds = [](const int32_t* ids, uint32_t count, DynamicArray<const TypeRecord*>& out) {
            for (uint32_t index = 0; index < count; ++index)
                out.PushBack(Find(ids[index]).record);
        };
        // Both arrays grow by one for each id, so one index serves both. An unknown id gets a null
        // record and the location {-1, 0}.
        slots.TypeRecordsAndReferencesOfIds = [](const int32_t* ids, uint32_t count,
                                                 DynamicArray<const TypeRecord*>& outTypes,
                                                 DynamicArray<StoredObjectLocation>& outLocations) {
            for (uint32_t index = 0; index < count; ++index) {
                const Stored stored = Find(ids[index]);
                outTypes.PushBack(stored.record);
                outLocations.PushBack(StoredObjectLocation{stored.fileIndex, stored.localId});
            }
        };
        slots.CloseFile = [](std::string_view path, bool freeDeletedList) {
            closedFiles.emplace_back(std::string(path), freeDeletedList);
        };
    }
    static void Uninstall() { GetObjectStoreSlots() = ObjectStoreSlots{}; }

    // Uses find rather than operator[], so that asking for an unknown id doesn't add it to the
    // store. The result is a copy.
    static Stored Find(int32_t id)
    {
        auto found = objects.find(id);
        return found != objects.end() ? found->second : Stored{nullptr, -1, 0};
    }
    // Ignores the load mode. An unknown id gives null and leaves no trace in loads, so that list
    // holds only ids the store knows.
    static NativeObject* Load(int32_t instanceId, StoreLoadMode)
    {
        const Stored stored = Find(instanceId);
        if (stored.record == nullptr)
            return nullptr;
        loads.push_back(instanceId);
        // The object takes the stored id as its instance id, which is how the wrapper slot later
        // finds its script in behaviourScripts.
        NativeObject* object = ProduceObject(stored.record, instanceId, LabelCoreRecords, CreateMode::ForLoading);
        object->SetPersistent(true);
        object->RegisterLocked();
        return object;
    }
};

// ---- Fixture ------------------------------------------------------------------------------------

class AssetArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.libraries = {FilesTestLibrary()};
        options.registerClasses = [] {
            TestAsset::RegisterClass();
            TestTexture::RegisterClass();
            TestScriptBehaviour::RegisterClass();
            TestScriptAsset::RegisterClass();
        };
        startup.Start(EngineTestStage::TypeRegistryFinalised, std::move(options));
        FakeArchiveStore::Install();
        FakeScriptBridge::Install();
        AssetArchiveManager::Create();
    }
    void TearDown() override
    {
        AssetArchiveManager::Destroy();
        FakeScriptBridge::Uninstall();
        FakeArchiveStore::Uninstall();
        startup.Stop();
    }

    // An archive with the named entries (asset ids as given) and the preload table; lookups
    // rebuilt. Not registered.
    static AssetArchive* MakeArchive(const char* name, const std::vector<std::pair<std::string, AssetArchiveEntry>>& entries,
                                     const std::vector<int32_t>& preloadTable = {})
    {
        auto* archive = static_cast<AssetArchive*>(
            ProduceObject(&AssetArchive::typeRecord, 0, Label50, CreateMode::Normal));
        archive->SetArchiveName(name);
        for (const int32_t id : preloadTable)
            archive->PreloadTable().PushBack(ObjectRef{id});
        for (const auto& [key, entry] : entries)
            archive->Entries().emplace(CoreString(key.c_str()), entry);
        // Must follow the filling of both tables, as entries added after it would not be in the
        // lookups.
        archive->RebuildLookups();
        return archive;
    }
    // The index and count name a slice of the archive's preload table. With the table {52, 64,
    // 56}, Entry(50, 0, 2) covers 52 and 64, and Entry(54, 2, 1) covers 56. The defaults give an
    // empty slice.
    static AssetArchiveEntry Entry(int32_t assetId, int32_t preloadIndex = 0, int32_t preloadCount = 0)
    {
        return AssetArchiveEntry{preloadIndex, preloadCount, ObjectRef{assetId}};
    }
    // A localId of 0 stands for the id itself, so Store(7, record) is at local id 7 and a real
    // local id of 0 can't be set. Storing an id again replaces its entry.
    static void Store(int32_t id, const TypeRecord& record, int32_t fileIndex = 1, int64_t localId = 0)
    {
        FakeArchiveStore::objects[id] = FakeArchiveStore::Stored{&record, fileIndex, localId != 0 ? localId : id};
    }
    static std::vector<int32_t> Ids(const DynamicArray<int32_t>& ids) { return std::vector<int32_t>(ids.begin(), ids.end()); }
    // Reads the id from each object, so the array must hold no null.
    static std::vector<int32_t> Ids(const DynamicArray<NativeObject*>& objects)
    {
        std::vector<int32_t> ids;
        for (const NativeObject* object : objects)
            ids.push_back(object->GetInstanceId());
        return ids;
    }

    EngineTestStartup startup;
};

// An archive of characters: two assets, a texture and two script behaviours of different
// scripts, each in the fake store, and an entry in no file; the preload table holds two script
// assets and an asset. The objects are not live.
class CharacterArchiveTest : public AssetArchiveTest {
protected:
    // The base set-up has to run first: it clears the maps filled below.
    void SetUp() override
    {
        AssetArchiveTest::SetUp();
        // The file positions deliberately disagree with the id order: by file index and then local
        // id, the sequence is 56, 52, 50, 54, 58, 60, 64.
        Store(50, TestAsset::typeRecord, 2, 10);
        Store(52, TestScriptAsset::typeRecord, 1, 2);
        Store(54, TestTexture::typeRecord, 2, 11);
        Store(56, TestScriptAsset::typeRecord, 1, 1);
        Store(58, TestScriptBehaviour::typeRecord, 2, 12);
        Store(60, TestScriptBehaviour::typeRecord, 2, 13);
        Store(64, TestAsset::typeRecord, 3, 1);
        FakeScriptBridge::behaviourScripts[58] = &FakeScriptBridge::playerClass;
        FakeScriptBridge::behaviourScripts[60] = &FakeScriptBridge::enemyClass;
        archive = MakeArchive("chars",
                              {{"chars/hero.prefab", Entry(50, 0, 2)},
                               {"chars/hero.png", Entry(54, 2, 1)},
                               {"chars/hero_ai", Entry(58)},
                               {"chars/hero_enemy", Entry(60)},
                               {"chars/unknown", Entry(62)}},  // in no file: skipped
                              {52, 64, 56});
    }

    AssetArchive* archive = nullptr;
};
