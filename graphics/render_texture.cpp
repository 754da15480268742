/*
 * Makes a render target's surfaces on the device when they are first needed and binds them for
 * drawing. A new texture has settings only; SetActive goes through EnsureCreated, which calls
 * Create for the missing surfaces, and Release gives them back. Every texture sits in one shared
 * list from constructor to destructor, and GetActive searches it to turn a bound surface back into
 * its texture. The functions that need the device do nothing when there is none.
 */
#include "graphics/render_texture.h"

#include "core/containers/dynamic_array.h"
#include "core/log/report.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/texture/texture_service_slots.h"
#include "objects/native_class_registration.h"
#include "objects/object_ref.h"

namespace {

// The live render textures, in creation order; main thread.
DynamicArray<RenderTexture*>& LiveTextures()
{
    static DynamicArray<RenderTexture*> live(Label68);
    return live;
}

GraphicsDevice* BindingDevice() { return GetThreadOrRealGraphicsDevice(); }

}  // namespace

void RenderTexture::RegisterClass()
{
    RegisterNativeClass<RenderTexture, NamedObject>("RenderTexture");
}

RenderTexture::RenderTexture(MemoryLabel label, CreateMode mode) : NamedObject(label, mode)
{
    LiveTextures().PushBack(this);
}

void RenderTexture::WillDestroy()
{
    Release();
    if (const auto destroyed = GetTextureServiceSlots().RenderTextureDestroyed)
        destroyed(this);
    NamedObject::WillDestroy();
}

RenderTexture::~RenderTexture()
{
    Release();
    DynamicArray<RenderTexture*>& live = LiveTextures();
    for (uint32_t index = 0; index < live.Size(); ++index) {
        if (live[index] == this) {
            // Moving the later entries down one place keeps the creation order: removing B from A,
            // B, C leaves A, C.
            for (uint32_t next = index + 1; next < live.Size(); ++next)
                live[next - 1] = live[next];
            live.Resize(live.Size() - 1);
            break;
        }
    }
    // The static list gives its storage back with the last texture rather than holding it until
    // exit.
    if (live.Size() == 0)
        live.ClearAndFree();
}

RenderTexture* RenderTexture::FromObject(NativeObject* object)
{
    // The type check has to come before the static_cast, which checks nothing itself.
    return object != nullptr && object->IsDerivedFrom(typeRecord) ? static_cast<RenderTexture*>(object) : nullptr;
}

RenderTexture* RenderTexture::FromInstanceId(int32_t instanceId)
{
    return FromObject(ObjectRef::Dereference(instanceId));
}

// Each step skips what already exists, so a half-made texture is completed, not rebuilt. The
// texture id survives Release, and a colour surface made again is created for the same id. A
// depthFormat of 0 makes no depth surface, and success means that at least one surface exists.
bool RenderTexture::Create()
{
    GraphicsDevice* device = BindingDevice();
    if (device == nullptr)
        return false;
    if (textureId == 0)
        device->NewTextureId(&textureId);
    if (colorSurface == nullptr)
        colorSurface = device->CreateRenderColorSurface(textureId, width, height, antiAliasing, colorFormat,
                                                        dimension, 0, 0);
    if (depthSurface == nullptr && depthFormat != 0)
        depthSurface = device->CreateRenderDepthSurface(0, width, height, antiAliasing, dimension, 0, 0);
    return IsCreated();
}

// Without a device nothing happens and the pointers stay as they are. Create fills only null
// pointers, so making the surfaces again relies on both being null after this.
void RenderTexture::Release()
{
    GraphicsDevice* device = BindingDevice();
    if (device == nullptr)
        return;
    // Whoever draws into a surface hears of it while the pointer still names it.
    if (const auto released = GetTextureServiceSlots().RenderSurfaceReleased) {
        for (RenderSurface* surface : {colorSurface, depthSurface})
            if (surface != nullptr)
                released(surface, this);
    }
    device->DestroyRenderSurface(&colorSurface);
    device->DestroyRenderSurface(&depthSurface);
}

RenderTexture* RenderTexture::EnsureCreated(RenderTexture* texture)
{
    if (texture == nullptr)
        return nullptr;
    if (!texture->IsCreated())
        texture->Create();
    return texture->IsCreated() ? texture : nullptr;
}

void RenderTexture::SetActive(RenderTexture* texture, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice,
                              uint32_t flags)
{
    GraphicsDevice* device = BindingDevice();
    if (device == nullptr)
        return;
    RenderTargetSetup setup;
    if (texture == nullptr) {
        device->GetBackBufferColorSurface(&setup.colorSurfaces[0]);
        device->GetBackBufferDepthSurface(&setup.depthSurface);
    } else {
        // Leaving here keeps the previous targets bound, since SetActiveRenderTargets is not
        // reached.
        if (EnsureCreated(texture) == nullptr) {
            ReportAt("RenderTexture::SetActive: the render texture has no surfaces and none could be made",
                     ReportMode::Error, texture->GetInstanceId());
            return;
        }
        setup.colorSurfaces[0] = texture->colorSurface;
        setup.depthSurface = texture->depthSurface;
        // A texture made without depth is drawn with the back buffer's depth surface.
        if (setup.depthSurface == nullptr)
            device->GetBackBufferDepthSurface(&setup.depthSurface);
    }
    setup.colorCount = 1;
    setup.mipLevel = mipLevel;
    setup.cubeFace = cubeFace;
    setup.depthSlice = depthSlice;
    setup.flags = flags;
    device->SetActiveRenderTargets(setup);
}

void RenderTexture::SetActiveVariant(int32_t count, RenderSurface* const* colorSurfaces, RenderSurface* depthSurface,
                                     RenderTexture* const* colorTextures, int32_t mipLevel, int32_t cubeFace,
                                     int32_t depthSlice, uint32_t flags)
{
    GraphicsDevice* device = BindingDevice();
    // A count outside the range is dropped without a report, which also keeps the loop within
    // setup.colorSurfaces. A count of 0 binds the depth surface alone.
    if (device == nullptr || count < 0 || count > RenderTargetSetup::MaxColorSurfaces)
        return;
    RenderTargetSetup setup;
    for (int32_t index = 0; index < count; ++index) {
        if (colorTextures != nullptr)
            EnsureCreated(colorTextures[index]);
        setup.colorSurfaces[index] = colorSurfaces[index];
    }
    setup.depthSurface = depthSurface;
    setup.colorCount = count;
    setup.mipLevel = mipLevel;
    setup.cubeFace = cubeFace;
    setup.depthSlice = depthSlice;
    setup.flags = flags;
    device->SetActiveRenderTargets(setup);
}

RenderTexture* RenderTexture::GetActive(int32_t index)
{
    GraphicsDevice* device = BindingDevice();
    if (device == nullptr)
        return nullptr;
    RenderSurface* surface = nullptr;
    device->GetActiveColorSurface(&surface, index);
    // The search below needs this return: a live texture without a colour surface holds null too
    // and would match.
    if (surface == nullptr)
        return nullptr;
    for (RenderTexture* texture : LiveTextures())
        if (texture->colorSurface == surface)
            return texture;
    return nullptr;
}

void RenderTexture::SetSamplingMode(RenderTexture* texture, int32_t mode)
{
    if (texture == nullptr || texture->colorFormat != RenderTextureShadowFormat || texture->samplingMode == mode)
        return;
    texture->samplingMode = mode;
}

void RenderTexture::RecreateAll()
{
    // The back buffer is bound first so that no surface destroyed below is still this device's
    // active target.
    SetActive(nullptr, 0, -1, 0, 0);
    for (RenderTexture* texture : LiveTextures()) {
        if (!texture->IsCreated())
            continue;
        texture->Release();
        texture->Create();
    }
}

void SetRenderTextureFilterMode(RenderTexture* texture, int32_t mode)
{
    if (texture != nullptr)
        texture->filterMode = mode;
}

