#pragma once
// Shared set-up of the object store benchmarks: the engine services in start-up order, a
// small class of two 32-bit fields, and an object file of such objects in the temporary
// folder.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/containers/common_string_set.h"
#include "core/containers/value_transfers.h"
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
    void OnLoaded(int32_t) override {}

    int32_t first = 0;
    int32_t second = 0;
};

inline void PutBenchWord(std::vector<uint8_t>& out, uint32_t value)
{
    for (int index = 0; index < 4; ++index)
        out.push_back(uint8_t(value >> (8 * index)));
}

// A version 17 little-endian object file without field trees: count BenchRecord objects
// of 8 bytes, local ids 1 to count.
inline std::string WriteBenchObjectFile(uint32_t count)
{
    std::vector<uint8_t> metadata;
    for (const char* c = ObjectFile::EngineVersionText; *c != 0; ++c)
        metadata.push_back(uint8_t(*c));
    metadata.push_back(0);
    PutBenchWord(metadata, 19);  // target platform
    metadata.push_back(0);       // no field trees
    PutBenchWord(metadata, 1);   // one type
    PutBenchWord(metadata, BenchRecord::PersistentId);
    metadata.push_back(0);  // stripped
    metadata.push_back(0xFF);
    metadata.push_back(0xFF);                  // script index -1
    metadata.resize(metadata.size() + 16, 0);  // type hash
    PutBenchWord(metadata, count);
    for (uint32_t index = 0; index < count; ++index) {
        metadata.resize((metadata.size() + 3) / 4 * 4, 0);
        PutBenchWord(metadata, index + 1);  // local id, 64-bit
        PutBenchWord(metadata, 0);
        PutBenchWord(metadata, index * 8);
        PutBenchWord(metadata, 8);
        PutBenchWord(metadata, 0);
    }
    PutBenchWord(metadata, 0);  // script references
    PutBenchWord(metadata, 0);  // external references
    metadata.push_back(0);
    const uint32_t dataOffset = uint32_t((ObjectFile::HeaderSize + metadata.size() + 15) / 16 * 16);
    const uint32_t fileSize = dataOffset + count * 8;
    std::vector<uint8_t> file;
    for (uint32_t word : {uint32_t(metadata.size()), fileSize, 17u, dataOffset})
        for (int index = 0; index < 4; ++index)
            file.push_back(uint8_t(word >> (24 - 8 * index)));
    file.resize(ObjectFile::HeaderSize, 0);
    file.insert(file.end(), metadata.begin(), metadata.end());
    file.resize(fileSize, 0x5A);

    const char* temporary = std::getenv("TMPDIR");
    const std::string path = std::string(temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp") +
                             "/object_store_bench_" + std::to_string(getpid()) + ".bin";
    FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
    return path;
}

// The engine services and the store, started once per benchmark binary (other benchmarks
// of the binary may have started the file system already).
struct BenchStore {
    explicit BenchStore(uint32_t objectCount)
    {
        ownsFileSystem = !FileSystem::IsCreated();
        if (ownsFileSystem)
            FileSystem::Create();
        FileReadThread::Create();
        CommonStringSet::Create();
        ObjectSystem::Startup();
        BenchRecord::RegisterClass();
        TypeRegistry::Finalise();
        store = ObjectStore::Create();
        path = WriteBenchObjectFile(objectCount);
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
        queue.Init(LabelTempArray);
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
