/*
 * Keeps one map from class and transfer kind to a heap-allocated command list, inside a single
 * shared instance that Create makes and Destroy deletes. Find looks up a key under the lock,
 * builds a missing list with the lock released, then locks again to insert it and returns the list
 * the map holds. Clear empties the map but keeps the instance. The map owns the lists, so a
 * pointer from Find must not be freed by the caller or used after Clear or Destroy.
 */
#include "scripting/json/script_json_list_cache.h"

#include <cstdint>

#include "core/base/mutex.h"
#include "core/containers/dense_hash_map.h"
#include "core/memory/labelled_new.h"
#include "core/startup/global_callbacks.h"
#include "scripting/json/script_json.h"
#include "scripting/script_assembly_loading.h"
#include "scripting/script_class_cache.h"

namespace {

struct ListKey {
    ScriptClassPtr klass = nullptr;  // null only in the empty and deleted keys
    int16_t kind = 0;                // 0: empty key, 1: deleted key (with a null class)
};

struct ListKeyHash {
    // The kind is placed above the low 48 bits so that one class's two keys differ before the
    // multiply: kind 8 sets bit 51, kind 9 sets bits 48 and 51.
    size_t operator()(const ListKey& key) const
    {
        // Classes are at least 8-byte aligned: the low bits carry nothing.
        const uint64_t word = (uint64_t(reinterpret_cast<uintptr_t>(key.klass)) >> 3) ^
                              (uint64_t(uint16_t(key.kind)) << 48);
        return size_t(word * 0x9E3779B97F4A7C15ull);
    }
};

struct ListKeyEqual {
    bool operator()(const ListKey& left, const ListKey& right) const
    {
        return left.klass == right.klass && left.kind == right.kind;
    }
};

using ListMap = DenseHashMap<ListKey, TransferCommandList*, ListKeyHash, Label68, ListKeyEqual>;

constexpr int16_t EmptyKind = 0;
constexpr int16_t DeletedKind = 1;

struct Cache {
    Mutex lock;
    ListMap lists;

    Cache() { ResetKeys(lists); }
    ~Cache() { FreeLists(); }
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    // Both reserved keys must be set before a map is used, so each new map passes through here.
    // Find rejects null classes, so a real key never equals either one.
    static void ResetKeys(ListMap& map)
    {
        map.set_empty_key(ListKey{nullptr, EmptyKind});
        map.set_deleted_key(ListKey{nullptr, DeletedKind});
    }

    // Leaves the entries pointing at freed lists; the caller must discard the map before anyone
    // can look in it again.
    void FreeLists()
    {
        for (auto& [key, list] : lists)
            DeleteLabelled(list, Label68);
    }
};

Cache* instance = nullptr;

void ClearOnClassChange() { ScriptJsonListCache::Clear(); }

TransferCommandList* BuildList(ScriptClassPtr klass, ScriptTransferKind kind)
{
    TransferCommandList* list = NewLabelled<TransferCommandList>(Label68);
    if (list == nullptr)
        return nullptr;
    if (kind == ScriptTransferKind::JsonWrite)
        ScriptJson::BuildWriteList(klass, *list, 0, false);
    else
        ScriptJson::BuildReadList(klass, *list, 0, false);
    return list;
}

}  // namespace

void ScriptJsonListCache::Create()
{
    if (instance != nullptr)
        return;
    instance = NewLabelled<Cache>(Label68);
    if (instance == nullptr)
        return;
    ScriptClassCache::DropList().Register(&ClearOnClassChange);
    GlobalCallbacks::Get().Register<GlobalList::AssembliesLoaded>(&ClearOnClassChange);
}

void ScriptJsonListCache::Destroy()
{
    if (instance == nullptr)
        return;
    // Unregistering comes first so that neither event can run Clear on an instance being deleted.
    GlobalCallbacks::Get().Unregister<GlobalList::AssembliesLoaded>(&ClearOnClassChange);
    ScriptClassCache::DropList().Unregister(&ClearOnClassChange);
    DeleteLabelled(instance, Label68);
    instance = nullptr;
}

bool ScriptJsonListCache::Exists() { return instance != nullptr; }

void ScriptJsonListCache::Clear()
{
    if (instance == nullptr)
        return;
    MutexLock hold(instance->lock);
    instance->FreeLists();
    // A fresh map: erasing in place would keep the grown bucket table.
    ListMap fresh;
    Cache::ResetKeys(fresh);
    // The old map, now in fresh, holds only raw pointers, so its destruction does not free the
    // lists twice.
    instance->lists.swap(fresh);
}

const TransferCommandList* ScriptJsonListCache::Find(ScriptClassPtr klass, ScriptTransferKind kind)
{
    Cache* cache = instance;
    if (cache == nullptr || klass == nullptr ||
        (kind != ScriptTransferKind::JsonWrite && kind != ScriptTransferKind::JsonRead))
        return nullptr;
    const ListKey key{klass, static_cast<int16_t>(kind)};
    {
        MutexLock hold(cache->lock);
        if (const auto found = cache->lists.find(key); found != cache->lists.end())
            return found->second;
    }
    // Reflection may call into the runtime (a throwaway instance for the callback methods):
    // never under the lock.
    TransferCommandList* built = BuildList(klass, kind);
    // A failed allocation is not cached, so the next call for this key tries again.
    if (built == nullptr)
        return nullptr;
    MutexLock hold(cache->lock);
    const auto [slot, inserted] = cache->lists.insert({key, built});
    if (!inserted)
        DeleteLabelled(built, Label68);
    // The pointer is read before the lock is released; later growth of the map moves the pointers,
    // not the lists.
    return slot->second;
}

size_t ScriptJsonListCache::Size()
{
    if (instance == nullptr)
        return 0;
    MutexLock hold(instance->lock);
    return instance->lists.size();
}
