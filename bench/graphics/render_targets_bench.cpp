// Render targets: surface lookups, the temporary pool's search and binding.
//
// Surface lookups: RenderSurfaceMap finds from 8 reader threads while one writer inserts and
// erases 1% of the keys, beside std::shared_mutex over std::unordered_map with the same keys.
// Target: at most 0.5x the baseline's time.
//
// Pool: GetTemporary then ReleaseTemporary with 256 free entries of mixed descriptors, the
// wanted one last, beside a brute-force memcmp loop over the same 256 keys. Target: within 1.2x.
//
// Binding: RenderTexture::SetActive of two created textures in turn on the null device, beside
// direct SetActiveRenderTargets calls with the same prepared records. Target: within 1.3x.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "fuzz/graphics_classes_startup.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/texture/render_surface_map.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_pool.h"

namespace {

// Compares three render target paths with plain baselines, each pair working on the same data. The
// lookup pair shares one array of surfaces: the first 4096 are keys that stay put while the loop
// runs, and the last 40 are inserted and erased by a writer thread. Thread 0 fills the map before
// the loop and empties it afterwards, relying on the benchmark library to hold all threads at both
// ends of the loop. The pool pair draws its descriptors from one generator, and the binding pair
// makes its textures with one helper and destroys them after unbinding.
constexpr int32_t KeyCount = 4096;
constexpr int32_t ReaderThreads = 8;

// Keys as surfaces are laid out: 32-byte records of one array.
std::vector<RenderSurface>& Surfaces()
{
    // 4096 keys plus 40 for the writer. The maps are keyed by element address, so this vector must
    // not be resized while entries are in them.
    static std::vector<RenderSurface> surfaces(KeyCount + KeyCount / 100);
    return surfaces;
}

// A made-up non-null address with no object behind it. It is only stored and handed back as a
// pointer, and must not be dereferenced.
RenderTexture* Owner() { return reinterpret_cast<RenderTexture*>(uintptr_t(0x1000)); }

void SurfaceMapLookups(benchmark::State& state)
{
    std::vector<RenderSurface>& surfaces = Surfaces();
    if (state.thread_index() == 0)
        for (int32_t index = 0; index < KeyCount; ++index)
            RenderSurfaceMap::Insert(&surfaces[size_t(index)], Owner());
    // Each thread starts at its own point, thread 1 at 977 and thread 2 at 1954, so the readers do
    // not walk the keys in step.
    uint32_t cursor = uint32_t(state.thread_index()) * 977;
    int32_t churn = 0;
    for (auto _ : state) {
        // Indices 0 to 7 read; index 8, the ninth thread, writes. An insert and erase together
        // count as one of its iterations.
        if (state.thread_index() == ReaderThreads) {
            // The writer: 1% of the keys come and go.
            RenderSurface* extra = &surfaces[size_t(KeyCount + churn)];
            RenderSurfaceMap::Insert(extra, Owner());
            RenderSurfaceMap::Erase(extra);
            // Cycles through 0 to 39, so the writer touches elements 4096 to 4135 only. Readers
            // ask for 0 to 4095, so each lookup is for a key that is present.
            churn = (churn + 1) % (KeyCount / 100);
            continue;
        }
        // A linear congruential step whose unsigned overflow wraps by definition. As 4096 is a
        // power of two, the remainder is the low 12 bits, and with these constants those pass
        // through every key once in 4096 steps.
        cursor = cursor * 1664525u + 1013904223u;
        benchmark::DoNotOptimize(RenderSurfaceMap::Find(&surfaces[cursor % KeyCount]));
    }
    // The library may call the function again with another iteration count, so the map is left
    // without these keys.
    if (state.thread_index() == 0)
        for (int32_t index = 0; index < KeyCount; ++index)
            RenderSurfaceMap::Erase(&surfaces[size_t(index)]);
}
// Eight readers and the writer, measured by wall clock because the threads run at the same time.
BENCHMARK(SurfaceMapLookups)->Threads(ReaderThreads + 1)->UseRealTime();

std::shared_mutex baselineLock;
std::unordered_map<const RenderSurface*, RenderTexture*> baselineMap;

void SharedMutexMapLookups(benchmark::State& state)
{
    std::vector<RenderSurface>& surfaces = Surfaces();
    if (state.thread_index() == 0) {
        // Held only while filling: the block ends before the loop, where this same thread takes
        // the lock again as a reader.
        std::unique_lock lock(baselineLock);
        for (int32_t index = 0; index < KeyCount; ++index)
            baselineMap[&surfaces[size_t(index)]] = Owner();
    }
    uint32_t cursor = uint32_t(state.thread_index()) * 977;
    int32_t churn = 0;
    for (auto _ : state) {
        if (state.thread_index() == ReaderThreads) {
            const RenderSurface* extra = &surfaces[size_t(KeyCount + churn)];
            {
                // Insert and erase lock separately, as the two calls on the surface map are
                // separate, so readers can get in between them.
                std::unique_lock lock(baselineLock);
                baselineMap[extra] = Owner();
            }
            {
                std::unique_lock lock(baselineLock);
                baselineMap.erase(extra);
            }
            churn = (churn + 1) % (KeyCount / 100);
            continue;
        }
        cursor = cursor * 1664525u + 1013904223u;
        // Held to the end of the iteration, because found is read below and an insert that
        // rehashes the map would invalidate it.
        std::shared_lock lock(baselineLock);
        const auto found = baselineMap.find(&surfaces[cursor % KeyCount]);
        benchmark::DoNotOptimize(found != baselineMap.end() ? found->second : nullptr);
    }
    if (state.thread_index() == 0) {
        std::unique_lock lock(baselineLock);
        baselineMap.clear();
    }
}
BENCHMARK(SharedMutexMapLookups)->Threads(ReaderThreads + 1)->UseRealTime();

// ---- Pool -----------------------------------------------------------------------------------

constexpr int32_t FreeEntries = 256;

// For indices 0 to 255 width and height together are unique, each from 16 to 31, so no two
// descriptors match. Index 255 gives 31 by 31, depth format 0 and color format 2.
TemporaryTextureDescriptor Mixed(int32_t index)
{
    TemporaryTextureDescriptor descriptor;
    descriptor.width = 16 + (index % 16);
    descriptor.height = 16 + (index / 16);
    descriptor.depthFormat = index % 3;
    descriptor.colorFormat = index % 2 == 0 ? 0 : 2;
    return descriptor;
}

void PoolGetAndRelease(benchmark::State& state)
{
    GraphicsClassesStartup::StartOnce();
    RenderTexturePool::CreateGlobal();
    RenderTexturePool& pool = *RenderTexturePool::Get();
    std::vector<RenderTexture*> made;
    for (int32_t index = 0; index < FreeEntries; ++index)
        made.push_back(pool.GetTemporary(Mixed(index)));
    for (RenderTexture* texture : made)
        pool.ReleaseTemporary(texture);
    // The descriptor made and released last in the setup.
    const TemporaryTextureDescriptor wanted = Mixed(FreeEntries - 1);
    for (auto _ : state) {
        RenderTexture* texture = pool.GetTemporary(wanted);
        // Returning the texture makes it free again, so the next iteration can find it instead of
        // needing a new one.
        pool.ReleaseTemporary(texture);
    }
    // The pool's textures go before the pool itself, and a repeated call of this function starts
    // from a new pool.
    pool.DestroyAll();
    RenderTexturePool::DestroyGlobal();
}
BENCHMARK(PoolGetAndRelease);

void MemcmpSearch(benchmark::State& state)
{
    std::vector<TemporaryTextureKey> keys(FreeEntries);
    for (int32_t index = 0; index < FreeEntries; ++index) {
        const TemporaryTextureDescriptor descriptor = Mixed(index);
        keys[size_t(index)].width = descriptor.width;
        keys[size_t(index)].height = descriptor.height;
        keys[size_t(index)].depthFormat = descriptor.depthFormat;
        keys[size_t(index)].colorFormat = descriptor.colorFormat;
    }
    // A copy of the key at index 255, so the loop below compares all 256 keys before it stops.
    const TemporaryTextureKey wanted = keys.back();
    for (auto _ : state) {
        const TemporaryTextureKey* found = nullptr;
        for (const TemporaryTextureKey& key : keys) {
            // Makes the compiler treat each key as used, so it cannot work out the search once and
            // reuse the result.
            benchmark::DoNotOptimize(key);
            if (std::memcmp(&key, &wanted, sizeof(key)) == 0) {
                found = &key;
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(MemcmpSearch);

// ---- Binding --------------------------------------------------------------------------------

struct BindingTextures {
    RenderTexture* textures[2];
};

BindingTextures MakeBindingTextures()
{
    GraphicsClassesStartup::StartOnce();
    BindingTextures made{};
    for (RenderTexture*& texture : made.textures) {
        texture = static_cast<RenderTexture*>(
            ProduceObject(&RenderTexture::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        // 64 by 64 must agree with the viewport that the direct device benchmark sets.
        texture->SetWidth(64);
        texture->SetHeight(64);
        texture->Create();
    }
    return made;
}

void SetActiveAlternating(benchmark::State& state)
{
    const BindingTextures made = MakeBindingTextures();
    int32_t which = 0;
    for (auto _ : state) {
        RenderTexture::SetActive(made.textures[which], 0, -1, 0, 0);
        // Flips between 0 and 1, so consecutive calls never name the same texture.
        which ^= 1;
    }
    // Unbinds first, so that neither texture is the active target when it is destroyed.
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    for (RenderTexture* texture : made.textures)
        NativeObject::Destroy(texture);
}
BENCHMARK(SetActiveAlternating);

void DeviceTargetsAlternating(benchmark::State& state)
{
    const BindingTextures made = MakeBindingTextures();
    GraphicsDevice* device = GetThreadOrRealGraphicsDevice();
    // Filled before the loop, so the timed part has no surface lookups on the textures.
    RenderTargetSetup setups[2];
    for (int32_t index = 0; index < 2; ++index) {
        setups[index].colorSurfaces[0] = made.textures[index]->GetColorSurface();
        setups[index].depthSurface = made.textures[index]->GetDepthSurface();
        setups[index].colorCount = 1;
    }
    int32_t which = 0;
    for (auto _ : state) {
        device->SetActiveRenderTargets(setups[which]);
        device->SetViewport(RectInt{0, 0, 64, 64});
        which ^= 1;
    }
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    for (RenderTexture* texture : made.textures)
        NativeObject::Destroy(texture);
}
BENCHMARK(DeviceTargetsAlternating);

}  // namespace
