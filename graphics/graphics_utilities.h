#pragma once
// Small operations between render targets and the device: clearing the current target
// (natively or by drawing the built-in clear shader's quad), drawing a textured quad over the
// whole target, setting global shader properties (ids of the device's built-in vector and
// matrix tables go straight into the device), gathering the parameter values of a pass's stages
// into one buffer for a device that records commands for another thread, and the mesh index
// queries in the form that callbacks take. Rendering thread, on the calling thread's device (the
// main device when the thread has none).

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "graphics/graphics_device_types.h"
#include "graphics/shaders/shader_property_id.h"
#include "math/color.h"
#include "math/rect.h"

class GraphicsDevice;
class Mesh;
class PropertySheet;
class ShaderProgram;
class Texture;
struct GpuProgram;
struct Matrix4x4f;

// The built-in shader the quad clears draw with, found by this name: one pass per combination
// of the colour, depth and stencil clear flags (pass = flags & 7).
constexpr const char* ClearShaderName = "Internal/Clear";
constexpr uint32_t ClearShaderPassCount = 8;
// The depth of the clear quad in its unit orthographic view.
constexpr float ClearQuadDepth = -0.1f;
// The stages AssembleStageParameters gathers.
constexpr int32_t AssembledStageCount = 6;

namespace Graphics {

// The native clear, or the clear quad when the device asks for quad clears or cannot clear a
// viewport that is not the whole target (at the device's mip level).
void ClearTarget(uint32_t flags, const ColorRGBAf& color, float depth, int32_t stencil, const PropertySheet* sheet);
// The clear shader's pass (flags & 7) over the whole viewport, in the colour; depth and stencil
// come from the pass, not from the arguments. Nothing is drawn without the clear shader or when
// it does not have ClearShaderPassCount passes. The device's matrices and wireframe state are as
// before afterwards.
void ClearWithQuad(uint32_t flags, const ColorRGBAf& color, const PropertySheet* sheet);
// A white quad from (0, 0) to (1, 1) with texture coordinates over sourceRect {x, y, w, h}: u
// from x to x + w, v from y to y + h (from y + h to y when flipV).
void DrawTexturedQuad(GraphicsDevice& device, bool flipV, const Rectf& sourceRect);

// Into the global property sheet.
void SetGlobalFloat(ShaderPropertyId nameId, float value);
void SetGlobalTexture(ShaderPropertyId nameId, const Texture* texture);
// Ids of the device's built-in vector (matrix) table write the device's value of their index and
// leave the sheet alone; every other id goes to the sheet. An index past the table writes nothing.
void SetGlobalVector(ShaderPropertyId nameId, const float (&vector)[4]);
void SetGlobalMatrix(ShaderPropertyId nameId, const Matrix4x4f& matrix);

}  // namespace Graphics

// For each of the stages: outStageWords[i], outPrograms[i] and outPointers[i] are 0 unless
// programs[i] is set; then the program's values from the sheet are appended to buffer, the word
// is their byte count and the program its device program. Once every stage is written, a stage
// with a non-zero word points at its values in buffer (the buffer may move while it grows). The
// caller frees the buffer after the device has copied it. False when a stage's values could not
// be written; the outputs are then all 0.
bool AssembleStageParameters(DynamicArray<uint8_t>& buffer, uint32_t (&outStageWords)[AssembledStageCount],
                             const GpuProgram* (&outPrograms)[AssembledStageCount],
                             const uint8_t* (&outPointers)[AssembledStageCount],
                             const ShaderProgram* const (&programs)[AssembledStageCount], const PropertySheet& sheet);

// The mesh index queries in callback form (mesh, submesh, out): every submesh's triangles (the
// submesh is not read), one submesh's triangles, one submesh's raw indices.
void MeshTrianglesForwarder(const Mesh& mesh, uint32_t subMesh, DynamicArray<uint32_t>& out);
void MeshSubMeshTrianglesForwarder(const Mesh& mesh, uint32_t subMesh, DynamicArray<uint32_t>& out);
void MeshIndicesForwarder(const Mesh& mesh, uint32_t subMesh, DynamicArray<uint32_t>& out);
