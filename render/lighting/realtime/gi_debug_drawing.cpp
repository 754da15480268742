/*
 * Draws the debug texture over its background, the wire box of an object's bounds and the object's
 * lightmap layout. Drawing goes in two steps: a pass function sets the properties of one of three
 * shared materials, then WithPassZero binds pass 0 of it and runs the vertices or mesh subsets.
 * DrawGIDebugTexture saves the device's view state, lets DrawTextureView set its own viewport and
 * projection, draws the overlay in that same state and restores what was saved. DrawBoundsBox
 * stands apart: it keeps the caller's view and projection and swaps only the world matrix.
 */
#include "render/lighting/realtime/gi_debug_drawing.h"

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/mesh_immediate_draw.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_draw_passes.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/texture/screen_manager.h"
#include "graphics/texture/texture.h"
#include "math/aabb.h"
#include "math/color_space.h"
#include "render/effects/named_builtin_material.h"
#include "render/lighting/lighting_settings.h"
#include "render/lighting/realtime/gi_debug_layout.h"
#include "render/lighting/realtime/gi_input_rendering.h"
#include "render/lighting/realtime/gi_object_lookups.h"
#include "render/renderers/mesh_renderer.h"

namespace {

// Shared by the draws of their kind. A pass function overwrites the properties of the last call,
// so the draw has to follow before the same material is set up again; the background and the wire
// box both go through colourMaterial.
NamedBuiltinMaterial textureViewMaterial{GIDebugShader::TextureView};
NamedBuiltinMaterial colourMaterial{GIDebugShader::Colour};
NamedBuiltinMaterial layoutOverlayMaterial{GIDebugShader::LayoutOverlay};

constexpr uint32_t PositionChannel = 1u << 0;
constexpr uint32_t FirstTexCoordChannel = 1u << 3;
// Scale 1 and offset 0 in x and y: the texture is shown whole.
constexpr float UnitScaleOffset[4] = {1.0f, 1.0f, 0.0f, 0.0f};

// The ids are looked up on each draw rather than kept: the property-id table may be started
// again (between engine runs in one process), which would leave kept ids naming nothing.
ShaderPropertyId PropertyId(const char* name) { return ShaderPropertyNameToID(name); }

// Binds pass 0 of the material and runs draw while it is bound; false when it cannot be bound.
template <class Draw>
bool WithPassZero(GraphicsDevice& device, Material& material, Draw draw)
{
    // The acquired shared data is held until draw has run, because the bind reads its parameter
    // state and sheet, and is released whether or not the bind worked. The bound state passed to
    // draw is good only during the call, as its storage is local to this block.
    Shader* shader = material.GetShader();
    MaterialSharedData* data = material.AcquireSharedData();
    bool bound = false;
    if (data != nullptr && shader != nullptr) {
        ShaderPassBoundState state;
        const ShaderPassBoundState* applied = ShaderParameters::BindDrawPass(
            device, *shader, 0, data->parameterState, &data->sheet, GlobalShaderProperties::Get(), nullptr, state);
        if (applied != nullptr) {
            draw(*applied);
            bound = true;
        }
    }
    if (data != nullptr)
        data->Release();
    return bound;
}

}  // namespace

void DeviceViewState::Capture(GraphicsDevice& from)
{
    device = &from;
    from.GetViewport(&viewport);
    view = from.GetViewMatrix();
    world = from.GetWorldMatrix();
    projection = from.GetProjectionMatrix();
}

void DeviceViewState::Restore() const
{
    // A state that never captured a device has nothing to put back.
    if (device == nullptr)
        return;
    device->SetViewport(viewport);
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(view);
    device->SetWorldMatrix(world);
}

void DrawGIDebugTexture(Texture* texture, int32_t layoutMode, MeshRenderer* object, int32_t kind, float scale)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (texture == nullptr || device == nullptr)
        return;
    DeviceViewState saved;
    saved.Capture(*device);
    const ColorRGBAf& background = scale > 0.0f ? GIDebugScaledBackground : GIDebugPlainBackground;
    // The order matters: DrawTextureView leaves the texture's viewport and the unit projection
    // set, and the overlay relies on both to land on the texture. It is left out when a material
    // was missing, when the texture is at its own size (scale <= 0) or when there is no object.
    if (DrawTextureView(*device, *texture, scale, background, kind) && scale > 0.0f && object != nullptr)
        DrawRendererLayoutOverlay(*object, layoutMode);
    saved.Restore();
}

bool DrawTextureView(GraphicsDevice& device, Texture& texture, float scale, const ColorRGBAf& background, int32_t kind)
{
    // Without a screen manager the screen counts as 0 x 0.
    const ScreenManager* screen = ScreenManager::Get();
    const GIDebugRect whole{0, 0, screen != nullptr ? screen->GetWidth() : 0,
                            screen != nullptr ? screen->GetHeight() : 0};
    GIDebugRect textureRect{};
    GIDebugRect backgroundRect{};
    LayoutDebugRects(whole, GIDebugBorder, scale, GIDebugMargin, texture.GetDataWidth(), texture.GetDataHeight(),
                     textureRect, backgroundRect);

    Matrix4x4f projection;
    // Bottom is 1 and top is 0, so the unit square fills the viewport with (0, 0) at its top left.
    // The same square then serves the background and the texture, and the viewport alone places
    // them.
    projection.SetOrtho(0.0f, 1.0f, 1.0f, 0.0f, -1.0f, 1.0f);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f());
    device.SetWorldMatrix(Matrix4x4f());

    // A missing background does not stop the texture from being drawn; it only turns the result to
    // false, which keeps the overlay away.
    Material* backgroundPass = ColorPass(background);
    if (backgroundPass != nullptr) {
        device.SetViewport(RectInt{backgroundRect.x, backgroundRect.y, backgroundRect.width, backgroundRect.height});
        DrawUnitQuad(*backgroundPass, device);
    }
    // Set up after the background is drawn, so that the texture lies over it.
    Material* texturePass = SelectTextureViewPass(texture, kind, UnitScaleOffset);
    if (texturePass == nullptr)
        return false;
    device.SetViewport(RectInt{textureRect.x, textureRect.y, textureRect.width, textureRect.height});
    DrawUnitQuad(*texturePass, device);
    return backgroundPass != nullptr;
}

void DrawUnitQuad(Material& pass, GraphicsDevice& device)
{
    static constexpr float Corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    WithPassZero(device, pass, [&](const ShaderPassBoundState&) {
        device.ImmediateBegin(GeometryTopology::Quads, PositionChannel | FirstTexCoordChannel);
        for (const auto& corner : Corners) {
            // The texture coordinate comes first, since the vertex call takes the coordinate that
            // is current.
            device.ImmediateTexCoordAll(corner[0], corner[1], 0.0f);
            device.ImmediateVertex(corner[0], corner[1], 0.0f);
        }
        device.ImmediateEnd();
    });
}

void DrawWireBox(GraphicsDevice& device, const AABB& box)
{
    const Vector3f& c = box.center;
    const Vector3f& e = box.extents;
    // The extents grow by 1 percent so that the lines do not coincide with faces lying on the
    // bounds. A centre of 10 with an extent of 2 gives 7.98 to 12.02.
    const float f = 1.0f + GIDebugBoxEnlargement;
    const float lo[3] = {c.x - e.x * f, c.y - e.y * f, c.z - e.z * f};
    const float hi[3] = {c.x + e.x * f, c.y + e.y * f, c.z + e.z * f};
    // The rectangle's corners in order around it, at either height.
    const float corners[4][2] = {{lo[0], lo[2]}, {hi[0], lo[2]}, {hi[0], hi[2]}, {lo[0], hi[2]}};
    // Vertices go in pairs, one pair a line: 4 edges at each of 2 heights and 4 uprights make 12
    // lines, 24 vertices.
    device.ImmediateBegin(GeometryTopology::Lines, PositionChannel);
    for (const float y : {lo[1], hi[1]}) {
        for (int32_t i = 0; i < 4; ++i) {
            const auto& from = corners[i];
            // The remainder joins the last corner to the first and closes the rectangle.
            const auto& to = corners[(i + 1) % 4];
            device.ImmediateVertex(from[0], y, from[1]);
            device.ImmediateVertex(to[0], y, to[1]);
        }
    }
    for (const auto& corner : corners) {
        device.ImmediateVertex(corner[0], lo[1], corner[1]);
        device.ImmediateVertex(corner[0], hi[1], corner[1]);
    }
    device.ImmediateEnd();
}

void DrawBoundsBox(const AABB& box)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr)
        return;
    // The box is already in world space, so a world matrix left by an earlier draw would move it.
    const Matrix4x4f world = device->GetWorldMatrix();
    device->SetWorldMatrix(Matrix4x4f());
    if (Material* pass = ColorPass(GIDebugWireColour))
        WithPassZero(*device, *pass, [&](const ShaderPassBoundState&) { DrawWireBox(*device, box); });
    device->SetWorldMatrix(world);
}

void DrawRendererLayoutOverlay(MeshRenderer& renderer, int32_t layoutMode)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    Mesh* mesh = MeshOfRenderer(renderer);
    if (device == nullptr || mesh == nullptr)
        return;
    // Unit mapping unless a better one is found: it stays when the realtime atlas has no record of
    // the renderer, and for a baked layout when the renderer has static batch submeshes.
    ScaleOffset mapped{{1.0f, 1.0f, 0.0f, 0.0f}};
    if (layoutMode == GILayoutMode::Realtime) {
        LightingSettings* settings = LightingSettings::Get();
        const AtlasObjectRecord* record =
            settings != nullptr ? settings->GetAtlasData().FindObject(renderer.GetInstanceId()) : nullptr;
        if (record != nullptr)
            mapped = LightmapAtlasData::ToSubRectScaleOffset(nullptr, *record);
    } else if (layoutMode == GILayoutMode::Baked && renderer.GetStaticBatchSubmeshCount() == 0) {
        const Vector4f& baked = renderer.GetLightmapScaleOffset(0);
        mapped = ScaleOffset{{baked.x, baked.y, baked.z, baked.w}};
    }
    const float scaleOffset[4] = {mapped.values[0], mapped.values[1], mapped.values[2], mapped.values[3]};
    // Null for layout mode None, so that mode ends here, before the wireframe state is touched.
    Material* pass = LayoutOverlayPass(GIDebugWireColour, scaleOffset, layoutMode);
    if (pass == nullptr)
        return;
    // The earlier setting is kept rather than assumed off, since the caller may itself be drawing
    // in wireframe.
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(true);
    for (uint32_t subMesh = 0; subMesh < mesh->GetSubMeshCount(); ++subMesh) {
        WithPassZero(*device, *pass, [&](const ShaderPassBoundState& bound) {
            // The mesh's own channels are added to those the bound pass asks for.
            DrawMeshSubset(bound.channelMask | mesh->GetChannelMask(), mesh, int32_t(subMesh));
        });
    }
    device->SetWireframe(wireframe);
}

Material* SelectTextureViewPass(Texture& texture, int32_t kind, const float (&scaleOffset)[4])
{
    // A negative range shows the values as stored. Kinds 1, 4, 6 and 7 keep it, and keep the gamma
    // switch at 0 too.
    float range = -1.0f;
    const float staticSwitch = kind == 5 || kind == 6 ? 1.0f : 0.0f;
    float gammaSwitch = 0.0f;
    const bool gamma = ColorSpace::GetActive() == ColorSpace::Gamma;
    if (kind == 3) {
        range = GIDebugOutputRange;
        gammaSwitch = gamma ? 1.0f : 0.0f;
    } else if (kind == 2) {
        range = GIDebugEmissionRange;
        gammaSwitch = gamma ? 1.0f : 0.0f;
    } else if (kind == 5) {
        // Takes the output range but, unlike kinds 2 and 3, no gamma switch, whatever the active
        // colour space.
        range = GIDebugOutputRange;
    }
    return SetupTextureViewPass(texture, staticSwitch, range, gammaSwitch, scaleOffset);
}

Material* SetupTextureViewPass(Texture& texture, float staticSwitch, float range, float gammaSwitch,
                               const float (&scaleOffset)[4])
{
    Material* material = textureViewMaterial.Get();
    if (material == nullptr)
        return nullptr;
    material->SetTexture(PropertyId(GIDebugProperty::Texture), &texture);
    material->SetFloat(PropertyId(GIDebugProperty::StaticSwitch), staticSwitch);
    // The last component tells whether the range applies: a range of 5 gives (5, 1, 0, 1), a range
    // of -1 gives (-1, 1, 0, 0).
    const float display[4] = {range, 1.0f, 0.0f, range > 0.0f ? 1.0f : 0.0f};
    material->SetVector(PropertyId(GIDebugProperty::Display), display);
    material->SetFloat(PropertyId(GIDebugProperty::GammaSwitch), gammaSwitch);
    // The scale and offset go to the device, not into the material, so the next pass that sets
    // them replaces these. Without a thread device the material is still returned.
    if (GraphicsDevice* device = GetThreadGraphicsDevice())
        SetBuiltinAtlasScaleOffset(*device, scaleOffset);
    return material;
}

Material* ColorPass(const ColorRGBAf& colour)
{
    Material* material = colourMaterial.Get();
    if (material != nullptr)
        material->SetColor(PropertyId(GIDebugProperty::Colour), colour);
    return material;
}

Material* LayoutOverlayPass(const ColorRGBAf& colour, const float (&scaleOffset)[4], int32_t layoutMode)
{
    // Tested before the material is asked for, so a mode that draws nothing does not cause it to
    // be made.
    if (layoutMode == GILayoutMode::None)
        return nullptr;
    Material* material = layoutOverlayMaterial.Get();
    if (material == nullptr)
        return nullptr;
    material->SetColor(PropertyId(GIDebugProperty::Colour), colour);
    // Tells the shader which lightmap coordinates to place the mesh by: 1 for the baked layout, 0
    // for the realtime one.
    material->SetFloat(PropertyId(GIDebugProperty::StaticSwitch), layoutMode == GILayoutMode::Baked ? 1.0f : 0.0f);
    if (GraphicsDevice* device = GetThreadGraphicsDevice())
        SetBuiltinAtlasScaleOffset(*device, scaleOffset);
    return material;
}
