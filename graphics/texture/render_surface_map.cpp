/*
 * Leads from a surface's address to its render texture through one hash table, made on demand and
 * guarded by a spin lock. Insert makes the table and Erase takes it away with its last entry, so
 * Find and Size must treat a missing table as an empty map.
 */
#include "graphics/texture/render_surface_map.h"

#include "core/base/read_write_spin_lock.h"
#include "core/containers/dense_hash_map.h"
#include "core/memory/labelled_new.h"

namespace {

constexpr uintptr_t EmptyKey = ~uintptr_t(0);
constexpr uintptr_t DeletedKey = ~uintptr_t(0) - 1;

struct SurfaceKeyHash {
    // The product of key 0x1000 is 4096 * 1419247029 = 5813235830784, whose high word is 1353.
    size_t operator()(uintptr_t key) const { return size_t((uint64_t(key) * 1419247029ull) >> 32); }
};

using SurfaceTable = DenseHashMap<uintptr_t, RenderTexture*, SurfaceKeyHash, Label65>;

ReadWriteSpinLock mapLock;
SurfaceTable* table = nullptr;

uintptr_t KeyOf(const RenderSurface* surface) { return reinterpret_cast<uintptr_t>(surface); }

}  // namespace

void RenderSurfaceMap::Insert(const RenderSurface* surface, RenderTexture* texture)
{
    if (surface == nullptr)
        return;
    SurfaceTable* made = nullptr;
    // Allocate outside the lock: readers must never wait on the memory manager.
    if (table == nullptr) {
        made = NewLabelled<SurfaceTable>(Label52);
        made->set_empty_key(EmptyKey);
        made->set_deleted_key(DeletedKey);
    }
    WriteSpinLockScope scope(mapLock);
    if (table == nullptr) {
        table = made;
        made = nullptr;
    }
    (*table)[KeyOf(surface)] = texture;
    if (made != nullptr)
        DeleteLabelled(made, Label52);
}

void RenderSurfaceMap::Erase(const RenderSurface* surface)
{
    if (surface == nullptr)
        return;
    SurfaceTable* emptied = nullptr;
    {
        WriteSpinLockScope scope(mapLock);
        if (table == nullptr)
            return;
        table->erase(KeyOf(surface));
        // The table is unhooked under the lock but deleted after the inner block ends, so lookups
        // do not spin while its memory is given back.
        if (table->empty()) {
            emptied = table;
            table = nullptr;
        }
    }
    if (emptied != nullptr)
        DeleteLabelled(emptied, Label52);
}

RenderTexture* RenderSurfaceMap::Find(const RenderSurface* surface)
{
    if (surface == nullptr)
        return nullptr;
    // The lock covers the lookup alone and is released on return; it does not keep the returned
    // texture alive.
    ReadSpinLockScope scope(mapLock);
    if (table == nullptr)
        return nullptr;
    const auto found = table->find(KeyOf(surface));
    return found != table->end() ? found->second : nullptr;
}

uint32_t RenderSurfaceMap::Size()
{
    ReadSpinLockScope scope(mapLock);
    return table != nullptr ? uint32_t(table->size()) : 0;
}
