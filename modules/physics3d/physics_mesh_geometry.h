#pragma once
// The flat geometry physics makes of a mesh: its positions without exact duplicates, the
// triangles of every submesh as 16-bit indices into them (strips turned into triangles), and
// the remap from each of the mesh's vertices to the one it became. Mesh cooking and cloth
// read meshes only through it.
//
// Threads: main thread only, with the mesh.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/text/format_string.h"
#include "math/vector3.h"

class Mesh;

// False, after one error naming the mesh (its instance id the report's context), for a mesh
// without readable positions, with a non-finite position, with a submesh without indices or
// with indices past its vertices, with a topology other than triangles and strips, or with
// more vertices than 16-bit indices name; false without a report for a mesh of no vertices.
// The outputs are then partly filled and must not be used.
bool ExtractPhysicsMeshGeometry(const Mesh& mesh, DynamicArray<Vector3f>& vertices, DynamicArray<uint16_t>& indices,
                                DynamicArray<uint16_t>& remap);

// The name of topology 0 to 5; another value gives "unknown".
const char* PhysicsMeshTopologyName(int32_t topology);
// The text that ends every message about the mesh.
CoreString DescribeMeshForMessage(const Mesh& mesh);
