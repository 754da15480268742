#pragma once
// Shared set-up of the object store benchmarks: the engine services in start-up order, a
// small class of two 32-bit fields, and an object file of such objects in the temporary
// folder.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/main_thread_memory.h"
#include "bench/serialize/bench_object_file.h"
#include "core/containers/common_string_set.h"
#include "core/transfer/value_transfers.h"
#include "files/file_read_thread.h"
#include "files/file_system.h"
#include "objects/instance_id_map.h"
#include "objects/load_queue.h"
#include "objects/native_object.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "serialize/object_file.h"
#include "serialize/object_store.h"
#include "serialize/stream_read_transfer.h"

class BenchRecord : public NativeObject {
public:
    static constexpr int32_t PersistentId = 330;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        ClassDescriptor descriptor;
        descriptor.base = &NativeObject::typeRecord;
        descriptor.factory = &ConstructObject<BenchRecord>;
        descriptor.name = "BenchRecord";
        descriptor.persistentId = PersistentId;
        descriptor.size = int32_t(sizeof(BenchRecord));
        descriptor.record = &typeRecord;
        TypeRegistry::RegisterClass(descriptor);
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    BenchRecord(MemoryLabel label, CreateMode mode) : NativeObject(label, mode) {}
    void TransferRead(StreamReadTransfer& context) override
    {
        Int32Value::TransferRead(context, first);
        Int32Value::TransferRead(context, second);
    }
    void OnLoaded(LoadMode) override {}

    int32_t first = 0;
    int32_t second = 0;
};

// The engine services and the store, started once per benchmark binary (other benchmarks
// of the binary may have started the file system already).
struct BenchStore {
    explicit BenchStore(uint32_t objectCount)
    {
        EnsureMainThreadMemory();
        ownsFileSystem = !FileSystem::IsCreated();
        if (ownsFileSystem)
            FileSystem::Create();
        FileReadThread::Create();
        CommonStringSet::Create();
        ObjectSystem::Startup();
        BenchRecord::RegisterClass();
        TypeRegistry::Finalise();
        store = ObjectStore::Create();
        path = WriteBenchObjectFile("object_store_bench", BenchRecord::PersistentId, objectCount, 8);
    }
    ~BenchStore()
    {
        std::remove(path.c_str());
        DestroyEverything();
        ObjectStore::Destroy();
        ObjectSystem::Teardown();
        CommonStringSet::Destroy();
        if (ownsFileSystem)
            FileSystem::Destroy();
    }
    // Destroys every object the store left waiting and every live object.
    void DestroyEverything()
    {
        InstanceIdSet pending;
        store->CollectPendingIds(pending);
        std::vector<int32_t> ids(pending.begin(), pending.end());
        LoadQueue queue;
        queue.Init(Label68);
        store->TakeLoadedObjects(ids.data(), uint32_t(ids.size()), queue);
        std::vector<NativeObject*> objects;
        for (int32_t bucket = 0; bucket < LoadBucketCount; ++bucket)
            for (const LoadQueueItem& item : queue.GetBucket(static_cast<LoadBucket>(bucket)))
                objects.push_back(item.object);
        for (const auto& [instanceId, object] : InstanceIdMap::Get()->Entries())
            objects.push_back(object);
        for (NativeObject* object : objects)
            NativeObject::DestroyWithoutStore(object);
    }

    ObjectStore* store = nullptr;
    std::string path;
    bool ownsFileSystem = false;
};

// Objects in the benchmark file.
constexpr uint32_t BenchObjectCount = 100000;

inline BenchStore& SharedBenchStore()
{
    static BenchStore bench(BenchObjectCount);
    return bench;
}
