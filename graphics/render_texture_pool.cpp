/*
 * Hands out render textures by description and takes them back for reuse. GetTemporary turns
 * relative sizes into pixels, refuses descriptions it cannot serve, then looks for an idle entry
 * that matches before it makes a texture. ReleaseTemporary only marks the entry idle; ReleaseAll
 * is what destroys the textures.
 */
#include "graphics/render_texture_pool.h"

#include "core/log/report.h"
#include "graphics/render_texture.h"

namespace {

constexpr bool IsPowerOfTwo(int32_t value) { return value > 0 && (value & (value - 1)) == 0; }

// A size of 1 or more is taken as it is, 0 means the reference size and a negative one a fraction
// of it: -2 of 1080 gives 540. The result is at least 1, so -4 of 3 gives 1. The divisor has 64
// bits because negating the smallest int32_t would overflow.
int32_t ResolveSize(int32_t requested, int32_t reference)
{
    if (requested >= 1)
        return requested;
    const int64_t divisor = requested == 0 ? 1 : -int64_t(requested);
    const int64_t size = int64_t(reference) / divisor;
    return size < 1 ? 1 : int32_t(size);
}

// The dimension of a cube map render texture.
constexpr int32_t CubeDimension = 4;

}  // namespace

RenderTexturePool& RenderTexturePool::Get()
{
    static RenderTexturePool pool;
    return pool;
}

RenderTexture* RenderTexturePool::GetTemporary(const TemporaryTextureDescription& requested, int32_t referenceWidth,
                                               int32_t referenceHeight)
{
    TemporaryTextureDescription description = requested;
    description.width = ResolveSize(requested.width, referenceWidth);
    description.height = ResolveSize(requested.height, referenceHeight);
    if (!IsPowerOfTwo(description.antiAliasing) || description.antiAliasing > 8)
        return nullptr;
    if ((description.flags & TemporaryTextureFlagCube) != 0 &&
        (description.width != description.height || !IsPowerOfTwo(description.width)))
        return nullptr;
    // The comparison uses the resolved sizes, so -2 of 1920 can reuse a texture asked for as 960.
    for (Entry& entry : entries) {
        if (entry.inUse == 0 && entry.description == description) {
            entry.inUse = 1;
            return entry.texture;
        }
    }
    auto* texture = static_cast<RenderTexture*>(
        ProduceObject(&RenderTexture::typeRecord, 0, Label50, CreateMode::Normal));
    if (texture == nullptr)
        return nullptr;
    texture->width = description.width;
    texture->height = description.height;
    texture->antiAliasing = description.antiAliasing;
    texture->colorFormat = description.format;
    texture->depthFormat = description.depthClass;
    texture->readWrite = description.readWrite;
    texture->dimension = (description.flags & TemporaryTextureFlagCube) != 0 ? CubeDimension : 2;
    // When the entry cannot be stored the texture is destroyed at once, as ReleaseAll would never
    // find it.
    if (!entries.PushBack(Entry{texture, description, 1})) {
        NativeObject::Destroy(texture);
        return nullptr;
    }
    return texture;
}

void RenderTexturePool::ReleaseTemporary(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    for (Entry& entry : entries) {
        if (entry.texture == texture) {
            entry.inUse = 0;
            return;
        }
    }
    ReportAt("RenderTexturePool::ReleaseTemporary: the texture was not handed out by the pool",
             ReportMode::Warning, texture->GetInstanceId());
}

void RenderTexturePool::ReleaseAll()
{
    // Entries still in use go too, so no pointer handed out earlier may be used afterwards.
    for (Entry& entry : entries)
        NativeObject::Destroy(entry.texture);
    entries.ClearAndFree();
}

uint32_t RenderTexturePool::InUseCount() const
{
    uint32_t count = 0;
    for (const Entry& entry : entries)
        count += entry.inUse;
    return count;
}
