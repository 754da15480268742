// Fuzz target of the engine's own classes read from object files through the object store
// (ObjectStore::LoadFileObjects, then Integrate), with the core, file and runtime classes and
// their transfers registered as at start-up: the asset archive, the preload object, the build
// configuration, the dependency manifest, the settings and global managers, entities and
// transforms.
//
// Input: byte 0 holds the options (bit 0: the fast per-range mode, else id by id; bit 1:
// objects referenced from other files are produced too); the rest is the object file, written
// as the file "level" of a data folder made for the run. Its external references may name
// "alias", which the store's path remap turns into "level" itself, so that references through
// another file index reach the same objects, or any other path, which stays missing. Every
// load must answer 0 or 1; afterwards every object the load made is destroyed and the file's
// ids are forgotten, so that each input meets the same store.
//
// The seeds come from tests/runtime/object_store_load_fuzz_seeds_test.cpp.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/containers/common_string_set.h"
#include "core/startup/module_callbacks.h"
#include "files/file_classes.h"
#include "files/file_read_thread.h"
#include "files/file_system.h"
#include "fuzz/fuzz_log_capture.h"
#include "fuzz/fuzz_run_folder.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/global_manager_table.h"
#include "objects/instance_id_map.h"
#include "objects/load_queue.h"
#include "objects/message_table.h"
#include "objects/native_object.h"
#include "objects/native_object_internal.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "runtime/runtime_classes.h"
#include "serialize/class_transfer_registration.h"
#include "serialize/object_store.h"

namespace {

constexpr const char* LevelName = "level";
constexpr const char* AliasName = "alias";

// Once per process, kept for the run: the file system over the data folder, the file read
// thread and the store (start-up phase 1), then the object system with every class, the
// message ids, the manager slots, the class callbacks and the class transfers.
ObjectStore& Store()
{
    static ObjectStore* store = [] {
        FuzzLog::Capture();
        const std::string& data = FuzzRunFolder::Get("object_store_load_fuzz");
        FileSystem::Create();
        FileSystem::SetDataFolder(data.c_str());
        FileReadThread::Create();
        ObjectStore* created = ObjectStore::Create();
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        RegisterFileClasses();
        RegisterRuntimeClasses();
        TypeRegistry::Finalise();
        MessageTable::Get().Initialise(NativeObject::typeRecord);
        GlobalManagerTable::InitialiseSlotTypes();
        ModuleCallbacks::RunStaticInitialisersOnce(ModuleCallbacks::Get());
        if (ModuleCallbacks* moduleCallbacks = ModuleCallbacks::Get())
            moduleCallbacks->Invoke<ModuleList::ModuleInitialise>();
        TypeRegistry::RunInitialise();
        RegisterClassTransfers();
        RegisterRuntimeClassTransfers();
        TypeRegistry::RunPostInitialise();
        MessageTable::Get().BuildMatrix();
        const std::string level = data + "/" + LevelName;
        created->SetPathRemap(AliasName, level);
        created->SetPathRemap(data + "/" + AliasName, level);
        return created;
    }();
    return *store;
}

std::vector<int32_t> LiveIds()
{
    std::vector<int32_t> ids;
    for (const auto& [instanceId, object] : InstanceIdMap::Get()->Entries())
        ids.push_back(instanceId);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Every object the load made: those still waiting in the store's table, then the live ones
// that were not there before it, ids first, since destroying an entity takes its hierarchy
// with it.
void DestroyLoadedObjects(ObjectStore& store, const std::vector<int32_t>& before)
{
    LoadQueue waiting;
    InstanceIdSet pending;
    store.CollectPendingIds(pending);
    std::vector<int32_t> pendingIds(pending.begin(), pending.end());
    store.TakeLoadedObjects(pendingIds.data(), uint32_t(pendingIds.size()), waiting);
    std::vector<NativeObject*> unintegrated;
    for (int32_t bucket = 0; bucket < LoadBucketCount; ++bucket) {
        for (const LoadQueueItem& item : waiting.GetBucket(static_cast<LoadBucket>(bucket)))
            unintegrated.push_back(item.object);
    }
    for (NativeObject* object : unintegrated)
        NativeObject::DestroyWithoutStore(object);
    for (const int32_t instanceId : LiveIds()) {
        if (!std::binary_search(before.begin(), before.end(), instanceId))
            DestroyObjectById(instanceId);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ObjectStore& store = Store();
    if (size < 1 || size > 0x7FFFFFFF)
        return 0;
    const bool fast = (data[0] & 1) != 0;
    store.SetProduceReferenced((data[0] & 2) != 0);
    const std::string level = FuzzRunFolder::Path() + "/" + LevelName;
    if (!FileSystem::WriteAllBytes(data + 1, size - 1, level.c_str()))
        std::abort();

    const std::vector<int32_t> before = LiveIds();
    LoadProgress progress;
    const int32_t result = store.LoadFileObjects(level, nullptr, nullptr, -1, fast, progress);
    if (result != 0 && result != 1)
        __builtin_trap();
    store.Integrate();

    DestroyLoadedObjects(store, before);
    if (store.LoadedCount() != 0 || LiveIds() != before)
        __builtin_trap();
    store.ForgetFileIds(level);
    store.ForgetFileIds(FuzzRunFolder::Path() + "/" + AliasName);
    store.CloseUnusedFiles();
    return 0;
}
