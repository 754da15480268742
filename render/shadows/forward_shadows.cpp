// The forward pass's shadows.

#include "render/shadows/forward_shadows.h"

#include <algorithm>
#include <cstring>

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_pool.h"
#include "render/lighting/active_light.h"
#include "render/lighting/light_shared_data.h"
#include "render/camera/camera.h"
#include "render/render_node.h"
#include "render/renderers/renderer_node.h"
#include "render/shadows/screen_space_shadow_choice.h"
#include "render/shadows/screen_space_shadow_mask.h"
#include "render/shadows/shadow_map_job.h"
#include "render/shadows/shadow_map_render.h"
#include "render/shadows/shadow_settings.h"
#include "render/shadows/shadow_sphere.h"

namespace {

// The shadow map slot (eg_ShadowMapTexture) of the device's built-in textures.
constexpr int32_t ShadowMapTextureSlot = 1;
// Dimension codes written beside the texture id when a shadow texture is bound.
constexpr int32_t TextureDimension2D = 2;
constexpr int32_t TextureDimensionCube = 4;

MinMaxAABB BoxOf(const AABB& box) { return MinMaxAABB(box.center - box.extents, box.center + box.extents); }

// Gives back what the pass owns: a texture goes to the pool only when its cached flag is 0,
// because a flagged one belongs to the camera's cache. Pointers and flags are cleared in either
// case, so a second call releases nothing.
void ReleaseMap(ForwardShadowMap& map)
{
    RenderTexturePool* pool = RenderTexturePool::Get();
    if (map.texture != nullptr && map.textureCached == 0 && pool != nullptr)
        pool->ReleaseTemporary(map.texture);
    map.texture = nullptr;
    if (map.mask != nullptr && map.maskCached == 0 && pool != nullptr)
        pool->ReleaseTemporary(map.mask);
    map.mask = nullptr;
    map.textureCached = map.maskCached = 0;
    if (map.job != nullptr)
        map.job->Release();
    map.job = nullptr;
}

// Instance id 0 names no object: two such lights would share one entry.
int32_t CacheKeyOf(const ForwardShadowMap& map)
{
    const ActiveLight* light = map.entry.light;
    return light != nullptr && light->sharedData != nullptr ? light->sharedData->ownerInstanceId : 0;
}

// The cache's map of the light, which the pass then neither renders nor returns.
bool TakeCachedMap(ForwardShadowMap& map, ShadowMapCache& cache)
{
    // Key 0 is never looked up, so a light without an owner id gets a map of its own in each pass.
    const int32_t key = CacheKeyOf(map);
    const CachedShadowMap* cached = key != 0 ? ShadowMapCache::Find(cache, key) : nullptr;
    if (cached == nullptr || cached->texture == nullptr)
        return false;
    map.data = *cached;
    // The copied data gives up its texture pointer; the texture is held just by the map's texture
    // or mask field, whose cached flag tells ReleaseMap to leave it alone.
    map.data.texture = nullptr;
    // A cache entry holds a single texture, and this flag tells which kind it is: a collected
    // screen-space mask or the shadow map itself.
    if (cached->screenSpaceMask != 0) {
        map.mask = cached->texture;
        map.maskCached = 1;
    } else {
        map.texture = cached->texture;
        map.textureCached = 1;
    }
    return true;
}

bool FromCache(const ForwardShadowMap& map) { return map.textureCached != 0 || map.maskCached != 0; }

}  // namespace

// Does no harm after an explicit FinishForwardShadows, which leaves nothing to release.
ForwardShadows::~ForwardShadows() { FinishForwardShadows(*this); }

// An entry alone is not enough: a light whose job could not be made, or whose render gave no
// texture, yields null here, and BindForwardShadow then turns shadows off for it.
const ForwardShadowMap* ForwardShadows::Find(const ActiveLight* light) const
{
    if (light == nullptr)
        return nullptr;
    if (main.entry.light == light)
        return main.texture != nullptr || main.mask != nullptr ? &main : nullptr;
    for (const ForwardShadowMap& map : others)
        if (map.entry.light == light)
            return map.texture != nullptr || map.mask != nullptr ? &map : nullptr;
    return nullptr;
}

bool ReceivesShadows(const RenderNode& node)
{
    return RendererFlags::Field(node.flags, RendererFlags::ReceiveShadowsShift, 1) != 0;
}

bool CastsShadows(const ActiveLight& light)
{
    return light.sharedData != nullptr && light.sharedData->shadows.shadowType != 0 && light.onScreen != 0;
}

// Called per receiver, before SetupForwardShadowJobs, which hands the gathered boxes to the shadow
// map jobs. The first receiver of the main light sets its box and later ones widen it.
void AddForwardShadowReceiver(ForwardShadows& shadows, const ActiveLight* mainLight, const ActiveLight* const* pixelLights,
                              int32_t pixelLightCount, const Matrix4x4f& worldToView, float shadowDistance,
                              const AABB& receiver)
{
    if (mainLight != nullptr && CastsShadows(*mainLight)) {
        if (shadows.main.entry.light == nullptr) {
            shadows.main.entry.light = mainLight;
            shadows.main.entry.receiverBounds = BoxOf(receiver);
        } else {
            shadows.main.entry.receiverBounds.EncapsulateAABB(receiver);
        }
    }
    // AddShadowedLight works on plain entries, so the known ones are copied out, updated and
    // merged back by index. With lights A and B known and a receiver lit by B and C, the list
    // becomes A, B with a wider box, C: the first two overwrite their entries and C is appended as
    // a new map.
    DynamicArray<ForwardShadowEntry> entries(LabelTempThread);
    for (const ForwardShadowMap& map : shadows.others)
        entries.PushBack(map.entry);
    for (int32_t index = 0; index < pixelLightCount; ++index) {
        const ActiveLight* light = pixelLights[index];
        // The main light is skipped because it has its own entry; the null test must precede
        // CastsShadows, which takes a reference.
        if (light == mainLight || light == nullptr || !CastsShadows(*light))
            continue;
        AddShadowedLight(*light, worldToView, shadowDistance, entries, receiver);
    }
    // Entries only grow or get appended: the known ones keep their places.
    for (uint32_t index = 0; index < entries.Size(); ++index) {
        if (index < shadows.others.Size()) {
            shadows.others[index].entry = entries[index];
            continue;
        }
        ForwardShadowMap map;
        map.entry = entries[index];
        shadows.others.PushBack(map);
    }
}

// Gives each gathered light either the cache's map or a job to render one, then computes its fade.
// It runs after the receivers are complete and before RenderForwardShadowMaps, which runs the
// jobs.
void SetupForwardShadowJobs(ForwardShadows& shadows, CameraCullingResults& results, Camera& camera)
{
    const float distance = GetCameraShadowDistance(camera);
    const auto fade = [&](ForwardShadowMap& map) {
        // Reading the shared data unchecked relies on the entries coming from
        // AddForwardShadowReceiver, which admits only lights that pass CastsShadows.
        const float strength = std::clamp(map.entry.light->sharedData->shadows.strength, 0.0f, 1.0f);
        ComputeShadowFadeParameters(camera, strength, distance, 0.0f, map.fade);
    };
    ShadowMapCache& cache = camera.GetShadowMapCache();
    using ForwardShadowConstants::ReceiverBoundsEpsilon;
    if (shadows.main.entry.light != nullptr) {
        ForwardShadowMap& map = shadows.main;
        if (!TakeCachedMap(map, cache)) {
            // The main light's box is widened on every side before the job sees it; with a cached
            // map the box is not needed and stays as gathered.
            MinMaxAABB& bounds = map.entry.receiverBounds;
            const Vector3f grow(ReceiverBoundsEpsilon, ReceiverBoundsEpsilon, ReceiverBoundsEpsilon);
            bounds = MinMaxAABB(bounds.min - grow, bounds.max + grow);
            map.job = ShadowMapJob::Create(results, *map.entry.light, bounds);
        }
        // With neither job nor cached map the main entry is emptied, so later steps treat it as
        // having no main light. Other lights in that state stay in the list without a texture,
        // which keeps the indices of the list steady, and Find returns null for them.
        if (map.job == nullptr && !FromCache(map))
            map.entry.light = nullptr;
        else
            fade(map);
    }
    for (ForwardShadowMap& map : shadows.others) {
        if (!TakeCachedMap(map, cache))
            map.job = ShadowMapJob::Create(results, *map.entry.light, map.entry.receiverBounds);
        if (map.job != nullptr || FromCache(map))
            fade(map);
    }
}

// Needs a job that has just rendered, as the shadow data is read from it. The cached flag is 0
// because the texture is the pass's own until StoreForwardShadowMaps gives it to the cache.
void AdoptRenderedShadowMap(ForwardShadowMap& map, RenderTexture* texture)
{
    map.texture = texture;
    map.textureCached = 0;
    map.data = MakeShadowData(*map.job);
}

bool RenderForwardShadowMaps(ForwardShadows& shadows, GlobalShaderProperties& globals)
{
    bool any = false;
    const auto render = [&](ForwardShadowMap& map) {
        // Maps taken from the cache have no job: they are not rendered again but still count as
        // present below.
        if (map.job != nullptr)
            AdoptRenderedShadowMap(map, map.job->Render(globals));
        any |= map.texture != nullptr || map.mask != nullptr;
    };
    render(shadows.main);
    for (ForwardShadowMap& map : shadows.others)
        render(map);
    shadows.present = any ? 1 : 0;
    return any;
}

// Replaces the main light's map by a screen-space mask where the camera and light permit it. On
// the early returns the map is untouched and receivers sample it directly.
bool CollectForwardScreenSpaceShadows(ForwardShadows& shadows, Camera& camera, GlobalShaderProperties& globals)
{
    ForwardShadowMap& map = shadows.main;
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (map.entry.light == nullptr || map.entry.light->sharedData == nullptr || map.texture == nullptr ||
        map.mask != nullptr || device == nullptr)
        return false;
    const bool stereo = camera.IsStereoEnabled();
    // Collecting outside stereo hands the map back to the pool, which must not take the cache's.
    if (map.textureCached != 0 && !stereo)
        return false;
    const CachedShadowMap& data = map.data;
    // The mask pass rebuilds positions from the camera's depth texture; a camera that drew none
    // keeps its receivers on the map itself.
    if (data.lightKind != ShadowMapJob::LightKindDirectional || data.cascadesAllowed == 0 ||
        camera.GetDepthTexture() == nullptr || !UsesScreenSpaceShadows(CurrentScreenSpaceShadowInputs(), false))
        return false;
    // The mask pass reads the cascades as a receiver would.
    camera.SetupRenderWithFlags(globals, 0);
    uint32_t& keywordWord = globals.keywords.words[0];
    // Binding while the mask is still null selects the shadow map itself as the source of the mask
    // pass, with the keywords and values for reading it.
    BindForwardShadow(&map, true, keywordWord, *device);
    // Outside stereo this call gives the map back to the pool, so the pointer is dropped right
    // after; keeping it would make ReleaseMap return the texture twice. In stereo the map stays
    // with the pass.
    map.mask = CollectScreenSpaceShadows(camera, &map.entry.light->sharedData->commandBuffers, map.texture,
                                         data.shadowType, data.lightKind, globals, keywordWord);
    if (!stereo)
        map.texture = nullptr;  // back in the pool
    // The keywords were set just for the mask pass; cleared here, they do not leak into the draws
    // that follow.
    ClearShadowKeywordBits(keywordWord);
    return map.mask != nullptr;
}

// Hands the pass's maps to the cache for later passes to find with TakeCachedMap. Setting the
// cached flag passes ownership on, so ReleaseMap no longer returns that texture to the pool.
void StoreForwardShadowMaps(ForwardShadows& shadows, ShadowMapCache& cache, bool stereo)
{
    const auto store = [&](ForwardShadowMap& map) {
        const int32_t key = CacheKeyOf(map);
        // A light already in the cache is not inserted again; the pass then keeps its own map and
        // releases it at the end.
        if (FromCache(map) || key == 0 || ShadowMapCache::Find(cache, key) != nullptr)
            return;
        CachedShadowMap entry = map.data;
        // In stereo each pass collects its own mask from the kept map.
        const bool keepMask = map.mask != nullptr && !stereo;
        // A mono pass with a mask stores the mask with the flag 1. A stereo pass with both stores
        // the map with the flag 0, while its mask stays the pass's own and goes back to the pool
        // in ReleaseMap.
        entry.texture = keepMask ? map.mask : map.texture;
        entry.screenSpaceMask = keepMask ? 1 : 0;
        if (entry.texture == nullptr)
            return;
        ShadowMapCache::Insert(cache, entry, key);
        if (keepMask)
            map.maskCached = 1;
        else
            map.textureCached = 1;
    };
    store(shadows.main);
    for (ForwardShadowMap& map : shadows.others)
        store(map);
}

// The order matters: collecting comes before storing, so that the cache receives the finished
// mask. Stored first, the map would carry the cached flag and, outside stereo, the collection
// would refuse it.
bool PrepareForwardShadows(ForwardShadows& shadows, Camera& camera, GlobalShaderProperties& globals)
{
    const bool any = RenderForwardShadowMaps(shadows, globals);
    if (!any)
        return false;
    CollectForwardScreenSpaceShadows(shadows, camera, globals);
    StoreForwardShadowMaps(shadows, camera.GetShadowMapCache(), camera.IsStereoEnabled());
    return true;
}

// A mask, when there is one, wins over the map. With no map, no texture or an item that does not
// receive shadows, just the keywords are cleared: the device's values stay as they were, unread by
// a variant without shadows.
void BindForwardShadow(const ForwardShadowMap* map, bool receives, uint32_t& keywordWord, GraphicsDevice& device)
{
    const RenderTexture* bound = map != nullptr ? (map->mask != nullptr ? map->mask : map->texture) : nullptr;
    if (bound == nullptr || !receives) {
        ClearShadowKeywordBits(keywordWord);
        return;
    }
    const CachedShadowMap& data = map->data;
    const bool collected = map->mask != nullptr;
    SetShadowKeywordBits(keywordWord, data.lightKind, data.shadowType, data.lightKind, collected, collected);
    BuiltinValueBlock& block = device.GetBuiltinValues();
    block.matrices[ShadowBuiltin::WorldToShadow0] = data.cascadeWorldToShadow[0];
    SetCascadeShadowValues(device, data, keywordWord);
    SetShadowLightValues(device, data);
    BuiltinTextureSlot& slot = block.textures[ShadowMapTextureSlot];
    slot.words[0] = int32_t(bound->GetTextureId());
    // A collected mask is a flat screen texture whatever the light's map was, so the cube
    // dimension applies only when the map itself is bound.
    slot.words[1] = data.cube != 0 && !collected ? TextureDimensionCube : TextureDimension2D;
    // The fade was computed in SetupForwardShadowJobs, for cached maps too, since it depends on
    // the current camera.
    std::memcpy(block.vectors[ShadowBuiltin::ShadowStrength], map->fade, sizeof map->fade);
    // The offsets follow the texture really bound: the mask's size when collected, the map's
    // otherwise.
    SetShadowTexelOffsets(block, bound->GetWidth(), bound->GetHeight());
}

void SetShadowTexelOffsets(BuiltinValueBlock& block, int32_t width, int32_t height)
{
    using ForwardShadowConstants::TexelOffsetFactor;
    // The offset is a fixed share of one texel in texture coordinates, so doubling the width
    // halves x. A size of zero gives an offset of zero instead of a division by zero.
    const float x = width > 0 ? TexelOffsetFactor / float(width) : 0.0f;
    const float y = height > 0 ? TexelOffsetFactor / float(height) : 0.0f;
    // The four corners around the sample point, from (-x, -y) at index 0 to (x, y) at index 3,
    // each in a vector of its own.
    const float offsets[ShadowBuiltin::ShadowOffsetCount][2] = {{-x, -y}, {x, -y}, {-x, y}, {x, y}};
    for (int32_t k = 0; k < ShadowBuiltin::ShadowOffsetCount; ++k) {
        float* v = block.vectors[ShadowBuiltin::ShadowOffsets0 + k];
        v[0] = offsets[k][0];
        v[1] = offsets[k][1];
        v[2] = 0.0f;
        v[3] = 0.0f;
    }
}

// Call it once the shadows are no longer drawn with, as the pool may then hand the textures out
// again. Afterwards the object is empty and can gather receivers for another pass.
void FinishForwardShadows(ForwardShadows& shadows)
{
    ReleaseMap(shadows.main);
    // With the light null again, the next AddForwardShadowReceiver starts a fresh box instead of
    // widening the old one.
    shadows.main.entry = ForwardShadowEntry{};
    for (ForwardShadowMap& map : shadows.others)
        ReleaseMap(map);
    // Emptied only after the loop, because the list holds the texture and job pointers that had to
    // be released.
    shadows.others.Resize(0);
    shadows.present = 0;
}
