/*
 * Keeps the settings of a texture that can be drawn into and turns them into device surfaces on
 * request. Most setters refuse a change once surfaces exist; Create checks the settings against
 * the device's capabilities, lowers some, refuses others, and makes a colour surface, a depth
 * surface and, where multisampled content has to be resolved, a third. It then accounts their
 * memory and enters them in RenderSurfaceMap, which DestroySurfaces undoes for release, unloading,
 * recreation and destruction alike. The settings outlive the surfaces, so a released texture can
 * be created again. Loaded textures sit in a linked list that ReleaseAll and RecreateAll walk.
 */
#include "graphics/texture/render_texture.h"

#include <algorithm>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/texture/render_surface_map.h"
#include "graphics/texture/texture_service_slots.h"
#include "objects/native_class_registration.h"
#include "objects/object_ref.h"
#include "math/color_space.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

namespace {

// The RenderTextureList: every loaded or pooled render texture, newest first; main thread.
RenderTexture* listHead = nullptr;

// May be null, so callers test the result and fall back to a default or do nothing.
GraphicsDevice* Device() { return GetThreadOrRealGraphicsDevice(); }

const RenderTextureCaps& Caps() { return GetGraphicsCaps().renderTextures; }

// value & (value - 1) clears the lowest set bit, so a power of two leaves zero: 64 & 63 is 0,
// while 96 & 95 is 64. The first test keeps out zero and negative sides.
constexpr bool IsPowerOfTwoSide(int32_t value) { return value > 0 && (value & (value - 1)) == 0; }

constexpr int32_t DimensionCode(TextureDimension dimension) { return static_cast<int32_t>(dimension); }

// SetSurfaceFlags of the surfaces of a script-made texture.
constexpr int32_t ScriptSurfaceFlagValue = 2;
constexpr int32_t ScriptSurfaceFlagMask = -4;

// Together with FloatFormat this tells ApplySettings which formats need a filtering capability of
// their own; without it they fall back to point filtering.
bool HalfFormat(RenderTextureFormat format)
{
    return format == RenderTextureFormat::ARGBHalf || format == RenderTextureFormat::RGHalf ||
           format == RenderTextureFormat::RHalf;
}

bool FloatFormat(RenderTextureFormat format)
{
    return format == RenderTextureFormat::ARGBFloat || format == RenderTextureFormat::RGFloat ||
           format == RenderTextureFormat::RFloat;
}

}  // namespace

// ---- Class ----------------------------------------------------------------------------------

void RenderTexture::RegisterClass() { RegisterNativeClass<RenderTexture, Texture>("RenderTexture"); }

void RenderTexture::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<RenderTexture>::routines);
}

// The second texture id is taken here, before it is known whether Create will bind a depth texture
// to it.
RenderTexture::RenderTexture(MemoryLabel label, CreateMode mode) : Texture(label, mode)
{
    settings.wrapMode = TextureSettings::WrapClamp;
    secondTextureId = CreateTextureId();
    UpdateTexelSizeAndMips(false);
}

RenderTexture::~RenderTexture()
{
    // Normally gone in WillDestroy; a texture that never reached it still lets go here.
    DestroySurfaces();
    Unlink();
    // The second id goes back to the device here; with no device left, its registration is still
    // erased.
    if (secondTextureId != 0) {
        EraseTextureId(secondTextureId);
        if (GraphicsDevice* device = GetThreadOrRealGraphicsDevice())
            device->FreeTextureId(secondTextureId);
    }
    EraseTextureId(textureId);
}

// Release comes first so that an active target is replaced by the back buffer while this object is
// still whole. The service slot is told next, before the texture leaves the list and loses its
// ids, and the base class finishes last.
void RenderTexture::WillDestroy()
{
    Release();
    if (const auto destroyed = GetTextureServiceSlots().RenderTextureDestroyed)
        destroyed(this);
    Unlink();
    EraseTextureId(secondTextureId);
    ReleaseTextureId();
    Texture::WillDestroy();
}

// A checked downcast: null and objects of another class both give null, which lets FromInstanceId
// pass on whatever the dereference yields.
RenderTexture* RenderTexture::FromObject(NativeObject* object)
{
    return object != nullptr && object->IsDerivedFrom(typeRecord) ? static_cast<RenderTexture*>(object) : nullptr;
}

RenderTexture* RenderTexture::FromInstanceId(int32_t instanceId)
{
    return FromObject(ObjectRef::Dereference(instanceId));
}

void RenderTexture::Reset()
{
    Texture::Reset();
    settings.wrapMode = TextureSettings::WrapClamp;
    width = DefaultSize;
    height = DefaultSize;
    antiAliasing = 1;
    volumeDepth = 1;
    colorFormat = 0;
    depthFormat = 2;
    dimension = DimensionCode(TextureDimension::Tex2D);
    depthSampleMode = 2;
    targetUsage = 0;
    mipMap = 0;
    autoGenerateMips = 1;
    sRGBWanted = 0;
    followCameraViewport = 0;
    extendedUsage = 0;
    createdFromScript = 0;
    depthSurfaceOption = 0;
    projectionFlip = 1;
    stereoEyeMode = 0;
    // Texel size and mip count are derived from width and height, so this has to follow the new
    // size.
    UpdateTexelSizeAndMips(false);
}

// listLinkBack holds the address of the pointer that leads to this texture: listHead for the first
// one, the previous texture's listNext for the others. Putting B before A sets A's link back to
// &B.listNext and B's to &listHead. Unlinking first lets a texture that is already listed move to
// the front without leaving a stale link.
void RenderTexture::LinkFirst()
{
    Unlink();
    listNext = listHead;
    if (listHead != nullptr)
        listHead->listLinkBack = &listNext;
    listHead = this;
    listLinkBack = &listHead;
}

// Writing through listLinkBack removes a texture from the front or the middle alike, without a
// search. The link is null while the texture is unlisted, so a second call, as from the destructor
// after WillDestroy, does nothing.
void RenderTexture::Unlink()
{
    if (listLinkBack == nullptr)
        return;
    *listLinkBack = listNext;
    if (listNext != nullptr)
        listNext->listLinkBack = listLinkBack;
    listNext = nullptr;
    listLinkBack = nullptr;
}

// Stored values bypass the setters, so they are brought into range here. The clamp still admits a
// sample count such as 3, which AdjustAntiAliasing later halves to 1 unless both masks have bit 3
// set.
void RenderTexture::OnLoaded(LoadMode mode)
{
    Texture::OnLoaded(mode);
    width = std::max(width, 1);
    height = std::max(height, 1);
    volumeDepth = std::max(volumeDepth, 1);
    antiAliasing = std::clamp(antiAliasing, 1, 8);
    if (IsDepthFormat())
        mipMap = 0;
    // Squaring a cube has to come before the power-of-two test below: a stored 256 x 100 cube
    // becomes 256 x 256 and may keep its wrap mode, where the old height would have forced
    // clamping.
    if (dimension == DimensionCode(TextureDimension::Cube))
        height = width;
    if (!IsPowerOfTwo() || IsDepthFormat())
        settings.wrapMode = TextureSettings::WrapClamp;
    LinkFirst();
    UpdateTexelSizeAndMips(mipMap != 0);
}

// Drops the surfaces but keeps the settings, so Create can build them again.
void RenderTexture::UnloadFromGfxDevice(bool) { DestroySurfaces(); }

// ---- Setters ----------------------------------------------------------------------------------

bool RenderTexture::RefuseOnceCreated(const char* property) const
{
    // The surfaces were made from the current fields, so changing a field now would make the two
    // disagree. True tells the setter to return without writing. Many setters compare the value
    // first, so that setting the same value again on a created texture reports nothing.
    if (!IsCreated())
        return false;
    ReportAt(FormatString("Render texture '%s': %s cannot be changed once the texture is created", GetName(),
                          property)
                 .c_str(),
             ReportMode::Error, GetInstanceId());
    return true;
}

// A zero side would divide by zero, so the old texel size then stays and the mip count is 1. A 256
// x 128 texture gets 0.00390625 and 0.0078125. The height comes out positive, which undoes an
// earlier negative sign from SetTexelHeightSign.
void RenderTexture::UpdateTexelSizeAndMips(bool mips)
{
    mipCount = 1;
    if (width != 0 && height != 0) {
        texelWidth = 1.0f / float(width);
        texelHeight = 1.0f / float(height);
        mipCount = mips ? MipCountForSize(width, height, 1) : 1;
    }
}

void RenderTexture::SetWidth(int32_t value)
{
    if (RefuseOnceCreated("the width"))
        return;
    width = value;
    UpdateTexelSizeAndMips(mipMap != 0);
}

void RenderTexture::SetHeight(int32_t value)
{
    if (RefuseOnceCreated("the height"))
        return;
    height = value;
    UpdateTexelSizeAndMips(mipMap != 0);
}

void RenderTexture::SetVolumeDepth(int32_t value)
{
    if (value == volumeDepth || RefuseOnceCreated("the volume depth"))
        return;
    volumeDepth = value;
}

void RenderTexture::SetAntiAliasing(int32_t value)
{
    // The range test alone would let 3, 5, 6 and 7 through; 6 fails the second test because 6 & 5
    // is 4.
    if (value < 1 || value > 8 || !IsPowerOfTwoSide(value)) {
        ReportAt(FormatString("Render texture '%s': anti-aliasing must be 1, 2, 4 or 8, not %d", GetName(), value)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return;
    }
    if (value == antiAliasing || RefuseOnceCreated("the anti-aliasing"))
        return;
    antiAliasing = value;
}

void RenderTexture::SetAutoGenerateMips(bool value)
{
    if (uint8_t(value) == autoGenerateMips || RefuseOnceCreated("automatic mip generation"))
        return;
    autoGenerateMips = value ? 1 : 0;
}

// The request is granted only in linear colour space and for a format other than the device's
// high-precision default; otherwise 0 is stored without a report. Without a device, -1 stands in
// for that format. The comparison uses the granted value, so a request that changes nothing passes
// quietly even on a created texture.
void RenderTexture::SetSRGB(bool value)
{
    GraphicsDevice* device = Device();
    const int32_t hdr = device != nullptr ? device->GetDefaultHighPrecisionFormat() : -1;
    const uint8_t granted = value && ColorSpace::GetActive() == ColorSpace::Linear && colorFormat != hdr ? 1 : 0;
    if (granted == sRGBWanted || RefuseOnceCreated("sRGB"))
        return;
    sRGBWanted = granted;
}

void RenderTexture::SetTargetUsage(int32_t value)
{
    if (value == targetUsage || RefuseOnceCreated("the target usage"))
        return;
    targetUsage = value;
}

void RenderTexture::SetFollowCameraViewport(bool value)
{
    if (uint8_t(value) == followCameraViewport || RefuseOnceCreated("following the camera viewport"))
        return;
    followCameraViewport = value ? 1 : 0;
}

void RenderTexture::SetExtendedUsage(bool value)
{
    if (uint8_t(value) == extendedUsage || RefuseOnceCreated("the extended usage"))
        return;
    extendedUsage = value ? 1 : 0;
}

// Looks at the capabilities and the dimension, not at the size: Create adds the power-of-two
// condition itself, because the sides may still change after SetMipMap.
bool RenderTexture::IsMipMapAllowed(bool wanted) const
{
    return wanted && Caps().supportsMipmaps != 0 &&
           !(dimension == DimensionCode(TextureDimension::Tex3D) && Caps().forbidsVolumeMips != 0);
}

void RenderTexture::SetMipMap(bool value)
{
    if (RefuseOnceCreated("mip mapping"))
        return;
    mipMap = IsMipMapAllowed(value) ? 1 : 0;
    UpdateTexelSizeAndMips(mipMap != 0);
}

void RenderTexture::SetDepthFormat(int32_t value)
{
    // The unsigned cast folds both bounds into one test: -1 becomes 4294967295 and is refused
    // along with 3.
    if (uint32_t(value) > 2) {
        ReportAt(FormatString("Render texture depth format %d is not valid (0, 1 or 2)", value).c_str(),
                 ReportMode::Error);
        return;
    }
    if (value == depthFormat || RefuseOnceCreated("the depth format"))
        return;
    depthFormat = value;
}

void RenderTexture::SetColorFormat(int32_t value)
{
    // Default is replaced before validation, so the field holds the device's own choice rather
    // than the placeholder; with no device it becomes 0.
    if (value == static_cast<int32_t>(RenderTextureFormat::Default)) {
        GraphicsDevice* device = Device();
        value = device != nullptr ? device->GetDefaultRenderTextureFormat() : 0;
    }
    if (!IsValidRenderTextureFormat(value)) {
        ReportAt(FormatString("Render texture colour format %d is not valid (0 to 22)", value).c_str(),
                 ReportMode::Error);
        return;
    }
    if (RefuseOnceCreated("the colour format"))
        return;
    colorFormat = value;
    if (IsDepthFormat() || followCameraViewport != 0)
        settings.anisoLevel = 0;
}

// The sides are left as they are. A 256 x 128 texture may be switched to a cube here, but Create
// refuses it until the sides are equal.
void RenderTexture::SetDimension(int32_t value)
{
    if (value < DimensionCode(TextureDimension::Tex2D) || value > DimensionCode(TextureDimension::CubeArray)) {
        ReportAt(FormatString("Render texture '%s': dimension %d is not valid (2 to 6)", GetName(), value).c_str(),
                 ReportMode::Error, GetInstanceId());
        return;
    }
    if (value == dimension || RefuseOnceCreated("the dimension"))
        return;
    dimension = value;
}

// Has no creation check, so the mode can change while surfaces exist; for formats other than the
// shadow format the call is silently ignored. Create puts the mode back to 0 for a shadow texture.
void RenderTexture::SetDepthSampleMode(int32_t value)
{
    if (value == depthSampleMode || colorFormat != RenderTextureShadowFormat)
        return;
    depthSampleMode = value;
    ApplySettings();
}

void RenderTexture::SetTexelHeightSign(bool positive)
{
    if (Caps().needsFlip == 0)
        return;
    // The sign is applied to the magnitude, so repeating a call does not flip it back: a height of
    // 128 gives -0.0078125 however often false is passed.
    const float magnitude = texelHeight < 0.0f ? -texelHeight : texelHeight;
    texelHeight = positive ? magnitude : -magnitude;
}

// ---- Queries ----------------------------------------------------------------------------------

int32_t RenderTexture::GetSliceCount() const
{
    switch (static_cast<TextureDimension>(dimension)) {
    case TextureDimension::Tex3D:
    case TextureDimension::Tex2DArray:
    case TextureDimension::CubeArray:
        // volumeDepth counts only for these three kinds; a plain 2D texture reports one slice
        // whatever the field holds.
        return volumeDepth;
    case TextureDimension::Cube:
        return 6;
    default:
        return 1;
    }
}

bool RenderTexture::IsPowerOfTwo() const { return IsPowerOfTwoSide(width) && IsPowerOfTwoSide(height); }

// A null texture means the back buffer, whose depth format comes from the capabilities.
bool RenderTexture::HasFullDepthFormat(const RenderTexture* texture)
{
    return (texture != nullptr ? texture->depthFormat : Caps().backBufferDepthFormat) > 1;
}

uintptr_t RenderTexture::GetNativeDepthHandle() const
{
    // Only Create sets depthTextureBound, when depth sits beside colour under the second id.
    // Otherwise the main texture is returned, which for a single-sampled depth-only texture is the
    // one its depth surface was given.
    if (depthTextureBound == 0)
        return GetNativeTexturePtr();
    GraphicsDevice* device = Device();
    return device != nullptr ? reinterpret_cast<uintptr_t>(device->GetNativeTexture(secondTextureId)) : 0;
}

// The format alone does not decide: if the device cannot sample it, Create gives the texture id to
// a colour surface instead.
bool RenderTexture::IsDepthOnly() const
{
    return (colorFormat == static_cast<int32_t>(RenderTextureFormat::Depth) && Caps().samplesDepthFormat != 0) ||
           (colorFormat == RenderTextureShadowFormat && Caps().samplesShadowmapFormat != 0);
}

// Colour is multiplied by the slices and then grows by a third for mips; depth is added once,
// without either. At 4 bytes per pixel a 256 x 256 cube has 262144 bytes a face, 1572864 for six,
// and 2097152 with mips. Negative sides count as zero.
uint64_t RenderTexture::EstimateMemory(int32_t width, int32_t height, int32_t volumeDepth, int32_t colorFormat,
                                       int32_t depthFormat, int32_t dimension, bool mipMap)
{
    // 64 bits throughout: stored sizes reach here before any check could bound them.
    const uint64_t pixels = uint64_t(uint32_t(std::max(width, 0))) * uint64_t(uint32_t(std::max(height, 0)));
    const RenderTextureFormat format = RenderTextureFormat(colorFormat);
    const bool depthOnly =
        (format == RenderTextureFormat::Depth && Caps().samplesDepthFormat != 0) ||
        (format == RenderTextureFormat::Shadowmap && Caps().samplesShadowmapFormat != 0);
    uint64_t color = depthOnly ? 0 : pixels * RenderTextureFormatBytesPerPixel(format);
    const auto kind = static_cast<TextureDimension>(dimension);
    if (kind == TextureDimension::Tex3D || kind == TextureDimension::Tex2DArray || kind == TextureDimension::CubeArray)
        color *= uint64_t(uint32_t(std::max(volumeDepth, 0)));
    else if (kind == TextureDimension::Cube)
        color *= 6;
    // Each mip level has a quarter of the pixels of the one before, and 1/4 + 1/16 + ...
    // approaches 1/3.
    if (mipMap && Caps().supportsMipmaps != 0)
        color += color / 3;
    return color + pixels * RenderTextureDepthBytesPerPixel(depthFormat);
}

int32_t RenderTexture::GetRuntimeMemorySize() const
{
    const uint64_t bytes = EstimateMemory(width, height, volumeDepth, colorFormat, depthFormat, dimension,
                                          mipMap != 0) *
                           uint64_t(uint32_t(std::clamp(antiAliasing, 1, 8)));
    // Caps the result instead of letting it wrap negative: 16384 x 16384 at 8 bytes per pixel and
    // one sample is 2147483648, one more than an int32_t holds.
    return bytes > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(bytes);
}

// Replaces the two placeholder codes by the device's formats and passes other codes through;
// without a device even the placeholders come back unchanged.
int32_t RenderTexture::ResolveRenderTextureFormat(int32_t code)
{
    GraphicsDevice* device = Device();
    if (device == nullptr)
        return code;
    if (code == static_cast<int32_t>(RenderTextureFormat::Default))
        return device->GetDefaultRenderTextureFormat();
    if (code == static_cast<int32_t>(RenderTextureFormat::DefaultHDR))
        return device->GetDefaultHighPrecisionFormat();
    return code;
}

// ---- Creation ---------------------------------------------------------------------------------

namespace {

// Bit n of a mask says that n samples are supported, and colour and depth must both agree. With a
// colour mask of 0x114 and a depth mask of 0x14, a request for 8 finds bit 8 missing and settles
// on 4. A format or depth code out of range gives an empty mask and so ends at 1.
int32_t AdjustAntiAliasing(int32_t format, int32_t samples, bool sRGB, int32_t depthFormat)
{
    const RenderTextureCaps& caps = Caps();
    if (caps.supportsMultisample == 0)
        return 1;
    const uint32_t colorMask = IsValidRenderTextureFormat(format)
                                   ? (sRGB ? caps.sRGBColorSampleMasks[format] : caps.colorSampleMasks[format])
                                   : 0;
    const uint32_t depthMask = uint32_t(depthFormat) < 3 ? caps.depthSampleMasks[depthFormat] : 0;
    while (samples > 1 && ((colorMask & depthMask) & (1u << samples)) == 0)
        samples /= 2;
    return samples;
}

}  // namespace

// Returns true at once if the surfaces exist. It may rewrite width, height, depthFormat and
// depthSampleMode to fit the device, and those changes stay even if a later step fails. A missing
// device returns false without a report; the other failures go through the lambda below.
bool RenderTexture::Create()
{
    if (IsCreated())
        return true;
    GraphicsDevice* device = Device();
    if (device == nullptr)
        return false;
    const int32_t context = GetInstanceId();
    const auto fail = [&](const CoreString& message) {
        ReportAt(message.c_str(), ReportMode::Error, context);
        return false;
    };
    DestroySurfaces();
    if (width < 1 || height < 1)
        return fail(FormatString("Render texture '%s' has a zero or negative width or height (%d x %d)", GetName(),
                                 width, height));
    // Checked before the halving below, which treats both sides alike and so keeps a cube square.
    const bool cube = dimension == DimensionCode(TextureDimension::Cube);
    if (cube && (!IsPowerOfTwo() || width != height))
        return fail(FormatString("Render texture '%s': cube render textures must be square powers of two", GetName()));
    if (!device->CanCreateRenderSurface(width, height, colorFormat, depthFormat)) {
        if (!IsPowerOfTwo())
            return fail(FormatString("Render texture '%s': the size %d x %d is not supported", GetName(), width,
                                     height));
        // The halving stops at the smallest size: a device that refuses that refuses every size.
        for (;;) {
            if (Caps().maxSize < SmallestHalvedSize || (width <= SmallestHalvedSize && height <= SmallestHalvedSize))
                return fail(FormatString("Render textures cannot be made: the device's largest render texture "
                                         "side is %d",
                                         Caps().maxSize));
            // Both sides shrink together, so 4096 x 2048 is tried next as 2048 x 1024 while above
            // the floor. A side that would fall below SmallestHalvedSize is set to it, which can
            // change the proportions.
            width = std::max(width / 2, SmallestHalvedSize);
            height = std::max(height / 2, SmallestHalvedSize);
            if (device->CanCreateRenderSurface(width, height, colorFormat, depthFormat))
                break;
        }
    }
    // The validity test has to come first: colorFormat indexes the capability arrays here and in
    // the next check.
    if (!IsValidRenderTextureFormat(colorFormat) || Caps().supportsFormat[colorFormat] == 0)
        return fail(FormatString("Render texture '%s': colour format %d is not supported", GetName(), colorFormat));
    if (extendedUsage != 0 && Caps().supportsExtendedUsage[colorFormat] == 0)
        return fail(FormatString("Render texture '%s': extended usage is not supported for colour format %d",
                                 GetName(), colorFormat));
    if (!IsPowerOfTwo() && Caps().supportsNonPowerOfTwo == 0)
        return fail(FormatString("Render texture '%s': non-power-of-two render textures are not supported", GetName()));
    if (cube && (Caps().supportsCube == 0 || IsDepthFormat()))
        return fail(FormatString("Render texture '%s': cube render textures are not supported for this format",
                                 GetName()));
    const auto kind = static_cast<TextureDimension>(dimension);
    if (kind == TextureDimension::Tex3D &&
        (Caps().supportsVolume == 0 || (Caps().supportsVolumeWithoutExtendedUsage == 0 && extendedUsage == 0)))
        return fail(FormatString("Render texture '%s': volume render textures are not supported", GetName()));
    if (kind == TextureDimension::Tex2DArray && Caps().supports2DArray == 0)
        return fail(FormatString("Render texture '%s': 2D array render textures are not supported", GetName()));
    if (kind == TextureDimension::CubeArray && Caps().supportsCubeArray == 0)
        return fail(FormatString("Render texture '%s': cube array render textures are not supported", GetName()));
    if (uint32_t(depthFormat) > 2)
        return fail(FormatString("Render texture '%s': depth format %d is not valid", GetName(), depthFormat));

    const bool depthOnly = IsDepthOnly();
    // The colour surface of a depth-only texture carries no texture id, so without a depth buffer
    // there would be nothing to sample.
    if (depthOnly && depthFormat == 0) {
        ReportAt(FormatString("Render texture '%s' samples depth but has no depth buffer: one is forced", GetName())
                     .c_str(),
                 ReportMode::Warning, context);
        depthFormat = 1;
    }
    const bool twoDimensional = kind == TextureDimension::Tex2D;
    // Mips need both sides to be powers of two. The steps below also tie mips and samples
    // together: kinds other than 2D drop to one sample, and a multisampled 2D texture gives up its
    // mips.
    bool allowMips = IsMipMapAllowed(mipMap != 0) && IsPowerOfTwo();
    const int32_t format = ResolveRenderTextureFormat(colorFormat);
    int32_t samples = AdjustAntiAliasing(format, std::clamp(antiAliasing, 1, 8), sRGBWanted != 0, depthFormat);
    if (!twoDimensional)
        samples = 1;
    else if (samples > 1)
        allowMips = false;

    // When the device cannot sample multisampled textures, shaders must read a single-sampled
    // copy. With 4 samples the main id then goes to the resolved surface and the colour surface
    // gets id 0.
    const bool resolves = samples > 1 && Caps().samplesMultisampled == 0;
    depthTextureBound = 0;
    uint32_t colorId = 0;
    uint32_t resolvedId = 0;
    uint32_t depthId = 0;
    if (depthOnly) {
        if (samples == 1)
            depthId = textureId;
    } else {
        (resolves ? resolvedId : colorId) = textureId;
        // Depth gets its own id only for a single-sampled 2D texture on a device that can sample
        // it beside colour. depthTextureBound records this for the registration below,
        // ApplySettings and GetNativeDepthHandle.
        if (twoDimensional && depthFormat != 0 && samples == 1 && Caps().samplesDepthBesideColor != 0) {
            depthId = secondTextureId;
            depthTextureBound = 1;
        }
    }

    uint32_t colorFlags = 0;
    colorFlags |= allowMips ? ColorSurfaceFlag::Mips : 0;
    colorFlags |= autoGenerateMips != 0 ? ColorSurfaceFlag::AutoGenerateMips : 0;
    colorFlags |= sRGBWanted != 0 ? ColorSurfaceFlag::SRGB : 0;
    colorFlags |= extendedUsage != 0 ? ColorSurfaceFlag::ExtendedUsage : 0;
    // A colour id of 0 is not enough for this flag: a multisampled colour surface with a resolved
    // partner has one too and goes unflagged unless the texture is depth-only.
    colorFlags |= (colorId == 0 && samples == 1) || depthOnly ? ColorSurfaceFlag::NoTextureId : 0;
    colorFlags |= targetUsage != 0 ? ColorSurfaceFlag::TargetUsage : 0;
    colorSurface = device->CreateRenderColorSurface(colorId, width, height, samples, volumeDepth, dimension, format,
                                                    colorFlags);
    if (resolves)
        resolvedSurface = device->CreateRenderColorSurface(resolvedId, width, height, 1, volumeDepth, dimension,
                                                           format, colorFlags & ~ColorSurfaceFlag::NoTextureId);
    uint32_t depthFlags = 0;
    if (colorFormat == RenderTextureShadowFormat) {
        depthFlags |= DepthSurfaceFlag::Shadowmap;
        depthSampleMode = 0;
    }
    depthFlags |= depthSurfaceOption != 0 ? DepthSurfaceFlag::Option : 0;
    depthFlags |= depthId == 0 && depthFormat == 0 ? DepthSurfaceFlag::NoTextureId : 0;
    depthFlags |= depthFormat == 0 ? DepthSurfaceFlag::NoDepth : 0;
    depthSurface = device->CreateRenderDepthSurface(depthId, width, height, samples, dimension,
                                                    depthFormat, depthFlags);

    // A surface can come back non-null and still carry the failure flag, so both are tested.
    const auto failed = [](const RenderSurface* surface) {
        return surface == nullptr || (surface->flags & RenderSurfaceFlag::CreationFailed) != 0;
    };
    // One failed surface gives up the whole set. This runs before memory is accounted or ids and
    // surfaces are registered, so there is nothing further to undo.
    if (failed(colorSurface) || failed(depthSurface) || (resolves && failed(resolvedSurface))) {
        for (RenderSurface** surface : {&colorSurface, &resolvedSurface, &depthSurface})
            device->DestroyRenderSurface(surface);
        depthTextureBound = 0;
        return fail(FormatString("Creating render texture '%s' failed", GetName()));
    }

    // The amount is remembered so that DestroySurfaces subtracts exactly what was added here,
    // rather than an estimate from fields that may have changed.
    accountedMemory = GetRuntimeMemorySize();
    device->AddRenderTextureMemory(uint64_t(accountedMemory));
    RegisterTextureId(textureId, this);
    if (depthTextureBound != 0)
        RegisterTextureId(secondTextureId, this);
    if (createdFromScript != 0) {
        device->SetSurfaceState(colorSurface, ScriptSurfaceFlagValue, ScriptSurfaceFlagMask);
        device->SetSurfaceState(depthSurface, ScriptSurfaceFlagValue, ScriptSurfaceFlagMask);
    }
    device->SetRenderSurfaceName(colorSurface, GetName());
    device->SetRenderSurfaceName(depthSurface, GetName());
    // The resolved surface is not entered, so Find does not lead from it to this texture;
    // DestroySurfaces erases the same two.
    RenderSurfaceMap::Insert(colorSurface, this);
    RenderSurfaceMap::Insert(depthSurface, this);
    // sRGBWanted is the request; sRGB records what the surfaces were made with, and so changes
    // here.
    sRGB = sRGBWanted;
    // Uses allowMips, not mipMap: a multisampled texture that asked for mips still has one level.
    UpdateTexelSizeAndMips(allowMips);
    ApplySettings();
    return true;
}

// The limits are written into settings itself, so a filter mode forced to point stays so
// afterwards. The sampler hint is passed only for sizes that are not powers of two, and a bound
// depth texture gets the same settings as the main one.
void RenderTexture::ApplySettings()
{
    if (IsDepthFormat() || depthTextureBound != 0 || followCameraViewport != 0)
        settings.anisoLevel = 0;
    const RenderTextureFormat format = RenderTextureFormat(colorFormat);
    if ((HalfFormat(format) && GetGraphicsCaps().supportsHalfFiltering == 0) ||
        (FloatFormat(format) && GetGraphicsCaps().supportsFloatFiltering == 0))
        settings.filterMode = TextureSettings::FilterPoint;
    const bool npot = !IsPowerOfTwo();
    const int32_t hint = npot ? GetSamplerHint() : 0;
    settings.ApplyCurrentDevice(textureId, GetDimension(), HasMipMap(), GetDeviceSRGB(), hint, npot);
    if (depthTextureBound != 0)
        settings.ApplyCurrentDevice(secondTextureId, GetDimension(), HasMipMap(), GetDeviceSRGB(), hint, npot);
}

RenderTexture* RenderTexture::EnsureCreated(RenderTexture* texture)
{
    if (texture == nullptr)
        return nullptr;
    if (!texture->IsCreated())
        texture->Create();
    // Asks again instead of using Create's result, so one test serves both the existing and the
    // newly made texture; a failed creation gives null.
    return texture->IsCreated() ? texture : nullptr;
}

// ---- Release and destruction --------------------------------------------------------------------

void RenderTexture::Release()
{
    // The target has to be switched before the surfaces go, or the device would be left drawing
    // into destroyed ones.
    if (IsCreated() && GetActive(0) == this) {
        ReportAt(FormatString("Releasing render texture '%s' while it is the active target: the back buffer is made "
                              "active",
                              GetName())
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        SetActive(nullptr, 0, -1, 0, 0);
    }
    DestroySurfaces();
}

void RenderTexture::ReleaseAll()
{
    // Clearing the target once up front keeps Release from finding an active texture and reporting
    // it as an error.
    SetActive(nullptr, 0, -1, 0, 0);
    for (RenderTexture* texture = listHead; texture != nullptr; texture = texture->listNext)
        texture->Release();
}

// Textures without surfaces are skipped, so none is created that was not before. If one fails to
// come back, Create reports it and the walk goes on.
void RenderTexture::RecreateAll()
{
    SetActive(nullptr, 0, -1, 0, 0);
    for (RenderTexture* texture = listHead; texture != nullptr; texture = texture->listNext) {
        if (!texture->IsCreated())
            continue;
        texture->DestroySurfaces();
        texture->Create();
    }
}

void RenderTexture::DestroySurfaces()
{
    if (!IsCreated())
        return;
    // The addresses leave the map before the surfaces are destroyed; a later surface could receive
    // the same address and would otherwise be traced to this texture.
    RenderSurfaceMap::Erase(colorSurface);
    RenderSurfaceMap::Erase(depthSurface);
    GraphicsDevice* device = Device();
    if (device != nullptr)
        device->SubtractRenderTextureMemory(uint64_t(uint32_t(accountedMemory)));
    accountedMemory = 0;
    const auto released = GetTextureServiceSlots().RenderSurfaceReleased;
    for (RenderSurface** surface : {&colorSurface, &resolvedSurface, &depthSurface}) {
        if (*surface == nullptr)
            continue;
        // Whoever draws into a surface hears of it while the pointer still names it.
        if (released != nullptr)
            released(*surface, this);
        // With no device the surface cannot be destroyed, but the pointer is still cleared below,
        // so the texture no longer refers to it.
        if (device != nullptr)
            device->DestroyRenderSurface(surface);
        *surface = nullptr;
    }
    depthTextureBound = 0;
}

void RenderTexture::GenerateMips()
{
    // The chain names the first obstacle it meets: a texture with neither a colour surface nor
    // mips is reported for the missing surface. Null means generation can go ahead.
    const char* problem = colorSurface == nullptr ? "it has no colour surface"
                          : mipMap == 0           ? "it has no mip maps"
                          : autoGenerateMips != 0 ? "its mip maps are generated automatically"
                                                  : nullptr;
    if (problem != nullptr) {
        ReportAt(FormatString("Render texture '%s': cannot generate mip maps: %s", GetName(), problem).c_str(),
                 ReportMode::Error, GetInstanceId());
        return;
    }
    if (GraphicsDevice* device = Device())
        device->GenerateSurfaceMips(colorSurface);
}
