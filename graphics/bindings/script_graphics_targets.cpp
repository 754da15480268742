/*
 * Turns the render buffer values a script holds into device surfaces and makes those surfaces the
 * current render target. Checking is separate from binding: CheckRenderTargets raises for
 * combinations that cannot be bound, while the setters count on it having run and make the back
 * buffer current when something does not resolve. Both setters look surfaces up through Resolve.
 * Load and store actions reach the binding through the pending fields of the surfaces themselves,
 * so these are written just before the bind.
 */
#include "graphics/bindings/script_graphics_targets.h"

#include <algorithm>
#include <cstddef>

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/texture/render_texture.h"
#include "objects/object_ref.h"
#include "scripting/script_exception.h"

namespace {

using ScriptGraphics::RenderBufferValue;

// Three outcomes matter to the callers: a back buffer has a surface but no texture, a render
// texture has both, and a value that does not resolve has no surface. SetRenderTargets relies on
// the null texture to recognise the back buffer.
struct ResolvedBuffer {
    RenderTexture* texture = nullptr;
    RenderSurface* surface = nullptr;
};

bool IsBackBuffer(const RenderBufferValue& value) { return value.renderTextureId == 0; }
// The kind is a plain integer a script can set to anything. Resolve takes every value other than
// Depth as colour, so an unknown kind has to be stopped by CheckRenderTargets.
bool IsKnownKind(const RenderBufferValue& value)
{
    return value.surfaceKind == RenderSurfaceKind::Color || value.surfaceKind == RenderSurfaceKind::Depth;
}

// The surface the value names: the device's back-buffer surface of its kind, or the render
// texture's, the texture loaded when it is not in memory and its surfaces made when it has
// none. No surface when the id names no render texture or its surfaces cannot be made.
ResolvedBuffer Resolve(const RenderBufferValue& value)
{
    ResolvedBuffer resolved;
    const bool depth = value.surfaceKind == RenderSurfaceKind::Depth;
    if (IsBackBuffer(value)) {
        if (GraphicsDevice* device = GetThreadOrRealGraphicsDevice()) {
            if (depth)
                device->GetBackBufferDepthSurface(&resolved.surface);
            else
                device->GetBackBufferColorSurface(&resolved.surface);
        }
        // The texture stays null here even when the device gave a surface. Without a device the
        // surface is null too.
        return resolved;
    }
    NativeObject* object = ObjectRef{value.renderTextureId}.Dereference();
    // The id is a number from the script and may name an object of another class, so the type test
    // must come before the static_cast.
    if (object == nullptr || !object->IsDerivedFrom(RenderTexture::typeRecord))
        return resolved;
    resolved.texture = RenderTexture::EnsureCreated(static_cast<RenderTexture*>(object));
    if (resolved.texture != nullptr)
        resolved.surface = depth ? resolved.texture->GetDepthSurface() : resolved.texture->GetColorSurface();
    return resolved;
}

void MakeBackBufferCurrent() { RenderTexture::SetActive(nullptr, 0, -1, 0, 0); }

// Reads and clears in one step, so an action is used for one binding only. Without a surface the
// outputs are left untouched, which is why callers start them at 0.
void TakePendingActions(RenderSurface* surface, int32_t& load, int32_t& store)
{
    if (surface == nullptr)
        return;
    load = surface->pendingLoadAction;
    store = surface->pendingStoreAction;
    surface->pendingLoadAction = 0;
    surface->pendingStoreAction = 0;
}

}  // namespace

// The layout is built on the first call and shared afterwards. Offsets and size are taken from the
// C++ struct (0, 4 and 8 bytes), so a change there changes what the script's struct is compared
// with.
ScriptRecordLayout& ScriptGraphics::RenderBufferLayout()
{
    static constexpr ScriptRecordField Fields[] = {
        {"renderTextureId", offsetof(RenderBufferValue, renderTextureId)},
        {"surfaceKind", offsetof(RenderBufferValue, surfaceKind)},
    };
    static ScriptRecordLayout layout{"Engine.Core", "RenderBuffer", sizeof(RenderBufferValue), Fields};
    return layout;
}

RenderSurface* ScriptGraphics::ResolveSurface(const RenderBufferValue& value) { return Resolve(value).surface; }

void ScriptGraphics::CheckRenderTargets(int32_t count, const RenderBufferValue* colors, const RenderBufferValue* depth)
{
    if (count <= 0)
        ScriptException::ThrowC("At least one colour buffer is needed to set render targets");
    // Buffers past the limit are neither checked nor bound: with a count of 12, entries 8 to 11
    // are never read.
    count = std::min(count, MaxColorBuffers);
    if (depth == nullptr || !IsKnownKind(*depth))
        ScriptException::ThrowC("The depth buffer of the render targets is missing");
    const bool depthIsBackBuffer = IsBackBuffer(*depth);
    // The first colour buffer sets the owner kind the others must match. It is tested for presence
    // here because the loop has not reached it yet; if it is absent, the loop raises at index 0
    // before this flag is compared.
    const bool colorsAreBackBuffer = colors != nullptr && IsKnownKind(colors[0]) && IsBackBuffer(colors[0]);
    for (int32_t index = 0; index < count; ++index) {
        if (colors == nullptr || !IsKnownKind(colors[index]))
            ScriptException::ThrowC("Colour buffer %d of the render targets is missing", index);
        const bool backBuffer = IsBackBuffer(colors[index]);
        // With colour ids 0 and 7 the first is the back buffer and the second is not, so index 1
        // raises here. With ids 7 and 9 and a depth id of 0, this test passes and the last one
        // raises at index 0.
        if (backBuffer != colorsAreBackBuffer)
            ScriptException::ThrowC("Back-buffer and render texture colour buffers cannot be mixed");
        if (backBuffer && !depthIsBackBuffer)
            ScriptException::ThrowC("The colour buffer is the back buffer but the depth buffer a render texture's");
        if (!backBuffer && depthIsBackBuffer)
            ScriptException::ThrowC("The colour buffer is a render texture's but the depth buffer the back buffer");
    }
}

RenderTargetSetup ScriptGraphics::FillRenderTargetSetup(int32_t count, RenderSurface* const* colorSurfaces,
                                                        RenderSurface* depthSurface, int32_t mipLevel,
                                                        int32_t cubeFace, int32_t depthSlice,
                                                        const int32_t* colorLoadActions,
                                                        const int32_t* colorStoreActions, int32_t depthLoadAction,
                                                        int32_t depthStoreAction)
{
    RenderTargetSetup setup;
    // The surface and action arrays must hold at least this many entries; a negative count becomes
    // 0 and reads none of them.
    setup.colorCount = std::clamp(count, 0, MaxColorBuffers);
    // Bounded by the slots as well: the count alone does not show the compiler the bound.
    for (int32_t index = 0; index < MaxColorBuffers && index < setup.colorCount; ++index) {
        setup.colorSurfaces[index] = colorSurfaces[index];
        // Only the low byte survives: 0x102 is stored as 2.
        setup.colorLoadActions[index] = uint8_t(colorLoadActions[index]);
        setup.colorStoreActions[index] = uint8_t(colorStoreActions[index]);
    }
    setup.depthSurface = depthSurface;
    setup.mipLevel = mipLevel;
    setup.cubeFace = cubeFace;
    setup.depthSlice = depthSlice;
    setup.depthLoadAction = uint8_t(depthLoadAction);
    setup.depthStoreAction = uint8_t(depthStoreAction);
    return setup;
}

// A buffer after the first whose texture does not resolve would leave a slot without a surface:
// the back buffer is made current then too, as for the first.
void ScriptGraphics::SetRenderTargets(int32_t count, const RenderBufferValue* colors, const RenderBufferValue& depth,
                                      int32_t mipLevel, int32_t cubeFace, int32_t depthSlice,
                                      const int32_t* colorLoadActions, const int32_t* colorStoreActions,
                                      int32_t depthLoadAction, int32_t depthStoreAction)
{
    count = std::clamp(count, 0, MaxColorBuffers);
    // Nothing to bind leaves the current target as it was, unlike a buffer that does not resolve.
    if (count == 0)
        return;
    RenderSurface* surfaces[MaxColorBuffers] = {};
    RenderTexture* first = nullptr;
    for (int32_t index = 0; index < count; ++index) {
        const ResolvedBuffer resolved = Resolve(colors[index]);
        // A null texture covers the back buffer as well as an id that names no render texture, so
        // a colour value with id 0 ends here even though its surface was found.
        if (resolved.texture == nullptr || resolved.surface == nullptr) {
            MakeBackBufferCurrent();
            return;
        }
        surfaces[index] = resolved.surface;
        if (index == 0)
            first = resolved.texture;
    }
    // Only the surface is tested for depth. All buffers are resolved before any pending action is
    // written, so the early exits leave the surfaces' pending actions alone.
    const ResolvedBuffer depthBuffer = Resolve(depth);
    if (depthBuffer.surface == nullptr) {
        MakeBackBufferCurrent();
        return;
    }
    // The render texture layer binds each surface with its pending actions and consumes them:
    // the setup's actions become the surfaces' pending ones for this one binding.
    const RenderTargetSetup setup =
        FillRenderTargetSetup(count, surfaces, depthBuffer.surface, mipLevel, cubeFace, depthSlice, colorLoadActions,
                              colorStoreActions, depthLoadAction, depthStoreAction);
    // The values come from the setup record, already cut to their low byte. They must be in place
    // before SetActiveVariant, which reads them from the surfaces.
    for (int32_t index = 0; index < count; ++index) {
        surfaces[index]->pendingLoadAction = setup.colorLoadActions[index];
        surfaces[index]->pendingStoreAction = setup.colorStoreActions[index];
    }
    depthBuffer.surface->pendingLoadAction = setup.depthLoadAction;
    depthBuffer.surface->pendingStoreAction = setup.depthStoreAction;
    RenderTexture::SetActiveVariant(count, setup.colorSurfaces, setup.depthSurface, first, mipLevel, cubeFace,
                                    depthSlice, 0);
}

void ScriptGraphics::SetRenderTargetsWithPendingActions(int32_t count, const RenderBufferValue* colors,
                                                        const RenderBufferValue& depth, int32_t mipLevel,
                                                        int32_t cubeFace, int32_t depthSlice)
{
    // Clamped before the loop because the local arrays have just MaxColorBuffers slots.
    count = std::clamp(count, 0, MaxColorBuffers);
    int32_t loads[MaxColorBuffers] = {};
    int32_t stores[MaxColorBuffers] = {};
    // Takes each action off its surface and hands it on as an argument; SetRenderTargets resolves
    // the values again and writes the actions back for the bind. A pending load action of 2 on the
    // first buffer becomes loads[0] = 2, the field drops to 0, then is set to 2 again.
    for (int32_t index = 0; index < count; ++index)
        TakePendingActions(Resolve(colors[index]).surface, loads[index], stores[index]);
    int32_t depthLoad = 0;
    int32_t depthStore = 0;
    TakePendingActions(Resolve(depth).surface, depthLoad, depthStore);
    SetRenderTargets(count, colors, depth, mipLevel, cubeFace, depthSlice, loads, stores, depthLoad, depthStore);
}
