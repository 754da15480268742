// The camera's target: its target texture or explicit buffers, the registry lists they put it
// in, and what happens when a render texture under it lets go of its surfaces or goes away.

#include <algorithm>
#include <cstring>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/texture/render_texture.h"
#include "render/camera/camera.h"
#include "render/camera/camera_registry.h"

namespace {

// Both pointers stay null when there is no device, and callers pass them on in that state.
struct BackBufferSurfaces {
    RenderSurface* color = nullptr;
    RenderSurface* depth = nullptr;
};

// The back buffer's surfaces on the calling thread's device; none without a device.
BackBufferSurfaces GetBackBufferSurfaces()
{
    BackBufferSurfaces surfaces;
    if (GraphicsDevice* device = GetThreadOrRealGraphicsDevice()) {
        device->GetBackBufferColorSurface(&surfaces.color);
        device->GetBackBufferDepthSurface(&surfaces.depth);
    }
    return surfaces;
}

// A null texture together with a successful resolve stands for the screen; the check for mixed
// buffers relies on that.
struct ResolvedBuffer {
    RenderTexture* texture = nullptr;
    RenderSurface* surface = nullptr;
};

// The live surface a script's reference names; false, with an error, when it names none. The
// screen's surface is its colour or depth surface by the kind asked for.
bool ResolveBuffer(const CameraBufferReference& reference, bool depth, ResolvedBuffer& out)
{
    // ID 0 names the screen. This succeeds even when no device exists and the surface is null; the
    // size check in SetTargetBuffersChecked then turns the request down.
    if (reference.textureId == 0) {
        const BackBufferSurfaces backBuffer = GetBackBufferSurfaces();
        out.surface = depth ? backBuffer.depth : backBuffer.color;
        return true;
    }
    // The texture's surfaces are created here if needed, before one is picked. For a texture the
    // reference's own surface kind decides, and the depth argument plays no part.
    out.texture = RenderTexture::EnsureCreated(RenderTexture::FromInstanceId(reference.textureId));
    if (out.texture != nullptr) {
        switch (reference.surface) {
        case CameraBufferSurface::Color:
            out.surface = out.texture->GetColorSurface();
            break;
        case CameraBufferSurface::Depth:
            out.surface = out.texture->GetDepthSurface();
            break;
        case CameraBufferSurface::Resolve:
            out.surface = out.texture->GetResolvedSurface();
            break;
        }
    }
    // Reached with null when the ID finds no texture, creation fails, or the texture lacks the
    // requested surface; all three end in the same error.
    if (out.surface != nullptr)
        return true;
    ReportAt(FormatString("Camera target buffers: object %d does not name a render texture with that surface; the "
                          "camera's target is unchanged",
                          reference.textureId)
                 .c_str(),
             ReportMode::Error);
    return false;
}

// Null matches nothing, not even another null, so a missing surface counts as a size mismatch.
bool SameSize(const RenderSurface* a, const RenderSurface* b)
{
    return a != nullptr && b != nullptr && a->width == b->width && a->height == b->height;
}

}  // namespace

// Looked up by ID on each call rather than through a kept pointer, so callers must be ready for
// null.
RenderTexture* Camera::GetTargetTexture() const { return RenderTexture::FromInstanceId(targetTexture.instanceId); }

RenderTexture* Camera::GetColorTexture(int32_t index) const
{
    // Bounded by the colour buffers in use, not by the array size: with two set, index 2 gives
    // null.
    if (index < 0 || index >= colorSurfaceCount)
        return nullptr;
    return RenderTexture::FromInstanceId(colorTextureIds[index]);
}

RenderTexture* Camera::GetCurrentRenderTarget() const { return RenderTexture::FromInstanceId(currentRenderTargetId); }

void Camera::SetCurrentRenderTarget(RenderTexture* texture)
{
    currentRenderTargetId = NativeObject::InstanceIdOrZero(texture);
}

// One reserved index means the camera's current render target; every other index is looked up in
// the pass state.
RenderTexture* Camera::GetPassTarget(int32_t index) const
{
    if (index == CurrentTargetSlot)
        return GetCurrentRenderTarget();
    return passState.GetTarget(index);
}

void Camera::SetTargetTexture(RenderTexture* texture)
{
    const BackBufferSurfaces backBuffer = texture == nullptr ? GetBackBufferSurfaces() : BackBufferSurfaces{};
    RenderSurface* color = texture != nullptr ? texture->GetColorSurface() : backBuffer.color;
    RenderSurface* depth = texture != nullptr ? texture->GetDepthSurface() : backBuffer.depth;
    // The address of the single pointer serves as a one-element array, so colour slot 0 also
    // records which texture owns it. For the screen that owner is null and is stored as ID 0.
    SetTargetBuffers(texture, 1, &color, depth, &texture);
    targetBuffersSet = 0;
}

// The common path for every change of target. It leaves targetBuffersSet alone, so each caller
// sets that flag afterwards: 1 for explicit buffers, 0 for a texture or the screen.
void Camera::SetTargetBuffers(RenderTexture* texture, int32_t count, RenderSurface* const* colors,
                              RenderSurface* depth, RenderTexture* const* colorTextures)
{
    const int32_t copied = colors != nullptr ? std::clamp(count, 0, MaximumColorSurfaces) : 0;
    // At least one colour slot stays in use. A count of 0 or a null array copies nothing but still
    // gives a count of 1 with slot 0 null.
    const int32_t newCount = std::clamp(count, 1, MaximumColorSurfaces);
    const int32_t newId = NativeObject::InstanceIdOrZero(texture);
    if (newId == targetTexture.instanceId) {
        if (texture != nullptr)
            return;
        // Without a target texture the IDs are 0 on both sides and prove nothing, so count, depth
        // and each colour surface are compared. Leaving early when they all match avoids taking
        // the camera out of the registry and adding it again.
        bool same = newCount == colorSurfaceCount && depth == depthSurface;
        for (int32_t index = 0; same && index < newCount; ++index)
            same = (index < copied ? colors[index] : nullptr) == colorSurfaces[index];
        if (same)
            return;
    }

    CameraRegistry* registry = GetCameraRegistry();
    // Must be read before the removal below, which passes the current camera on to another.
    const bool wasCurrent = registry != nullptr && registry->GetCurrentCamera() == this;

    targetTexture.instanceId = newId;
    // Runs over the whole array, not just the new count, so going from three buffers to one leaves
    // no old surfaces or owner IDs in slots 1 and 2.
    for (int32_t index = 0; index < MaximumColorSurfaces; ++index) {
        colorSurfaces[index] = index < copied ? colors[index] : nullptr;
        RenderTexture* owner = index < copied && colorTextures != nullptr ? colorTextures[index] : nullptr;
        colorTextureIds[index] = NativeObject::InstanceIdOrZero(owner);
    }
    colorSurfaceCount = newCount;
    depthSurface = depth;

    RefreshAspect();
    // A camera that is not registered only has its fields changed. For a registered one, this
    // comes after the new target is stored, because adding it picks the list from that target.
    if (IsAddedToManager() && registry != nullptr) {
        // The target decides the list; the removal hands the current camera to another.
        registry->RemoveCamera(*this);
        registry->AddCamera(*this);
        if (wasCurrent)
            registry->SetCurrentCamera(this);
    }
}

// All or nothing: every reference is resolved and checked before the camera is touched, so a false
// return leaves the target as it was.
bool Camera::SetTargetBuffersChecked(const CameraBufferReference* colors, int32_t count,
                                     const CameraBufferReference& depth)
{
    if (colors == nullptr || count < 1 || count > MaximumColorSurfaces) {
        ReportAt("Camera target buffers: between 1 and 8 colour buffers are needed; the camera's target is unchanged",
                 ReportMode::Error);
        return false;
    }
    ResolvedBuffer resolved[MaximumColorSurfaces];
    for (int32_t index = 0; index < count; ++index)
        if (!ResolveBuffer(colors[index], false, resolved[index]))
            return false;
    ResolvedBuffer depthBuffer;
    if (!ResolveBuffer(depth, true, depthBuffer))
        return false;
    // The first colour buffer sets the kind that the others and the depth buffer must share. A
    // screen colour with a texture's depth is refused, as are two colours of different kinds.
    const bool screen = resolved[0].texture == nullptr;
    bool mixed = (depthBuffer.texture == nullptr) != screen;
    for (int32_t index = 1; index < count; ++index)
        mixed = mixed || (resolved[index].texture == nullptr) != screen;
    if (mixed) {
        ReportAt("Camera target buffers: screen buffers and render texture buffers cannot be mixed",
                 ReportMode::Error);
        return false;
    }
    for (int32_t index = 1; index < count; ++index) {
        if (!SameSize(resolved[index].surface, resolved[0].surface)) {
            ReportAt("Camera target buffers: every colour buffer must have the same size", ReportMode::Error);
            return false;
        }
    }
    // Also catches a null depth or colour surface, since null never has the same size as anything.
    if (!SameSize(depthBuffer.surface, resolved[0].surface)) {
        ReportAt("Camera target buffers: the depth buffer must have the size of the colour buffers",
                 ReportMode::Error);
        return false;
    }
    RenderSurface* surfaces[MaximumColorSurfaces] = {};
    RenderTexture* textures[MaximumColorSurfaces] = {};
    for (int32_t index = 0; index < count; ++index) {
        surfaces[index] = resolved[index].surface;
        textures[index] = resolved[index].texture;
    }
    // Passing no target texture clears the camera's target texture ID: explicit buffers replace a
    // target texture and do not sit beside it. The owners are kept per colour slot instead.
    SetTargetBuffers(nullptr, count, surfaces, depthBuffer.surface, textures);
    targetBuffersSet = 1;
    return true;
}

void Camera::OnSurfaceReleased(const RenderSurface* surface, const RenderTexture* texture)
{
    if (surface == nullptr)
        return;
    // Comes before the tests on the live target, because during a stereo render the saved target
    // may hold this surface while the camera currently draws elsewhere.
    MarkSavedTargetReleased(surface);
    // The ID 0 test matters: a camera without a target texture also stores 0, and would otherwise
    // match a texture that has no ID.
    const bool own = texture != nullptr && texture->GetInstanceId() != 0 &&
                     texture->GetInstanceId() == targetTexture.instanceId;
    const bool color = std::find(colorSurfaces, colorSurfaces + colorSurfaceCount, surface) !=
                       colorSurfaces + colorSurfaceCount;
    const bool isDepth = surface == depthSurface;
    if (!own && !color && !isDepth)
        return;
    // Drops the surface pointers but keeps the target texture's ID, so a camera whose own texture
    // let go of its surfaces still refers to that texture.
    colorSurfaces[0] = nullptr;
    depthSurface = nullptr;
    colorSurfaceCount = 1;
    // Reported only for explicit buffers. While the target texture can still be found, the release
    // passes without an error.
    if (GetTargetTexture() == nullptr && (color || isDepth))
        ReportAt("A camera's target buffer was released while the camera still renders into it; the camera "
                 "falls back to the screen",
                 ReportMode::Error, GetInstanceId());
}

void Camera::OnRenderTextureDestroyed(const RenderTexture* texture)
{
    // The same ID 0 rule as above: without it, a texture with no ID would match every camera that
    // draws to the screen.
    if (texture == nullptr || texture->GetInstanceId() == 0 || texture->GetInstanceId() != targetTexture.instanceId)
        return;
    const BackBufferSurfaces backBuffer = GetBackBufferSurfaces();
    // Goes through the common path so that a registered camera also moves to the list for its new
    // target. The stored ID is nonzero here and the new one is 0, so the early return for an
    // unchanged target cannot apply.
    SetTargetBuffers(nullptr, 1, &backBuffer.color, backBuffer.depth, nullptr);
    targetBuffersSet = 0;
    ReportAt("A camera's target texture was destroyed while the camera used it; the camera renders to the "
             "screen",
             ReportMode::Error, GetInstanceId());
}
