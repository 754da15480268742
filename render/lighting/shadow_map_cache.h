#pragma once
// ShadowMapCache: a camera's shadow maps of its current render, by light (the light's instance
// id, so lights made at run time, whose ids are negative, sort first). The pipeline looks a
// light up before rendering its shadow map and inserts what it rendered; the first entry of a
// key wins. Clear hands every texture back to the temporary pool, in key order, and empties
// the cache; the camera clears it at the end of a render unless another pass of the frame
// follows. Destroy frees the cache without touching the textures.
//
// No lock: entries are inserted and the cache is cleared only while none of the camera's jobs
// reads it; concurrent lookups are reads.

#include <cstdint>
#include <functional>
#include <map>

#include "core/memory/memory_label.h"
#include "core/memory/stl_allocator.h"
#include "math/matrix4x4.h"
#include "math/vector3.h"

class RenderTexture;

// What a receiver reads of one light's map: the render pipeline's record, copied in and out
// whole. The cache itself looks only at the texture.
struct CachedShadowMap {
    // The map, or outside stereo a directional light's screen-space mask (screenSpaceMask 1).
    RenderTexture* texture = nullptr;
    // World to shadow of each cascade; a single map's is the first.
    Matrix4x4f cascadeWorldToShadow[4];
    // Centre x, y, z and radius squared of each cascade's sphere.
    float cascadeSpheres[4][4] = {};
    float splitDistances[5] = {};
    int32_t cascadeCount = 0;
    Vector3f lightPosition{0.0f, 0.0f, 0.0f};
    Vector3f lightDirection{0.0f, 0.0f, 1.0f};
    float range = 0.0f;
    float bias = 0.0f;
    // The shadow map job's light kind (0 spot, 1 directional, 2 point) and the light's shadow type.
    int32_t lightKind = 0;
    int32_t shadowType = 0;
    uint8_t cube = 0;
    uint8_t screenSpaceMask = 0;
    // The graphics tier's switch when the map was made: cascades allowed.
    uint8_t cascadesAllowed = 0;
};

class ShadowMapCache {
public:
    // Label 64 of the fixed table, which has no name of its own yet.
    static constexpr MemoryLabel Label = MemoryLabel(64);

    static ShadowMapCache* Create();
    static void Destroy(ShadowMapCache* cache);

    // Valid until the entry is erased; null when the key has none.
    static CachedShadowMap* Find(ShadowMapCache& cache, int32_t key);
    // Keeps an entry already stored under the key.
    static void Insert(ShadowMapCache& cache, const CachedShadowMap& entry, int32_t key);
    static void Clear(ShadowMapCache& cache);

    size_t Size() const { return entries.size(); }

private:
    using Entries = std::map<int32_t, CachedShadowMap, std::less<int32_t>,
                             StlAllocator<std::pair<const int32_t, CachedShadowMap>, Label>>;
    Entries entries;
};
