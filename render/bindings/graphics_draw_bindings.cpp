// The static drawing calls of Engine.Core.Graphics that need the renderer: meshes drawn at once
// under the current camera's view, single and instanced meshes queued for the frame, textures
// drawn into a screen rectangle, the vertex-lit light setup, blits, the camera's sky and the
// execution of a command buffer. Every argument is checked before the device is touched, so a
// raise leaves the device state as it was.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/log/report.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/mesh_immediate_draw.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/texture.h"
#include "math/quaternion.h"
#include "math/rect.h"
#include "objects/object_ref.h"
#include "render/bindings/command_buffer_wrappers.h"
#include "render/bindings/render_bindings.h"
#include "render/camera/camera.h"
#include "render/camera/camera_registry.h"
#include "render/command_buffer.h"
#include "render/effects/blit.h"
#include "render/instanced_mesh_renderer.h"
#include "render/lighting/light.h"
#include "render/lighting/light_shader_setup.h"
#include "render/probes/reflection_probe_selection.h"
#include "render/renderers/mesh_draw_node.h"
#include "render/screen/immediate_texture_drawing.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"
#include "scripting/script_record_layout.h"
#include "scripting/script_wrapper.h"
#include "serialize/object_ref_transfer.h"

namespace {

// The immediate draw under the current camera's view, the device's view put back afterwards.
// Without a device nothing is set up to draw on: reported, nothing drawn.
template <class Draw>
void DrawUnderCurrentView(Draw draw)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr) {
        ReportAt("Graphics.DrawMeshNow: immediate drawing is not set up (no graphics device on this thread)",
                 ReportMode::Error);
        return;
    }
    const Matrix4x4f savedView = device->GetViewMatrix();
    const CameraRegistry* registry = GetCameraRegistry();
    if (Camera* camera = registry != nullptr ? registry->GetCurrentCamera() : nullptr)
        device->SetViewMatrix(camera->GetWorldToCameraMatrix());
    draw();
    device->SetViewMatrix(savedView);
}

Mesh& MeshOrThrow(ScriptObjectPtr mesh)
{
    Mesh* native = Binding::ObjectOrNull<Mesh>(mesh);
    if (native == nullptr)
        ScriptException::ThrowNullReferenceNoMessage();
    return *native;
}

void DrawMeshNow(ScriptObjectPtr mesh, const Vector3f* position, const Quaternionf* rotation, int32_t submesh)
{
    Mesh& native = MeshOrThrow(mesh);
    DrawUnderCurrentView([&] { DrawMeshNowTRS(native.GetChannelMask(), &native, *position, *rotation, submesh); });
}
void DrawMeshNowMatrix(ScriptObjectPtr mesh, const Matrix4x4f* matrix, int32_t submesh)
{
    Mesh& native = MeshOrThrow(mesh);
    DrawUnderCurrentView([&] { ::DrawMeshNow(native.GetChannelMask(), &native, *matrix, submesh); });
}

// The count a script gives is checked against its own array: never more matrices than it holds.
void DrawInstanced(ScriptObjectPtr mesh, int32_t submesh, ScriptObjectPtr material, const Matrix4x4f* matrices,
                   uint32_t available, int32_t count, ScriptObjectPtr properties, int32_t shadowCasting,
                   int32_t receiveShadows, int32_t layer, ScriptObjectPtr camera)
{
    Material* nativeMaterial = Binding::ObjectOrNull<Material>(material);
    if (nativeMaterial == nullptr)
        ScriptException::ThrowNullReferenceNoMessage();
    Mesh& nativeMesh = MeshOrThrow(mesh);
    if (count < 0 || uint32_t(count) > available)
        ScriptException::ThrowC("The instance count %d does not fit the %u matrices given", count, available);
    InstancedDrawOptions options;
    options.submesh = submesh;
    options.layer = layer;
    options.shadowCastingMode = uint32_t(shadowCasting);
    options.receiveShadows = Binding::ToBool(receiveShadows);
    options.camera = Binding::ObjectOrNull<Camera>(camera);
    options.properties = static_cast<const PropertySheet*>(HandleStyle::RecordWord(properties));
    DrawMeshInstancedNow(&nativeMesh, nativeMaterial, matrices, count, options);
}
const Matrix4x4f* MatricesOf(ScriptArrayPtr array)
{
    return ScriptArray::Length(array) != 0
               ? reinterpret_cast<const Matrix4x4f*>(ScriptArray::ElementAddress(array, 0, sizeof(Matrix4x4f)))
               : nullptr;
}
void DrawMeshInstanced(ScriptObjectPtr mesh, int32_t submesh, ScriptObjectPtr material, ScriptArrayPtr matrices,
                       int32_t count, ScriptObjectPtr properties, int32_t shadowCasting, int32_t receiveShadows,
                       int32_t layer, ScriptObjectPtr camera)
{
    DrawInstanced(mesh, submesh, material, MatricesOf(matrices), ScriptArray::Length(matrices), count, properties,
                  shadowCasting, receiveShadows, layer, camera);
}
// The list's items array and its count, as the script's list holds them.
void DrawMeshInstancedList(ScriptObjectPtr mesh, int32_t submesh, ScriptObjectPtr material, ScriptArrayPtr items,
                           int32_t count, ScriptObjectPtr properties, int32_t shadowCasting, int32_t receiveShadows,
                           int32_t layer, ScriptObjectPtr camera)
{
    DrawInstanced(mesh, submesh, material, MatricesOf(items), ScriptArray::Length(items), count, properties,
                  shadowCasting, receiveShadows, layer, camera);
}

// The record Engine.Core.Graphics.DrawMesh passes, in the script struct's order.
struct MeshDrawRecord {
    int32_t layer;
    int32_t submesh;
    Matrix4x4f matrix;
    int32_t shadowCasting;
    int32_t receiveShadows;
    int32_t probeAnchor;  // instance id, 0 for none
    uint8_t useLightProbes;
};
static_assert(sizeof(MeshDrawRecord) == 88, "the script's mesh draw record is 88 bytes");
static_assert(offsetof(MeshDrawRecord, matrix) == 8 && offsetof(MeshDrawRecord, shadowCasting) == 72 &&
              offsetof(MeshDrawRecord, probeAnchor) == 80 && offsetof(MeshDrawRecord, useLightProbes) == 84);

// The light-probe mode of a record that asks for probes: blended probes, sampled at the anchor
// when the record names one (the reflection probes then take the simple mode there too).
constexpr uint32_t BlendedLightProbes = 1;

// Queued for this frame's render of the camera, or of every camera without one. The node
// keeps a copy of the block's values; a mesh that is null queues a node that draws nothing.
void DrawMesh(const MeshDrawRecord* record, ScriptObjectPtr properties, ScriptObjectPtr material,
              ScriptObjectPtr mesh, ScriptObjectPtr camera)
{
    MeshDrawNode* node = CreateMeshDrawNode(record->matrix, Binding::ObjectOrNull<Mesh>(mesh),
                                            ScriptWrapper::InstanceId(material), record->layer,
                                            uint32_t(record->shadowCasting), Binding::ToBool(record->receiveShadows),
                                            record->submesh, Binding::ObjectOrNull<Camera>(camera));
    if (node == nullptr)
        return;
    if (record->probeAnchor != 0) {
        node->SetReflectionProbeMode(uint32_t(ReflectionProbeSelection::Mode::Simple));
        node->GetNode().probeAnchor = ObjectRef{record->probeAnchor};
    }
    if (record->useLightProbes != 0)
        node->SetLightProbeMode(BlendedLightProbes);
    if (const auto* sheet = static_cast<const PropertySheet*>(HandleStyle::RecordWord(properties)))
        node->SetPropertyBlock(*sheet);
}

// ---- Textures into screen rectangles -----------------------------------------------------------

// The record Engine.Core.Graphics.DrawTexture passes, in the script struct's order. The texture
// and the material travel as instance ids, so every field has one width on every platform.
struct TextureDrawRecord {
    Rectf screenRect;
    int32_t texture;
    Rectf sourceRect;
    int32_t leftBorder;
    int32_t rightBorder;
    int32_t topBorder;
    int32_t bottomBorder;
    ColorRGBA32 color;
    int32_t material;
    int32_t pass;
};
static_assert(sizeof(TextureDrawRecord) == 64, "the script's texture draw record is 64 bytes");
static_assert(offsetof(TextureDrawRecord, texture) == 16 && offsetof(TextureDrawRecord, sourceRect) == 20 &&
              offsetof(TextureDrawRecord, leftBorder) == 36 && offsetof(TextureDrawRecord, color) == 52 &&
              offsetof(TextureDrawRecord, material) == 56 && offsetof(TextureDrawRecord, pass) == 60);

// The fields a draw reads, checked against the script's struct (Engine.Core.TextureDrawRecord).
constexpr ScriptRecordField TextureDrawFields[] = {
    {"screenRect", offsetof(TextureDrawRecord, screenRect)},
    {"texture", offsetof(TextureDrawRecord, texture)},
    {"sourceRect", offsetof(TextureDrawRecord, sourceRect)},
    {"leftBorder", offsetof(TextureDrawRecord, leftBorder)},
    {"rightBorder", offsetof(TextureDrawRecord, rightBorder)},
    {"topBorder", offsetof(TextureDrawRecord, topBorder)},
    {"bottomBorder", offsetof(TextureDrawRecord, bottomBorder)},
    {"color", offsetof(TextureDrawRecord, color)},
    {"material", offsetof(TextureDrawRecord, material)},
    {"pass", offsetof(TextureDrawRecord, pass)},
};
ScriptRecordLayout textureDrawLayout{RenderBindings::Namespace, "TextureDrawRecord", sizeof(TextureDrawRecord),
                                     TextureDrawFields};

// A texture that does not resolve is reported by the draw and draws nothing.
void DrawTexture(const TextureDrawRecord* record)
{
    textureDrawLayout.RaiseUnlessSound();
    using ObjectRefTransfer::ReferencedAs;
    auto* texture = ReferencedAs<Texture>(ObjectRef::Dereference(record->texture));
    auto* material = ReferencedAs<Material>(ObjectRef::Dereference(record->material));
    const TextureBorders borders{record->leftBorder, record->rightBorder, record->topBorder, record->bottomBorder};
    Graphics::DrawTextureWithSourceRect(record->screenRect, texture, record->sourceRect, borders, record->color,
                                        material, record->pass);
}

// ---- Vertex-lit lights --------------------------------------------------------------------------

// The lights of the array (null elements, and elements that are no lights, skipped) set up for
// the vertex-lit passes on this thread's device, under the global keywords.
void SetupVertexLights(ScriptArrayPtr lights)
{
    if (lights == nullptr)
        ScriptException::ThrowArgumentNull("lights");
    GraphicsDevice* device = GetThreadGraphicsDevice();
    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    if (device == nullptr || globals == nullptr)
        return;
    const uint32_t count = ScriptArray::Length(lights);
    std::vector<const Light*> natives(count);
    for (uint32_t index = 0; index < count; ++index)
        natives[index] = Binding::ObjectOrNull<Light>(ScriptArray::GetRef(lights, index));
    SetupVertexLitLightsFromComponents(natives.data(), int32_t(count), globals->keywords.words[0], *device);
}

// ---- Blits, sky and command buffers -----------------------------------------------------------

void Blit(ScriptObjectPtr source, ScriptObjectPtr destination)
{
    if (GlobalShaderProperties* globals = GlobalShaderProperties::Get())
        Graphics::Blit(*globals, Binding::ObjectOrNull<Texture>(source), Binding::ObjectOrNull<RenderTexture>(destination));
}
void BlitMaterial(ScriptObjectPtr source, ScriptObjectPtr destination, ScriptObjectPtr material, int32_t pass,
                  int32_t flags)
{
    Material* nativeMaterial = Binding::ObjectOrNull<Material>(material);
    if (nativeMaterial == nullptr)
        ScriptException::ThrowC("Graphics.Blit needs a material");
    if (GlobalShaderProperties* globals = GlobalShaderProperties::Get())
        Graphics::BlitWithMaterial(*globals, Binding::ObjectOrNull<Texture>(source),
                                   Binding::ObjectOrNull<RenderTexture>(destination), nativeMaterial, pass,
                                   uint32_t(Binding::ToBool(flags)), -1, BlitDefaultScale, BlitDefaultOffset);
}
void BlitMultiTap(ScriptObjectPtr source, ScriptObjectPtr destination, ScriptObjectPtr material,
                  ScriptArrayPtr offsets)
{
    Material* nativeMaterial = Binding::ObjectOrNull<Material>(material);
    if (nativeMaterial == nullptr)
        ScriptException::ThrowC("Graphics.BlitMultiTap needs a material");
    if (offsets == nullptr)
        ScriptException::ThrowC("Graphics.BlitMultiTap needs an array of offsets");
    const uint32_t given = ScriptArray::Length(offsets);
    const uint32_t count = given < uint32_t(BlitMaxTaps) ? given : uint32_t(BlitMaxTaps);
    const auto* taps =
        count != 0 ? reinterpret_cast<const float(*)[2]>(ScriptArray::ElementAddress(offsets, 0, 2 * sizeof(float)))
                   : nullptr;
    if (GlobalShaderProperties* globals = GlobalShaderProperties::Get())
        Graphics::BlitMultiTap(*globals, Binding::ObjectOrNull<Texture>(source),
                               Binding::ObjectOrNull<RenderTexture>(destination), nativeMaterial, int32_t(count), taps,
                               -1);
}
void DrawSkybox(int32_t clearDepth, ScriptObjectPtr camera)
{
    if (Camera* native = Binding::ObjectOrNull<Camera>(camera))
        Camera::RenderSkyOnly(Binding::ToBool(clearDepth), native);
}
void ExecuteCommandBuffer(ScriptObjectPtr buffer)
{
    CommandBuffer& commands = RenderScript::CommandBufferOrThrow(buffer);
    if (GlobalShaderProperties* globals = GlobalShaderProperties::Get())
        commands.ExecuteImmediately(*globals);
}

#define GRAPHICS_ENTRY(name, function) BindNativeCall<&function>("Engine.Core.Graphics::" name)

const NativeCallBinding Entries[] = {
    GRAPHICS_ENTRY("DrawMeshNow", DrawMeshNow),
    GRAPHICS_ENTRY("DrawMeshNowMatrix", DrawMeshNowMatrix),
    GRAPHICS_ENTRY("DrawMeshInstanced", DrawMeshInstanced),
    GRAPHICS_ENTRY("DrawMeshInstancedList", DrawMeshInstancedList),
    GRAPHICS_ENTRY("DrawMesh", DrawMesh),
    GRAPHICS_ENTRY("DrawTexture", DrawTexture),
    GRAPHICS_ENTRY("SetupVertexLights", SetupVertexLights),
    GRAPHICS_ENTRY("Blit", Blit),
    GRAPHICS_ENTRY("BlitMaterial", BlitMaterial),
    GRAPHICS_ENTRY("BlitMultiTap", BlitMultiTap),
    GRAPHICS_ENTRY("DrawSkybox", DrawSkybox),
    GRAPHICS_ENTRY("ExecuteCommandBuffer", ExecuteCommandBuffer),
    NativeCallBinding::EndMark(),
};

#undef GRAPHICS_ENTRY

}  // namespace

std::span<const NativeCallBinding> RenderBindings::GraphicsDrawEntries() { return Entries; }

ScriptRecordLayout& RenderBindings::TextureDrawRecordLayout() { return textureDrawLayout; }
