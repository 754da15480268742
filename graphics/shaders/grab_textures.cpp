/*
 * Hands out pooled textures for screen grabs and records which ones are in use, in one state
 * object shared by the free functions and every cache. A grab can run in one go, which requests,
 * copies and publishes, or in two steps through a cache: Prepare obtains the texture and builds
 * its sheet, then Apply copies the pixels and publishes again. Both paths go through
 * GetGrabTexture, which decides between reuse and a new request. ReleaseGrabTextures gives
 * everything back, and caches prepared earlier still hold the old texture ids, so they should be
 * destroyed along with the frame.
 */
#include "graphics/shaders/grab_textures.h"

#include <algorithm>

#include "core/containers/dynamic_array.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_pool.h"
#include "graphics/shaders/global_shader_properties.h"

namespace {

// The texture is null when the pool gave none; the entry stays, so a later grab of the property
// can fill it.
struct NamedGrab {
    ShaderPropertyId property;
    RenderTexture* texture;
};

struct GrabState {
    GrabViewSource viewSource = nullptr;
    RenderTexture* shared = nullptr;
    DynamicArray<NamedGrab> named{Label68};
};

// Built on first use, so no other file's static initialisation can reach the array before it
// exists.
GrabState& State()
{
    static GrabState state;
    return state;
}

GraphicsDevice* Device()
{
    return GetThreadOrRealGraphicsDevice();
}

// The grab's size and the rectangle it copies: the active target's whole surface, else the view.
void ResolveGrabArea(const GrabView& view, RectInt& rect, int32_t& width, int32_t& height)
{
    if (const RenderTexture* target = RenderTexture::GetActive(0)) {
        width = target->width;
        height = target->height;
        rect = RectInt{0, 0, width, height};
        return;
    }
    // Only the texture size is raised to 1; the rectangle keeps its own size. A view 0 pixels wide
    // gives a texture 1 wide and a copy of width 0.
    rect = view.pixelRect;
    width = std::max(rect.width, 1);
    height = std::max(rect.height, 1);
}

RenderTexture* RequestTexture(const GrabView& view, int32_t width, int32_t height)
{
    RenderTexturePool* pool = RenderTexturePool::Get();
    if (pool == nullptr)
        return nullptr;
    TemporaryTextureDescriptor descriptor;
    descriptor.width = std::max(width, 1);
    descriptor.height = std::max(height, 1);
    descriptor.colorFormat = view.wideFormat ? GrabTextureWideFormat : GrabTextureFormat;
    RenderTexture* texture = pool->GetTemporary(descriptor);
    if (texture != nullptr)
        texture->SetName(GrabTextureName);
    return texture;
}

// The rectangle within the texture: a view larger than the texture copies what fits.
RectInt FitGrabRect(const RectInt& rect, const RenderTexture& texture)
{
    // Only the size is limited; the origin stays. A 1920 by 1080 rectangle with a 1280 by 720
    // texture becomes 1280 by 720 at the same x and y.
    RectInt fitted = rect;
    fitted.width = std::clamp(fitted.width, 0, texture.width);
    fitted.height = std::clamp(fitted.height, 0, texture.height);
    return fitted;
}

void CopyTargetRect(uint32_t textureId, int32_t width, int32_t height, const RectInt& rect)
{
    if (GraphicsDevice* device = Device())
        device->GrabScreenRect(textureId, width, height, rect);
}

// Grab textures are render targets read upside down from an ordinary texture's rows.
void PublishTexture(PropertySheet& sheet, ShaderPropertyId property, const RenderTexture& texture)
{
    // The texel height is negative to mark the flipped rows: a 1024 by 512 texture publishes
    // 1/1024 and -1/512. The max keeps a zero size from dividing by zero.
    sheet.SetTextureById(property, texture.GetTextureId(), texture.width, texture.height,
                         1.0f / float(std::max(texture.width, 1)), -1.0f / float(std::max(texture.height, 1)));
}

}  // namespace

void SetGrabViewSource(GrabViewSource source)
{
    State().viewSource = source;
}

ShaderPropertyId GetDefaultGrabProperty()
{
    // Looked up each time: the property ids start again with every start of the engine.
    return ShaderPropertyNameToID(DefaultGrabPropertyName);
}

RenderTexture* GetGrabTexture(const GrabView& view, ShaderPropertyId property, bool shared, bool grabNow,
                              bool* found)
{
    GrabState& state = State();
    RectInt rect;
    int32_t width = 0;
    int32_t height = 0;
    ResolveGrabArea(view, rect, width, height);
    bool reused = false;
    RenderTexture* texture = nullptr;
    if (shared) {
        // The previous shared texture goes back before the next is requested, so the default grab
        // holds at most one at a time.
        if (RenderTexturePool* pool = RenderTexturePool::Get(); pool != nullptr && state.shared != nullptr)
            pool->ReleaseTemporary(state.shared);
        state.shared = RequestTexture(view, width, height);
        texture = state.shared;
    } else {
        NamedGrab* entry = nullptr;
        for (NamedGrab& named : state.named)
            if (named.property == property)
                entry = &named;
        // An entry left with a null texture is not reused but filled in place below, which keeps
        // one entry per property.
        if (entry != nullptr && entry->texture != nullptr) {
            texture = entry->texture;
            reused = true;
        } else {
            texture = RequestTexture(view, width, height);
            if (entry != nullptr)
                entry->texture = texture;
            else
                state.named.PushBack(NamedGrab{property, texture});
        }
    }
    // Written before the early returns, so the caller gets an answer even when the result is null.
    if (found != nullptr)
        *found = reused;
    // A reused texture returns here, before any copy, so it keeps the pixels of the first grab.
    if (texture == nullptr || reused)
        return texture;
    // On failure the texture stays recorded in the state, so ReleaseGrabTextures still returns it
    // to the pool.
    if (RenderTexture::EnsureCreated(texture) == nullptr)
        return nullptr;
    if (grabNow)
        CopyTargetRect(texture->GetTextureId(), texture->width, texture->height, FitGrabRect(rect, *texture));
    texture->SetFilterMode(TextureSettings::FilterBilinear);
    return texture;
}

void GrabIntoGlobalTexture(ShaderPropertyId property, GlobalShaderProperties* globals)
{
    GrabState& state = State();
    GrabView view;
    if (globals == nullptr || state.viewSource == nullptr || !state.viewSource(view))
        return;
    // The missing property id selects the shared texture, but publishing needs a real id, hence
    // the lookup of the default name.
    const bool shared = property == NoShaderPropertyId;
    const ShaderPropertyId used = shared ? GetDefaultGrabProperty() : property;
    if (const RenderTexture* texture = GetGrabTexture(view, used, shared, true, nullptr))
        PublishTexture(globals->sheet, used, *texture);
}

void ReleaseGrabTextures()
{
    GrabState& state = State();
    if (RenderTexturePool* pool = RenderTexturePool::Get()) {
        pool->ReleaseTemporary(state.shared);
        for (const NamedGrab& named : state.named)
            pool->ReleaseTemporary(named.texture);
    }
    // Cleared even when there is no pool, so no texture pointer is carried into the next frame.
    state.shared = nullptr;
    state.named.Resize(0);
}

uint32_t GetGrabTextureCount()
{
    const GrabState& state = State();
    uint32_t count = state.shared != nullptr ? 1 : 0;
    for (const NamedGrab& named : state.named)
        count += named.texture != nullptr ? 1 : 0;
    return count;
}

bool GrabTextureCache::Prepare(ShaderPropertyId property, const GrabView& view, GlobalShaderProperties* globals)
{
    const bool forDefault = property == NoShaderPropertyId;
    const ShaderPropertyId used = forDefault ? GetDefaultGrabProperty() : property;
    // A second Prepare of the same property keeps the first sheet and does not publish it again;
    // Apply does that.
    if (sheets.count(used) != 0)
        return true;
    bool found = false;
    // Passing false for grabNow leaves the pixels uncopied, because the passes drawn before the
    // grab have yet to run.
    const RenderTexture* texture = GetGrabTexture(view, used, forDefault, false, &found);
    if (texture == nullptr || texture->GetTextureId() == 0)
        return false;
    auto* grab = new GrabSheet();
    grab->textureId = texture->GetTextureId();
    grab->textureWidth = texture->width;
    grab->textureHeight = texture->height;
    int32_t width = 0;
    int32_t height = 0;
    // Resolved again only for the rectangle; the width and height are discarded, since the sheet
    // takes its size from the texture.
    ResolveGrabArea(view, grab->rect, width, height);
    grab->rect = FitGrabRect(grab->rect, *texture);
    PublishTexture(grab->sheet, used, *texture);
    grab->forDefault = forDefault;
    // A reused texture counts as already copied, so Apply only publishes it; a new one starts at
    // false and is copied by the first Apply.
    grab->copied = found;
    sheets[used] = grab;
    if (globals != nullptr)
        globals->sheet.CopyTextureFrom(used, grab->sheet);
    return true;
}

void GrabTextureCache::Apply(ShaderPropertyId property, GlobalShaderProperties* globals)
{
    const ShaderPropertyId used = property == NoShaderPropertyId ? GetDefaultGrabProperty() : property;
    const auto entry = sheets.find(used);
    if (entry == sheets.end())
        return;
    GrabSheet& grab = *entry->second;
    // The default grab is copied at every Apply, since each grab pass expects the screen as it is
    // then; a named one stops after its first copy.
    if (grab.forDefault || !grab.copied) {
        CopyTargetRect(grab.textureId, grab.textureWidth, grab.textureHeight, grab.rect);
        grab.copied = true;
    }
    if (globals != nullptr)
        globals->sheet.CopyTextureFrom(used, grab.sheet);
}

void GrabTextureCache::Destroy()
{
    // The cache owns the sheets but not the textures, which belong to the shared state and go back
    // through ReleaseGrabTextures.
    for (auto& [property, grab] : sheets)
        delete grab;
    sheets.clear();
}
