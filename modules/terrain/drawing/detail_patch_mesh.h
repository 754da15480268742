#pragma once
// The generator of detail patch meshes: one mesh per patch and render mode, scattering every
// prototype of that mode over the patch's cells, sizing and tinting each instance from the
// gradient noise at its root, and standing it on the heightmap.
//
// Deterministic: the generator is reseeded for every cell from the patch coordinates and the
// cell index, so a patch gives the same bytes whatever was built before it. Counting first
// sizes the mesh and the index array the build writes into; the build never writes past those
// counts and never holds more than MaxVertices vertices (16-bit indices).
//
// Main thread (the mesh it makes is an object of the object system); reads the database and
// the heightmap only.

#include <cstdint>

#include "graphics/mesh/mesh_vertex_utilities.h"
#include "math/color.h"
#include "math/matrix4x4.h"
#include "math/quaternion.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "math/vector4.h"
#include "modules/terrain/data/detail_database.h"

class Heightmap;
class Mesh;

// Vertices and indices of one patch and mode: the exact upper bounds of what the build fills.
struct DetailPatchGeometry {
    uint32_t vertices = 0;
    uint32_t indices = 0;
};

namespace DetailPatchMesh {

// Fewer than the 65536 that 16-bit indices address.
constexpr uint32_t MaxVertices = 65000;
// Position, normal, colour, both texture sets; camera-facing quads add the tangent.
constexpr uint32_t MeshChannels = 0x1F;
constexpr uint32_t QuadChannels = 0x9F;
// Cell k of patch (x, z) seeds (x * patchCount + z) * ReseedStride + k.
constexpr uint32_t ReseedStride = 1013;
// count = trunc((T - 0.5) * DitherScale + n * f), T from an 8 x 8 ordered-dither table.
constexpr float DitherScale = 1.0f;
// The noise's -1..1 onto the colour and size blend's 0..1: (g + NoiseOffset) / NoiseRange.
constexpr float NoiseOffset = 1.0f;
constexpr float NoiseRange = 2.0f;
constexpr float FullTurn = 6.28318530717958647692f;

// The threshold of the cell in column c, row r (0..1).
float DitherThreshold(int32_t c, int32_t r);
// The instances of one cell: trunc((T - 0.5) * S + budget * factor), held to 0..budget (the
// dither term alone may pass 1, and a factor may pass 1).
int32_t CellInstanceCount(int32_t c, int32_t r, int32_t budget, float factor);

DetailPatchGeometry CountPatchGeometry(const DetailDatabase& database, int32_t px, int32_t pz, DetailRenderMode mode,
                                       float densityFactor);
// A new engine-made mesh (Label50), or null when the patch has nothing of that mode.
Mesh* CreatePatchMesh(const DetailDatabase& database, const Heightmap& heightmap, int32_t px, int32_t pz,
                      const Vector3f& terrainSize, DetailRenderMode mode, float densityFactor);
// Fills mesh with the instances of the patch, writing at most capacity.
void BuildMesh(Mesh& mesh, const DetailDatabase& database, const Heightmap& heightmap, int32_t px, int32_t pz,
               const Vector3f& terrainSize, DetailRenderMode mode, float densityFactor, DetailPatchGeometry capacity);

// Per byte: (source * (tint + 1)) >> 8, the tint's bytes in the order the mesh stores.
void TintColors(const ColorRGBA32* source, ColorRGBA32* destination, ColorRGBA32 tint, uint32_t first,
                uint32_t count);

}  // namespace DetailPatchMesh
