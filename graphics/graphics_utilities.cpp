/*
 * Clears targets, draws quads, sets global shader values and packs stage parameters for the
 * calling thread's device. ClearTarget compares the viewport with the target's size to choose
 * between the device's own clear and ClearWithQuad, which draws with temporary matrices and puts
 * the changed state back. The global setters look at the tag in a property id to choose between
 * the device's built-in tables and the shared sheet. AssembleStageParameters works in two passes,
 * first writing values and then taking pointers, because its buffer can move while it grows.
 */
#include "graphics/graphics_utilities.h"

#include <algorithm>

#include "graphics/builtin_property_tables.h"
#include "graphics/device_matrix_scope.h"
#include "graphics/dynamic_geometry_buffer.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/vertex_channel_layout.h"
#include "graphics/parameter_value_buffer.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_draw_passes.h"
#include "graphics/shaders/shader_name_lookup.h"
#include "graphics/shaders/shader_program.h"
#include "graphics/texture/texture.h"

namespace {

GraphicsDevice* Device() { return GetThreadOrRealGraphicsDevice(); }

// The quad's corners in drawing order.
constexpr float QuadCorners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
// Quads write positions and colours; textured quads add the first texture coordinate.
constexpr uint32_t ColorQuadChannels = (1u << VertexChannel::Position) | (1u << VertexChannel::Color);
constexpr uint32_t TexturedQuadChannels = ColorQuadChannels | (1u << VertexChannel::TexCoord0);

// A side of 256 at mip 3 gives 32, and a side of 4 at mip 5 shifts down to 0 and is raised to 1.
// The range test keeps the shift defined; a mip outside 0 to 30 also gives 1.
int32_t TargetSide(int32_t side, int32_t mip) { return std::max(1, mip >= 0 && mip < 31 ? side >> mip : 0); }

// The global sheet, or null before start-up made it.
PropertySheet* GlobalSheet()
{
    // The sheet is a member of the global properties, so the pointer is good only as long as that
    // object lives and is fetched for each use.
    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    return globals != nullptr ? &globals->sheet : nullptr;
}

// Maps x and y from 0 to 1 onto the whole viewport, which is why QuadCorners can be plain zeros
// and ones. The depth range of -1 to 100 takes in ClearQuadDepth.
Matrix4x4f UnitOrthographic()
{
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    return projection;
}

}  // namespace

void Graphics::ClearTarget(uint32_t flags, const ColorRGBAf& color, float depth, int32_t stencil,
                           const PropertySheet* sheet)
{
    GraphicsDevice* device = Device();
    if (device == nullptr)
        return;
    RectInt viewport;
    device->GetViewport(&viewport);
    // A device that was never given targets draws into its back buffer.
    RenderSurface* target = nullptr;
    device->GetActiveColorSurface(&target, 0);
    if (target == nullptr)
        device->GetBackBufferColorSurface(&target);
    const int32_t mip = device->GetActiveRenderTarget().mipLevel;
    const int32_t width = TargetSide(target != nullptr ? target->width : 0, mip);
    const int32_t height = TargetSide(target != nullptr ? target->height : 0, mip);
    // The sizes are those of the bound mip: a 1024 by 512 target at mip 1 counts as whole with a
    // viewport of 512 by 256 at (0, 0).
    const bool whole = viewport.x == 0 && viewport.y == 0 && viewport.width == width && viewport.height == height;
    const RenderTextureCaps& caps = GetGraphicsCaps().renderTextures;
    if (caps.needsQuadClear != 0 || (caps.clearsPartialViewport == 0 && !whole)) {
        ClearWithQuad(flags, color, sheet);
        return;
    }
    device->Clear(flags, &color, depth, stencil);
}

void Graphics::ClearWithQuad(uint32_t flags, const ColorRGBAf& color, const PropertySheet* sheet)
{
    GraphicsDevice* device = Device();
    // All the conditions are tested before any device state is touched, so a refused clear leaves
    // nothing to undo.
    const Shader* shader = FindShaderByName(ClearShaderName);
    if (device == nullptr || shader == nullptr || GetShaderDrawPassCount(*shader) != ClearShaderPassCount)
        return;
    // Restores the device's matrices on every way out of the function, including the early return
    // when the pass can't be bound.
    DeviceMatrixScope matrices(*device);
    const Matrix4x4f identity;
    const Matrix4x4f projection = UnitOrthographic();
    device->SetWorldMatrix(identity);
    device->SetViewMatrix(identity);
    device->SetProjectionMatrix(projection);
    // With stereo on, both eyes get the same projection and identity matrices, so the quad covers
    // the viewport for each of them.
    if (device->GetStereoRenderingMode() != 0) {
        for (const int32_t eye : {StereoEye::First, StereoEye::Second}) {
            device->SetStereoMatrix(eye, StereoMatrixKind::DeviceProjection, projection);
            device->SetStereoMatrix(eye, StereoMatrixKind::View, identity);
            device->SetStereoMatrix(eye, StereoMatrixKind::Kind4, identity);
        }
    }
    ShaderParameterState state;
    ShaderPassBoundState bound;
    // The mask works because the pass count is a power of two: flags of 13 select pass 5, and bits
    // above the lowest three are dropped. A null result leaves before the wireframe state is
    // changed.
    if (ShaderParameters::BindDrawPass(*device, *shader, flags & (ClearShaderPassCount - 1), state, sheet,
                                       GlobalShaderProperties::Get(), nullptr, bound) == nullptr)
        return;
    // A wireframe left on by the scene would clear only the quad's edges.
    const bool wireframe = device->GetWireframe();
    if (wireframe)
        device->SetWireframe(false);
    device->ImmediateBegin(GeometryTopology::Quads, ColorQuadChannels);
    device->ImmediateColor(color.r, color.g, color.b, color.a);
    for (const auto& corner : QuadCorners)
        device->ImmediateVertex(corner[0], corner[1], ClearQuadDepth);
    device->ImmediateEnd();
    if (wireframe)
        device->SetWireframe(true);
}

// Sets no matrices and binds no shader; the caller must have done both. With a sourceRect of
// {0.25, 0, 0.5, 1} and flipV, u runs from 0.25 to 0.75 while v is 1 at the bottom and 0 at the
// top.
void Graphics::DrawTexturedQuad(GraphicsDevice& device, bool flipV, const Rectf& sourceRect)
{
    const float bottom = flipV ? sourceRect.y + sourceRect.height : sourceRect.y;
    const float top = flipV ? sourceRect.y : sourceRect.y + sourceRect.height;
    device.ImmediateBegin(GeometryTopology::Quads, TexturedQuadChannels);
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    for (const auto& corner : QuadCorners) {
        device.ImmediateTexCoordAll(sourceRect.x + corner[0] * sourceRect.width, corner[1] != 0 ? top : bottom, 0.0f);
        device.ImmediateVertex(corner[0], corner[1], 0.0f);
    }
    device.ImmediateEnd();
}

// Before the global properties exist the value is dropped, not kept for later; the texture setter
// behaves the same way.
void Graphics::SetGlobalFloat(ShaderPropertyId nameId, float value)
{
    if (PropertySheet* sheet = GlobalSheet())
        sheet->SetFloat(nameId, value);
}

void Graphics::SetGlobalTexture(ShaderPropertyId nameId, const Texture* texture)
{
    if (PropertySheet* sheet = GlobalSheet())
        sheet->SetTexture(nameId, texture);
}

void Graphics::SetGlobalVector(ShaderPropertyId nameId, const float (&vector)[4])
{
    if ((uint32_t(nameId) & ShaderPropertyTag::Mask) == ShaderPropertyTag::Vector) {
        const uint32_t index = ShaderPropertyIndex(nameId);
        GraphicsDevice* device = Device();
        if (device != nullptr && index < uint32_t(BuiltinVectorCount))
            std::copy(vector, vector + 4, device->GetBuiltinValues().vectors[index]);
        // Returns even if nothing was written, so an id with the built-in tag never ends up in the
        // sheet.
        return;
    }
    if (PropertySheet* sheet = GlobalSheet())
        sheet->SetVector(nameId, vector);
}

void Graphics::SetGlobalMatrix(ShaderPropertyId nameId, const Matrix4x4f& matrix)
{
    if ((uint32_t(nameId) & ShaderPropertyTag::Mask) == ShaderPropertyTag::Matrix) {
        const uint32_t index = ShaderPropertyIndex(nameId);
        GraphicsDevice* device = Device();
        if (device != nullptr && index < uint32_t(BuiltinMatrixCount))
            device->GetBuiltinValues().matrices[index] = matrix;
        return;
    }
    if (PropertySheet* sheet = GlobalSheet()) {
        float values[16];
        std::copy(matrix.data, matrix.data + 16, values);
        sheet->SetMatrix(nameId, values);
    }
}

// Offsets are taken from the buffer's current size, so bytes already in it are kept. Starting
// empty, with 64 bytes for stage 0 and 32 for stage 2, the offsets are 0 and 64, and the pointers
// are Data() and Data() + 64.
bool AssembleStageParameters(DynamicArray<uint8_t>& buffer, uint32_t (&outStageWords)[AssembledStageCount],
                             const GpuProgram* (&outPrograms)[AssembledStageCount],
                             const uint8_t* (&outPointers)[AssembledStageCount],
                             const ShaderProgram* const (&programs)[AssembledStageCount], const PropertySheet& sheet)
{
    uint32_t offsets[AssembledStageCount] = {};
    const auto clear = [&] {
        std::fill(std::begin(outStageWords), std::end(outStageWords), 0u);
        std::fill(std::begin(outPrograms), std::end(outPrograms), nullptr);
        std::fill(std::begin(outPointers), std::end(outPointers), nullptr);
    };
    clear();
    for (int32_t stage = 0; stage < AssembledStageCount; ++stage) {
        const ShaderProgram* program = programs[stage];
        if (program == nullptr)
            continue;
        offsets[stage] = buffer.Size();
        if (!WriteSheetParameterValues(program->GetParameters(), sheet, buffer)) {
            // Also wipes the outputs of stages that had succeeded, so no half-filled set is
            // returned. The bytes they appended are not removed here.
            clear();
            return false;
        }
        outStageWords[stage] = buffer.Size() - offsets[stage];
        outPrograms[stage] = program->GetDeviceProgram();
    }
    // Pointers only now: writing a later stage may have moved the buffer.
    for (int32_t stage = 0; stage < AssembledStageCount; ++stage) {
        // A stage whose program has no values to write keeps its program but gets a null pointer.
        if (outStageWords[stage] != 0)
            outPointers[stage] = buffer.Data() + offsets[stage];
    }
    return true;
}

// The submesh parameter stays unnamed but present, so that the function fits the same callback
// type as the two below.
void MeshTrianglesForwarder(const Mesh& mesh, uint32_t, DynamicArray<uint32_t>& out) { mesh.GetTriangles(out); }

void MeshSubMeshTrianglesForwarder(const Mesh& mesh, uint32_t subMesh, DynamicArray<uint32_t>& out)
{
    mesh.GetTriangles(out, subMesh);
}

void MeshIndicesForwarder(const Mesh& mesh, uint32_t subMesh, DynamicArray<uint32_t>& out)
{
    mesh.GetIndices(out, subMesh);
}
