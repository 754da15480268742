#pragma once
// The detail renderer's cache of one render mode: patch key (x + z * patchCount) to the cached
// patch. The map's tree nodes come from one process-wide BlockPool (32 KB blocks, Label72, one
// node per element), made on first use and registered for release at shut-down; an entry's
// mesh belongs to the renderer that holds the map, which follows it by instance id: the object
// teardown may destroy it before the renderer. Main thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <new>

#include "core/containers/block_pool.h"
#include "core/memory/labelled_new.h"
#include "objects/object_ref.h"

struct DetailRenderPatch {
    ObjectRef mesh;        // owned by the renderer, none when empty or unbuilt
    bool visible = false;  // drawn in the current render
    bool empty = false;    // the build gave no mesh
    bool built = false;
    int32_t lastUsedFrame = 0;
    int32_t x = 0;
    int32_t z = 0;
};

// Hands out map nodes from the pool of its node type; anything but a single node (which the
// map never asks for) comes from the general heap under the same label.
template <class T>
class DetailPatchNodeAllocator {
public:
    using value_type = T;
    static constexpr uint32_t BlockBytes = 32 * 1024;
    static constexpr MemoryLabel PoolLabel = Label72;

    DetailPatchNodeAllocator() = default;
    template <class U>
    DetailPatchNodeAllocator(const DetailPatchNodeAllocator<U>&)
    {
    }

    T* allocate(size_t count)
    {
        void* element = nullptr;
        if (count == 1) {
            if (BlockPool* pool = Pool())
                element = pool->Allocate(uint32_t(sizeof(T)));
        } else {
            element = MemAlloc(count * sizeof(T), alignof(T) > 16 ? alignof(T) : 16, PoolLabel, AllocOptionAllowFailure);
        }
        if (element == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(element);
    }
    void deallocate(T* element, size_t count)
    {
        if (count == 1)
            Pool()->Free(element);
        else
            MemFree(element, PoolLabel);
    }

    template <class U>
    bool operator==(const DetailPatchNodeAllocator<U>&) const
    {
        return true;
    }

private:
    static BlockPool* Pool()
    {
        static BlockPool* pool = [] {
            BlockPool* made = NewLabelled<BlockPool>(PoolLabel, uint32_t(sizeof(T)), BlockBytes, PoolLabel,
                                                     uint32_t(alignof(T) > 16 ? alignof(T) : 16));
            if (made != nullptr)
                BlockPool::RegisterForShutdown(made);
            return made;
        }();
        return pool;
    }
};

using DetailRenderPatchMap = std::map<uint32_t, DetailRenderPatch, std::less<uint32_t>,
                                      DetailPatchNodeAllocator<std::pair<const uint32_t, DetailRenderPatch>>>;
