#include "runtime/integration_queue.h"

#include <bit>
#include <cstring>

#include "core/memory/memory_manager.h"
#include "core/threads/performance_counter.h"
#include "objects/native_object.h"
#include "objects/type_registry.h"
#include "serialize/object_store.h"

// ---- Chunked rings ------------------------------------------------------------------------------

ItemRingQueue::ItemRingQueue(uint32_t size, uint32_t chunkSize)
    : itemSize(size), chunkCapacity(std::bit_ceil(chunkSize < size ? size : chunkSize))
{
}

ItemRingQueue::Chunk* ItemRingQueue::NewChunk()
{
    void* node = MemAlloc(sizeof(Chunk), alignof(Chunk), ChunkLabel, AllocOptionAllowFailure);
    if (node == nullptr)
        return nullptr;
    void* data = MemAlloc(chunkCapacity, ChunkAlignment, ChunkLabel, AllocOptionAllowFailure);
    if (data == nullptr) {
        MemFree(node, ChunkLabel);
        return nullptr;
    }
    Chunk* chunk = new (node) Chunk;
    chunk->data = static_cast<uint8_t*>(data);
    chunk->ownsData = 1;
    chunk->label = ChunkLabel;
    chunk->capacity = chunkCapacity;
    chunk->readCount.store(0);
    chunk->writeCount.store(0);
    chunk->next.store(nullptr);
    totalCapacity.fetch_add(chunkCapacity);
    return chunk;
}

void ItemRingQueue::FreeChunk(Chunk* chunk)
{
    if (chunk->ownsData != 0)
        MemFree(chunk->data, chunk->label);
    const MemoryLabel label = chunk->label;
    chunk->~Chunk();
    MemFree(chunk, label);
}

bool ItemRingQueue::Push(const void* item)
{
    if (itemLimit >= 0 && bytesQueued.load() + itemSize > static_cast<uint32_t>(itemLimit))
        return false;
    if (writeChunk == nullptr) {
        writeChunk = NewChunk();
        if (writeChunk == nullptr)
            return false;
        firstChunk.store(writeChunk, std::memory_order_release);
    }
    uint32_t write = writeChunk->writeCount.load(std::memory_order_relaxed);
    uint32_t padding = PaddingAt(write, writeChunk->capacity);
    const uint32_t used = write - writeChunk->readCount.load(std::memory_order_acquire);
    if (used + padding + itemSize > writeChunk->capacity) {
        Chunk* chunk = NewChunk();
        if (chunk == nullptr)
            return false;
        // Published after the old chunk's last write: see the header.
        writeChunk->next.store(chunk, std::memory_order_release);
        writeChunk = chunk;
        write = 0;
        padding = 0;
    }
    write += padding;
    std::memcpy(writeChunk->data + (write & (writeChunk->capacity - 1)), item, itemSize);
    writeChunk->writeCount.store(write + itemSize, std::memory_order_release);
    bytesQueued.fetch_add(itemSize, std::memory_order_acq_rel);
    return true;
}

const void* ItemRingQueue::Peek()
{
    if (bytesQueued.load(std::memory_order_acquire) == 0)
        return nullptr;
    if (readChunk == nullptr)
        readChunk = firstChunk.load(std::memory_order_acquire);
    for (;;) {
        Chunk* next = readChunk->next.load(std::memory_order_acquire);
        uint32_t read = readChunk->readCount.load(std::memory_order_relaxed);
        const uint32_t write = readChunk->writeCount.load(std::memory_order_acquire);
        if (read != write) {
            const uint32_t padding = PaddingAt(read, readChunk->capacity);
            if (padding != 0) {
                read += padding;
                readChunk->readCount.store(read, std::memory_order_release);
                continue;
            }
            return readChunk->data + (read & (readChunk->capacity - 1));
        }
        if (next == nullptr)
            return nullptr;  // the item counted is still being published
        Chunk* old = readChunk;
        readChunk = next;
        if (firstChunk.load(std::memory_order_relaxed) == old)
            firstChunk.store(next, std::memory_order_release);
        totalCapacity.fetch_sub(old->capacity);
        FreeChunk(old);
    }
}

void ItemRingQueue::Pop()
{
    if (Peek() == nullptr)
        return;
    const uint32_t read = readChunk->readCount.load(std::memory_order_relaxed);
    readChunk->readCount.store(read + itemSize, std::memory_order_release);
    bytesQueued.fetch_sub(itemSize, std::memory_order_acq_rel);
}

void ItemRingQueue::FreeChunks()
{
    Chunk* chunk = readChunk != nullptr ? readChunk : firstChunk.load();
    while (chunk != nullptr) {
        Chunk* next = chunk->next.load();
        FreeChunk(chunk);
        chunk = next;
    }
    readChunk = nullptr;
    writeChunk = nullptr;
    firstChunk.store(nullptr);
    totalCapacity.store(0);
    bytesQueued.store(0);
}

// ---- The integration queue ----------------------------------------------------------------------

namespace {

constexpr int32_t MeshClassId = 43;
constexpr int32_t TextureClassId = 27;
constexpr int32_t AnimationClipClassId = 74;

bool IsIntegratedPiecemeal(const NativeObject& object)
{
    for (const int32_t classId : {TextureClassId, MeshClassId, AnimationClipClassId}) {
        const TypeRecord* record = TypeRegistry::FindByPersistentID(classId);
        if (record != nullptr && record->HasClassIndex() && object.IsDerivedFrom(*record))
            return true;
    }
    return false;
}

int64_t ElapsedMilliseconds(int64_t start) { return TicksToNanoseconds(ReadPerformanceCounter() - start) / 1000000; }

// Integrates one waiting object without blocking: false, with nothing done, while another
// thread holds the integration lock. Without a store nothing waits, and the item just goes.
bool TryIntegrate(ObjectStore* store, int32_t instanceId)
{
    if (store == nullptr)
        return true;
    if (!store->TryLockIntegration())
        return false;
    store->IntegrateOne(instanceId);
    return true;
}

}  // namespace

void IntegrationQueue::OnObjectLoaded(NativeObject* object, uintptr_t userData)
{
    if (object == nullptr)
        return;
    auto& queue = *reinterpret_cast<IntegrationQueue*>(userData);
    const RuntimeServiceSlots& slots = GetRuntimeServiceSlots();
    UploadItem item{};
    if (slots.FindPendingUpload != nullptr && slots.FindPendingUpload(object, item.upload)) {
        item.instanceId = object->GetInstanceId();
        queue.PushUpload(item);
        return;
    }
    if (IsIntegratedPiecemeal(*object))
        queue.PushId(object->GetInstanceId());
}

bool IntegrationQueue::Integrate(int32_t budgetMs)
{
    if (Empty())
        return true;
    ObjectStore* store = ObjectStore::Get();
    const RuntimeServiceSlots& slots = GetRuntimeServiceSlots();
    const int64_t start = ReadPerformanceCounter();
    while (ElapsedMilliseconds(start) < budgetMs) {
        const void* peeked = uploads.Peek();
        if (peeked == nullptr)
            break;
        UploadItem item;
        std::memcpy(&item, peeked, sizeof(item));
        if ((slots.IsUploadDone != nullptr && !slots.IsUploadDone(item.upload)) || !TryIntegrate(store, item.instanceId))
            return false;
        uploads.Pop();
    }
    while (ElapsedMilliseconds(start) < budgetMs) {
        const void* peeked = ids.Peek();
        if (peeked == nullptr)
            break;
        int32_t instanceId;
        std::memcpy(&instanceId, peeked, sizeof(instanceId));
        if (!TryIntegrate(store, instanceId))
            return false;
        ids.Pop();
    }
    return Empty();
}
