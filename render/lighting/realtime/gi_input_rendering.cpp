/*
 * Draws a system's objects into a temporary render texture laid out by atlas coordinates and reads
 * the texels back as albedo or emission bytes. RenderAlbedo and RenderEmission pick the mode;
 * RenderGIInputs then sets up target and matrices, DrawItemsWithMetaPass walks the objects, and
 * PostProcessGIInput writes the result to the caller's buffer. The draws read shared state (the
 * global shader sheet, the device's built-in scale-offset vectors, the active target), which must
 * be set before each draw. RenderGIInputs captures the render state before changing it and
 * restores it after the read-back.
 */
#include "render/lighting/realtime/gi_input_rendering.h"

#include <algorithm>
#include <cstring>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/image/image_reference.h"
#include "graphics/materials/material.h"
#include "graphics/materials/material_pass_cache.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/mesh_immediate_draw.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_pool.h"
#include "math/color_space.h"
#include "render/camera/saved_render_state.h"
#include "render/lighting/lighting_settings.h"
#include "render/lighting/realtime/gi_input_image_steps.h"
#include "render/lighting/realtime/gi_object_lookups.h"
#include "render/lighting/realtime/lighting_data_map.h"
#include "render/pipeline/builtin_property_numbers.h"
#include "render/renderers/mesh_renderer.h"

namespace {

// Colour, depth and stencil.
constexpr uint32_t ClearAll = 7;
constexpr int32_t TexelBytes = 4;
constexpr TextureFormatCode InputImageFormat = 5;
constexpr int32_t LinearColorSpaceMode = 1;
constexpr uint32_t NoEmissionFlag = 4u;
constexpr uint32_t RealtimeEmissionFlag = 1u;
constexpr uint32_t BakedEmissionFlag = 2u;

void SetMetaGlobals(GlobalShaderProperties& globals, uint32_t flags, int32_t mode)
{
    // Exactly one of the first two components is 1: (1, 0) with FirstTarget, (0, 1) without it.
    const float target[4] = {(flags & GIRenderFlag::FirstTarget) != 0 ? 1.0f : 0.0f,
                             (flags & GIRenderFlag::FirstTarget) != 0 ? 0.0f : 1.0f, 0.0f, 0.0f};
    // Mode 0 turns the albedo output on even when the flags lack it, whereas emission follows the
    // flags alone: mode 1 with RealtimeEmission gives (0, 1, 0, 0).
    const bool albedo = (flags & GIRenderFlag::Albedo) != 0 || mode == 0;
    const bool emission = (flags & (GIRenderFlag::RealtimeEmission | GIRenderFlag::BakedEmission)) != 0;
    const float output[4] = {albedo ? 1.0f : 0.0f, emission ? 1.0f : 0.0f, 0.0f, 0.0f};
    LightingSettings* settings = LightingSettings::Get();
    const float albedoScale = settings != nullptr ? settings->GetRealtimeGISettings().albedoRenderScale : 1.0f;
    globals.sheet.SetVector(ShaderPropertyNameToID(GIMetaProperty::TargetSelector), target);
    globals.sheet.SetVector(ShaderPropertyNameToID(GIMetaProperty::OutputSelector), output);
    // The passes take the reciprocal, so a scale of 2 arrives as 0.5. A scale of 0 would divide by
    // zero and is sent as 1, as is the case without settings.
    globals.sheet.SetFloat(ShaderPropertyNameToID(GIMetaProperty::InverseAlbedoScale),
                           albedoScale != 0.0f ? 1.0f / albedoScale : 1.0f);
    globals.sheet.SetFloat(ShaderPropertyNameToID(GIMetaProperty::Constant), GIMetaProperty::ConstantValue);
    globals.sheet.SetFloat(ShaderPropertyNameToID(GIMetaProperty::LinearSpace),
                           ColorSpace::GetActive() == ColorSpace::Linear ? 1.0f : 0.0f);
}

// The two kinds are judged separately: a material with just the baked bit does not count when the
// flags ask for RealtimeEmission alone.
bool TakesEmission(uint32_t flags, const Material* material)
{
    return ((flags & GIRenderFlag::RealtimeEmission) != 0 && MaterialHasRealtimeEmission(material)) ||
           ((flags & GIRenderFlag::BakedEmission) != 0 && MaterialHasBakedEmission(material));
}

Material* MaterialAt(const MeshRenderer& renderer, uint32_t slot)
{
    NativeObject* object = renderer.GetMaterialRefAt(slot).Dereference();
    // The cast is unchecked, so the type test has to come first; an empty slot and an object of
    // another type both give null.
    return object != nullptr && object->IsDerivedFrom(Material::typeRecord) ? static_cast<Material*>(object) : nullptr;
}

void DrawRenderer(GlobalShaderProperties& globals, MeshRenderer& renderer, Mesh& mesh, uint32_t flags, int32_t mode,
                  Material* fallback, int32_t fallbackPass)
{
    for (uint32_t slot = 0; slot < renderer.GetMaterialCount(); ++slot) {
        Material* material = MaterialAt(renderer, slot);
        int32_t pass = GetMetaPassIndex(material);
        // Material and pass are swapped together, because a pass index has a meaning only within
        // its own material.
        if (material == nullptr || pass < 0) {
            material = fallback;
            pass = fallbackPass;
        }
        if (material == nullptr || pass < 0) {
            LogInfo("No meta pass draws material '%s' of '%s' into the realtime lighting inputs",
                    material != nullptr ? material->GetName() : "", renderer.GetName());
            continue;
        }
        // The test sees the material after the swap, so a fallback has to emit as well. A skipped
        // submesh adds nothing to the emission image; albedo draws are not filtered.
        if (mode == 1 && !TakesEmission(flags, material))
            continue;
        MaterialPassBinding binding;
        if (!material->BindPassParameters(pass, globals, -1, true, &binding)) {
            const CoreString message =
                FormatString("The meta pass of material '%s' could not be bound to draw '%s' into the realtime "
                             "lighting inputs",
                             material->GetName(), renderer.GetName());
            ReportAt(message.c_str(), ReportMode::Error, renderer.GetInstanceId());
            continue;
        }
        // The slot number doubles as the submesh index. The mask joins the channels of the bound
        // pass with those of the mesh, so the binding has to succeed first.
        DrawMeshSubset(binding.vertexInput.channelMask | mesh.GetChannelMask(), &mesh, int32_t(slot));
    }
}

bool RenderAndPostProcess(int32_t mode, int32_t width, int32_t height, const std::vector<GIRenderItem>& items,
                          uint8_t* out, int32_t levels, int32_t passes, uint32_t flags, bool post,
                          const int32_t* chartIds)
{
    if (width <= 0 || height <= 0 || out == nullptr)
        return false;
    // The draw needs a full-size buffer of its own, as out holds just the reduced image, and a
    // failed draw leaves out untouched. Widening to size_t before multiplying keeps large sizes
    // from overflowing 32 bits.
    std::vector<uint8_t> image(size_t(width) * size_t(height) * TexelBytes, 0);
    if (!RenderGIInputs(mode, items, flags, width, height, image.data()))
        return false;
    return PostProcessGIInput(image.data(), width, height, out, levels, passes, post, chartIds);
}

}  // namespace

bool MaterialHasRealtimeEmission(const Material* material)
{
    // A null material takes the flag that denies emission, so the test below needs no null case.
    // Flags 1 give true; 2 and 5 (bits 0 and 2) give false.
    const uint32_t flags = material != nullptr ? uint32_t(material->GetPersistentFlags()) : NoEmissionFlag;
    return (flags & NoEmissionFlag) == 0 && (flags & RealtimeEmissionFlag) != 0;
}

bool MaterialHasBakedEmission(const Material* material)
{
    // The same scheme with bit 1: flags 2 and 3 give true, 6 gives false.
    const uint32_t flags = material != nullptr ? uint32_t(material->GetPersistentFlags()) : NoEmissionFlag;
    return (flags & NoEmissionFlag) == 0 && (flags & BakedEmissionFlag) != 0;
}

void SetBuiltinAtlasScaleOffset(GraphicsDevice& device, const float (&scaleOffset)[4])
{
    BuiltinValueBlock& block = device.GetBuiltinValues();
    for (uint32_t number : {BuiltinVectorNumber::LightmapScaleOffset, BuiltinVectorNumber::RealtimeLightmapScaleOffset})
        std::copy(scaleOffset, scaleOffset + 4, block.vectors[number]);
}

// Expects target, viewport and matrices to be in place and puts no state back itself.
// RenderGIInputs calls it twice with the same arguments, for the filled and the wireframe draw.
void DrawItemsWithMetaPass(GraphicsDevice& device, uint32_t flags, const std::vector<GIRenderItem>& items, int32_t mode)
{
    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    if (globals == nullptr)
        return;
    Material* fallback = Material::GetDefaultMaterial();
    const int32_t fallbackPass = GetMetaPassIndex(fallback);
    SetMetaGlobals(*globals, flags, mode);
    for (const GIRenderItem& item : items) {
        MeshRenderer* renderer = FindMeshRendererById(item.instanceId);
        Mesh* mesh = renderer != nullptr ? MeshOfRenderer(*renderer) : nullptr;
        // An item whose object is gone, or has no mesh or materials, is passed over and does not
        // fail the image.
        if (mesh == nullptr || renderer->GetMaterialCount() == 0)
            continue;
        // The vectors hold one object's mapping at a time, so they are set again before each
        // renderer draws.
        SetBuiltinAtlasScaleOffset(device, item.atlasScaleOffset);
        DrawRenderer(*globals, *renderer, *mesh, flags, mode, fallback, fallbackPass);
    }
}

// The failure returns come before the state is captured. From there on a single path leads to the
// end, so that restore, release and PresentFrame also happen when the read-back fails; a new early
// return in between would skip them.
bool RenderGIInputs(int32_t mode, const std::vector<GIRenderItem>& items, uint32_t flags, int32_t width, int32_t height,
                    uint8_t* image)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    RenderTexturePool* pool = RenderTexturePool::Get();
    if (device == nullptr || globals == nullptr || pool == nullptr)
        return false;
    TemporaryTextureDescriptor descriptor;
    descriptor.width = width;
    descriptor.height = height;
    descriptor.colorSpaceMode = mode == 1 ? LinearColorSpaceMode : 0;
    RenderTexture* target = pool->GetTemporary(descriptor);
    // The pool can hand over a texture that is not created yet. When creation fails it still has
    // to go back to the pool before the call gives up.
    if (target != nullptr && !target->IsCreated() && !target->Create()) {
        pool->ReleaseTemporary(target);
        target = nullptr;
    }
    if (target == nullptr)
        return false;
    // Remembered so that PresentFrame below ends just a frame begun here, not one the caller is in
    // the middle of.
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrameRendering();

    SavedRenderState saved;
    saved.Capture(*globals);
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    device->SetViewport(RectInt{0, 0, width, height});
    // Alpha 0 marks a texel as uncovered, which is how the dilation tells gaps from charts.
    const ColorRGBAf black{0.0f, 0.0f, 0.0f, 0.0f};
    device->Clear(ClearAll, &black, 1.0f, 0);
    Matrix4x4f projection;
    // Maps the 0 to 1 atlas square onto the whole viewport: at width 256, u = 0.25 falls at column
    // 64.
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(Matrix4x4f());
    device->SetWorldMatrix(Matrix4x4f());

    DrawItemsWithMetaPass(*device, flags, items, mode);
    // The device's own setting is kept, since it may already be wireframe, and put back after the
    // second draw.
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(true);
    DrawItemsWithMetaPass(*device, flags, items, mode);
    device->SetWireframe(wireframe);
    // Reads the active target, so it has to come before the restore and the release.
    const bool read = device->ReadPixels(0, 0, width, height, image);

    saved.Restore(*globals);
    pool->ReleaseTemporary(target);
    if (beganFrame)
        device->PresentFrame();
    // The device hands rows over top first; the inputs start at v = 0.
    if (read) {
        ImageReference rows;
        // The flip works on the caller's buffer: of four rows, 0 changes places with 3 and 1 with
        // 2.
        rows.Init(width, height, width * TexelBytes, InputImageFormat, image);
        rows.FlipVertically();
    }
    return read;
}

bool RenderAlbedo(int32_t width, int32_t height, const std::vector<GIRenderItem>& items, uint8_t* out, int32_t levels,
                  int32_t passes, uint32_t flags, bool post, const int32_t* chartIds)
{
    const GraphicsDevice* device = GetThreadGraphicsDevice();
    // A null device is still an object, so the pointer test alone would let it through.
    if (!HasGraphicsDevice() || device == nullptr || device->GetDeviceType() == GraphicsDeviceType::Null) {
        ReportAt("The realtime lighting's albedo cannot be drawn without a graphics device", ReportMode::Error);
        return false;
    }
    return RenderAndPostProcess(0, width, height, items, out, levels, passes, flags, post, chartIds);
}

bool RenderEmission(int32_t width, int32_t height, const std::vector<GIRenderItem>& items, uint8_t* out,
                    int32_t levels, int32_t passes, uint32_t flags, bool post, const int32_t* chartIds)
{
    return RenderAndPostProcess(1, width, height, items, out, levels, passes, flags, post, chartIds);
}

std::vector<GIRenderItem> CollectSystemRenderItems(const LightmapAtlasData& atlas, const Hash128& systemId)
{
    std::vector<GIRenderItem> items;
    const int32_t tile = atlas.FindTileIndexById(systemId);
    // A system without a tile gives an empty list, not an error; the image drawn from it is just
    // the cleared target.
    if (tile < 0)
        return items;
    const uint32_t first = atlas.tiles[uint32_t(tile)].firstObject;
    const uint32_t count = atlas.GetTileObjectCount(tile);
    // The second bound keeps the index inside the object array: with first 8, count 4 and 10
    // objects, objects 8 and 9 are taken.
    for (uint32_t i = 0; i < count && first + i < atlas.objects.Size(); ++i) {
        const AtlasObjectRecord& object = atlas.objects[first + i];
        GIRenderItem item;
        item.instanceId = object.object.instanceId;
        const ScaleOffset mapped = LightmapAtlasData::ToSubRectScaleOffset(nullptr, object);
        std::copy(mapped.values, mapped.values + 4, item.atlasScaleOffset);
        items.push_back(item);
    }
    return items;
}

bool DrawSystemInputsOnDevice(const Hash128& systemId, SystemDataEntry&, int32_t width, int32_t height,
                              uint8_t* albedo, uint8_t* emission)
{
    LightingSettings* settings = LightingSettings::Get();
    if (settings == nullptr)
        return false;
    const std::vector<GIRenderItem> items = CollectSystemRenderItems(settings->GetAtlasData(), systemId);
    // No reduction or dilation is asked for, so each buffer needs width x height x 4 bytes. If
    // albedo fails, emission is not drawn; if emission fails, albedo has already been written.
    return RenderAlbedo(width, height, items, albedo, 0, 0, GIRenderFlag::Albedo, false, nullptr) &&
           RenderEmission(width, height, items, emission, 0, 0, GIRenderFlag::RealtimeEmission, false, nullptr);
}
