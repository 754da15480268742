#include "render/effects/blit.h"

#include <string>

#include "core/log/report.h"
#include "core/startup/global_callbacks.h"
#include "core/text/format_string.h"
#include "graphics/device_matrix_scope.h"
#include "graphics/dynamic_geometry_buffer.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/immediate_state.h"
#include "graphics/materials/material.h"
#include "graphics/pixel_rect.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/grab_textures.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_draw_passes.h"
#include "graphics/shaders/shader_name_lookup.h"
#include "graphics/shaders/shader_name_registry.h"
#include "graphics/texture/render_texture.h"
#include "render/camera/camera.h"
#include "render/camera/camera_registry.h"
#include "render/effects/blit_stereo_scope.h"
#include "render/effects/named_builtin_material.h"
#include "render/effects/viewport_operations.h"
#include "render/pipeline/motion_pass.h"

namespace {

constexpr const char* MainTextureName = "mainTexture";
// Texture coordinates span 0..Unit; a side-by-side eye covers HalfWidth of the target's width.
constexpr float Unit = 1.0f;
constexpr float HalfWidth = 0.5f;
// The horizontal scale of a texture an eye reads half of.
constexpr float EyeScale = 0.5f;
// The screen textures a camera publishes for the effects that follow it: in a side-by-side
// picture each eye reads its half of them as well.
constexpr const char* PerEyeScreenTextures[4] = {DepthTextureGlobalName::Depth, DepthTextureGlobalName::DepthNormals,
                                                 MotionTextureName, DefaultGrabPropertyName};
constexpr float QuadDepth = 0.1f;
// Channels of the quads: the position (bit 0) and texture coordinate units from bit 3 on.
constexpr uint32_t PositionChannel = 1u << 0;
constexpr uint32_t FirstTexCoordChannel = 3;

// The two built-in materials, kept by instance id.
NamedBuiltinMaterial blitMaterials[2] = {{BlitCopyShaderName}, {BlitCopyArrayShaderName}};
constexpr int32_t DefaultMaterial = 0;
constexpr int32_t SecondMaterial = 1;

// The material, made on demand; a missing shader is reported, naming it.
Material* BuiltinBlitMaterial(int32_t which)
{
    Material* material = blitMaterials[which].Get();
    if (material == nullptr)
        ReportAt(FormatString("The built-in blit shader '%s' is missing: blits that need it draw nothing",
                              blitMaterials[which].shaderName)
                     .c_str(),
                 ReportMode::Error);
    return material;
}

bool HasVolumeSlices(const RenderTexture* texture) { return texture != nullptr && texture->volumeDepth > 1; }

bool IsFlipped(const Texture* source) { return source != nullptr && source->GetTexelHeight() < 0.0f; }

// The part of the source's texels that holds its picture, in texture coordinates.
void SourceRect(const Texture* source, float& width, float& height)
{
    width = Unit;
    height = Unit;
    if (source == nullptr || !source->HasPaddedPicture() || source->GetGLWidth() <= 0 || source->GetGLHeight() <= 0)
        return;
    width = float(source->GetDataWidth()) / float(source->GetGLWidth());
    height = float(source->GetDataHeight()) / float(source->GetGLHeight());
}

// A render texture source must have its surfaces before its id is bound.
void PrepareSource(Texture* source)
{
    if (RenderTexture* texture = RenderTexture::FromObject(source))
        RenderTexture::EnsureCreated(texture);
}

// The full-target quad, the rows exchanged for a flipped source.
void DrawTexturedQuad(GraphicsDevice& device, bool flipY, float width, float height)
{
    const float bottom = flipY ? height : 0.0f;
    const float top = flipY ? 0.0f : height;
    const float corners[4][4] = {
        {0.0f, bottom, 0.0f, 0.0f}, {0.0f, top, 0.0f, Unit}, {width, top, Unit, Unit}, {width, bottom, Unit, 0.0f}};
    device.ImmediateBegin(GeometryTopology::Quads, PositionChannel | (1u << FirstTexCoordChannel));
    for (const auto& corner : corners) {
        device.ImmediateTexCoordAll(corner[0], corner[1], 0.0f);
        device.ImmediateVertex(corner[2], corner[3], QuadDepth);
    }
    device.ImmediateEnd();
}

// The scale-offset vector of a texture property.
ShaderPropertyId ScaleOffsetIdOf(const char* textureName)
{
    return ShaderPropertyNameToID(std::string(textureName) + TextureAuxiliarySuffixes[TextureAuxiliary::ScaleOffset]);
}

// The eye's part of a side-by-side target, through the blit's own sheet so that the material
// keeps its values: the source read as main texture takes the eye's half of the blit's scale and
// offset; every other texture of the material, and the screen textures a blit's shader may read
// beside its source, read the eye's half of their whole picture.
void SetEyeScaleOffsets(PropertySheet& sheet, const PropertySheet& material, const Texture* source, bool bindsSource,
                        int32_t eye, BlitScaleOffset scale, BlitScaleOffset offset)
{
    const ShaderPropertyId mainTexture = BlitMainTextureId();
    const float eyeHalf[4] = {EyeScale, Unit, float(eye) * HalfWidth, 0.0f};
    const int32_t vectors = material.KindBegin(PropertyKind::Vector);
    const int32_t texturesEnd = material.KindEnd(PropertyKind::Texture);
    for (int32_t position = material.KindBegin(PropertyKind::Texture); position < texturesEnd; ++position) {
        const int32_t scaleOffset = material.GetTextureAt(position).auxiliary[TextureAuxiliary::ScaleOffset];
        if (scaleOffset < 0 || vectors + scaleOffset >= material.KindEnd(PropertyKind::Vector))
            continue;
        if (bindsSource && material.IdAt(position) == mainTexture)
            continue;
        sheet.SetVector(material.IdAt(vectors + scaleOffset), eyeHalf);
    }
    for (const char* name : PerEyeScreenTextures)
        sheet.SetVector(ScaleOffsetIdOf(name), eyeHalf);
    if (bindsSource)
        sheet.SetTextureWithScaleOffset(mainTexture, source, scale.x * HalfWidth, scale.y,
                                        float(eye) * HalfWidth + offset.x, offset.y);
}

// Mode 2 binds a volume target slice by slice; the caller decides whether to bind at all.
uint32_t TargetModeFor(const RenderTexture* active) { return HasVolumeSlices(active) ? 2u : 0u; }

}  // namespace

// Looked up on each call, never kept: a registry made again (a new engine run in one process)
// numbers its names afresh, and a kept id would then name another property.
ShaderPropertyId BlitMainTextureId() { return ShaderPropertyNameToID(MainTextureName); }

// ---- Built-in materials ---------------------------------------------------------------------

Material* Graphics::GetBlitMaterial() { return BuiltinBlitMaterial(DefaultMaterial); }

void Graphics::CreateBlitMaterials()
{
    // At start-up list 12 runs before the data folder's shader name registry is loaded: nothing
    // can be found yet, and the materials are made on first use instead, which reports a miss.
    if (GetShaderNameRegistry() == nullptr)
        return;
    BuiltinBlitMaterial(DefaultMaterial);
    BuiltinBlitMaterial(SecondMaterial);
}

void RegisterBlitMaterials()
{
    GlobalCallbacks::Get().Register<GlobalList::GraphicsAndManagersReady>(&Graphics::CreateBlitMaterials);
}

void UnregisterBlitMaterials()
{
    GlobalCallbacks::Get().Unregister<GlobalList::GraphicsAndManagersReady>(&Graphics::CreateBlitMaterials);
}

// ---- Blits ------------------------------------------------------------------------------------

void Graphics::Blit(GlobalShaderProperties& globals, Texture* source, RenderTexture* destination)
{
    if (source == nullptr && destination != nullptr) {
        Rectf rect{0.0f, 0.0f, float(destination->GetWidth()), float(destination->GetHeight())};
        CameraRegistry* registry = GetCameraRegistry();
        if (Camera* camera = registry != nullptr ? registry->GetCurrentCamera() : nullptr)
            camera->GetPixelRect(rect);
        const RectInt pixels = RoundRectToPixels(rect);
        destination->GrabScreenRect(pixels.x, pixels.y, pixels.width, pixels.height);
        return;
    }
    const bool second = source != nullptr && source->UsesSecondBlitMaterial();
    Material* material = BuiltinBlitMaterial(second ? SecondMaterial : DefaultMaterial);
    BlitWithMaterial(globals, source, destination, material, BlitAllPasses, BlitFlag::SetTarget, BlitAllSlices,
                     BlitDefaultScale, BlitDefaultOffset);
}

void Graphics::BlitWithMaterial(GlobalShaderProperties& globals, Texture* source, RenderTexture* destination,
                                Material* material, int32_t pass, uint32_t flags, int32_t depthSlice,
                                BlitScaleOffset scale, BlitScaleOffset offset)
{
    if (material == nullptr)
        return;
    if ((flags & BlitFlag::MainTexture) == 0 && material->HasProperty(BlitMainTextureId()))
        flags |= BlitFlag::MainTexture;
    // Acquiring puts the shader's defaults in place first.
    MaterialSharedData* data = material->AcquireSharedData();
    if (data == nullptr)
        return;
    BlitPasses(globals, source, destination, data, material->GetName(), material->GetShader(), pass, flags,
               depthSlice, scale, offset);
    data->Release();
}

void Graphics::SetBlitTarget(RenderTexture* destination, uint32_t mode, int32_t depthSlice)
{
    RenderSurface* color = nullptr;
    RenderSurface* depth = nullptr;
    if (!GetTargetSurfaces(destination, color, depth))
        return;
    RenderTexture::SetActiveVariant(1, &color, depth, destination, 0, -1, depthSlice, mode);
}

void Graphics::BlitPasses(GlobalShaderProperties& globals, Texture* source, RenderTexture* destination,
                          MaterialSharedData* materialData, const char* materialName, Shader* shader, int32_t pass,
                          uint32_t flags, int32_t depthSlice, BlitScaleOffset scale, BlitScaleOffset offset)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr || materialData == nullptr || shader == nullptr)
        return;
    const uint32_t passCount = GetShaderDrawPassCount(*shader);
    if (pass != BlitAllPasses && (pass < 0 || uint32_t(pass) >= passCount)) {
        ReportAt(FormatString("Blit pass %d of material '%s' does not exist: its shader has %u passes", pass,
                              materialName != nullptr ? materialName : "", passCount)
                     .c_str(),
                 ReportMode::Error);
        return;
    }
    const uint32_t first = pass == BlitAllPasses ? 0 : uint32_t(pass);
    const uint32_t end = pass == BlitAllPasses ? passCount : first + 1;

    DeviceMatrixScope matrices(*device);
    BlitStereoScope stereo(*device, globals, destination);
    stereo.LoadOrthoMatrices();
    const RenderTexture* active = RenderTexture::GetActive(0);
    if ((flags & BlitFlag::SetTarget) != 0 || HasVolumeSlices(active) || GetGraphicsCaps().alwaysRebindsTargets != 0)
        SetBlitTarget(destination, TargetModeFor(active), depthSlice);

    const bool flipY = IsFlipped(source);
    float width = Unit;
    float height = Unit;
    SourceRect(source, width, height);
    PrepareSource(source);
    const ShaderKeywordScope keywords(materialData->keywords, globals);
    PropertySheet sheet(LabelTempThread);
    const bool bindsSource = (flags & BlitFlag::MainTexture) != 0;
    if (bindsSource)
        sheet.SetTextureWithScaleOffset(BlitMainTextureId(), source, scale.x, scale.y, offset.x, offset.y);
    for (int32_t eye = 0; eye < stereo.EyeCount(); ++eye) {
        stereo.SelectEye(eye);
        if (stereo.GetStereoMode() == SideBySideStereoMode)
            SetEyeScaleOffsets(sheet, materialData->sheet, source, bindsSource, eye, scale, offset);
        for (uint32_t index = first; index < end; ++index) {
            ShaderPassBoundState bound;
            if (ShaderParameters::BindDrawPass(*device, *shader, index, materialData->parameterState,
                                               &materialData->sheet, &globals, nullptr, bound) == nullptr)
                continue;
            if (sheet.EntryCount() != 0)
                device->ApplyPropertySheet(&sheet);
            DrawTexturedQuad(*device, flipY, width, height);
        }
    }
}

void Graphics::BlitMultiTap(GlobalShaderProperties& globals, Texture* source, RenderTexture* destination,
                            Material* material, int32_t tapCount, const float (*offsets)[2], int32_t depthSlice)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr || material == nullptr)
        return;
    Shader* shader = material->GetShader();
    if (shader == nullptr)
        return;
    if (offsets == nullptr || tapCount < 0)
        tapCount = 0;
    if (tapCount > BlitMaxTaps)
        tapCount = BlitMaxTaps;
    SetBlitTarget(destination, TargetModeFor(RenderTexture::GetActive(0)), depthSlice);

    // The source goes through the blit's own sheet, so a material that other draws share keeps
    // the main texture its owner gave it.
    const bool flipY = IsFlipped(source);
    PropertySheet sheet(LabelTempThread);
    const bool bindsSource = source != nullptr && material->HasProperty(BlitMainTextureId());
    if (bindsSource) {
        PrepareSource(source);
        sheet.SetTexture(BlitMainTextureId(), source);
    }
    const float texelX = source != nullptr && source->GetGLWidth() > 0 ? Unit / float(source->GetGLWidth()) : 0.0f;
    const float texelY = source != nullptr && source->GetGLHeight() > 0 ? Unit / float(source->GetGLHeight()) : 0.0f;
    const float bottom = flipY ? Unit : 0.0f;
    const float top = flipY ? 0.0f : Unit;
    const float corners[4][4] = {
        {0.0f, bottom, 0.0f, 0.0f}, {0.0f, top, 0.0f, Unit}, {Unit, top, Unit, Unit}, {Unit, bottom, Unit, 0.0f}};
    uint32_t channels = PositionChannel;
    for (int32_t tap = 0; tap < tapCount; ++tap)
        channels |= 1u << (FirstTexCoordChannel + uint32_t(tap));
    const ShaderPropertyId tapOffsetId = ShaderPropertyNameToID(BlitTapOffsetName);

    DeviceMatrixScope matrices(*device);
    BlitStereoScope stereo(*device, globals, destination);
    stereo.LoadOrthoMatrices();
    MaterialSharedData* keywordData = material->AcquireSharedData();
    if (keywordData == nullptr)
        return;
    const ShaderKeywordScope keywords(keywordData->keywords, globals);
    keywordData->Release();
    const uint32_t passCount = GetShaderDrawPassCount(*shader);
    const float firstOffset[4] = {tapCount > 0 ? offsets[0][0] : 0.0f, tapCount > 0 ? offsets[0][1] : 0.0f, 0.0f,
                                  top};
    for (int32_t eye = 0; eye < stereo.EyeCount(); ++eye) {
        stereo.SelectEye(eye);
        if (stereo.GetStereoMode() == SideBySideStereoMode) {
            MaterialSharedData* data = material->AcquireSharedData();
            if (data == nullptr)
                return;
            SetEyeScaleOffsets(sheet, data->sheet, source, bindsSource, eye, BlitScaleOffset{Unit, Unit},
                               BlitScaleOffset{0.0f, 0.0f});
            data->Release();
        }
        for (uint32_t index = 0; index < passCount; ++index) {
            material->SetVector(tapOffsetId, firstOffset);
            // Setting the vector may have given the material a block of its own: acquire after it.
            MaterialSharedData* data = material->AcquireSharedData();
            if (data == nullptr)
                continue;
            ShaderPassBoundState bound;
            if (ShaderParameters::BindDrawPass(*device, *shader, index, data->parameterState, &data->sheet, &globals,
                                               nullptr, bound) != nullptr) {
                if (sheet.EntryCount() != 0)
                    device->ApplyPropertySheet(&sheet);
                device->ImmediateBegin(GeometryTopology::Quads, channels);
                for (const auto& corner : corners) {
                    SetMultiTapTexCoords(offsets, *device, texelX, texelY, corner[0], corner[1], flipY, tapCount);
                    device->ImmediateVertex(corner[2], corner[3], QuadDepth);
                }
                device->ImmediateEnd();
            }
            data->Release();
        }
    }
}
