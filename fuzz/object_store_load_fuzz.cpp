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

#include "files/file_system.h"
#include "fuzz/fuzz_run_folder.h"
#include "fuzz/runtime_classes_startup.h"
#include "objects/instance_id_map.h"
#include "objects/load_queue.h"
#include "objects/native_object.h"
#include "objects/native_object_internal.h"
#include "serialize/object_store.h"

namespace {

constexpr const char* LevelName = "level";
constexpr const char* AliasName = "alias";

// Once per process, kept for the run: the shared start-up, and the store's path remaps.
ObjectStore& Store()
{
    static ObjectStore* store = [] {
        std::string data;
        ObjectStore* created = StartRuntimeClasses("object_store_load_fuzz", data);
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
