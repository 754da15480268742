// Binding render textures (or the back buffer) as the device's targets, and the operations on
// the bound surfaces: resolves of the targets that stop being bound, the viewport and the eye
// viewports, the projection flip, readback into a texture, discards and marks. Binding
// allocates nothing: the targets record lives on the stack and lookups are map finds.

#include <algorithm>

#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/pixel_rect.h"
#include "graphics/texture/render_surface_map.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/screen_manager.h"
#include "graphics/texture/texture_service_slots.h"

namespace {

GraphicsDevice* Device() { return GetThreadOrRealGraphicsDevice(); }


// Device flags of the targets record from the SetActive flags.
uint32_t DeviceFlags(uint32_t flags)
{
    // The two flag sets number their bits differently, so each bit is moved by hand:
    // ResolveBoundSurfaces | ForceColorLoad is 2 | 4 = 6 and comes out as 8 | 1 = 9. Bits 4 and 5
    // have the same place in both. KeepViewport has no device bit; ApplyTargets acts on it itself.
    uint32_t device = 0;
    device |= (flags & RenderTargetFlag::ForceColorLoad) != 0 ? 1u << 0 : 0;
    device |= (flags & RenderTargetFlag::ForceDepthLoad) != 0 ? 1u << 1 : 0;
    device |= (flags & RenderTargetFlag::ResolveBoundSurfaces) != 0 ? 1u << 3 : 0;
    return device | (flags & RenderTargetFlag::DevicePassThrough);
}

// Bits of RenderTargetSetup::flags, to be tested only after DeviceFlags. In the SetActive flags
// bit 3 is ForceDepthLoad.
constexpr uint32_t DeviceFlagResolveBound = 1u << 3;
constexpr uint32_t DeviceFlagSkipResolve = 1u << 5;

// Side of a mip level, at least 1: 256 at level 3 is 32, at level 9 the shift gives 0 and the
// result is 1. Levels from 31 up skip the shift, which C++ leaves undefined once it reaches the
// width of the type.
int32_t ShiftedSide(int32_t side, int32_t mip) { return std::max(1, mip < 31 ? side >> mip : 0); }

// Brings the resolved copies up to date for multisampled surfaces about to be unbound. It asks the
// device what is bound now, so it has to run before the new targets are set.
void ResolveLeavingSurfaces(GraphicsDevice& device, const RenderTargetSetup& next)
{
    const uint32_t deviceFlags = next.flags;
    if ((deviceFlags & DeviceFlagSkipResolve) != 0)
        return;
    const int32_t bound = device.GetActiveColorSurfaceCount();
    for (int32_t index = 0; index < bound; ++index) {
        RenderSurface* surface = nullptr;
        device.GetActiveColorSurface(&surface, index);
        // Only a multisampled surface has anything to resolve; the others need no lookup.
        if (surface == nullptr || surface->sampleCount <= 1)
            continue;
        // A surface that is also among the next targets will be drawn into further, so its resolve
        // waits until it leaves, unless the caller asked for bound surfaces to be resolved too.
        const bool staying = std::find(next.colorSurfaces, next.colorSurfaces + next.colorCount, surface) !=
                             next.colorSurfaces + next.colorCount;
        if (staying && (deviceFlags & DeviceFlagResolveBound) == 0)
            continue;
        // The map finds the texture from the bare surface. The resolve needs a copy to write to,
        // and the surface must be the owner's colour surface, since the resolved copy belongs to
        // that one.
        RenderTexture* owner = RenderSurfaceMap::Find(surface);
        if (owner != nullptr && owner->GetResolvedSurface() != nullptr && owner->GetColorSurface() == surface)
            device.ResolveRenderSurface(surface, owner->GetResolvedSurface());
    }
}

// Null counts as the back buffer, so callers may pass a missing colour target straight in.
bool IsBackBuffer(const RenderSurface* surface) { return surface == nullptr || surface->deviceOwned != 0; }

// Picks the pixel rectangle for a new binding. The camera's rectangle wins for the back buffer and
// for textures that follow the camera, but only if the slot is filled, succeeds and raises
// viewportFlag. After that come the whole following texture, the screen manager's size and the
// back buffer's own size, in this order.
RectInt ViewportFor(GraphicsDevice& device, const RenderSurface* color, const RenderTexture* texture, int32_t mip)
{
    const bool follows = texture != nullptr && texture->followCameraViewport != 0;
    if (IsBackBuffer(color) || follows) {
        RectInt cameraRect;
        Rectf normalized;
        bool viewportFlag = false;
        if (const auto rects = GetTextureServiceSlots().CurrentCameraRects;
            rects != nullptr && rects(&cameraRect, &normalized, &viewportFlag) && viewportFlag)
            return cameraRect;
        if (follows)
            return RectInt{0, 0, texture->width, texture->height};
        if (const ScreenManager* screen = ScreenManager::Get())
            return RectInt{0, 0, screen->GetWidth(), screen->GetHeight()};
        RenderSurface* backBuffer = nullptr;
        device.GetBackBufferColorSurface(&backBuffer);
        return backBuffer != nullptr ? RectInt{0, 0, backBuffer->width, backBuffer->height} : RectInt{};
    }
    // Measured on the surface, so it also works when SetActiveVariant is given surfaces without a
    // texture. Level 2 of a 256 x 128 surface gives 64 x 32.
    return RectInt{0, 0, ShiftedSide(color->width, mip), ShiftedSide(color->height, mip)};
}

// Gives each eye its part of the target. The slot maps a normalized rectangle, the full target or
// the camera's for a following texture, to one per eye, which is then scaled to the pixels of the
// bound mip level.
void SetEyeViewports(GraphicsDevice& device, const RenderSurface* color, const RenderTexture* texture, int32_t mip)
{
    const auto map = GetTextureServiceSlots().MapEyeViewport;
    if (map == nullptr || color == nullptr)
        return;
    Rectf normalized(0.0f, 0.0f, 1.0f, 1.0f);
    if (texture != nullptr && texture->followCameraViewport != 0) {
        RectInt pixels;
        Rectf cameraNormalized;
        bool viewportFlag = false;
        if (const auto rects = GetTextureServiceSlots().CurrentCameraRects;
            rects != nullptr && rects(&pixels, &cameraNormalized, &viewportFlag))
            normalized = cameraNormalized;
    }
    const float targetWidth = float(ShiftedSide(color->width, mip));
    const float targetHeight = float(ShiftedSide(color->height, mip));
    for (int32_t eye = 0; eye < 2; ++eye) {
        Rectf eyeRect;
        // An eye the slot gives no rectangle for is skipped, and no viewport is set for it here.
        if (!map(eye, &normalized, &eyeRect))
            continue;
        // An eye rectangle with x 0.5 and width 0.5 on a target 2048 wide starts at pixel 1024 and
        // is 1024 wide.
        const Rectf scaled(eyeRect.x * targetWidth, eyeRect.y * targetHeight, eyeRect.width * targetWidth,
                           eyeRect.height * targetHeight);
        device.SetStereoViewport(eye, RoundRectToPixels(scaled));
    }
}

// Shared last step of every bind made through SetActiveVariant. The resolve comes first because
// the device still reports the old targets then; viewport and flip follow the switch and describe
// the new ones.
void ApplyTargets(GraphicsDevice& device, const RenderTargetSetup& setup, const RenderTexture* texture,
                  uint32_t flags)
{
    ResolveLeavingSurfaces(device, setup);
    device.SetActiveRenderTargets(setup);
    RenderSurface* color = setup.colorSurfaces[0];
    if ((flags & RenderTargetFlag::KeepViewport) == 0)
        device.SetViewport(ViewportFor(device, color, texture, setup.mipLevel));
    // KeepViewport does not hold this back: in side-by-side mode the eye viewports are set on each
    // bind.
    if (device.GetStereoRenderingMode() == SideBySideStereoMode)
        SetEyeViewports(device, color, texture, setup.mipLevel);
    // Set on each bind, also to false, so the flip of an earlier texture does not carry over to
    // the back buffer or to a texture that wants none.
    device.SetRenderTargetFlip(!IsBackBuffer(color) && texture != nullptr && texture->WantsProjectionFlip());
}

// Moves a surface's pending load and store actions into the setup. They count for one bind: both
// go back to 0 here, even when forceLoad puts 2 in place of the pending load action. For a null
// surface the setup keeps the values it had.
void TakePendingActions(RenderSurface* surface, bool forceLoad, uint8_t& load, uint8_t& store)
{
    if (surface == nullptr)
        return;
    load = forceLoad ? 2 : surface->pendingLoadAction;
    store = surface->pendingStoreAction;
    surface->pendingLoadAction = 0;
    surface->pendingStoreAction = 0;
}

}  // namespace

bool RenderTexture::WantsProjectionFlip() const
{
    // Both must agree: the texture allows the flip and the device needs it.
    return projectionFlip != 0 && GetGraphicsCaps().renderTextures.needsFlip != 0;
}

bool RenderTexture::SetActive(RenderTexture* texture, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice,
                              uint32_t flags)
{
    GraphicsDevice* device = Device();
    if (device == nullptr)
        return false;
    // A texture whose surfaces cannot be made is replaced by the back buffer, and the call can
    // still return true. The result therefore does not tell that the texture itself was bound.
    if (texture != nullptr && EnsureCreated(texture) == nullptr)
        texture = nullptr;
    RenderSurface* color = nullptr;
    RenderSurface* depth = nullptr;
    if (texture != nullptr) {
        color = texture->colorSurface;
        depth = texture->depthSurface;
    }
    // Whatever surface the texture lacks is taken from the back buffer, so a null texture binds
    // the back buffer for both.
    if (color == nullptr)
        device->GetBackBufferColorSurface(&color);
    if (depth == nullptr)
        device->GetBackBufferDepthSurface(&depth);
    // Without mip maps there is only level 0, so any other requested level is dropped.
    const int32_t mip = texture != nullptr && texture->HasMipMap() ? mipLevel : 0;
    return SetActiveVariant(1, &color, depth, texture, mip, cubeFace, depthSlice, flags);
}

bool RenderTexture::SetActiveVariant(int32_t count, RenderSurface* const* colorSurfaces, RenderSurface* depthSurface,
                                     RenderTexture* texture, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice,
                                     uint32_t flags)
{
    GraphicsDevice* device = Device();
    // Count 0 puts back a device state without colour targets (a saved state of a fresh device).
    if (device == nullptr || count < 0 || count > RenderTargetSetup::MaxColorSurfaces)
        return false;
    RenderTargetSetup setup;
    for (int32_t index = 0; index < count; ++index) {
        RenderSurface* surface = colorSurfaces != nullptr ? colorSurfaces[index] : nullptr;
        // A null entry, or a null array, stands for the back buffer's colour surface. The lookup
        // happens before the pending actions are taken, so they come from the surface really
        // bound.
        if (surface == nullptr)
            device->GetBackBufferColorSurface(&surface);
        setup.colorSurfaces[index] = surface;
        TakePendingActions(surface, (flags & RenderTargetFlag::ForceColorLoad) != 0, setup.colorLoadActions[index],
                           setup.colorStoreActions[index]);
    }
    if (depthSurface == nullptr)
        device->GetBackBufferDepthSurface(&depthSurface);
    setup.depthSurface = depthSurface;
    TakePendingActions(depthSurface, (flags & RenderTargetFlag::ForceDepthLoad) != 0, setup.depthLoadAction,
                       setup.depthStoreAction);
    const RenderSurface* first = setup.colorSurfaces[0];
    setup.colorCount = count;
    // Level 0 (nearly every bind) needs no count of the levels.
    if (mipLevel > 0) {
        // Clamps to the last level the first colour surface has. With 9 levels, as for 256 x 256,
        // a request for level 20 becomes 8; the back buffer counts as one level, so there the
        // result is 0.
        const int32_t levels = IsBackBuffer(first) ? 1 : MipCountForSize(first->width, first->height, 1);
        setup.mipLevel = std::min(mipLevel, std::max(levels - 1, 0));
    }
    setup.cubeFace = cubeFace;
    setup.depthSlice = depthSlice;
    setup.flags = DeviceFlags(flags);
    ApplyTargets(*device, setup, texture, flags);
    return true;
}

RenderTexture* RenderTexture::GetActive(int32_t index)
{
    GraphicsDevice* device = Device();
    if (device == nullptr)
        return nullptr;
    RenderSurface* surface = nullptr;
    device->GetActiveColorSurface(&surface, index);
    // Without a colour surface at this index the depth surface identifies the texture, so a target
    // bound for depth alone is found as well. The depth surface does not depend on index.
    if (surface == nullptr)
        device->GetActiveDepthSurface(&surface);
    return surface != nullptr ? RenderSurfaceMap::Find(surface) : nullptr;
}

// Cuts a rectangle to the texture at level 0, changing the arguments in place. On a width of 256,
// x = -10 with w = 50 becomes x = 0 with w = 40: the part left of the edge is taken off the width,
// not shifted inside.
void RenderTexture::ClampRect(int32_t& x, int32_t& y, int32_t& w, int32_t& h) const
{
    // 64 bits: script rectangles may hold any value.
    int64_t left = x;
    int64_t top = y;
    int64_t wide = w;
    int64_t tall = h;
    if (left < 0) {
        wide += left;
        left = 0;
    }
    if (top < 0) {
        tall += top;
        top = 0;
    }
    // The inner max keeps the upper bound at 0 or more, as std::clamp requires. For x = 300 on a
    // width of 256 the room is -44, so the bound and the width become 0; a negative width also
    // ends as 0. Callers detect an empty rectangle by its size, not by its position.
    wide = std::clamp<int64_t>(wide, 0, std::max<int64_t>(int64_t(width) - left, 0));
    tall = std::clamp<int64_t>(tall, 0, std::max<int64_t>(int64_t(height) - top, 0));
    x = int32_t(std::min<int64_t>(left, INT32_MAX));
    y = int32_t(std::min<int64_t>(top, INT32_MAX));
    w = int32_t(wide);
    h = int32_t(tall);
}

void RenderTexture::GrabScreenRect(int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (EnsureCreated(this) == nullptr)
        return;
    // With multisampling the pixels go into the single-sample copy when there is one, as that is
    // the surface shaders can sample.
    RenderSurface* destination = antiAliasing >= 2 && resolvedSurface != nullptr ? resolvedSurface : colorSurface;
    if (destination == nullptr)
        return;
    ClampRect(x, y, w, h);
    if (w <= 0 || h <= 0)
        return;
    CopyScreenRect(destination, depthSurface, x, y, w, h);
}

// Repeats the checks on size and destination because it can be called without GrabScreenRect. It
// does not clamp: the caller has to pass a rectangle that fits the destination.
void RenderTexture::CopyScreenRect(RenderSurface* destination, RenderSurface* depth, int32_t x, int32_t y, int32_t w,
                                   int32_t h)
{
    GraphicsDevice* device = Device();
    if (device == nullptr || destination == nullptr || w <= 0 || h <= 0)
        return;
    device->CopyScreenRect(destination, depth, RectInt{x, y, w, h});
}

// Tells the device that the contents are no longer needed; a null texture means the back buffer.
void RenderTexture::DiscardContents(RenderTexture* texture, bool color, bool depth)
{
    GraphicsDevice* device = Device();
    if (device == nullptr)
        return;
    if (texture == nullptr) {
        RenderSurface* surface = nullptr;
        if (color && device->GetBackBufferColorSurface(&surface) && surface != nullptr)
            device->DiscardSurfaceContents(surface);
        // Cleared so that the colour surface from the query above cannot be taken for the depth
        // surface.
        surface = nullptr;
        if (depth && device->GetBackBufferDepthSurface(&surface) && surface != nullptr)
            device->DiscardSurfaceContents(surface);
        return;
    }
    // The resolved copy holds the same picture as the colour surface, so both are discarded
    // together.
    if (color) {
        for (RenderSurface* surface : {texture->colorSurface, texture->resolvedSurface})
            if (surface != nullptr)
                device->DiscardSurfaceContents(surface);
    }
    if (depth && texture->depthSurface != nullptr)
        device->DiscardSurfaceContents(texture->depthSurface);
}

// Passes this, so the back-buffer branch of DiscardContents is not taken. A texture without
// surfaces is left as it is; none are made just to be discarded.
void RenderTexture::DiscardAll()
{
    if (IsCreated())
        DiscardContents(this, true, true);
}

void RenderTexture::DiscardSelected(bool color, bool depth)
{
    if (IsCreated())
        DiscardContents(this, color, depth);
}

// Covers only surfaces that exist; unlike GrabScreenRect it does not create the texture.
void RenderTexture::MarkSurfaces()
{
    GraphicsDevice* device = Device();
    if (device == nullptr)
        return;
    for (RenderSurface* surface : {colorSurface, depthSurface, resolvedSurface})
        if (surface != nullptr)
            device->MarkSurface(surface);
}
