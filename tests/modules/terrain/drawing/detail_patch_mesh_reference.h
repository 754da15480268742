#pragma once
// The instance-by-instance build of detail patch meshes, one instance after another with
// scalar arithmetic, for the tests to compare the generator's bytes with.

#include "modules/terrain/drawing/detail_patch_mesh.h"

namespace DetailPatchMeshReference {

// DetailPatchMesh::BuildMesh's contract: fills mesh with the instances of the patch, writing
// at most capacity.
void BuildMesh(Mesh& mesh, const DetailDatabase& database, const Heightmap& heightmap, int32_t px, int32_t pz,
               const Vector3f& terrainSize, DetailRenderMode mode, float densityFactor, DetailPatchGeometry capacity);

}  // namespace DetailPatchMeshReference
