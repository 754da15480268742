/*
 * Keeps shadow maps in an ordered map by light key, on storage from the memory manager; textures
 * leave it through Clear, which returns them to the pool.
 */
#include "render/lighting/shadow_map_cache.h"

#include <new>

#include "core/memory/memory_manager.h"
#include "graphics/texture/render_texture_pool.h"

ShadowMapCache* ShadowMapCache::Create()
{
    void* storage = MemAlloc(sizeof(ShadowMapCache), alignof(ShadowMapCache), Label, 0);
    // MemAlloc gives raw storage, so the object is built in place; Destroy mirrors this with an
    // explicit destructor call and MemFree under the same label.
    return storage != nullptr ? new (storage) ShadowMapCache() : nullptr;
}

void ShadowMapCache::Destroy(ShadowMapCache* cache)
{
    if (cache == nullptr)
        return;
    cache->~ShadowMapCache();
    MemFree(cache, Label);
}

CachedShadowMap* ShadowMapCache::Find(ShadowMapCache& cache, int32_t key)
{
    const auto found = cache.entries.find(key);
    return found != cache.entries.end() ? &found->second : nullptr;
}

void ShadowMapCache::Insert(ShadowMapCache& cache, const CachedShadowMap& entry, int32_t key)
{
    cache.entries.emplace(key, entry);
}

void ShadowMapCache::Clear(ShadowMapCache& cache)
{
    RenderTexturePool* pool = RenderTexturePool::Get();
    for (const auto& [key, entry] : cache.entries)
        if (entry.texture != nullptr && pool != nullptr)
            pool->ReleaseTemporary(entry.texture);
    // Emptied even without a pool, so no released texture can be found again.
    cache.entries.clear();
}
